// The anchor of the program's cold start and idle memory: a bare
// QWebEngineView loading the same page, nothing else. Prints "loaded" when
// the page reports it is ready and stays until it is terminated.
//
//   bare_view <page.html>[?query]
// The query, when given, goes to the page as the program's own loads pass
// theirs, so both show the same content.
//
// The page loads its catalogue and reports through the "JSHandler" bridge
// when it finds one, and stops early without it; so the view gives it a
// bridge answering the calls of start-up as the program does on a first,
// signed-out start (no play records), and lets the local page reach the
// service as the program's page does. Both then load the same content and
// are timed to the same report.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

void report(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

}  // namespace

class BareBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void handleJavaScriptAvaliable() {
        if (m_reported) return;
        m_reported = true;
        report("loaded");
    }
    Q_INVOKABLE void getPlayRecordsByLoginStatus() { Q_EMIT playRecordsReady(QStringLiteral("[]")); }

Q_SIGNALS:
    void playRecordsReady(const QString& records);

private:
    bool m_reported = false;
};

int main(int argc, char** argv) {
    // As the program does: Chromium refuses to start as root with its sandbox on.
    if (::geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QString argument = argc < 2 ? QString() : QString::fromLocal8Bit(argv[1]);
    const qsizetype mark = argument.indexOf(QLatin1Char('?'));
    const QString file = mark < 0 ? argument : argument.left(mark);
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        std::fprintf(stderr, "usage: bare_view <page.html>[?query]\n");
        return 2;
    }
    QUrl url = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    if (mark >= 0) url.setQuery(argument.mid(mark + 1), QUrl::StrictMode);
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    QWebEngineView view;
    view.resize(1100, 700);

    auto* page = new QWebEnginePage(&view);
    auto* channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("JSHandler"), new BareBridge(page));
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!channelScript.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bare_view: qwebchannel.js is not available\n");
        return 2;
    }
    QWebEngineScript script;
    script.setName(QStringLiteral("qwebchannel"));
    script.setSourceCode(QString::fromUtf8(channelScript.readAll()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    page->scripts().insert(script);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    page->setWebChannel(channel);
    view.setPage(page);

    QObject::connect(&view, &QWebEngineView::loadFinished, [](bool ok) {
        if (!ok) report("load failed");
    });
    view.load(url);
    view.show();
    return app.exec();
}

#include "bare_view.moc"
