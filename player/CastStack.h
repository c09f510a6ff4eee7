#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// What the casting stack reports to the player; called on the stack's own
// threads (the player carries each report to the main thread itself).
class CastStackEvents {
public:
    virtual ~CastStackEvents() = default;
    // The service's own television, by its private-message id.
    virtual void televisionAdded(const QString& udn, const QString& friendlyName, int version) = 0;
    virtual void televisionRemoved(const QString& udn) = 0;
    // The answer to a queued message (none when the action failed) and its stamp.
    virtual void messageAnswered(const std::optional<QByteArray>& reply, const QString& stamp) = 0;
    // A renderer of the push path, by its UUID.
    virtual void rendererAdded(const QString& uuid, const QString& friendlyName, int version) = 0;
    virtual void rendererRemoved(const QString& uuid) = 0;
    // Results of the renderer actions; `result` 0 is success. Times in whole seconds.
    virtual void filePushed(int result, const QString& uuid, const QString& path) = 0;
    virtual void positionReported(int result, const QString& uuid, qint64 absoluteSeconds, qint64 durationSeconds) = 0;
    virtual void transportReported(int result, const QString& uuid, const QString& state) = 0;
};

// The casting stack as the player drives it: the service's televisions by
// private messages, any renderer by the push path. A call may wait for the
// network, so the player makes every call on its casting worker, in order.
class CastStack {
public:
    virtual ~CastStack() = default;
    // Starts discovery and the push path; reports go to `events` until stop()
    // (the stack keeps its share, so a late report finds it still there).
    virtual void start(std::shared_ptr<CastStackEvents> events) = 0;
    virtual void stop() = 0;
    // One more discovery search.
    virtual void search() = 0;
    // Reopens the casting log.
    virtual void openLog() = 0;

    // The television private messages go to; "" forgets it.
    virtual void setCurrentTelevision(const QString& udn) = 0;
    // Waits for the answer; none when there is no television or it failed.
    virtual std::optional<QByteArray> sendMessage(const QByteArray& json, int shortCode) = 0;
    // Queues the message; its stamp, none when it was not queued.
    virtual std::optional<QString> sendMessageAsync(const QByteArray& json, int shortCode) = 0;

    // The push path; each answers 0 when the request went out.
    virtual int selectRenderer(const QString& uuid) = 0;
    virtual int pushFile(const QString& path) = 0;
    virtual int play() = 0;
    virtual int pause() = 0;
    virtual int stopPush() = 0;
    virtual int seek(qint64 seconds) = 0;
    virtual int getPosition() = 0;
    virtual int setVolume(int volume) = 0;
    virtual int getTransportInfo() = 0;
};
