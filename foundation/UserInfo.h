#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// One account as the login window remembers it. Texts are none until set
// (none and the empty text differ); each is read and written as a whole value
// from any thread.
class UserInfo {
public:
    UserInfo() = default;
    virtual ~UserInfo() = default;
    UserInfo(const UserInfo&) = delete;
    UserInfo& operator=(const UserInfo&) = delete;

    std::optional<QString> account() const;
    void setAccount(const std::optional<QString>& account);
    std::optional<QString> nickName() const;
    void setNickName(const std::optional<QString>& nickName);
    std::optional<QString> faceImagePath() const;
    void setFaceImagePath(const std::optional<QString>& faceImagePath);

    // An XML property list with "account", "nickName" and "faceImagePath";
    // absent texts are left out. Subclasses add nothing.
    QByteArray archive() const;
    // Null for data that is not such an archive.
    static std::unique_ptr<UserInfo> unarchive(const QByteArray& data);

protected:
    std::optional<QString> get(const std::optional<QString>& field) const;
    void set(std::optional<QString>& field, const std::optional<QString>& value);

    mutable std::mutex m_mutex;

private:
    std::optional<QString> m_account;
    std::optional<QString> m_nickName;
    std::optional<QString> m_faceImagePath;
};

// The signed-in user. A change of `isMember` posts "VIP_STATUS_ISCHANGED"
// synchronously on the caller's thread.
class CurrentUserInfo : public UserInfo {
public:
    CurrentUserInfo();

    bool isMember() const;
    void setIsMember(bool isMember);

    std::optional<QString> vipType() const;
    void setVipType(const std::optional<QString>& vipType);
    std::optional<QString> vipStatus() const;
    void setVipStatus(const std::optional<QString>& vipStatus);
    std::optional<QString> authcookie() const;
    void setAuthcookie(const std::optional<QString>& authcookie);
    std::optional<QString> userId() const;
    void setUserId(const std::optional<QString>& userId);
    std::optional<QString> tipType() const;
    void setTipType(const std::optional<QString>& tipType);
    std::optional<QString> phoneNumber() const;
    void setPhoneNumber(const std::optional<QString>& phoneNumber);

    bool isHasRemoteLoginTip() const;
    void setIsHasRemoteLoginTip(bool value);
    bool isPhoneBindedTip() const;
    void setIsPhoneBindedTip(bool value);

private:
    std::atomic<bool> m_isMember{false};
    std::optional<QString> m_vipType;
    std::optional<QString> m_vipStatus;
    std::optional<QString> m_authcookie;
    std::optional<QString> m_userId;
    std::optional<QString> m_tipType;
    std::optional<QString> m_phoneNumber;
    std::atomic<bool> m_isHasRemoteLoginTip{false};
    std::atomic<bool> m_isPhoneBindedTip{false};
};

// A membership of some type ("vipType" not "0") that is in force ("vipStatus"
// "1"); false without a user.
bool isActiveMember(const CurrentUserInfo* user);
