/*
 * Keeps two JSON documents, the channel menu and the navigation, in memory and on disk, and
 * replaces either one when the service offers a newer copy. reload() fills the memory copies from
 * the folder; refreshNow() passes each fetched body to keepIfNewer(), which checks, compares,
 * writes and then swaps it in. The getters build their results from the memory copies under
 * m_mutex, which is not recursive, so a method that takes it must not be called while it is held.
 * Documents are validated on the way in, which is why the getters read fields without checking
 * them.
 */
#include "mainwindow/KwMainMenu.h"

#include "foundation/ServiceConfig.h"
#include "foundation/Utils.h"
#include "mainwindow/MainWindowLog.h"
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"
#include "platform/Numbers.h"
#include "platform/NotificationCenter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// toInteger() gives 0 for a number with a fraction, so 2.5 fails the last comparison (2.5 against
// 0) while 101 passes.
bool isPositiveId(const QJsonValue& v) { return v.isDouble() && v.toDouble() >= 1 && v.toDouble() == double(v.toInteger()); }

// An empty array passes. An element that is not an object turns into an empty one here, has no id
// and so fails the whole list.
bool isNamedList(const QJsonValue& list) {
    if (!list.isArray()) return false;
    for (const QJsonValue& v : list.toArray()) {
        const QJsonObject o = v.toObject();
        if (!isPositiveId(o.value("id")) || o.value("name").toString().isEmpty()) return false;
    }
    return true;
}

QList<KwMainMenu::Tab> tabsOf(const QJsonArray& list) {
    QList<KwMainMenu::Tab> tabs;
    for (const QJsonValue& v : list) tabs.append({int(v.toObject().value("id").toInteger()), v.toObject().value("name").toString()});
    return tabs;
}

// "updateAt" as a number or as numeric text.
std::optional<double> updateAtOf(const QJsonObject& menu) {
    // Numeric text ends up as the same double as a number, so "1700" and 1700 compare as equal; a
    // missing value, another type or text that is no number gives nothing.
    const QJsonValue v = menu.value("updateAt");
    if (v.isDouble()) return v.toDouble();
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    if (v.isString() && ok) return d;
    return std::nullopt;
}

}  // namespace

KwMainMenu& KwMainMenu::instance() {
    static KwMainMenu* menu = new KwMainMenu(Utils::ZvdDocumentPath());  // lives for the whole run
    return *menu;
}

KwMainMenu::KwMainMenu(const QString& folder, QObject* parent)
    : QObject(parent), m_folder(folder), m_fetcher(&KwMainMenu::fetchFromService) {
    // The installed files are read before the constructor returns, so the getters can answer
    // without waiting for a refresh.
    reload();
}

QString KwMainMenu::filePath(const char* name) const {
    return m_folder + (m_folder.endsWith('/') ? "" : "/") + QString::fromLatin1(name);
}

