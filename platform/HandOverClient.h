#pragma once

// The launching side of the hand-over to the running program, in plain C++
// and POSIX: the small launcher uses it before anything of the toolkit is
// loaded, and SingleInstance uses the same code.
//
// Wire format: each message is a 4-byte big-endian payload length, then the
// payload: a 4-byte big-endian count of texts, then per text its 4-byte
// big-endian byte length and its bytes (UTF-8, as the command line gave
// them). The first text of every message is the launching folder, so that
// the running program can read relative names the way the launch meant them;
// the program answers each message with one acknowledgement byte, and the
// launch confirms it with one byte back. The program acts on a message only
// once confirmed, so a launch that gave up waiting (and said so) is never
// acted on later, when a stopped program resumes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace handover {

constexpr char kAck = '\x06';
constexpr char kConfirm = '\x06';
constexpr std::size_t kPrefixBytes = 4;
constexpr std::size_t kDefaultMaxMessageBytes = 256 * 1024;

enum class Result {
    Delivered,  // the running program took every message
    NoProgram,  // nobody listens on the socket (or it is not ours)
    Failed,     // a program is there but did not take it in time (busy, stopped)
    Closed,     // the program closed the connection without an answer (it is
                // quitting): not a busy program; the election runs again
};

// The name the running program listens under: one per user and data folder.
std::string serverName(const std::string& bundleIdentifier, unsigned uid, const std::string& dataFolder);
// A bare name lives in the private runtime folder ($XDG_RUNTIME_DIR) when
// there is one, else in `tempFolder`; a name with a "/" is a path already.
std::string socketPath(const std::string& name, const std::string& tempFolder = "/tmp");

// Bytes one text takes in a message.
inline std::size_t encodedSize(const std::string& text) { return 4 + text.size(); }
std::string encodeMessage(const std::string& workingFolder, const std::vector<std::string>& texts);
// The messages a hand-over sends, the arguments in order, each message
// within `maxMessageBytes`; arguments that fit no message go to `refused`. A
// launch without arguments sends one message: it brings the program forward.
std::vector<std::vector<std::string>> splitIntoMessages(const std::string& workingFolder,
                                                        const std::vector<std::string>& arguments,
                                                        std::size_t maxMessageBytes,
                                                        std::vector<std::string>* refused);

struct Waits {
    // For room in a busy program's queue of connections.
    int connectMs = 2000;
    // For each acknowledgement.
    int ackMs = 30000;
};

// Hands `arguments` over on the socket at `path`. A queue that stays full
// for `connectMs` is a busy program (Failed), never "no program". When the
// program closes the connection (Closed), `unsent` gets the arguments of the
// messages it had not taken, in order, for the next election.
Result handOver(const std::string& path, const std::string& workingFolder, const std::vector<std::string>& arguments,
                const Waits& waits, std::size_t maxMessageBytes = kDefaultMaxMessageBytes,
                std::vector<std::string>* refused = nullptr, std::vector<std::string>* unsent = nullptr);

// A launch's own arguments handed to the running program before anything of
// the toolkit is loaded. `told` is false when the socket cannot be named
// from the environment alone (a switch among the arguments, which only the
// toolkit reads; an unusual data, temporary or current folder): the program
// then decides with its own election.
struct LaunchHandOver {
    bool told = false;
    Result result = Result::NoProgram;
    std::vector<std::string> refused;
    std::vector<std::string> unsent;
};
LaunchHandOver handOverLaunch(const std::string& bundleIdentifier, const std::vector<std::string>& arguments);
// For a launch whose arguments were delivered or not taken: says so on
// stderr and gives the launch's exit status.
int reportEnd(const LaunchHandOver& handed);

}  // namespace handover
