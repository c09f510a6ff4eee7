#pragma once

#include <QByteArray>

// What the crash upload sends before and after the archive's bytes, written
// out byte for byte as the crash-report host reads it.
inline QByteArray crashUploadHead(const QByteArray& archivePath) {
    return "-----------------------------7b4a6d158c9\r\n"
           "Content-Disposition: form-data; name=\"velm_f\"; filename=\"" + archivePath + "\"\r\n"
           "Content-Type: application/octet-stream\r\n"
           "\r\n";
}

inline QByteArray crashUploadTail(const QByteArray& key) {
    return "\r\n"
           "-----------------------------7b4a6d158c9\r\n"
           "Content-Disposition: form-data; name=\"mkey\"\r\n"
           "\r\n" +
           key +
           "\r\n"
           "\r\n"
           "-----------------------------7b4a6d158c9--\r\n";
}
