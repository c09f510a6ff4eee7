/*
 * Writes the log through one process-wide file and threshold, both guarded by one mutex, so that
 * several threads can log at once. write and banner differ only in the label they hand to
 * writeLine, which tests the threshold and writes. With no open file every line is dropped
 * silently.
 */
#include "casting/CastingLog.h"

#include <QDateTime>
#include <QFile>

#include <mutex>

namespace CastingLog {

namespace {
std::mutex g_lock;
QFile* g_file = nullptr;
int g_level = Info;

int levelOf(const QString& name) {
    // The last two names are limits, not levels: "ALL" (0) lies below Finest (100) and lets
    // everything through, "OFF" (1000) lies above Fatal (700) and lets nothing through.
    static const std::pair<const char*, int> levels[] = {
        {"FATAL", Fatal}, {"SEVERE", Severe}, {"WARNING", Warning}, {"INFO", Info},
        {"FINE", Fine},   {"FINER", Finer},   {"FINEST", Finest},   {"ALL", 0},
        {"OFF", 1000}};
    for (const auto& [text, value] : levels)
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return value;
    return Info;
}

const char* nameOf(Level level) {
    switch (level) {
    case Fatal: return "FATAL";
    case Severe: return "SEVERE";
    case Warning: return "WARNING";
    case Info: return "INFO";
    case Fine: return "FINE";
    case Finer: return "FINER";
    default: return "FINEST";
    }
}
}  // namespace

void open(const QString& path, const QString& level) {
    std::lock_guard<std::mutex> lock(g_lock);
    // Deleting the old file closes it, so a second open switches to the new path.
    delete g_file;
    g_file = new QFile(path);
    // When opening fails the pointer goes back to null, which is how the other functions know that
    // logging is off.
    if (!g_file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        delete g_file;
        g_file = nullptr;
    }
    g_level = levelOf(level.isEmpty() ? QStringLiteral("INFO") : level);
}

void close() {
    std::lock_guard<std::mutex> lock(g_lock);
    delete g_file;
    g_file = nullptr;
}

// Lets callers avoid building a text that would be dropped. writeLine tests again, as the file may
// be closed in between.
bool enabled(Level level) {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_file && level >= g_level;
}

namespace {
void writeLine(const char* logger, Level level, const QByteArray& label, const QString& text) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_file || level < g_level)
        return;
    const QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + " [" +
                            logger + "] " + label + text.toUtf8() + "\n";
    g_file->write(line);
    // Flushing each line keeps it out of the process's own buffer, so it survives a crash.
    g_file->flush();
}
}  // namespace

void write(const char* logger, Level level, const QString& text) {
    writeLine(logger, level, QByteArray(nameOf(level)) + ": ", text);
}

void banner(const char* logger, Level level, const QString& text) { writeLine(logger, level, QByteArray(), text); }

}  // namespace CastingLog
