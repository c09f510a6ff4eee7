#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class QObject;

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
    // The body's top-level JSON object; nothing when the body is not one.
    static std::optional<QJsonObject> replyObject(const QByteArray& body);
    // "code" is the text "A00000" and "data" is present (JSON null counts).
    static bool isSuccessEnvelope(const QJsonValue& reply);
    static QJsonValue envelopeData(const QJsonValue& reply);

    // --- Synchronous service queries (worker threads only) -------------------
    static std::optional<QJsonValue> queryAlbumInfoByAlbumId(const QString& albumId);
    static std::optional<QString> queryVideoInfoByTvid(const QString& tvid, const QString& vid);
    static std::optional<QString> queryVideoInfoByAlbumIdUsingDolv(const QString& albumId);
    static std::optional<QJsonObject> queryAlbumInfoByAlbumIdUsingDolv(const QString& albumId);
    // The same query from the main thread: it runs on a worker and `done`
    // gets the answer on the main thread, unless `context` is gone by then.
    static void queryAlbumInfoByAlbumIdUsingDolvAsync(const QString& albumId, QObject* context,
                                                      std::function<void(const std::optional<QJsonObject>&)> done);
    static bool isHasRemoteLogin();
    static bool isPhoneBinded();
    static void clearCookie();

    // Variety-show year, month and episode queries
    // Asynchronous, on the video-information service; start them on the main
    // thread, where the handlers run too.
    // The reply read by the envelope reading rule, or nothing (no parse, failure).
    using VarietyReplyHandler = std::function<void(const std::optional<QJsonValue>& reply)>;
    // Called once per episode found: {episode id as the caller gave it: its "tvYear"}.
    using VarietyDateHandler = std::function<void(const QVariantMap& found)>;
    static void queryYearAndMonthInfoByChannelId(const QString& channelId, const QString& sourceCode,
                                                 VarietyReplyHandler result);
    static void queryVarietyDetailInfoByChannelId(const QString& channelId, const QString& sourceCode,
                                                  const QString& year, const QString& month,
                                                  VarietyReplyHandler result);
    // Walks the show's months until every id has its date; returns at once.
    static void queryVarietyVideoYearAndMonthByChannelId(const QString& channelId, const QString& sourceCode,
                                                         const QList<QString>& tvidArray, VarietyDateHandler result);
    // The chain's year and month steps; `queryTvid` holds the ids still pending.
    static void queryVarietyDetailInfoByChannelId(const QString& channelId, const QString& sourceCode,
                                                  const QJsonObject& yearDic, int yearIndex,
                                                  const QVariantMap& queryTvid, VarietyDateHandler result);
    static void queryVarietyDetailInfoByChannelId(const QString& channelId, const QString& sourceCode,
                                                  const QJsonObject& yearDic, int yearIndex,
                                                  const QList<QString>& monthArray, int monthIndex,
                                                  const QVariantMap& queryTvid, VarietyDateHandler result);
    // --- end of variety-show queries ---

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

    // Cloud side files, site white list and page conversion
    // The queries block their thread: worker threads only.
    static constexpr int kCloudConfigWebPlayPolicy = 0;    // "url2swf.json", url2swfConfig
    static constexpr int kCloudConfigDownloadSetting = 1;  // "downloadCloudSetting.json", downloadCloudSetting
    // Refreshes one file and its in-memory form; the download cloud setting is
    // retried once per run (downloadCloudRetry).
    static void updateCloudConfigForType(int type);
    // The address's host is a site of the white list of url2swfConfig or a
    // sub-domain of one.
    static bool isWriteListWebsite(const QString& address);
    // The direct player address for the page (the absolute address of its
    // request) from the page-conversion service; nothing when conversion is
    // off, the page is not listed or no web address comes back.
    static std::optional<QString> converURL2SWF(const QString& requestAddress);
    // A channel list (ids separated by ",", or a list of texts) holds
    // `channelId` as one of its entries; a number never matches.
    static bool isChannelInList(const QVariant& list, const QString& channelId);
    // An http or https address with a host: the only kind opened from the network.
    static bool isWebAddress(const QString& address);
    // A web address on a site of the white list: the only kind the in-app
    // browser plays.
    static bool isWhiteListedWebAddress(const QString& address);
    // Writes through a temporary file renamed over the old one, so readers see
    // the old or the new file, never part of one.
    static bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);
    // --- end of cloud side files ---

    // Leading blanks, an optional sign and the digits after it; 0 without
    // digits; saturates instead of overflowing.
    static qint64 integerReading(const QString& text);
    // A text as a flag: after leading blanks a Y or T (either case), or a
    // non-zero leading integer.
    static bool boolReading(const QString& text);
};
