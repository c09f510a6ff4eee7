#include "mainwindow/JSHandler.h"

#include "platform/Bundle.h"
#include "mainwindow/MainWindowLog.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "foundation/Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWebEngineView>

JSHandler& JSHandler::sharedJSHandler() {
    static JSHandler* instance = new JSHandler();  // lives for the whole run
    return *instance;
}

namespace {
QString storePath() { return Utils::ZvdDocumentPath() + "JSPlist.bin"; }
}  // namespace

JSHandler::JSHandler() { loadStore(); }

void JSHandler::loadStore() {
    const auto root = PropertyList::readFile(storePath());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_store = root && root->typeId() == QMetaType::QVariantMap ? root->toMap() : QVariantMap();
}

void JSHandler::handleJavaScriptAvaliable(QWebEngineView* view) {
    NotificationCenter::defaultCenter().post("JS_LOAD_COMPLETE", view);
}

void JSHandler::writeJSData2File(const std::optional<QVariantMap>& data) {
    const QVariantMap toWrite = data ? *data : store();
    if (PropertyList::writeFile(storePath(), toWrite, 0600)) {
        qCInfo(lcMainWindow) << "write JSPlist.bin ok";
    } else {
        qCWarning(lcMainWindow) << "write JSPlist.bin failed";
    }
}

QVariantMap JSHandler::store() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_store;
}

void JSHandler::setStoreValue(const QString& key, const QVariant& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (value.isValid()) m_store.insert(key, value);
    else m_store.remove(key);
}

bool JSHandler::isLocalPage(const QUrl& url) {
    if (!url.isLocalFile()) return false;
    const QString root = QDir(Bundle::main().resourcePath()).canonicalPath();
    const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
    return !root.isEmpty() && !file.isEmpty() && file.startsWith(root + "/");
}

JSHandlerChannelObject::JSHandlerChannelObject(QWebEngineView* view) : QObject(view), m_view(view) {}

bool JSHandlerChannelObject::pageIsTrusted() const {
    if (!m_view) return false;
    if (JSHandler::isLocalPage(m_view->url())) return true;
    qCWarning(lcMainWindow) << "bridge call refused from" << m_view->url().toString(QUrl::RemoveQuery);
    return false;
}

void JSHandlerChannelObject::handleJavaScriptAvaliable() {
    if (pageIsTrusted()) JSHandler::sharedJSHandler().handleJavaScriptAvaliable(m_view);
}
