#include "app/OpenRequestHandler.h"

#include "foundation/AppGlobals.h"
#include "player/PlayerController.h"
#include "player/PlayerLog.h"
#include "foundation/Utils.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QWidget>

const QString OpenRequestHandler::kSchemePrefix = QStringLiteral("ravlo://com.ravlo.morvane/");

namespace {

const QString kLaunchType = QStringLiteral("launchtype");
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

bool isPlainFileName(const QString& name) {
    if (name.isEmpty()) return true;  // an online request
    if (name.size() > 255 || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

PlayerController* appPlayerController() { return playerController; }

}  // namespace

OpenRequestHandler::OpenRequestHandler(LaunchState isLaunched, QObject* parent)
    : QObject(parent), m_isLaunched(std::move(isLaunched)) {
    setPlayTarget({});
    setLocalFileTarget({});
    setModalDismisser({});
}

OpenRequestHandler::~OpenRequestHandler() { stopTimer(); }

void OpenRequestHandler::setPlayTarget(PlayTarget target) {
    m_playTarget = target ? std::move(target) : PlayTarget([](const QVariantMap& dictionary) {
        PlayerController* controller = appPlayerController();
        if (!controller) return false;
        controller->playMovieByDic(dictionary);
        return true;
    });
}

void OpenRequestHandler::setLocalFileTarget(LocalFileTarget target) {
    m_localFileTarget = target ? std::move(target) : LocalFileTarget([](const QString& path, const QString& type) {
        if (PlayerController* controller = appPlayerController()) controller->playLocalMovie(path, type);
    });
}

void OpenRequestHandler::setModalDismisser(ModalDismisser dismisser) {
    m_modalDismisser = dismisser ? std::move(dismisser) : ModalDismisser([] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
}

// ---- scheme addresses -------------------------------------------------------

QVariantMap OpenRequestHandler::pairsToDictionary(const QString& text, const QString& separator) {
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
    if (!address.startsWith(kSchemePrefix)) return std::nullopt;
    return pairsToDictionary(address.mid(kSchemePrefix.size()), QStringLiteral(";"));
}

bool OpenRequestHandler::basicParameterCheck(const QVariantMap& dictionary) {
    return dictionary.contains(QStringLiteral("albumid")) && dictionary.contains(QStringLiteral("tvid")) &&
           dictionary.contains(QStringLiteral("vid"));
}

std::optional<QString> OpenRequestHandler::invalidValueKey(const QVariantMap& dictionary) {
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
        const QString value = it.value().toString();
        if (value.size() > kMaxValueLength || hasControlCharacters(value)) return it.key();
    }
    for (const ValueRule& rule : kValueRules) {
        const QString key = QString::fromLatin1(rule.key);
        if (!dictionary.contains(key)) continue;
        static thread_local QHash<QString, QRegularExpression> compiled;
        auto found = compiled.find(key);
        if (found == compiled.end()) {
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
    if (!purl.isEmpty() && !Utils::isWebAddress(purl)) return QStringLiteral("purl");
    return std::nullopt;
}

void OpenRequestHandler::handleURLEvent(const QString& address) {
    const std::optional<QVariantMap> dictionary = parseSchemeAddress(address);
    if (!dictionary) return;
    const QString launchText = dictionary->value(kLaunchType).toString();
    const qint64 launchType = Utils::integerReading(launchText);
    if (launchType == 1) {
        playingWithDic(*dictionary);
    } else if (launchType == 2) {
        // One waiting download request at a time: a newer one replaces it.
        m_hasDownloadTask = true;
        m_downloadInfo = *dictionary;
        if (isMainPageLoaded) {
            if (m_mainWindowRestorer) m_mainWindowRestorer();
            onDownloadActionFromEvent();
        }
    }
}

void OpenRequestHandler::handleArguments(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        if (argument.isEmpty()) continue;
        if (argument.contains(QLatin1String("://"))) {
            const QUrl url(argument);
            if (url.isLocalFile()) openFile(url.toLocalFile());
            else handleURLEvent(argument);
        } else {
            openFile(QFileInfo(argument).absoluteFilePath());
        }
    }
}

void OpenRequestHandler::playingWithDic(const QVariantMap& dictionary) {
    // Quoted by the log stream, so control characters in outside values stay escaped.
    qCInfo(lcPlayer) << "dic is" << dictionary;
    if (!basicParameterCheck(dictionary) || !dictionary.contains(QStringLiteral("playsource")) ||
        !dictionary.contains(QStringLiteral("channelid"))) {
        // Dropped without a word at the normal level; the debug line says why.
        qCDebug(lcPlayer).noquote()
            << "play request dropped: albumid, tvid, vid, playsource and channelid are all required";
        return;
    }
    if (const std::optional<QString> bad = invalidValueKey(dictionary)) {
        qCWarning(lcPlayer).noquote() << QStringLiteral("play error:invalid value of \"%1\"").arg(*bad);
        return;
    }
    QVariantMap request = dictionary;
    if (!request.contains(QStringLiteral("purl"))) request.insert(QStringLiteral("purl"), QStringLiteral(""));
    if (!request.contains(QStringLiteral("area"))) request.insert(QStringLiteral("area"), QStringLiteral(""));
    // One main-queue turn later, so a request made during launch finds the
    // player controller made by the start-up sequence.
    QTimer::singleShot(0, this, [this, request] { deliverPlay(request); });
}

void OpenRequestHandler::deliverPlay(const QVariantMap& dictionary) {
    if (m_playTarget(dictionary)) return;
    QTimer::singleShot(m_waitIntervalMs, this, [this, dictionary] { deliverPlay(dictionary); });
}

void OpenRequestHandler::onDownloadActionFromEvent() {
    if (!m_hasDownloadTask) return;
    const QVariantMap info = m_downloadInfo;
    QTimer::singleShot(m_downloadDelayMs, this, [this, info] { downloadWithDic(info); });
    m_hasDownloadTask = false;
    m_downloadInfo.clear();
}

void OpenRequestHandler::downloadWithDic(const QVariantMap& dictionary) {
    if (!basicParameterCheck(dictionary) || !dictionary.contains(QStringLiteral("name")) ||
        !dictionary.contains(QStringLiteral("definite"))) {
        qCWarning(lcPlayer).noquote() << "download failed with papramer error!";
        return;
    }
    if (const std::optional<QString> bad = invalidValueKey(dictionary)) {
        qCWarning(lcPlayer).noquote() << QStringLiteral("download failed: invalid value of \"%1\"").arg(*bad);
        return;
    }
    if (!m_downloadTarget) {
        qCWarning(lcPlayer).noquote() << "download request refused: the download manager is not available";
        return;
    }
    m_downloadTarget(dictionary);
}

// ---- local files ---------------------------------------------------------------

bool OpenRequestHandler::openFile(const QString& path) {
    if (QApplication::activeModalWidget()) m_modalDismisser();
    m_localFileName = path;
    if (m_isLaunched && m_isLaunched()) {
        m_localFileTarget(path, QStringLiteral("01"));
    } else {
        isOpenedWithFile = true;
        startTimer();
    }
    return true;
}

void OpenRequestHandler::startTimer() {
    if (m_timer) return;
    m_timer = new QTimer(this);
    m_timer->setInterval(m_waitIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &OpenRequestHandler::openLocalFile);
    m_timer->start();
}

void OpenRequestHandler::stopTimer() {
    if (!m_timer) return;
    m_timer->stop();
    m_timer->deleteLater();
    m_timer = nullptr;
}

void OpenRequestHandler::openLocalFile() {
    if (!m_isLaunched || !m_isLaunched()) return;
    stopTimer();
    m_localFileTarget(m_localFileName, QStringLiteral("01"));
}
