/*
 * Delivers a launch's arguments to an already running program over a Unix socket. The socket's
 * name is derived from the user and the data folder, so both sides must compute the same strings
 * to meet. The arguments are packed into size-limited messages that travel one after another on a
 * single connection, each going through send, acknowledgement and confirmation before the next
 * starts. The launch entry point works from the environment alone and gives up early when that
 * could lead to a different name than the toolkit would choose.
 */
#include "platform/HandOverClient.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace handover {
namespace {

void appendBigEndian(std::string& out, std::uint32_t value) {
    out.push_back(char((value >> 24) & 0xff));
    out.push_back(char((value >> 16) & 0xff));
    out.push_back(char((value >> 8) & 0xff));
    out.push_back(char(value & 0xff));
}

// FNV-1a: short, stable, and the same in the launcher and the program.
std::uint32_t fnv1a(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

// Splits milliseconds into the seconds and microseconds of a timeval: 2500 becomes 2 s and 500000
// µs. An ms of 0 ends up as 1 ms.
bool setTimeout(int fd, int option, int ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    // Zero would mean "wait for ever".
    if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1000;
    return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

// Owns one descriptor and closes it on every return path. Copying is disabled because two owners
// would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Closed is kept apart from Failed because only a vanished peer makes handOver give the arguments
// back for another election.
enum class Step { Done, Closed, Failed };

// The peer's end is gone, not merely slow.
bool closedByPeer(int error) { return error == EPIPE || error == ECONNRESET || error == ENOTCONN; }

// A stream socket may take only part of the bytes, so the loop resumes at `sent`. A send time-out
// shows up as EAGAIN and ends as Failed.
Step sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // No SIGPIPE when the program goes away meanwhile.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && closedByPeer(errno)) return Step::Closed;
        if (n <= 0) return Step::Failed;
        sent += std::size_t(n);
    }
    return Step::Done;
}

Step receiveAck(int fd) {
    for (;;) {
        char ack = 0;
        const ssize_t n = ::recv(fd, &ack, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 bytes is the peer's orderly close. A time-out or a byte other than kAck
        // falls through to Failed.
        if (n == 0 || (n < 0 && closedByPeer(errno))) return Step::Closed;
        return n == 1 && ack == kAck ? Step::Done : Step::Failed;
    }
}

}  // namespace

std::string serverName(const std::string& bundleIdentifier, unsigned uid, const std::string& dataFolder) {
    // Eight hex digits and the terminating NUL.
    char tag[9];
    std::snprintf(tag, sizeof tag, "%08x", fnv1a(dataFolder));
    return bundleIdentifier + "-" + std::to_string(uid) + "-" + tag;
}

std::string socketPath(const std::string& name, const std::string& tempFolder) {
    if (name.find('/') != std::string::npos) return name;
    // A bare name in the world-writable temporary folder could be taken
    // first by another user; the runtime folder is private to us.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime && *runtime && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return std::string(runtime) + "/" + name;
    return tempFolder + "/" + name;
}

std::string encodeMessage(const std::string& workingFolder, const std::vector<std::string>& texts) {
    std::string payload;
    // The count includes the folder, which goes first. Folder "/a" with the one text "b" gives
    // count 2 and a payload of 4 + 6 + 5 = 15 bytes, so 19 bytes with the length prefix.
    appendBigEndian(payload, std::uint32_t(texts.size() + 1));
    appendBigEndian(payload, std::uint32_t(workingFolder.size()));
    payload += workingFolder;
    for (const std::string& text : texts) {
        appendBigEndian(payload, std::uint32_t(text.size()));
        payload += text;
    }
    std::string message;
    appendBigEndian(message, std::uint32_t(payload.size()));
    return message + payload;
}

// Fills messages greedily and keeps the order. With a limit of 100 and a 7-byte folder the header
// is 4 + 11 = 15; two 40-byte arguments cost 44 each, so the first brings the message to 59 and
// the second, which would make 103, opens a new one.
std::vector<std::vector<std::string>> splitIntoMessages(const std::string& workingFolder,
                                                        const std::vector<std::string>& arguments,
                                                        std::size_t maxMessageBytes,
                                                        std::vector<std::string>* refused) {
    const std::size_t header = 4 + encodedSize(workingFolder);
    std::vector<std::vector<std::string>> messages;
    std::vector<std::string> current;
    std::size_t currentBytes = header;
    bool anyFitted = false;
    for (const std::string& argument : arguments) {
        const std::size_t bytes = encodedSize(argument);
        // Tested against an empty message first, so the flush below cannot push a message without
        // arguments.
        if (header + bytes > maxMessageBytes) {
            if (refused) refused->push_back(argument);
            continue;
        }
        if (currentBytes + bytes > maxMessageBytes) {
            messages.push_back(std::move(current));
            current.clear();
            currentBytes = header;
        }
        current.push_back(argument);
        currentBytes += bytes;
        anyFitted = true;
    }
    // When every argument was refused, no message is sent at all; an empty one would look like a
    // launch without arguments.
    if (anyFitted || arguments.empty()) messages.push_back(std::move(current));
    return messages;
}

Result handOver(const std::string& path, const std::string& workingFolder, const std::vector<std::string>& arguments,
                const Waits& waits, std::size_t maxMessageBytes, std::vector<std::string>* refused,
                std::vector<std::string>* unsent) {
    struct stat st {};
    // lstat does not follow a symbolic link, so the owner checked below is that of the link
    // itself.
    if (::lstat(path.c_str(), &st) != 0) return Result::NoProgram;
    // Our arguments go to our own program only.
    if (st.st_uid != ::getuid()) return Result::NoProgram;

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path of exactly its size is refused rather
    // than cut short.
    if (path.size() >= sizeof address.sun_path) return Result::NoProgram;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    const Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return Result::NoProgram;
    // A blocking connect waits, up to the send time-out, for room in a full
    // queue and wakes when there is some; it never spins.
    if (!setTimeout(socket.get(), SO_SNDTIMEO, waits.connectMs)) return Result::NoProgram;
    for (;;) {
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
        if (errno == EINTR) continue;
        // A queue full for the whole wait: the program is there, busy.
        if (errno == EAGAIN) return Result::Failed;
        return Result::NoProgram;
    }
    // The send time-out set for connecting is replaced here, so both directions now wait up to
    // ackMs per call.
    if (!setTimeout(socket.get(), SO_SNDTIMEO, waits.ackMs) || !setTimeout(socket.get(), SO_RCVTIMEO, waits.ackMs))
        return Result::Failed;
    // Reached only once connected, so `refused` stays untouched when there is no program.
    const std::vector<std::vector<std::string>> messages =
        splitIntoMessages(workingFolder, arguments, maxMessageBytes, refused);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        Step step = sendAll(socket.get(), encodeMessage(workingFolder, messages[i]));
        if (step == Step::Done) step = receiveAck(socket.get());
        // The confirmation lands in the program's buffer even if this launch ends at once.
        if (step == Step::Done) step = sendAll(socket.get(), std::string(1, kConfirm));
        if (step == Step::Done) continue;
        if (step == Step::Closed && unsent) {
            // Starts at the message that broke off, as earlier ones were confirmed. If the second
            // of three messages meets a closed connection, the arguments of the second and third
            // are returned.
            for (std::size_t j = i; j < messages.size(); ++j) unsent->insert(unsent->end(), messages[j].begin(), messages[j].end());
        }
        return step == Step::Closed ? Result::Closed : Result::Failed;
    }
    return Result::Delivered;
}

