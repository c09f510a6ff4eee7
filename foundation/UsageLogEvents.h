#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>

// The usage events that the foundation and the controls send. The usage
// logger implements it and registers itself at start-up; until then, and in
// tests without a logger, `usageLogEvents` is null and nothing is sent.
class UsageLogEvents {
public:
    virtual ~UsageLogEvents() = default;
    virtual void sendStartupLog(const QString& launchMilliseconds) = 0;
    virtual void sendEnvironmentLog() = 0;
    virtual void sendJSCompleteLog(const QString& elapsedMilliseconds, const QString& result) = 0;
    virtual void sendExitLog() = 0;
    // Safe from a background queue.
    virtual void sendCrashPingback() = 0;
    virtual void sendGetRecommendListLog(const QVariant& albumId, const QString& tvidList,
                                         const QVariantMap& attribute) = 0;
    virtual void sendAccountTipClickedLog(const QString& type, const QString& clickId) = 0;
};

extern std::atomic<UsageLogEvents*> usageLogEvents;
