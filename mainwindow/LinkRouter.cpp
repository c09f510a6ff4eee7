/*
 * Decides what happens to a link and carries the decision out. classify() has no side effects on
 * the targets and tries the routes in a fixed order: play dictionary, refusal of a service link
 * with bad ids, in-app browser, system browser. handle() acts on the result through the
 * replaceable targets. The in-app route is asynchronous: openInBrowser() converts the address on a
 * worker and comes back to the main thread, where a counter drops results that a later click has
 * overtaken.
 */
#include "mainwindow/LinkRouter.h"

#include "foundation/ServiceConfig.h"
#include "foundation/Utils.h"
#include "logging/KWLog.h"
#include "mainwindow/MainWindowLog.h"
#include "platform/Dispatch.h"

#include <QDesktopServices>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

// One accepted query item. The pattern has to match the whole value, and the value is stored under
// the key whichever spelling the link used.
struct KeyRule {
    const char* key;     // the play dictionary's key
    const char* alias;   // the spelling pages also use in links
    const char* pattern;
};

// Ids reach service paths: only their plain shapes are taken from a link.
const KeyRule kPlayKeys[] = {
    {"albumid", "albumId", "[0-9]{1,20}"},     {"tvid", "tvId", "[0-9]{1,20}"},
    {"vid", "vid", "[0-9A-Za-z]{1,64}"},       {"channelid", "channelId", "[0-9]{1,10}"},
    {"playsource", "playSource", "[0-9]{1,20}"}, {"area", "area", "[A-Za-z0-9_.\\-]{0,64}"},
    {"name", "name", "[^\\x00-\\x1f\\x7f]{0,256}"},
};

QString hostOf(const QString& address) {
    // Lower case and no trailing dots, so that different spellings of one host compare as equal in
    // m_serviceHosts.
    QString host = QUrl(address).host().toLower();
    while (host.endsWith(QLatin1Char('.'))) host.chop(1);
    return host;
}

}  // namespace

LinkRouter::LinkRouter(QStringList serviceHosts, QObject* parent) : QObject(parent) {
    if (serviceHosts.isEmpty()) serviceHosts << ServiceConfig::instance().host(QStringLiteral("www"));
    for (const QString& host : serviceHosts) {
        // An entry may be a bare host or a full address; only the host part of an address is kept.
        const QString name = host.contains(QLatin1String("://")) ? hostOf(host) : host.toLower();
        if (!name.isEmpty()) m_serviceHosts << name;
    }
}

QString LinkRouter::siteId(const QUrl& url) {
    return QUrlQuery(url).queryItemValue(QStringLiteral("siteId"), QUrl::FullyDecoded);
}

std::optional<QVariantMap> LinkRouter::playDictionary(const QUrl& url) const {
    if (!Utils::isWebAddress(url.toString())) return std::nullopt;
    QString host = url.host().toLower();
    while (host.endsWith(QLatin1Char('.'))) host.chop(1);
    if (!m_serviceHosts.contains(host)) return std::nullopt;
    const QUrlQuery query(url);
    QVariantMap dictionary;
    for (const KeyRule& rule : kPlayKeys) {
        QString key = QString::fromLatin1(rule.key);
        const QString alias = QString::fromLatin1(rule.alias);
        // The key's own spelling wins when a link carries both. An item that is absent is skipped,
        // as only "albumid" is required.
        const QString found = query.hasQueryItem(key) ? key : query.hasQueryItem(alias) ? alias : QString();
        if (found.isEmpty()) continue;
        const QString value = query.queryItemValue(found, QUrl::FullyDecoded);
        // Anchored at both ends: "42" fits the digits rule, "42a" does not. One misfit refuses the
        // whole link instead of dropping that item, so the player gets no half-understood
        // dictionary.
        const QRegularExpression shape(QRegularExpression::anchoredPattern(QString::fromLatin1(rule.pattern)));
        if (!shape.match(value).hasMatch()) {
            qCInfo(lcMainWindow).noquote() << "link refused: malformed" << key;
            return std::nullopt;
        }
        dictionary.insert(key, value);
    }
    // For example albumId=42&tvId=7 gives {albumid: 42, tvid: 7}, while tvId=7 alone gives
    // nothing.
    if (!dictionary.contains(QStringLiteral("albumid"))) return std::nullopt;
    return dictionary;
}

