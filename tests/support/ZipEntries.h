/*
 * Unpacks an archive held in memory with libzip, by way of a temporary file that is opened by
 * name.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <QTemporaryFile>

#include <zip.h>

// Entry name to contents of a zip archive held in memory.
inline QMap<QString, QByteArray> zipEntries(const QByteArray& archive) {
    QMap<QString, QByteArray> entries;
    QTemporaryFile file;
    if (!file.open() || file.write(archive) != archive.size()) return entries;
    // libzip opens the file separately, so bytes still in the write buffer must be pushed out
    // first.
    file.flush();
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(file.fileName()).constData(), ZIP_RDONLY, &error);
    if (!zip) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(zip, static_cast<zip_uint64_t>(i), 0));
        QByteArray data;
        if (zip_file_t* entry = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0)) {
            char buffer[4096];
            zip_int64_t n;
            while ((n = zip_fread(entry, buffer, sizeof buffer)) > 0) data.append(buffer, n);
            zip_fclose(entry);
        }
        // An entry that cannot be opened is listed with empty contents, and of entries with the
        // same name the last one stays.
        entries.insert(name, data);
    }
    zip_discard(zip);
    return entries;
}
