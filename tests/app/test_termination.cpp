// SIGTERM ends the run through the quit path whatever the windows do: a
// window still visible once the others were asked to close (one that refuses,
// or one shown as another closes) must not swallow the signal.
#include "app/ProgramLaunch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

class RefusingWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

// A window that shows another as it closes, as the splash hands over to the main window.
class HandingOverWindow : public QWidget {
public:
    explicit HandingOverWindow(QWidget* next) : m_next(next) {}

protected:
    void closeEvent(QCloseEvent* e) override {
        m_next->show();
        e->accept();
    }

private:
    QWidget* m_next;
};

enum class When { WindowRefusing, WindowShownAsAnotherCloses, DuringAStartUpLoop };

// Runs in a child process: the program loop's return code, 3 when nothing ended it within 20 s.
[[noreturn]] void runUntilTheSignalEndsIt(When when) {
    ProgramLaunch::installTerminationHandler();
    RefusingWindow refuses;
    QWidget next;
    HandingOverWindow handsOver(&next);
    if (when == When::WindowRefusing) refuses.show();
    if (when == When::WindowShownAsAnotherCloses) handsOver.show();
    if (when == When::DuringAStartUpLoop) {
        // A wait of the start-up reads the signal before the program loop runs.
        QEventLoop startUpWait;
        QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });
        QTimer::singleShot(2000, &startUpWait, &QEventLoop::quit);
        startUpWait.exec();
    } else {
        QTimer::singleShot(50, [] { ::kill(::getpid(), SIGTERM); });
    }
    QTimer::singleShot(20000, [] { QCoreApplication::exit(3); });
    std::_Exit(ProgramLaunch::exec());
}

}  // namespace

TEST(Termination, SigtermEndsTheRunWhateverTheWindowsDo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runUntilTheSignalEndsIt(When::WindowRefusing), ::testing::ExitedWithCode(0), "")
        << "a window refusing to close";
    EXPECT_EXIT(runUntilTheSignalEndsIt(When::WindowShownAsAnotherCloses), ::testing::ExitedWithCode(0), "")
        << "a window shown as another closes";
    EXPECT_EXIT(runUntilTheSignalEndsIt(When::DuringAStartUpLoop), ::testing::ExitedWithCode(0), "")
        << "a signal read by a loop of the start-up";
}
