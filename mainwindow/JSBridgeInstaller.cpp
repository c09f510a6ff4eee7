#include "mainwindow/JSBridgeInstaller.h"

#include "mainwindow/JSHandler.h"
#include "mainwindow/MainWindowLog.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

QWebEngineScript webChannelScript() {
    QFile file(":/qtwebchannel/qwebchannel.js");
    QWebEngineScript script;
    if (file.open(QIODevice::ReadOnly)) {
        script.setSourceCode(QString::fromUtf8(file.readAll()));
    } else {
        qCWarning(lcMainWindow) << "qwebchannel.js is not available";
    }
    script.setName("qwebchannel");
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

void installJSBridge(QWebEngineView* view) {
    if (!view || !view->page()) return;
    QWebEnginePage* page = view->page();
    auto* channel = view->findChild<QWebChannel*>(QStringLiteral("JSBridgeChannel"));
    if (!channel) {
        channel = new QWebChannel(view);
        channel->setObjectName(QStringLiteral("JSBridgeChannel"));
        channel->registerObject("JSHandler", new JSHandlerChannelObject(view));
    }
    if (page->scripts().find(QStringLiteral("qwebchannel")).isEmpty()) page->scripts().insert(webChannelScript());
    page->setWebChannel(channel);
}