LinkRouter::Decision LinkRouter::classify(const QUrl& url) const {
    Decision decision;
    const QString address = url.toString();
    // A new Decision starts as Refused, so the early returns without a route are refusals.
    if (!Utils::isWebAddress(address)) return decision;
    if (const auto play = playDictionary(url)) {
        decision.route = Route::Play;
        decision.playDictionary = *play;
        return decision;
    }
    // A service page with a malformed id is refused rather than opened elsewhere.
    const QUrlQuery query(url);
    // Reached only when playDictionary() gave nothing. With albumId=12x on a service host the item
    // is present but malformed, so the link stops here; a service page without an album id goes on
    // to the browser routes.
    if (m_serviceHosts.contains(hostOf(address)) &&
        (query.hasQueryItem(QStringLiteral("albumid")) || query.hasQueryItem(QStringLiteral("albumId")))) {
        return decision;
    }
    decision.route = Utils::isWriteListWebsite(address) ? Route::InAppBrowser : Route::SystemBrowser;
    return decision;
}

bool LinkRouter::handle(const QUrl& url) {
    const Decision decision = classify(url);
    switch (decision.route) {
    case Route::Play:
        // The link counts as handled even if no play target is set.
        if (m_play) m_play(decision.playDictionary);
        return true;
    case Route::InAppBrowser:
        openInBrowser(url);
        return true;
    case Route::SystemBrowser:
        // The opener's own result is passed on, so false from handle() can also mean that the
        // system browser did not open the page.
        if (m_system) return m_system(url);
        return QDesktopServices::openUrl(url);
    case Route::Refused:
        break;
    }
    qCInfo(lcMainWindow).noquote() << "link refused:" << url.scheme() << "is not a web address";
    return false;
}

bool LinkRouter::handleFromBrowser(const QUrl& url) {
    if (classify(url).route == Route::InAppBrowser) return false;
    // The result is ignored on purpose: a refused link must not be followed by the in-app browser
    // either, so the answer is still true.
    handle(url);
    return true;
}

void LinkRouter::openInBrowser(const QUrl& page) {
    // Copied into a local and then into the task, so the worker does not touch the router's
    // members.
    const Converter converter = m_converter ? m_converter : Converter([](const QString& address) {
        return Utils::converURL2SWF(address);
    });
    const QString address = page.toString(QUrl::FullyEncoded);
    QPointer<LinkRouter> self(this);
    // Raised and compared on the main thread only, so it needs no lock. After two quick clicks it
    // stands at 2, and the conversion that carries 1 is dropped when it returns.
    const quint64 generation = ++m_conversions;
    // The conversion waits on the network: never on the main thread.
    dispatchGlobal([self, converter, address, page, generation] {
        std::optional<QString> converted = converter(address);
        // Whatever converter was handed in, only a listed site's web address plays.
        if (converted && !Utils::isWhiteListedWebAddress(*converted)) {
            qCInfo(lcMainWindow).noquote() << "converted address refused: not a web address on a listed site";
            converted.reset();
        }
        dispatchMain([self, page, converted, generation] {
            // Only the newest click opens: an older conversion finishing later is dropped.
            if (!self || generation != self->m_conversions) return;
            // Without a usable conversion the page still opens; the empty player address tells the
            // target so, and no play is logged.
            const QString player = converted.value_or(QString());
            if (!player.isEmpty() && self->m_log) self->m_log->sendPlayThirdPartyContentsLog(kPlaySource, siteId(page), true);
            if (self->m_browser) self->m_browser(page, player);
            Q_EMIT self->browserPageOpened(page, player);
        });
    });
}
