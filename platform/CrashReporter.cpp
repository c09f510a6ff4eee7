/*
 * Writes a text report when one of a few fatal signals hits the process, and hands the reports of
 * earlier runs to the caller. enable() prepares paths and header in fixed global buffers and
 * installs onFatalSignal(), which fills a ".part" file and renames it when complete. Later,
 * pendingReport() joins the finished reports and purgePendingReport() deletes them, both leaving
 * out the one reserved for this run. m_mutex covers ordinary callers only: the handler takes no
 * lock, since the thread it interrupted might be holding it.
 */
#include "platform/CrashReporter.h"

#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// Also the size of g_previous, where entry i holds the earlier action of kFatalSignals[i]. The two
// must be walked with the same index.
constexpr int kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
constexpr int kMaxFrames = 128;

// Everything the handler reads is prepared by enable(), so the handler itself
// only formats integers and calls async-signal-safe functions.
struct sigaction g_previous[kSignalCount];
char g_reportPath[PATH_MAX];
char g_partialPath[PATH_MAX];
char g_header[2048];
size_t g_headerLength = 0;
// Not cleared again once set, so a process writes at most one report. An atomic_flag is lock-free,
// which makes it usable in a signal handler.
std::atomic_flag g_handling = ATOMIC_FLAG_INIT;
std::atomic<bool> g_reportDone{false};

size_t textLength(const char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// write() may take fewer bytes than asked, so the rest is sent in further rounds. An interrupted
// call is repeated; any other error drops the rest silently, as the handler has nobody to report
// it to.
void writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
}

void writeText(int fd, const char* text) { writeAll(fd, text, textLength(text)); }

// Fills the buffer from its end, because the lowest digit comes out first: 139 in base 10 yields
// 9, 3, 1 and prints "139". The loop body runs at least once, so 0 prints "0". The 32 places hold
// any 64-bit value in the two bases used, 10 and 16.
void writeNumber(int fd, unsigned long long value, unsigned base) {
    char digits[32];
    int i = sizeof digits;
    do {
        const unsigned d = static_cast<unsigned>(value % base);
        digits[--i] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= base;
    } while (value > 0 && i > 0);
    writeAll(fd, digits + i, sizeof digits - static_cast<size_t>(i));
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "?";
    }
}

