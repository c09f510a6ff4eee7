#pragma once

#include <QString>
#include <QTemporaryDir>

#include <functional>

// A fresh, empty home folder for one test: HOME and the XDG data, config and
// cache folders point into it while the object lives. The standard user
// defaults follow it.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString dataHome() const;    // $XDG_DATA_HOME
    QString configHome() const;  // $XDG_CONFIG_HOME
    QString cacheHome() const;   // $XDG_CACHE_HOME
    // The application-support folder the program will use.
    QString appSupportPath() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[4];
    bool m_had[4] = {};
};

// Processes events until `pred` holds or `timeoutMs` passes.
bool waitFor(const std::function<bool()>& pred, int timeoutMs = 5000);

// Runs `job` on a plain worker thread while the main thread keeps serving
// events, and waits for it (`timeoutMs` at most before joining).
void onWorker(const std::function<void()>& job, int timeoutMs = 30000);

// How much slower a program built with AddressSanitizer starts and exits (the
// leak check at exit included); time limits on whole runs scale by it.
// GCC says so with __SANITIZE_ADDRESS__, clang (before 16) only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define MC_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MC_TEST_ASAN 1
#endif
#endif
#if defined(MC_TEST_ASAN)
inline constexpr int kSanitizerSlowdown = 5;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif
