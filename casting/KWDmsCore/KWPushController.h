#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "casting/CastingStack.h"

class IPushControllerDelegate;
class KWDS_MediaServer;
class KWDS_RendererList;
class KWDS_ActionLine;

// Plays a local file on a media renderer: serves it from the media server and
// drives the renderer with AVTransport and RenderingControl actions.
class IKWPushController {
public:
    virtual ~IKWPushController() = default;
    virtual int SetLogFile(const QString& path) = 0;
    virtual int Start(CastingStack* stack) = 0;
    virtual int Shutdown(bool releaseStack) = 0;
    virtual int SelectDMR(const QString& uuid) = 0;
    virtual void RemoveSelectedDMR() = 0;
    virtual int PushFile(const QString& path) = 0;
    virtual int Play() = 0;
    virtual int Pause() = 0;
    virtual int Stop() = 0;
    virtual int Seek(quint64 seconds) = 0;
    virtual int GetPosition() = 0;
    virtual int SetVolume(quint32 volume) = 0;
    virtual int GetVolume() = 0;
    virtual int GetTransportInfo() = 0;
};

// The operations return at once (0: the request went out); the renderer's
// answers reach the callback receiver on the stack thread.
class KWPushController : public IKWPushController {
public:
    struct Timings {
        int actionMs = 10000;    // an action unanswered this long fails with -1
        int playPollMs = 250;    // how often a seek asks whether the renderer plays yet
        int playWaitMs = 10000;  // after this a seek goes out all the same
        int probeMs = 5000;      // the description's time-outs once an action went unanswered
        int probeRetryMs = 5000; // how often a renderer that stopped answering is asked again
    };

    explicit KWPushController(IPushControllerDelegate* callback);
    ~KWPushController() override;

    void setTimings(const Timings& timings) { m_timings = timings; }
    // Where the media server's description files are.
    void setDescriptionFolder(const QString& folder) { m_descriptionFolder = folder; }

    int SetLogFile(const QString& path) override;
    int Start(CastingStack* stack) override;
    int Shutdown(bool releaseStack) override;
    int SelectDMR(const QString& uuid) override;
    void RemoveSelectedDMR() override;
    int PushFile(const QString& path) override;
    int Play() override;
    int Pause() override;
    int Stop() override;
    int Seek(quint64 seconds) override;
    int GetPosition() override;
    int SetVolume(quint32 volume) override;
    int GetVolume() override;
    int GetTransportInfo() override;

    bool isStarted() const { return m_list != nullptr; }
    KWDS_MediaServer* mediaServer() const { return m_server.get(); }
    // "HH:MM:SS" of a position in seconds.
    static QString seekTarget(quint64 seconds);
    // A renderer's "H+:MM:SS[.fff]" in whole seconds; -1 when it is not a
    // time, or one too long to count.
    static qint64 secondsOf(const QString& text);
    // The DIDL-Lite of a pushed file.
    static QString didlFor(const QString& title, const QString& url, const QString& protocolInfo,
                           const QString& upnpClass);
    static QString upnpClassFor(const QString& fileName);
    static QString protocolInfoFor(const QString& fileName);

private:
    int sendAction(const char* service, const char* action,
                   std::vector<std::pair<QString, QString>> args, int kind);

    IPushControllerDelegate* m_callback;
    CastingStack* m_stack = nullptr;
    std::unique_ptr<CastingStack> m_ownStack;
    std::shared_ptr<KWDS_MediaServer> m_server;
    std::shared_ptr<KWDS_RendererList> m_list;
    std::shared_ptr<KWDS_ActionLine> m_line;  // used on the stack thread only
    QString m_descriptionFolder;
    mutable std::mutex m_lock;
    QString m_selected;
    QString m_lastPushed;
    std::shared_ptr<std::atomic<qint64>> m_seekPosition = std::make_shared<std::atomic<qint64>>(0);
    // The pushed file has been seen playing: a renderer drops a seek before.
    std::shared_ptr<std::atomic<bool>> m_seenPlaying = std::make_shared<std::atomic<bool>>(false);
    Timings m_timings;
};