namespace {

// Accepts only absolute paths already in their simplest form: "/" and "/home/u" pass, while
// "/home/u/", "/home//u" and "/home/u/.." do not. Another spelling of the same folder would hash
// to another server name.
bool isCleanAbsolute(const char* path) {
    if (!path || path[0] != '/') return false;
    const std::string p(path);
    if (p.size() > 1 && p.back() == '/') return false;
    for (const char* odd : {"//", "/./", "/../"}) {
        if (p.find(odd) != std::string::npos) return false;
    }
    return !(p.size() >= 2 && (p.compare(p.size() - 2, 2, "/.") == 0)) &&
           !(p.size() >= 3 && (p.compare(p.size() - 3, 3, "/..") == 0));
}

// The data folder the program's name is made from, when it can be told
// without the toolkit; empty otherwise.
std::string dataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A set but unclean value yields empty instead of falling back to HOME, which would name a
    // different folder.
    if (data && *data) return isCleanAbsolute(data) ? std::string(data) : std::string();
    const char* home = std::getenv("HOME");
    if (!isCleanAbsolute(home)) return {};
    // A HOME of "/" is handled apart to avoid a double slash at the front.
    return std::string(home) == "/" ? "/.local/share" : std::string(home) + "/.local/share";
}

// The temporary folder, used without a runtime folder, as the toolkit
// names it; empty when that cannot be told here.
std::string tempFolder() {
    const char* temp = std::getenv("TMPDIR");
    if (!temp || !*temp) return "/tmp";
    return isCleanAbsolute(temp) ? std::string(temp) : std::string();
}

}  // namespace

LaunchHandOver handOverLaunch(const std::string& bundleIdentifier, const std::vector<std::string>& arguments) {
    LaunchHandOver out;
    for (const std::string& a : arguments) {
        if (!a.empty() && a[0] == '-') return out;
    }
    const std::string data = dataFolder();
    const std::string temp = tempFolder();
    char folder[PATH_MAX];
    if (data.empty() || temp.empty() || !::getcwd(folder, sizeof folder)) return out;
    const std::string path = socketPath(serverName(bundleIdentifier, ::getuid(), data), temp);
    // Set only after every early return, so `told` means a hand-over was really tried and `result`
    // holds its outcome.
    out.told = true;
    out.result = handOver(path, folder, arguments, Waits{}, kDefaultMaxMessageBytes, &out.refused, &out.unsent);
    return out;
}

// The status is 0 only when everything was delivered and nothing was refused; a partial delivery
// gives 1. At most 200 bytes of a refused argument are printed, with its full size.
int reportEnd(const LaunchHandOver& handed) {
    if (handed.result != Result::Delivered) {
        std::fprintf(stderr, "the running program did not take the request; not starting a second one\n");
        return 1;
    }
    std::fprintf(stderr, "handed over to the running program\n");
    for (const std::string& a : handed.refused) {
        std::fprintf(stderr, "too long to hand over; left out: %.200s...(%zu bytes)\n", a.c_str(), a.size());
    }
    return handed.refused.empty() ? 0 : 1;
}

}  // namespace handover
