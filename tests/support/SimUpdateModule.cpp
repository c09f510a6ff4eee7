/*
 * Serves a selectable update offer under two resource ids, which get the same answer. A test picks
 * an offer or sets its own "kvs", and handle() builds the reply from whichever is in force at that
 * moment. Both settings share one mutex, so a request never sees a half-made change.
 */
#include "tests/support/SimUpdateModule.h"

#include <QJsonArray>

QJsonObject SimUpdateModule::kvsFor(Offer offer) {
    QJsonObject kvs{
        {"updateswitch", 0},
        {"clientversion", "0.0.0"},
        {"clientversionend", "999.0.0"},
        {"buttontext1", "Appstore"},
        {"buttontext2", "\xe6\xb2\x83\xe6\xbe\x9c\xe6\x98\x9f\xe7\xbd\x91\xe7\xab\x99"},
        {"update_log", "\xe6\x96\xb0\xe7\x89\x88\xe6\x9c\xac\xe4\xbf\xae\xe5\xa4\x8d\xe4\xba\x86\xe4\xb8\x80\xe4\xba\x9b\xe9\x97\xae\xe9\xa2\x98"},
    };
    switch (offer) {
    case Offer::Forced:
        kvs.insert("latest_version", "999.0.0");
        kvs.insert("required_version", "999.0.0");
        break;
    case Offer::Optional:
        kvs.insert("latest_version", "999.0.0");
        kvs.insert("required_version", "0.0.1");
        break;
    case Offer::None:
    // handle() serves no entry for NoEntry, so these values matter only to a direct caller of
    // kvsFor().
    case Offer::NoEntry:
        kvs.insert("latest_version", "0.0.1");
        kvs.insert("required_version", "0.0.1");
        break;
    }
    return kvs;
}

void SimUpdateModule::setOffer(Offer offer) {
    std::lock_guard lock(m_mutex);
    m_offer = offer;
    // Drops any "kvs" set earlier, which would otherwise keep hiding the new offer.
    m_kvs.reset();
}

void SimUpdateModule::setKvs(const QJsonObject& kvs) {
    std::lock_guard lock(m_mutex);
    m_kvs = kvs;
}

std::optional<SimReply> SimUpdateModule::handle(const SimRequest& request, const SimContext&) {
    const QString prefix = QStringLiteral("/mixin/resources/");
    if (!request.path.startsWith(prefix)) return std::nullopt;
    const QString id = request.path.mid(prefix.size());
    if (id != QLatin1String(kResourceId) && id != QLatin1String(kDebugResourceId)) return std::nullopt;
    if (request.method != "GET" && request.method != "HEAD") return SimReply::text("method not allowed", 405);

    std::lock_guard lock(m_mutex);
    QJsonArray items;
    // Set "kvs" win over the offer, even over NoEntry. An empty object counts as set too, since
    // only its presence is tested.
    if (m_kvs) items.append(QJsonObject{{"kvs", *m_kvs}});
    else if (m_offer != Offer::NoEntry) items.append(QJsonObject{{"kvs", kvsFor(m_offer)}});
    return SimReply::json(QJsonObject{{"code", "A00000"}, {"items", items}});
}

std::unique_ptr<SimModule> makeSimUpdateModule() { return std::make_unique<SimUpdateModule>(); }
