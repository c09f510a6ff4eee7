/*
 * Carries outside requests from raw text to the play, download and local-file targets, which are
 * callbacks set by the owner. Addresses are parsed into key=value maps and dispatched by their
 * launchtype; files go through openFile. Until launchFinished sets m_launched, plays queue in
 * m_waitingPlays and the latest file path waits behind m_timer; afterwards both are posted to the
 * event loop. Downloads instead wait in a single slot for isMainPageLoaded. Play and download
 * values are checked before they reach a target.
 */
#include "app/OpenRequestHandler.h"

#include "app/LaunchRequest.h"
#include "foundation/AppGlobals.h"
#include "foundation/AppLog.h"
#include "foundation/Utils.h"
#include "ui/ModalRun.h"

#include <QApplication>
#include <QHash>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

const QString OpenRequestHandler::kSchemePrefix = QStringLiteral("ravlo://com.ravlo.morvane/");

namespace {

const QString kLaunchType = QStringLiteral("launchtype");
// Counted in UTF-16 units; a value of exactly 2048 still passes.
constexpr qsizetype kMaxValueLength = 2048;

struct ValueRule {
    const char* key;
    const char* pattern;  // anchored
};

// The shapes of the values something reads: ids reach service paths, the
// file name reaches a path in the download folder.
const ValueRule kValueRules[] = {
    {"launchtype", "[0-9]{1,4}"},
    {"albumid", "[0-9]{1,20}"},
    {"tvid", "[0-9]{1,20}"},
    {"vid", "[0-9A-Za-z]{1,64}"},
    {"channelid", "[0-9]{1,10}"},
    {"playsource", "[0-9]{1,20}"},
    {"definite", "[0-9]{1,4}"},
    {"tvIndex", "-?[0-9]{1,10}"},
    {"loadingType", "[0-9]{1,4}"},
    {"isQueryPlaytime", "(?i)(0|1|true|false|yes|no)"},
    {"ispurchase", "(?i)(0|1|true|false|yes|no)"},
    {"area", "[A-Za-z0-9_.\\-]{0,64}"},
};

bool hasControlCharacters(const QString& text) {
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control) return true;
    }
    return false;
}

// Accepts a single path component only: "a.mp4" passes, while "..", "a/b" and "a\b" do not, so
// joining the name to a folder cannot lead out of it.
bool isPlainFileName(const QString& name) {
    if (name.isEmpty()) return true;  // an online request
    if (name.size() > 255 || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QVariantMap cutForLog(const QVariantMap& dictionary) {
    QVariantMap cut;
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
        // Keys come from outside as well, so they are cut like the values. Two long keys of equal
        // length with the same first 200 characters merge into one entry, in the log only.
        cut.insert(OpenRequestHandler::forLog(it.key()), OpenRequestHandler::forLog(it.value().toString()));
    }
    return cut;
}

}  // namespace

OpenRequestHandler::OpenRequestHandler(QObject* parent) : QObject(parent) {}

OpenRequestHandler::~OpenRequestHandler() { stopTimer(); }

QString OpenRequestHandler::forLog(const QString& value) {
    if (value.size() <= kLoggedValueLength) return value;
    // A value of 250 characters becomes its first 200 followed by "...(250 characters)".
    return value.left(kLoggedValueLength) + QStringLiteral("...(%1 characters)").arg(value.size());
}

void OpenRequestHandler::launchFinished() {
    // Later calls do nothing, so the waiting requests are scheduled for delivery once.
    if (m_launched) return;
    m_launched = true;
    // From the loop, once the start-up sequence has returned to it.
    QTimer::singleShot(0, this, &OpenRequestHandler::deliverWaiting);
}

void OpenRequestHandler::deliverWaiting() {
    // Emptied before the first delivery, so a target that comes back into this object finds no
    // request that could be delivered twice.
    const QList<QVariantMap> plays = std::exchange(m_waitingPlays, {});
    for (const QVariantMap& dictionary : plays) deliverPlay(dictionary);
    // A timer that still exists means a file came before launch finished and no tick has delivered
    // it yet.
    if (m_timer) openLocalFile();
}

