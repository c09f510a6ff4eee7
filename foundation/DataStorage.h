#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <mutex>
#include <optional>

// The small settings file "appData.plist" in the application-support folder:
// the auto-login flag, the authorisation cookie and the remembered accounts.
// Nothing is kept in memory; each call reads the whole file and each change
// writes it whole again (atomically, readable by the owner only, since it
// holds the cookie). Values are never logged.
class DataStorage {
public:
    static DataStorage& sharedInstance();

    // A store over another file; creates the empty file when none exists.
    explicit DataStorage(const QString& savePath);
    DataStorage(const DataStorage&) = delete;
    DataStorage& operator=(const DataStorage&) = delete;

    // An invalid value removes the key.
    void setItemValue(const QVariant& value, const QString& key);
    void replaceItemValue(const QVariant& value, const QString& key);
    // Invalid when the key holds nothing.
    QVariant itemValueForKey(const QString& key) const;
    bool isItemValueExistsForKey(const QString& key) const;
    void removeItemValueForKey(const QString& key);
    void removeItemValueForKeys(const QStringList& keys);
    void removeAllItemValues();
    int getItemValueCount() const;

    // The file's root dictionary; none for a missing, empty or corrupt file.
    std::optional<QVariantMap> readPlist() const;
    bool writeToPlist(const QVariantMap& dictionary);
    bool generatePlist(const QVariantMap& dictionary);
    void initPlist();
    bool isPlistFileExists() const;
    void deletePlist();
    QString getPlistPath();
    void setSaveFolderPath(const QString& path);
    QString savePath() const;

    static QString defaultPath();

    // How a stored "ISAUTOLOGIN" reads as a flag: a flag as itself, a number
    // as non-zero, a text as its leading integer (or a leading Y/T); none for
    // anything else.
    static std::optional<bool> boolReading(const QVariant& value);

private:
    DataStorage();
    QString effectivePath() const;
    static QString damageOf(const QString& path);

    // Calls are whole-file read-modify-writes; never let two overlap.
    mutable std::recursive_mutex m_mutex;
    QString m_savePath;
};
