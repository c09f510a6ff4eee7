/*
 * Builds the document script holding Qt's web channel client and hands views to BridgedWebPage for
 * the bridge; a missing resource is logged and leaves the script without source.
 */
#include "mainwindow/JSBridgeInstaller.h"

#include "mainwindow/BridgedWebPage.h"
#include "mainwindow/MainWindowLog.h"

#include <QFile>
#include <QWebEngineScript>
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
    // The script runs before the page's own and in their world, so they find the channel's names
    // defined.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

void installJSBridge(QWebEngineView* view) {
    if (view) BridgedWebPage::install(view);
}