// ---- scheme addresses -------------------------------------------------------

QVariantMap OpenRequestHandler::pairsToDictionary(const QString& text, const QString& separator) {
    // Pieces without "=" are skipped and a repeated key keeps its last value: "a=1;b;a=2" gives
    // only a = "2". Nothing is percent-decoded.
    QVariantMap dictionary;
    for (const QString& piece : text.split(separator)) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (equals < 0) continue;
        // A page address with a query keeps its own "=" signs.
        dictionary.insert(piece.left(equals), piece.mid(equals + 1));
    }
    return dictionary;
}

std::optional<QVariantMap> OpenRequestHandler::parseSchemeAddress(const QString& address) {
    // Scheme and host are case-insensitive.
    if (!address.startsWith(kSchemePrefix, Qt::CaseInsensitive)) return std::nullopt;
    // An address that ends with the prefix gives an empty map, not nullopt, which is kept for
    // foreign addresses.
    return pairsToDictionary(address.mid(kSchemePrefix.size()), QStringLiteral(";"));
}

bool OpenRequestHandler::basicParameterCheck(const QVariantMap& dictionary) {
    // Tests presence only: an empty "vid=" passes here and is refused by the pattern in
    // invalidValueKey.
    return dictionary.contains(QStringLiteral("albumid")) && dictionary.contains(QStringLiteral("tvid")) &&
           dictionary.contains(QStringLiteral("vid"));
}

std::optional<QString> OpenRequestHandler::invalidValueKey(const QVariantMap& dictionary) {
    // Length and control characters are checked for every key, including those without a rule. The
    // map iterates in key order, so the first bad key does not depend on the order in the address.
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
        const QString value = it.value().toString();
        if (value.size() > kMaxValueLength || hasControlCharacters(value)) return it.key();
    }
    for (const ValueRule& rule : kValueRules) {
        const QString key = QString::fromLatin1(rule.key);
        // An absent key is not an error here; the callers check beforehand that the keys they need
        // are present.
        if (!dictionary.contains(key)) continue;
        // Each pattern is compiled once per thread and found again by its key. Keys in kValueRules
        // must therefore be unique: a second rule for the same key would be matched against the
        // first one's expression.
        static thread_local QHash<QString, QRegularExpression> compiled;
        auto found = compiled.find(key);
        if (found == compiled.end()) {
            // The match must cover the whole value: "12a" fails "[0-9]{1,20}", although its first
            // two characters would satisfy it.
            found = compiled.insert(key, QRegularExpression(QRegularExpression::anchoredPattern(
                                             QString::fromLatin1(rule.pattern))));
        }
        if (!found->match(dictionary.value(key).toString()).hasMatch()) return key;
    }
    if (dictionary.contains(QStringLiteral("filename")) &&
        !isPlainFileName(dictionary.value(QStringLiteral("filename")).toString())) {
        return QStringLiteral("filename");
    }
    const QString purl = dictionary.value(QStringLiteral("purl")).toString();
    // An empty or absent address passes, since playingWithDic lets a request go on without one.
    if (!purl.isEmpty() && !Utils::isWebAddress(purl)) return QStringLiteral("purl");
    return std::nullopt;
}

