/*
 * Writes time-stamped lines to one log file shared by the whole process and passes some of them on
 * to the Qt logging category. The file and the echo flag live in a single state whose mutex every
 * public call takes, so lines from different threads do not mix. open() sets the previous log
 * aside and starts a new one; without an open file, lines reach the category alone.
 */
#include "engines/krelsdk/KrelLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

Q_LOGGING_CATEGORY(krelsdkLog, "mc.krelsdk")

namespace {

struct LogState {
    QMutex mutex;
    std::unique_ptr<QFile> file;
    bool echo = false;
};

LogState& logState() {
    static LogState s;
    return s;
}

// Called with the state's mutex held. The flush after each line hands it to the system at once, so
// a crash of the process does not lose it.
void writeLine(LogState& s, char level, const QString& line) {
    if (!s.file) {
        return;
    }
    const QString stamped = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
        + QStringLiteral(" [") + QLatin1Char(level) + QStringLiteral("] ") + line + QLatin1Char('\n');
    s.file->write(stamped.toUtf8());
    s.file->flush();
}

} // namespace

bool KrelLog::open(const QString& folder, bool echoToConsole) {
    LogState& s = logState();
    QMutexLocker lock(&s.mutex);
    s.file.reset();
    s.echo = echoToConsole;
    const QString path = QDir(folder).filePath(QString::fromLatin1(kFileName));
    const QString older = QDir(folder).filePath(QString::fromLatin1(kPreviousRunFileName));
    bool rotated = !QFileInfo::exists(path);
    if (!rotated) {
        // QFile::rename() does not overwrite, so the older log has to go first. A failed rename
        // leaves `rotated` false, and the open below then appends.
        QFile::remove(older);
        rotated = QFile::rename(path, older);
    }
    auto file = std::make_unique<QFile>(path);
    // A previous log that could not be moved is added to rather than lost.
    if (!file->open(QIODevice::WriteOnly | (rotated ? QIODevice::Truncate : QIODevice::Append) | QIODevice::Text)) {
        qCWarning(krelsdkLog).noquote() << "cannot open the log file" << path << ":" << file->errorString();
        return false;
    }
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    s.file = std::move(file);
    return true;
}

void KrelLog::close() {
    LogState& s = logState();
    QMutexLocker lock(&s.mutex);
    s.file.reset();
    s.echo = false;
}

bool KrelLog::isOpen() {
    LogState& s = logState();
    QMutexLocker lock(&s.mutex);
    return s.file != nullptr;
}

QString KrelLog::filePath() {
    LogState& s = logState();
    QMutexLocker lock(&s.mutex);
    return s.file ? s.file->fileName() : QString();
}

void KrelLog::info(const QString& line) {
    LogState& s = logState();
    QMutexLocker lock(&s.mutex);
    writeLine(s, 'I', line);
    if (!s.file || s.echo) {
        qCInfo(krelsdkLog).noquote() << line;
    }
}

void KrelLog::warning(const QString& line) {
    LogState& s = logState();
    QMutexLocker lock(&s.mutex);
    writeLine(s, 'W', line);
    qCWarning(krelsdkLog).noquote() << line;
}
