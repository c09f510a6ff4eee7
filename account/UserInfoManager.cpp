#include "account/UserInfoManager.h"

#include "foundation/AppLog.h"
#include "foundation/DataStorage.h"
#include "foundation/UserInfo.h"
#include "platform/HttpClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QSaveFile>

namespace {
const char kUserInfosKey[] = "UserInfos";

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
}  // namespace

UserInfoManager::UserInfoManager(DataStorage& storage, QString faceFolder, QObject* parent)
    : QObject(parent), m_storage(storage), m_faceFolder(std::move(faceFolder)) {
    if (!m_faceFolder.isEmpty() && !m_faceFolder.endsWith(QLatin1Char('/'))) m_faceFolder += QLatin1Char('/');
    initData();
}

UserInfoManager::~UserInfoManager() = default;

void UserInfoManager::initData() {
    const QVariant stored = m_storage.itemValueForKey(QString::fromLatin1(kUserInfosKey));
    const QVariantList items = stored.typeId() == QMetaType::QVariantList ? stored.toList() : QVariantList();
    if (!items.isEmpty()) {
        QList<QByteArray> data;
        for (const QVariant& item : items) data.append(item.toByteArray());
        m_userInfos = data;
    }
    m_userInfoArray.clear();
    if (!m_userInfos) return;
    for (const QByteArray& item : *m_userInfos) {
        if (std::unique_ptr<UserInfo> info = UserInfo::unarchive(item)) m_userInfoArray.append(std::move(info));
    }
}

QString UserInfoManager::faceImagePathFor(const QString& account) const {
    const QByteArray hash = QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha256).toHex();
    return m_faceFolder + QString::fromLatin1(hash) + QStringLiteral(".png");
}

int UserInfoManager::indexOfAccount(const QString& account) const {
    if (!m_userInfos) return -1;
    for (int i = 0; i < m_userInfos->size(); ++i) {
        const std::unique_ptr<UserInfo> info = UserInfo::unarchive(m_userInfos->at(i));
        if (info && info->account() == account) return i;
    }
    return -1;
}

void UserInfoManager::updateUserInfo(const std::optional<QString>& account, const std::optional<QString>& nickName,
                                     const std::optional<QString>& faceImageUrl) {
    if (!account) return;
    const int existing = indexOfAccount(*account);
    if (existing >= 0) m_userInfos->removeAt(existing);
    auto record = std::make_shared<UserInfo>();
    record->setAccount(account);
    record->setNickName(nickName);
    record->setFaceImagePath(faceImagePathFor(*account));
    if (!m_userInfos) m_userInfos = QList<QByteArray>();
    m_userInfos->prepend(record->archive());
    while (m_userInfos->size() > kMaxRemembered) m_userInfos->removeLast();
    if (faceImageUrl) fetchFaceImage(*faceImageUrl, record);
    reloadData();
    m_currentInfo = record;
}

void UserInfoManager::removeUserInfo(const QString& account) {
    const int index = indexOfAccount(account);
    if (index < 0) return;
    m_userInfos->removeAt(index);
    reloadData();
}

void UserInfoManager::fetchUserInfoArray(const std::function<void(QList<std::shared_ptr<UserInfo>>)>& block) const {
    if (block) block(m_userInfoArray);
}

void UserInfoManager::reloadData() {
    m_userInfoArray.clear();
    if (m_userInfos) {
        for (const QByteArray& item : *m_userInfos) {
            if (std::unique_ptr<UserInfo> info = UserInfo::unarchive(item)) m_userInfoArray.append(std::move(info));
        }
    }
    const QString key = QString::fromLatin1(kUserInfosKey);
    if (!m_userInfos) {
        m_storage.removeItemValueForKey(key);
    } else {
        QVariantList items;
        for (const QByteArray& item : *m_userInfos) items.append(item);
        m_storage.setItemValue(items, key);
    }
    Q_EMIT userInfosChanged();
}

void UserInfoManager::fetchFaceImage(const QString& url, const std::shared_ptr<UserInfo>& record) {
    const QUrl address(url);
    // Only pictures from the web: no local file or other scheme is read.
    if (!isWebAddress(address) || !record) return;
    const std::optional<QString> path = record->faceImagePath();
    if (!path) return;
    QPointer<UserInfoManager> self(this);
    HttpClient::shared().send(
        HttpRequest::get(address),
        [self, target = *path](const HttpResponse& response) {
            if (!response.isHttpSuccess() || QImage::fromData(response.body).isNull()) return;
            QDir().mkpath(QFileInfo(target).absolutePath());
            QSaveFile file(target);
            const bool ok = file.open(QIODevice::WriteOnly) && file.write(response.body) == response.body.size() &&
                            file.commit();
            if (!ok) {
                qCWarning(lcApp) << "Write userFaceImage Failed!";
                return;
            }
            qCInfo(lcApp) << "Write userFaceImage Sucessed!";
            if (self) Q_EMIT self->faceImageSaved(target);
        },
        this);
}