void OpenRequestHandler::handleURLEvent(const QString& address) {
    const std::optional<QVariantMap> dictionary = parseSchemeAddress(address);
    if (!dictionary) {
        qCInfo(lcApp).noquote() << "address refused: not an address of this program:" << forLog(address);
        return;
    }
    const QString launchText = dictionary->value(kLaunchType).toString();
    const qint64 launchType = Utils::integerReading(launchText);
    if (launchType == 1) {
        playingWithDic(*dictionary);
    } else if (launchType == 2) {
        // One waiting download request at a time: a newer one replaces it.
        m_hasDownloadTask = true;
        // Stored unchecked; downloadWithDic validates it when the delay has passed. If the main
        // page is not loaded yet, it stays here until onDownloadActionFromEvent is called again.
        m_downloadInfo = *dictionary;
        if (isMainPageLoaded) {
            if (m_mainWindowRestorer) m_mainWindowRestorer();
            onDownloadActionFromEvent();
        }
    } else {
        qCInfo(lcApp).noquote() << QStringLiteral("address refused: unknown launchtype \"%1\":").arg(forLog(launchText))
                                << forLog(address);
    }
}

void OpenRequestHandler::handleRequest(const LaunchRequest& request) {
    if (request.emptyArguments() > 0) {
        qCInfo(lcApp).noquote() << request.emptyArguments() << "empty arguments ignored";
    }
    int logged = 0;
    for (const OpenRequest& item : request.requests()) {
        // Limits these log lines, not the handling: with 23 requests, 20 are named, all 23 are
        // processed and the last line reports 3 more.
        const bool named = logged++ < kLoggedRequests;
        switch (item.kind) {
        case OpenRequest::Kind::Address:
            if (named) qCInfo(lcApp).noquote() << "received address" << forLog(item.text);
            handleURLEvent(item.text);
            break;
        case OpenRequest::Kind::LocalFile:
            if (named) qCInfo(lcApp).noquote() << "received file" << forLog(item.text);
            openFile(item.text);
            break;
        case OpenRequest::Kind::Foreign:
            if (named) {
                qCInfo(lcApp).noquote() << "address refused: not an address of this program:" << forLog(item.text);
            }
            break;
        case OpenRequest::Kind::Refused:
            if (named) qCInfo(lcApp).noquote() << item.reason + QLatin1Char(':') << forLog(item.text);
            break;
        }
    }
    if (logged > kLoggedRequests) qCInfo(lcApp).noquote() << "and" << logged - kLoggedRequests << "more requests";
}

void OpenRequestHandler::playingWithDic(const QVariantMap& dictionary) {
    // Quoted by the log stream, so control characters in outside values stay escaped.
    qCInfo(lcApp) << "dic is" << cutForLog(dictionary);
    // All absent keys are collected first, so one log line names them together.
    QStringList missing;
    for (const char* key : {"albumid", "tvid", "vid", "playsource", "channelid"}) {
        if (!dictionary.contains(QLatin1String(key))) missing << QLatin1String(key);
    }
    if (!missing.isEmpty()) {
        qCInfo(lcApp).noquote() << "play request refused: missing" << missing.join(QStringLiteral(", "));
        return;
    }
    if (const std::optional<QString> bad = invalidValueKey(dictionary)) {
        qCWarning(lcApp).noquote() << QStringLiteral("play error:invalid value of \"%1\"").arg(forLog(*bad));
        return;
    }
    QVariantMap request = dictionary;
    // From here on the play target finds "purl" and "area" in every request, empty when the
    // address had none.
    if (!request.contains(QStringLiteral("purl"))) request.insert(QStringLiteral("purl"), QStringLiteral(""));
    if (!request.contains(QStringLiteral("area"))) request.insert(QStringLiteral("area"), QStringLiteral(""));
    // One main-queue turn later; during launch it waits for launch to finish.
    if (!m_launched) {
        m_waitingPlays.append(request);
        return;
    }
    // The request is captured by value because the caller's map may be gone by then. With this
    // object as context, the call is dropped if the handler is destroyed first.
    QTimer::singleShot(0, this, [this, request] { deliverPlay(request); });
}

void OpenRequestHandler::deliverPlay(const QVariantMap& dictionary) {
    // Checked on delivery, not on arrival, so a target set while the request was waiting is still
    // used.
    if (!m_playTarget) {
        qCWarning(lcApp) << "play request refused: no player";
        return;
    }
    m_playTarget(dictionary);
}

