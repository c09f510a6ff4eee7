#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>

// Per-user settings under their own keys, stored as an INI file in the XDG
// config folder (<config>/<bundle identifier>/UserDefaults.ini).
class UserDefaults {
public:
    static UserDefaults& standard();

    explicit UserDefaults(const QString& filePath);

    QVariant objectForKey(const QString& key) const;
    void setObject(const QVariant& value, const QString& key);
    void removeObjectForKey(const QString& key);
    bool contains(const QString& key) const;

    bool boolForKey(const QString& key) const;          // absent reads NO
    qint64 integerForKey(const QString& key) const;      // absent or unreadable reads 0
    double doubleForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;      // absent reads empty
    QVariantMap dictionaryForKey(const QString& key) const;  // absent or not a map reads empty
    bool isDictionary(const QString& key) const;

    void synchronize();
    QString filePath() const;

    // Tests and the composition root point the standard instance at another file.
    static void resetStandard(const QString& filePath = QString());

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};
