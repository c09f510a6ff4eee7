#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

struct HttpResponse;

// Paths, the service reply envelope, synchronous service queries and small
// helpers. Everything is class-level and keeps no state, so any thread may
// call it.
class Utils {
public:
    Utils() = delete;

    // --- Paths -------------------------------------------------------------
    // The application-support folder, always ending with "/"; created when
    // missing (a failure is logged and the path returned anyway).
    static QString ZvdDocumentPath();
    // Sub-folders, created when missing.
    static QString downloadFilePath();
    static QString playRecordDBFilePath();
    static QString previewImagesFilePath();
    static QString p2pKernelPath();
    // Paths only; nothing is created or tested.
    static QString imageCacheFilePath();
    static QString kwLogFilePath();
    static QString playRecordFilePath();
    static QString toUpdateSetFilePath();
    static QString offlineSandboxDocPath();
    static QString offlineHtmlFilePath();
    static QString offlineBundleFilePath();
    // Free bytes of the file system holding `path`; nothing when it cannot be read.
    static std::optional<quint64> maxCacheSize(const QString& path);

    // --- Service reply envelope ---------------------------------------------
    // A JSON object or array, parsed from the body as it stands or from what
    // follows the first "=" of a script assignment; nothing otherwise.
    static std::optional<QJsonValue> parseResponsedDataToDictionary(const QByteArray& body);
    // As above; the script-assignment reading uses the reply's decoded text.
    static std::optional<QJsonValue> parseResponsedDataToDictionary(const HttpResponse& response);
    // "code" is the text "A00000" and "data" is present (JSON null counts).
    static bool isSuccessEnvelope(const QJsonValue& reply);
    static QJsonValue envelopeData(const QJsonValue& reply);

    // --- Synchronous service queries (worker threads only) -------------------
    static std::optional<QJsonValue> queryAlbumInfoByAlbumId(const QString& albumId);
    static std::optional<QString> queryVideoInfoByTvid(const QString& tvid, const QString& vid);
    static std::optional<QString> queryVideoInfoByAlbumIdUsingDolv(const QString& albumId);
    static std::optional<QJsonObject> queryAlbumInfoByAlbumIdUsingDolv(const QString& albumId);
    static bool isHasRemoteLogin();
    static bool isPhoneBinded();
    static void clearCookie();

    // --- Utility functions ---------------------------------------------------
    // Dotted version to one number in base 255 (the form stored in old markers).
    static int switchVersionToInt(const QString& version);
    // -1, 0 or 1 over the first three components; a missing component is 0.
    static int compareVersion(const QString& version, const QString& otherVersion);
    static QList<int> toVersions(const QString& version);
    static QVariantMap strToDictionary(const QString& text, const QString& separator);
    static bool validPhoneNumber(const QString& text);
    static QString formatDateFormString(const QVariant& value);
    // MD5 of the whole file, or of its first and last 1024 bytes from 1 MiB on;
    // nothing when the file cannot be opened.
    static std::optional<QString> md5ForFileContent(const QString& path);
    static QString makeSign(const QVariantMap& params, const QString& secretKey);
    static bool zipFile(const QString& sourcePath, const QString& zipPath);
    static void unzipOfflineFile(bool replace);
    static QString getStringDownloadSource(int source);
    static void openSafari(const QString& address);
    static void openNewworkSystemPreferences();
    static bool isRetianScreen();

private:
    // Leading blanks, an optional sign and the digits after it; 0 without
    // digits; saturates instead of overflowing.
    static qint64 integerReading(const QString& text);
};