// Sets the system's default action and not the one saved in g_previous, so an earlier handler does
// not run after a crash.
void resetToDefault(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

void writeReport(int signal, const siginfo_t* info) {
    // The report is readable by its owner only. If the file cannot be opened there is no report,
    // and the handler still goes on to end the process.
    const int fd = ::open(g_partialPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    writeAll(fd, g_header, g_headerLength);
    writeText(fd, "Signal: ");
    writeNumber(fd, static_cast<unsigned>(signal), 10);
    writeText(fd, " (");
    writeText(fd, signalName(signal));
    writeText(fd, ")\n");
    if (info) {
        writeText(fd, "Code: ");
        // Codes can be negative, as for a signal sent by a thread, and writeNumber() takes
        // unsigned values only. So -6 is written as a minus sign and then 6.
        if (info->si_code < 0) {
            writeText(fd, "-");
            writeNumber(fd, static_cast<unsigned>(-info->si_code), 10);
        } else {
            writeNumber(fd, static_cast<unsigned>(info->si_code), 10);
        }
        writeText(fd, "\n");
        // An abort is raised by a call and not by a memory access, so there is no fault address to
        // print.
        if (signal != SIGABRT) {
            writeText(fd, "Address: 0x");
            writeNumber(fd, reinterpret_cast<uintptr_t>(info->si_addr), 16);
            writeText(fd, "\n");
        }
    }
    writeText(fd, "Time: ");
    // Plain seconds since the epoch: turning them into a calendar date would need functions that
    // may not be called in a signal handler.
    writeNumber(fd, static_cast<unsigned long long>(::time(nullptr)), 10);
    writeText(fd, "\nBacktrace:\n");
    // Kept on the stack because the handler must not allocate. Calls nested deeper than 128 frames
    // are cut off.
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    ::fsync(fd);
    ::close(fd);
    // Only a complete report carries the final name.
    ::rename(g_partialPath, g_reportPath);
}

void onFatalSignal(int signal, siginfo_t* info, void*) {
    // A fault inside the handler now ends the process instead of looping.
    resetToDefault(signal);
    if (!g_handling.test_and_set()) {
        writeReport(signal, info);
        // Set even if no file could be opened, so waiting threads are released in that case too.
        g_reportDone.store(true);
    } else {
        // Another thread is writing the report: give it a moment to finish.
        for (int i = 0; i < 500 && !g_reportDone.load(); ++i) {
            // 500 rounds of 10 ms make a wait of about 5 seconds at most, after which this thread
            // ends the process anyway.
            const timespec pause = {0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
    // Blocked until the handler returns, then the default action ends the process.
    ::raise(signal);
}

// Per thread: without it a stack overflow leaves the handler no stack to run on.
void installAlternateStack() {
    thread_local bool installed = false;
    if (installed) return;
    stack_t current = {};
    // A stack that something else has already set up for this thread is kept and not replaced.
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) {
        installed = true;
        return;
    }
    // The handler needs room for the frame array and the backtrace. If SIGSTKSZ is 8192, the
    // larger 65536 is used.
    const size_t size = std::max<size_t>(SIGSTKSZ, 64 * 1024);
    stack_t stack = {};
    stack.ss_sp = std::malloc(size);
    stack.ss_size = size;
    if (stack.ss_sp && ::sigaltstack(&stack, nullptr) == 0) {
        installed = true;  // kept for the thread's lifetime
    } else {
        // The installed mark stays false, so a later call on this thread tries again.
        std::free(stack.ss_sp);
    }
}

bool copyPath(char* target, size_t capacity, const QByteArray& path) {
    // One byte is reserved for the terminator: a capacity of 4096 takes at most 4095 bytes. A
    // longer path is refused, since a shortened one would name a different file.
    if (path.size() + 1 > static_cast<qsizetype>(capacity)) return false;
    std::memcpy(target, path.constData(), static_cast<size_t>(path.size()));
    target[path.size()] = '\0';
    return true;
}

bool isReportFile(const QString& name) { return name.endsWith(QLatin1String(".crash")); }

}  // namespace

CrashReporter& CrashReporter::shared() {
    static CrashReporter reporter;
    return reporter;
}

void CrashReporter::setFolder(const QString& folder) {
    std::lock_guard lock(m_mutex);
    m_folder = QDir::cleanPath(folder);
}

QString CrashReporter::folder() const {
    std::lock_guard lock(m_mutex);
    return m_folder;
}

// The caller must already hold m_mutex. A configured folder that has been removed is created
// again.
QString CrashReporter::folderLocked() const {
    if (!m_folder.isEmpty()) QDir().mkpath(m_folder);
    return m_folder;
}

bool CrashReporter::enable(const QString& folder, QString* error) {
    const auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    std::lock_guard lock(m_mutex);
    // Enabling again first puts the earlier handlers back. Otherwise g_previous would be filled
    // with onFatalSignal() itself and disable() would restore that.
    if (m_enabled) {
        for (int i = 0; i < kSignalCount; ++i) ::sigaction(kFatalSignals[i], &g_previous[i], nullptr);
        m_enabled = false;
    }
    m_folder = QDir::cleanPath(folder);
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder)) return fail(QStringLiteral("cannot create the crash folder %1").arg(m_folder));

    const QDateTime started = QDateTime::currentDateTimeUtc();
    // The process id separates runs that start within the same second.
    const QString reportPath = m_folder + QLatin1Char('/') + started.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                               QLatin1Char('-') + QString::number(::getpid()) + QStringLiteral(".crash");
    if (!copyPath(g_reportPath, sizeof g_reportPath, QFile::encodeName(reportPath)) ||
        !copyPath(g_partialPath, sizeof g_partialPath, QFile::encodeName(reportPath + QStringLiteral(".part"))))
        return fail(QStringLiteral("crash folder path too long"));

    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationName()
                                                         : QStringLiteral("unknown");
    // A longer header is cut to the buffer size. It needs no terminator, because g_headerLength
    // goes with it.
    const QByteArray header = QStringLiteral("Process: %1 [%2]\nVersion: %3\nStarted: %4\n")
                                  .arg(program)
                                  .arg(::getpid())
                                  .arg(Bundle::main().shortVersion(), started.toString(Qt::ISODate))
                                  .toUtf8()
                                  .left(sizeof g_header);
    std::memcpy(g_header, header.constData(), static_cast<size_t>(header.size()));
    g_headerLength = static_cast<size_t>(header.size());

    // The first backtrace() loads the unwinder, which allocates: do it now, not in the handler.
    void* frames[4];
    ::backtrace(frames, 4);

    installAlternateStack();
    // An alternate stack belongs to one thread, so the main thread has to install its own. Threads
    // other than the caller and the main one get none from here.
    if (QCoreApplication::instance() && !isMainThread()) dispatchMain([] { installAlternateStack(); });

    struct sigaction action = {};
    action.sa_sigaction = onFatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_ONSTACK makes the handler use the alternate stack, and SA_SIGINFO selects the
    // three-argument form that receives the fault details.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int i = 0; i < kSignalCount; ++i) {
        if (::sigaction(kFatalSignals[i], &action, &g_previous[i]) != 0) {
            const QString reason = QStringLiteral("cannot install the handler for %1: %2")
                                       .arg(QString::fromLatin1(signalName(kFatalSignals[i])),
                                            QString::fromLocal8Bit(std::strerror(errno)));
            // Undoes the part already done: if the third signal fails, i is 2 and the first two
            // get their earlier actions back. The error text is built before this, while errno
            // still belongs to the failed call.
            for (int j = 0; j < i; ++j) ::sigaction(kFatalSignals[j], &g_previous[j], nullptr);
            return fail(reason);
        }
    }
    m_ownReportPath = reportPath;
    m_enabled = true;
    qCInfo(lcPlatform).noquote() << "crash reports go to" << m_folder;
    return true;
}

