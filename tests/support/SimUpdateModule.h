#pragma once

#include "tests/support/SimModule.h"

#include <QJsonObject>

#include <mutex>

// The update information of the resource service ("/mixin/resources/<id>").
// The offer is selectable; the entry applies to every channel and version.
class SimUpdateModule : public SimModule {
public:
    enum class Offer { None, Optional, Forced, NoEntry };

    static constexpr const char* kResourceId = "204341912";
    static constexpr const char* kDebugResourceId = "204446012";

    const char* name() const override { return "update"; }
    std::optional<SimReply> handle(const SimRequest& request, const SimContext& context) override;

    // The served "kvs" for an offer: latest and required versions far above
    // (forced), latest above and required below (optional), or both below
    // (none) any client version; NoEntry serves an empty "items" list.
    static QJsonObject kvsFor(Offer offer);
    void setOffer(Offer offer);
    // Serves these "kvs" as they stand instead.
    void setKvs(const QJsonObject& kvs);

private:
    std::mutex m_mutex;
    Offer m_offer = Offer::None;
    std::optional<QJsonObject> m_kvs;
};
