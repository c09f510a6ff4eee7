#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class DataStorage;
class UserInfo;

// The accounts that last signed in on this computer, newest first, at most
// four, kept in the settings file under "UserInfos" (one archived UserInfo
// each); each account's face picture is downloaded into the face folder.
// Main thread only.
class UserInfoManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRemembered = 4;

    // `faceFolder` ends with "/" (the download folder).
    UserInfoManager(DataStorage& storage, QString faceFolder, QObject* parent = nullptr);
    ~UserInfoManager() override;

    // Puts the account first with its nickname; its face comes from
    // `faceImageUrl` (http or https only). Nothing without an account.
    void updateUserInfo(const std::optional<QString>& account, const std::optional<QString>& nickName,
                        const std::optional<QString>& faceImageUrl);
    // Forgets the account; the file is not written when it is not remembered.
    void removeUserInfo(const QString& account);
    // The decoded records, newest first (a copy), given to `block` at once.
    void fetchUserInfoArray(const std::function<void(QList<std::shared_ptr<UserInfo>>)>& block) const;
    QList<std::shared_ptr<UserInfo>> userInfoArray() const { return m_userInfoArray; }
    // The record of the last updateUserInfo of this run, or null.
    std::shared_ptr<UserInfo> currentUserInfo() const { return m_currentInfo; }

    // Rebuilds the decoded records and writes the store.
    void reloadData();
    // Downloads the picture at `url` into the record's face file.
    void fetchFaceImage(const QString& url, const std::shared_ptr<UserInfo>& record);

    // The face file of an account: named after a hash of the account, so
    // that no account text becomes a path.
    QString faceImagePathFor(const QString& account) const;

Q_SIGNALS:
    // The remembered accounts changed (written).
    void userInfosChanged();
    // A face file was written.
    void faceImageSaved(const QString& path);

private:
    void initData();
    // Index of the stored item whose account is `account`, or -1.
    int indexOfAccount(const QString& account) const;

    DataStorage& m_storage;
    QString m_faceFolder;
    std::optional<QList<QByteArray>> m_userInfos;
    QList<std::shared_ptr<UserInfo>> m_userInfoArray;
    std::shared_ptr<UserInfo> m_currentInfo;
};
