#pragma once

#include <QObject>
#include <QString>

#include <memory>

class CastingStack;
class KW_ControlPoint;
class IKWPushController;
class KWPushController;
class CGUpnpMediaController;
class CGLocalPushController;
class CGUpnpMediaControllerDelegate;
class PLocalPushControllerDelegate;
class LocalPushControllerDelegateWrapper;

// The one object the player uses for casting. Lives on the GUI thread; the
// stack (its GLib main loop, discovery, the private channel, the media
// server) runs on a thread of its own, so nothing here waits on the network.
class CGUpnp : public QObject {
    Q_OBJECT
public:
    // Where the media server's description files are, and the casting log's folder.
    struct Folders {
        QString resources;
        QString documents;
    };
    explicit CGUpnp(const Folders& folders, QObject* parent = nullptr);
    // The program's: resources/casting and the application-support folder.
    static Folders programFolders();
    ~CGUpnp() override;

    // 0: the service's own televisions; 1: any media renderer.
    void setFindDeviceType(int type);
    // Starts the stack; with a push delegate, also the media server and the
    // push path's renderer list (only when the stack was not running yet).
    void start(CGUpnpMediaControllerDelegate* mediaDelegate,
               PLocalPushControllerDelegate* pushDelegate);
    // Ends a cast's serving and stops the stack; never waits on a device.
    void stop();
    bool isRunning() const;
    // Nothing is delivered to the delegates given to start() from here on.
    void clearDelegates();
    // Restarts the one periodic M-SEARCH (every 5 s): to the multicast
    // address when `address` is empty, else to that "http://host:port" URL.
    void search(const QString& address = QString());

    // The casting log "kw_dlna_log.log"; `level` empty means "INFO".
    void openLog(const QString& level = QString());
    void refreshLogFile();
    QString kwDocumentPath() const;
    QString kwLogFilePath() const;
    // The log's folder.
    void setDocumentRoot(const QString& folder) { m_documentRoot = folder; }
    // Where the media server's description files are.
    void setResourceFolder(const QString& folder);

    CGUpnpMediaController* mediaController() const { return m_mediaController; }
    CGLocalPushController* pushController() const { return m_pushController; }
    // For tests and the command-line tool.
    CastingStack* stack() const { return pUpnp.get(); }
    KW_ControlPoint* controlPoint() const { return pControlPoint.get(); }
    KWPushController* pushControllerCore() const { return m_pPushController.get(); }

private:
    std::unique_ptr<CastingStack> pUpnp;
    std::shared_ptr<KW_ControlPoint> pControlPoint;
    std::unique_ptr<LocalPushControllerDelegateWrapper> m_LPControllerDelegateWrapper;
    std::unique_ptr<KWPushController> m_pPushController;
    CGUpnpMediaController* m_mediaController = nullptr;
    CGLocalPushController* m_pushController = nullptr;
    QString m_documentRoot;
};