void OpenRequestHandler::onDownloadActionFromEvent() {
    if (!m_hasDownloadTask) return;
    // Copied before the slot is cleared. A request arriving during the delay fills the slot anew
    // and gets its own run; it does not replace this one.
    const QVariantMap info = m_downloadInfo;
    QTimer::singleShot(m_downloadDelayMs, this, [this, info] { downloadWithDic(info); });
    m_hasDownloadTask = false;
    m_downloadInfo.clear();
}

void OpenRequestHandler::downloadWithDic(const QVariantMap& dictionary) {
    // Presence is tested first because invalidValueKey lets absent keys through.
    if (!basicParameterCheck(dictionary) || !dictionary.contains(QStringLiteral("name")) ||
        !dictionary.contains(QStringLiteral("definite"))) {
        qCWarning(lcApp).noquote() << "download failed with papramer error!";
        return;
    }
    if (const std::optional<QString> bad = invalidValueKey(dictionary)) {
        qCWarning(lcApp).noquote() << QStringLiteral("download failed: invalid value of \"%1\"").arg(forLog(*bad));
        return;
    }
    if (!m_downloadTarget) {
        qCWarning(lcApp).noquote() << "download request refused: the download manager is not available";
        return;
    }
    m_downloadTarget(dictionary);
}

// ---- local files ---------------------------------------------------------------

bool OpenRequestHandler::openFile(const QString& path) {
    // Before launch openLocalFile reads this member when it runs, so the latest file wins; after
    // launch each call captures its own path.
    m_localFileName = path;
    if (!m_launched) {
        isOpenedWithFile = true;
        startTimer();
        return true;
    }
    // From the loop, each file on its own turn: a refused file's alert never
    // runs inside the caller (a hand-over, a request of several files).
    QTimer::singleShot(0, this, [this, path] { playWhenNoModalRuns(path); });
    return true;
}

void OpenRequestHandler::playWhenNoModalRuns(const QString& path) {
    if (QApplication::activeModalWidget() || ModalRun::runsInProgress() > 0) {
        // The modal window is closed and its run ends first; the file then
        // plays from the main loop, so a new alert never nests inside it.
        if (QApplication::activeModalWidget()) {
            if (m_modalDismisser) m_modalDismisser();
            else QApplication::activeModalWidget()->close();
        }
        // Comes back to this method instead of delivering directly, so a modal window that has
        // opened in the meantime is dealt with too.
        ModalRun::afterRuns(this, [this, path] { playWhenNoModalRuns(path); });
        return;
    }
    deliverLocalFile(path);
}

void OpenRequestHandler::deliverLocalFile(const QString& path) {
    if (!m_localFileTarget) {
        qCWarning(lcApp) << "file refused: no player";
        return;
    }
    m_localFileTarget(path, QStringLiteral("01"));
}

void OpenRequestHandler::startTimer() {
    // A further file before launch keeps the running timer. The interval is read only when a timer
    // is made, so setWaitInterval has no effect on one already waiting.
    if (m_timer) return;
    m_timer = new QTimer(this);
    m_timer->setInterval(m_waitIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &OpenRequestHandler::openLocalFile);
    m_timer->start();
}

void OpenRequestHandler::stopTimer() {
    if (!m_timer) return;
    m_timer->stop();
    // This can run inside the timer's own timeout signal, by way of openLocalFile, where deleting
    // the sender directly would be unsafe.
    m_timer->deleteLater();
    // Cleared at once because a set pointer also means "a file is waiting" to startTimer,
    // deliverWaiting and isWaitingForLaunch; the QPointer alone would clear only at the deferred
    // deletion.
    m_timer = nullptr;
}

void OpenRequestHandler::openLocalFile() {
    // Ticks before the end of launch stop here and leave the timer running for the next try.
    if (!m_launched) return;
    // Stopped before the file plays: if the target ran an event loop of its own, another tick
    // would play the file again.
    stopTimer();
    playWhenNoModalRuns(m_localFileName);
}
