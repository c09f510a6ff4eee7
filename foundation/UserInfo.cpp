/*
 * Holds the details of a user so that several threads can read and write them. Text fields are
 * copied in and out under a mutex, while the flags are atomic and need no lock. Each setter locks
 * for itself, so a reader can meet one field already updated and another still old. The account,
 * nickname and face image path can be turned into a property list and back, and a change of
 * membership is announced by a notification.
 */
#include "foundation/UserInfo.h"

#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"

#include <QVariantMap>

namespace {
const char kAccountKey[] = "account";
const char kNickNameKey[] = "nickName";
const char kFaceImagePathKey[] = "faceImagePath";
}  // namespace

// The field comes in by reference so that it is read only once the lock is held; the caller gets a
// copy. Code that already holds m_mutex must not call this, because std::mutex is not recursive.
std::optional<QString> UserInfo::get(const std::optional<QString>& field) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return field;
}

void UserInfo::set(std::optional<QString>& field, const std::optional<QString>& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    field = value;
}

std::optional<QString> UserInfo::account() const { return get(m_account); }
void UserInfo::setAccount(const std::optional<QString>& account) { set(m_account, account); }
std::optional<QString> UserInfo::nickName() const { return get(m_nickName); }
void UserInfo::setNickName(const std::optional<QString>& nickName) { set(m_nickName, nickName); }
std::optional<QString> UserInfo::faceImagePath() const { return get(m_faceImagePath); }
void UserInfo::setFaceImagePath(const std::optional<QString>& faceImagePath) { set(m_faceImagePath, faceImagePath); }

QByteArray UserInfo::archive() const {
    QVariantMap root;
    {
        // One lock covers all three fields, so no setter can slip in between them. The XML is
        // built from the local map after the lock is released.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_account) root.insert(QLatin1String(kAccountKey), *m_account);
        if (m_nickName) root.insert(QLatin1String(kNickNameKey), *m_nickName);
        if (m_faceImagePath) root.insert(QLatin1String(kFaceImagePathKey), *m_faceImagePath);
    }
    return PropertyList::toXml(root);
}

std::unique_ptr<UserInfo> UserInfo::unarchive(const QByteArray& data) {
    const std::optional<QVariant> root = PropertyList::fromXml(data);
    // Null means that the data could not be read or that its root is no dictionary. A dictionary
    // without the known keys still gives an object, with its three fields unset.
    if (!root || root->typeId() != QMetaType::QVariantMap) return nullptr;
    const QVariantMap map = root->toMap();
    auto text = [&map](const char* key) -> std::optional<QString> {
        const QVariant value = map.value(QLatin1String(key));
        // An absent key and a value of another type, such as a number, both leave the field unset;
        // nothing is converted to text.
        if (value.typeId() != QMetaType::QString) return std::nullopt;
        return value.toString();
    };
    auto info = std::make_unique<UserInfo>();
    info->setAccount(text(kAccountKey));
    info->setNickName(text(kNickNameKey));
    info->setFaceImagePath(text(kFaceImagePathKey));
    return info;
}

// The type "0" is the one isActiveMember counts as inactive. The authcookie starts as an empty
// text, which is not the same as unset.
CurrentUserInfo::CurrentUserInfo()
    : m_vipType(QStringLiteral("0")), m_authcookie(QStringLiteral("")), m_tipType(QStringLiteral("1")) {}

bool CurrentUserInfo::isMember() const { return m_isMember.load(); }

void CurrentUserInfo::setIsMember(bool isMember) {
    // The exchange stores the new value and returns the old in one step, so of two threads setting
    // the same new value only one posts. The value is in place before observers hear of it.
    if (m_isMember.exchange(isMember) == isMember) return;
    NotificationCenter::defaultCenter().post(QStringLiteral("VIP_STATUS_ISCHANGED"));
}

std::optional<QString> CurrentUserInfo::vipType() const { return get(m_vipType); }
void CurrentUserInfo::setVipType(const std::optional<QString>& vipType) { set(m_vipType, vipType); }
std::optional<QString> CurrentUserInfo::vipStatus() const { return get(m_vipStatus); }
void CurrentUserInfo::setVipStatus(const std::optional<QString>& vipStatus) { set(m_vipStatus, vipStatus); }
std::optional<QString> CurrentUserInfo::authcookie() const { return get(m_authcookie); }
void CurrentUserInfo::setAuthcookie(const std::optional<QString>& authcookie) { set(m_authcookie, authcookie); }
std::optional<QString> CurrentUserInfo::userId() const { return get(m_userId); }
void CurrentUserInfo::setUserId(const std::optional<QString>& userId) { set(m_userId, userId); }
std::optional<QString> CurrentUserInfo::tipType() const { return get(m_tipType); }
void CurrentUserInfo::setTipType(const std::optional<QString>& tipType) { set(m_tipType, tipType); }
std::optional<QString> CurrentUserInfo::phoneNumber() const { return get(m_phoneNumber); }
void CurrentUserInfo::setPhoneNumber(const std::optional<QString>& phoneNumber) { set(m_phoneNumber, phoneNumber); }

bool CurrentUserInfo::isHasRemoteLoginTip() const { return m_isHasRemoteLoginTip.load(); }
void CurrentUserInfo::setIsHasRemoteLoginTip(bool value) { m_isHasRemoteLoginTip.store(value); }
bool CurrentUserInfo::isPhoneBindedTip() const { return m_isPhoneBindedTip.load(); }
void CurrentUserInfo::setIsPhoneBindedTip(bool value) { m_isPhoneBindedTip.store(value); }

bool isActiveMember(const CurrentUserInfo* user) {
    // Both conditions must hold: type "1" with status "1" is active, but type "1" with status "0"
    // or unset is not, nor is type "0" or an unset type. The isMember flag plays no part.
    return user && user->vipType().value_or(QStringLiteral("0")) != QLatin1String("0") &&
           user->vipStatus().value_or(QString()) == QLatin1String("1");
}
