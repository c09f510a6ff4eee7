// The anchor of the program's cold start and idle memory: a bare
// QWebEngineView loading the same page, nothing else. Prints "loaded" when
// the page has loaded and stays until it is terminated.
//
//   bare_view <page.html>[?query]
// The query, when given, goes to the page as the program's own loads pass
// theirs, so both show the same content.
#include <QApplication>
#include <QFileInfo>
#include <QUrl>
#include <QWebEngineView>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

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
    QUrl page = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    if (mark >= 0) page.setQuery(argument.mid(mark + 1), QUrl::StrictMode);
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    QWebEngineView view;
    view.resize(1100, 700);
    QObject::connect(&view, &QWebEngineView::loadFinished, [](bool ok) {
        std::printf(ok ? "loaded\n" : "load failed\n");
        std::fflush(stdout);
    });
    view.load(page);
    view.show();
    return app.exec();
}