// Folder and report path are kept, so pending reports can still be listed afterwards.
void CrashReporter::disable() {
    std::lock_guard lock(m_mutex);
    if (!m_enabled) return;
    for (int i = 0; i < kSignalCount; ++i) ::sigaction(kFatalSignals[i], &g_previous[i], nullptr);
    m_enabled = false;
}

bool CrashReporter::isEnabled() const {
    std::lock_guard lock(m_mutex);
    return m_enabled;
}

QString CrashReporter::reportPathOfThisRun() const {
    std::lock_guard lock(m_mutex);
    return m_ownReportPath;
}

QStringList CrashReporter::pendingReportPaths() const {
    std::lock_guard lock(m_mutex);
    const QString folder = folderLocked();
    if (folder.isEmpty()) return {};
    QStringList paths;
    const QDir dir(folder);
    // Names start with the time of their run, so name order is age order.
    for (const QString& name : dir.entryList({QStringLiteral("*.crash")}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        // Both paths are built from the same cleaned folder, so comparing them as text is enough.
        // Before a successful enable() the own path is empty and nothing is left out.
        if (isReportFile(name) && path != m_ownReportPath) paths << path;
    }
    return paths;
}

bool CrashReporter::hasPendingReport() const { return !pendingReportPaths().isEmpty(); }

// Succeeds as soon as one report can be read, and the unreadable ones are then only logged. The
// error text is filled in when there is no report at all or none could be read.
std::optional<QByteArray> CrashReporter::pendingReport(QString* error) const {
    const QStringList paths = pendingReportPaths();
    if (paths.isEmpty()) {
        if (error) *error = QStringLiteral("no pending crash report");
        return std::nullopt;
    }
    QByteArray data;
    QStringList unreadable;
    bool any = false;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            unreadable << QStringLiteral("%1: %2").arg(path, file.errorString());
            continue;
        }
        // The line break goes between reports only: "A" and "B" become "A", a line break, "B".
        if (any) data += '\n';
        data += file.readAll();
        any = true;
    }
    if (!unreadable.isEmpty()) qCWarning(lcPlatform) << "unreadable crash reports:" << unreadable;
    if (!any) {
        if (error) *error = unreadable.join(QStringLiteral("; "));
        return std::nullopt;
    }
    return data;
}

bool CrashReporter::purgePendingReport() {
    bool ok = true;
    // Runs before the lock below is taken, because pendingReportPaths() locks m_mutex itself. One
    // failed removal makes the result false but does not stop the others.
    for (const QString& path : pendingReportPaths()) {
        if (!QFile::remove(path)) {
            qCWarning(lcPlatform) << "cannot remove crash report" << path;
            ok = false;
        }
    }
    // Half-written reports of earlier runs are of no further use.
    std::lock_guard lock(m_mutex);
    if (!m_folder.isEmpty()) {
        const QDir dir(m_folder);
        // The handler may be writing this run's partial file at this moment, so it is spared.
        const QString ownPartial = QFileInfo(m_ownReportPath + QStringLiteral(".part")).fileName();
        for (const QString& name : dir.entryList({QStringLiteral("*.crash.part")}, QDir::Files)) {
            // A partial file that cannot be removed does not change the result, which speaks for
            // finished reports only.
            if (name != ownPartial) QFile::remove(dir.filePath(name));
        }
    }
    return ok;
}
