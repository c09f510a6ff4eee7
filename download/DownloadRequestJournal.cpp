/*
 * Holds the pending requests in memory and mirrors them to a JSON file on each change. The
 * constructor loads the file and remembers which ids came from it. Adding and removing change the
 * list and rewrite the file under one mutex, so the two stay in step between threads. Taking the
 * earlier run's requests does not remove them, so whoever replays one must still remove it by its
 * id afterwards.
 */
#include "download/DownloadRequestJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>

Q_DECLARE_LOGGING_CATEGORY(lcDownload)

QString DownloadRequestJournal::pathIn(const QString& downloadFolder) {
    return downloadFolder + QStringLiteral("DownloadRequests.json");
}

DownloadRequestJournal::DownloadRequestJournal(QString path) : m_path(std::move(path)) {
    QFile file(m_path);
    // No file is the normal state when nothing is pending; the journal then starts empty with id
    // 1.
    if (!file.open(QIODevice::ReadOnly)) return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        const qint64 id = o.value(QLatin1String("id")).toInteger();
        const QJsonObject request = o.value(QLatin1String("request")).toObject();
        if (id <= 0 || request.isEmpty()) continue;
        m_entries.append({id, request.toVariantMap()});
        m_earlierRun.append(id);
        // New ids start above the highest one loaded, so removing by id cannot hit a leftover.
        // After entries 3 and 7 the next id is 8.
        m_nextId = std::max(m_nextId, id + 1);
    }
    if (!m_entries.isEmpty()) qCInfo(lcDownload) << m_entries.size() << "download requests were left unprepared";
}

qint64 DownloadRequestJournal::add(const QVariantMap& request) {
    std::lock_guard lock(m_mutex);
    const qint64 id = m_nextId++;
    m_entries.append({id, request});
    write();
    return id;
}

void DownloadRequestJournal::remove(qint64 id) {
    std::lock_guard lock(m_mutex);
    const auto before = m_entries.size();
    m_entries.removeIf([id](const Entry& e) { return e.id == id; });
    // An unknown id, or one removed before, leaves the file untouched.
    if (m_entries.size() != before) write();
}

QList<DownloadRequestJournal::Entry> DownloadRequestJournal::pending() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

QList<DownloadRequestJournal::Entry> DownloadRequestJournal::takeLeftByEarlierRun() {
    std::lock_guard lock(m_mutex);
    QList<Entry> left;
    // Filtering the current list means a leftover already removed is not handed out again.
    for (const Entry& e : std::as_const(m_entries))
        if (m_earlierRun.contains(e.id)) left.append(e);
    m_earlierRun.clear();
    return left;
}

void DownloadRequestJournal::write() const {
    // An empty journal is represented by having no file.
    if (m_entries.isEmpty()) {
        QFile::remove(m_path);
        return;
    }
    QJsonArray entries;
    for (const Entry& e : m_entries)
        entries.append(QJsonObject{{QStringLiteral("id"), e.id}, {QStringLiteral("request"), QJsonObject::fromVariantMap(e.request)}});
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // What is written is the kernel's once written: a killed program leaves
    // the whole new file or the old one.
    const QString part = m_path + QStringLiteral(".part");
    // The new content goes to a file in the same folder, so the rename below stays within one file
    // system and can replace the old file in one step.
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QJsonDocument(entries).toJson(QJsonDocument::Compact)) < 0) {
        qCWarning(lcDownload).noquote() << "the download requests cannot be kept in" << part << file.errorString();
        // The previous file stays as it was, and the request remains in memory for the next write
        // to try again.
        return;
    }
    // Closing flushes Qt's buffer. Renaming earlier could put an incomplete file in place of the
    // old one.
    file.close();
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(m_path).constData()) != 0)
        qCWarning(lcDownload).noquote() << "the download requests cannot be kept in" << m_path;
}
