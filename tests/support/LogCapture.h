/*
 * Takes over Qt's process-wide message handler for as long as an instance lives and stores what
 * arrives, so tests can search the log. The handler is a plain static function, so it finds the
 * instance through a static pointer, and one static mutex guards both that pointer and the
 * entries. Captured messages are not passed on to the previous handler.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>
#include <vector>

// Collects every Qt log message that passes its category's filter while it
// lives (from any thread), with its level and category.
class LogCapture {
public:
    LogCapture() {
        std::lock_guard lock(mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() {
        // A handler call on another thread that was waiting for this lock finds a null pointer
        // afterwards and drops its message.
        std::lock_guard lock(mutex());
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages alone.
    QStringList messages() const {
        std::lock_guard lock(mutex());
        QStringList texts;
        for (const Entry& e : m_entries) texts << e.message;
        return texts;
    }
    // "category message" lines.
    QStringList lines() const {
        std::lock_guard lock(mutex());
        QStringList texts;
        for (const Entry& e : m_entries) texts << e.category + QLatin1Char(' ') + e.message;
        return texts;
    }
    QString all() const { return lines().join(QLatin1Char('\n')); }
    bool contains(const QString& text) const {
        // Takes no lock here: messages() locks the mutex, which is not recursive, and returns a
        // copy.
        for (const QString& m : messages())
            if (m.contains(text)) return true;
        return false;
    }
    // The messages of at least `level` (debug < info < warning < critical).
    QStringList messagesAtLeast(QtMsgType level) const {
        std::lock_guard lock(mutex());
        QStringList texts;
        for (const Entry& e : m_entries) {
            if (rank(e.type) >= rank(level)) texts << e.message;
        }
        return texts;
    }

private:
    struct Entry {
        QtMsgType type;
        QString category;
        QString message;
    };
    // QtMsgType's own values don't follow severity: QtInfoMsg is 4, above QtWarningMsg at 1. With
    // ranks, asking for warnings keeps 2 and 3 and leaves out info at 1; fatal shares 3 with
    // critical.
    static int rank(QtMsgType type) {
        switch (type) {
        case QtDebugMsg: return 0;
        case QtInfoMsg: return 1;
        case QtWarningMsg: return 2;
        default: return 3;
        }
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        // Nothing that logs may run under this lock, or the thread would wait for itself.
        std::lock_guard lock(mutex());
        if (current()) {
            current()->m_entries.push_back(
                {type, QString::fromLatin1(context.category ? context.category : ""), message});
        }
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static LogCapture*& current() {
        static LogCapture* c = nullptr;
        return c;
    }
    QtMessageHandler m_previous = nullptr;
    std::vector<Entry> m_entries;
};
