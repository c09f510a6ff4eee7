#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <mutex>

// The download requests handed over and not yet prepared, kept in a file
// beside the store. A confirmation's picks are in it, all together, before
// the hand-over returns; a program that ends (or is killed) before their
// records are stored prepares them again at its next start. Any thread.
class DownloadRequestJournal {
public:
    struct Entry {
        qint64 id = 0;
        QVariantMap request;
    };

    // Reads what an earlier run left in `path`.
    explicit DownloadRequestJournal(QString path);

    // Writes the request into the file before it returns; its number.
    qint64 add(const QVariantMap& request);
    // The request's records are stored: it leaves the file.
    void remove(qint64 id);
    // The requests in the file, oldest first.
    QList<Entry> pending() const;
    // Those an earlier run left (once: a second call answers none). They stay
    // in the file until removed.
    QList<Entry> takeLeftByEarlierRun();
    QString path() const { return m_path; }

    // The file beside the store in `downloadFolder` (ending in "/").
    static QString pathIn(const QString& downloadFolder);

private:
    // Replaces the file in one step (a new file renamed over it), so it never
    // holds part of a request. Under the lock.
    void write() const;

    QString m_path;
    mutable std::mutex m_mutex;
    QList<Entry> m_entries;
    QList<qint64> m_earlierRun;
    qint64 m_nextId = 1;
};
