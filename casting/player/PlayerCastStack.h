#pragma once

#include "casting/CGUpnpMediaControllerDelegate.h"
#include "casting/PLocalPushControllerDelegate.h"
#include "player/CastStack.h"

#include <QPointer>

#include <memory>
#include <mutex>

class CGUpnp;

// The casting facade as the player window drives it: made on the main
// thread, called on the player's casting worker; the facade's reports,
// which come on the main thread, go on to the player's receiver.
class PlayerCastStack : public CastStack, public CGUpnpMediaControllerDelegate, public PLocalPushControllerDelegate {
public:
    // A facade of its own, set to look for the service's televisions.
    explicit PlayerCastStack(std::unique_ptr<CGUpnp> upnp);
    // The program's facade, not owned; the calls do nothing once it is gone.
    explicit PlayerCastStack(CGUpnp* upnp);
    ~PlayerCastStack() override;

    CGUpnp* upnp() const { return m_upnp; }

    // CastStack
    void start(std::shared_ptr<CastStackEvents> events) override;
    void stop() override;
    void search() override;
    void openLog() override;
    void setCurrentTelevision(const QString& udn) override;
    std::optional<QByteArray> sendMessage(const QByteArray& json, int shortCode) override;
    std::optional<QString> sendMessageAsync(const QByteArray& json, int shortCode) override;
    int selectRenderer(const QString& uuid) override;
    int pushFile(const QString& path) override;
    int play() override;
    int pause() override;
    int stopPush() override;
    int seek(qint64 seconds) override;
    int getPosition() override;
    int setVolume(int volume) override;
    int getTransportInfo() override;

    // CGUpnpMediaControllerDelegate
    void deviceAdded(const CGUpnpDevice& device) override;
    void deviceRemoved(const CGUpnpDevice& device) override;
    void actionResponsed(const QString& result, const QString& matchingCode) override;
    void deviceEvent(const QString&, const QString&, const QMap<QString, QString>&) override {}
    void deviceInfoUpdated(const CGUpnpDevice&) override {}

    // PLocalPushControllerDelegate
    void OnMRAdded(const QString& uuid, const QString& name, int deviceVersion) override;
    void OnMRRemoved(const QString& uuid) override;
    void OnPushFileResult(quint32 result, const QString& uuid, const QString& filePath) override;
    void OnPlayResult(quint32, const QString&) override {}
    void OnGetPositionInfoResult(quint32 result, const QString& uuid, qint64 absoluteTime, qint64 trackDuration) override;
    void OnSeekResult(quint32, const QString&, qint64) override {}
    void OnSetVolumeResult(quint32, const QString&) override {}
    void OnGetVolumeResult(quint32, const QString&, const QString&, quint32) override {}
    void OnGetTransportInfoResult(quint32 result, const QString& uuid, const QString& state, const QString& status,
                                  const QString& speed) override;

private:
    std::shared_ptr<CastStackEvents> events() const;
    void setEvents(std::shared_ptr<CastStackEvents> events);

    std::unique_ptr<CGUpnp> m_own;
    QPointer<CGUpnp> m_upnp;
    mutable std::mutex m_eventsLock;
    std::shared_ptr<CastStackEvents> m_events;
};
