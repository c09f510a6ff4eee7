/*
 * Points the process at a temporary home folder for the life of one object, and waits on
 * conditions while Qt events keep flowing. The constructor saves four variables before it
 * overwrites them and the destructor puts them back; both then reset the standard user defaults.
 * onWorker builds on waitFor.
 */
#include "tests/support/TestEnvironment.h"

#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <atomic>
#include <thread>

#include <cstdlib>

namespace {
const char* const kVars[4] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
}

TestHome::TestHome() {
    for (int i = 0; i < 4; ++i) {
        // An unset variable and an empty one both read as an empty value; this flag tells the
        // destructor which it was.
        m_had[i] = qEnvironmentVariableIsSet(kVars[i]);
        m_saved[i] = qgetenv(kVars[i]);
    }
    const QString root = m_dir.path();
    QDir().mkpath(root + "/.local/share");
    QDir().mkpath(root + "/.config");
    QDir().mkpath(root + "/.cache");
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/.config").toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/.cache").toUtf8());
    UserDefaults::resetStandard();
}

TestHome::~TestHome() {
    for (int i = 0; i < 4; ++i) {
        if (m_had[i]) qputenv(kVars[i], m_saved[i]);
        else qunsetenv(kVars[i]);
    }
    UserDefaults::resetStandard();
}

QString TestHome::dataHome() const { return path() + "/.local/share"; }
QString TestHome::configHome() const { return path() + "/.config"; }
QString TestHome::cacheHome() const { return path() + "/.cache"; }
QString TestHome::appSupportPath() const { return dataHome() + "/" MC_BUNDLE_IDENTIFIER "/"; }

bool waitFor(const std::function<bool()>& pred, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        // The predicate is tried before the deadline is looked at, so even a zero timeout gives it
        // one chance.
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

void onWorker(const std::function<void()>& job, int timeoutMs) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        job();
        done = true;
    });
    waitFor([&] { return done.load(); }, timeoutMs);
    // The job refers to this frame's variables, so the join waits without a limit even after the
    // timeout.
    worker.join();
}