std::optional<QJsonObject> KwMainMenu::parse(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

// A file that is missing or invalid becomes an empty object, even if a good copy was in memory
// before. The getters then give empty results, and the next valid fetch counts as newer because
// the installed side fails its validation.
void KwMainMenu::reload() {
    auto read = [this](const char* name, bool (*valid)(const QJsonObject&)) {
        QFile file(filePath(name));
        if (!file.open(QIODevice::ReadOnly)) return QJsonObject();
        const std::optional<QJsonObject> o = parse(file.readAll());
        if (!o || !valid(*o)) {
            qCWarning(lcMainWindow) << name << "does not follow its schema; ignored";
            return QJsonObject();
        }
        return *o;
    };
    const QJsonObject menu = read(kMenuFile, &isValidMenu);
    const QJsonObject navigation = read(kNavigationFile, &isValidNavigation);
    // Taken only after both files are read, so readers on other threads wait for two assignments
    // and not for the disk.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_menu = menu;
    m_navigation = navigation;
}

bool KwMainMenu::isValidMenu(const QJsonObject& menu) {
    if (!updateAtOf(menu) || !isNamedList(menu.value("channels"))) return false;
    for (const QJsonValue& v : menu.value("channels").toArray()) {
        const QString page = v.toObject().value("page").toString();
        if (page != "main" && page != "offline") return false;
    }
    // "hotWords" may be absent, but a value that is no array, or a single entry that is no string,
    // rejects the whole menu.
    const QJsonValue hot = menu.value("hotWords");
    if (!hot.isUndefined()) {
        if (!hot.isArray()) return false;
        for (const QJsonValue& w : hot.toArray()) {
            if (!w.isString()) return false;
        }
    }
    return true;
}

bool KwMainMenu::isValidNavigation(const QJsonObject& navigation) {
    const QString version = navigation.value("version").toString();
    // "2" and "1.10.2" match; "1." and "v2" do not. A missing version reads as empty text and
    // fails as well.
    static const QRegularExpression pattern("^[0-9]+(\\.[0-9]+)*$");
    return pattern.match(version).hasMatch() && isNamedList(navigation.value("tabs")) &&
           (navigation.value("more").isUndefined() || isNamedList(navigation.value("more")));
}

bool KwMainMenu::isNewerMenu(const QJsonObject& fetched, const QJsonObject& installed) {
    // The two validity checks must come first: the comparison below dereferences both optionals.
    // It is strict, so 300 replaces 200, while 200 against 200 keeps the installed menu and spares
    // a rewrite and a notification.
    if (!isValidMenu(fetched)) return false;
    if (!isValidMenu(installed)) return true;
    return *updateAtOf(fetched) > *updateAtOf(installed);
}

bool KwMainMenu::isNewerNavigation(const QJsonObject& fetched, const QJsonObject& installed) {
    if (!isValidNavigation(fetched)) return false;
    if (!isValidNavigation(installed)) return true;
    return Utils::compareVersion(fetched.value("version").toString(), installed.value("version").toString()) > 0;
}

std::optional<QByteArray> KwMainMenu::fetchFromService(const QString& hostKey, const QString& path) {
    const QUrl url = ServiceConfig::instance().url(hostKey, path);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    // Blocks the calling thread until the request is done, which is why getUpdateInfoFromNet()
    // moves the refresh to a background queue.
    const HttpResponse response = HttpClient::shared().sendSync(HttpRequest::configurationGet(url));
    qCInfo(lcMainWindow) << "main menu" << path << "HttpResponseCode:" << response.status;
    if (response.status != 200) return std::nullopt;
    return response.body;
}

bool KwMainMenu::keepIfNewer(const char* name, const QByteArray& fetched, bool (*valid)(const QJsonObject&),
                             bool (*newer)(const QJsonObject&, const QJsonObject&)) {
    const std::optional<QJsonObject> o = parse(fetched);
    if (!o || !valid(*o)) {
        qCWarning(lcMainWindow) << "fetched" << name << "does not follow its schema; kept the installed one";
        return false;
    }
    QJsonObject installed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Compares the text of the name, not the pointers. The installed document is copied out so
        // that the lock is not held during the comparison and the file write.
        installed = QString::fromLatin1(name) == kMenuFile ? m_menu : m_navigation;
    }
    if (!newer(*o, installed)) return false;
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves the installed file as it was.
    QSaveFile file(filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(fetched) != fetched.size() || !file.commit()) {
        qCWarning(lcMainWindow) << "could not write" << name;
        return false;
    }
    // Memory follows only after the commit succeeded; after a failed write the getters stay with
    // the document that is still on disk.
    std::lock_guard<std::mutex> lock(m_mutex);
    (QString::fromLatin1(name) == kMenuFile ? m_menu : m_navigation) = *o;
    return true;
}

bool KwMainMenu::refreshNow() {
    bool changed = false;
    if (const auto menu = m_fetcher("resource", QString::fromLatin1(kMenuPath))) {
        // The two files are independent: a failed fetch or a rejected menu does not stop the
        // navigation from being refreshed, and one notification covers both.
        changed |= keepIfNewer(kMenuFile, *menu, &isValidMenu, &isNewerMenu);
    }
    if (const auto navigation = m_fetcher("static", QString::fromLatin1(kNavigationPath))) {
        changed |= keepIfNewer(kNavigationFile, *navigation, &isValidNavigation, &isNewerNavigation);
    }
    if (changed) {
        QPointer<KwMainMenu> self(this);
        dispatchMain([self] {
            if (self) NotificationCenter::defaultCenter().post(QString::fromLatin1(kMainMenuChangedNotification), self);
        });
    }
    return changed;
}

void KwMainMenu::getUpdateInfoFromNet() {
    // The task holds a plain pointer, so the object has to outlive the refresh; the shared
    // instance does, as it is not deleted.
    dispatchGlobal([this] { refreshNow(); });
}

QList<KwMainMenu::Channel> KwMainMenu::channels() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<Channel> list;
    for (const QJsonValue& v : m_menu.value("channels").toArray()) {
        const QJsonObject o = v.toObject();
        list.append({int(o.value("id").toInteger()), o.value("name").toString(), o.value("hint").toString(),
                     o.value("page").toString()});
    }
    return list;
}

std::optional<KwMainMenu::Channel> KwMainMenu::channel(int id) const {
    // channels() takes the lock itself and returns a copy, so the search runs without it. With
    // duplicate ids the first entry wins.
    for (const Channel& c : channels()) {
        if (c.id == id) return c;
    }
    return std::nullopt;
}

QString KwMainMenu::hintWord(int channelId) const {
    const std::optional<Channel> c = channel(channelId);
    // Empty text stands both for an unknown channel and for a channel without a hint.
    return c ? c->hint : QString();
}

QStringList KwMainMenu::hotWords() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList words;
    for (const QJsonValue& v : m_menu.value("hotWords").toArray()) words << v.toString();
    return words;
}

QList<KwMainMenu::Tab> KwMainMenu::tabs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return tabsOf(m_navigation.value("tabs").toArray());
}

QList<KwMainMenu::Tab> KwMainMenu::moreTabs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // "more" is optional in the schema; without it the array, and so the list, is empty.
    return tabsOf(m_navigation.value("more").toArray());
}

qint64 KwMainMenu::updateAt() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Numbers::integerOf<qint64>(updateAtOf(m_menu).value_or(0)).value_or(0);
}

QString KwMainMenu::version() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_navigation.value("version").toString();
}
