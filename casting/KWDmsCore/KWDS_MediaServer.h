#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <vector>

#include <mutex>

#include "casting/CastingStack.h"

typedef struct _GUPnPRootDevice GUPnPRootDevice;
typedef struct _GUPnPServiceInfo GUPnPServiceInfo;

// The one-file media server "Ravlo DMS": it publishes no content, and serves
// the file of the current push only under a path made for that push, only
// to the renderer it was pushed to, GET and HEAD only. Its devices live on the
// stack thread, one per network context.
class KWDS_MediaServer : public QObject, public CastingStack::ContextListener {
    Q_OBJECT
public:
    // `descriptionFolder` holds the device and service description files.
    KWDS_MediaServer(CastingStack* stack, const QString& descriptionFolder);
    ~KWDS_MediaServer() override;

    QString udn() const { return m_udn; }
    QString friendlyName() const { return QStringLiteral("Ravlo DMS"); }

    // Any thread. Serves `path` (an existing regular file) to `renderer` only,
    // under a new random path, returned in `urlPath` ("/<token>/DUMMY").
    // -1 for a path that is not a regular file; the earlier file then stays
    // served as it was.
    int SetTargetFilePath(const QString& path, const QHostAddress& renderer, QString* urlPath);
    // Any thread: the current file is no longer served.
    void StopServing();
    QString servedPath() const;

    // Stack thread: the server's HTTP port on the context that reaches
    // `local`, 0 when none.
    quint16 portFor(const QHostAddress& local) const;

    // CastingStack::ContextListener
    void contextAvailable(GUPnPContext* context) override;
    void contextUnavailable(GUPnPContext* context) override;

    // For tests: how the file handler answers a request (HTTP status).
    int statusFor(const QString& method, const QString& urlPath, const QHostAddress& peer) const;

private:
    static void handleRequest(void* server, void* message, const char* path, void* query, void* self);
    static void handleAction(void* service, void* action, void* self);

    CastingStack* m_stack;
    QString m_descriptionFolder;
    QString m_udn;
    QTemporaryDir m_folder;
    QHash<GUPnPContext*, GUPnPRootDevice*> m_devices;
    std::vector<GUPnPServiceInfo*> m_services;
    mutable std::mutex m_lock;  // the served file
    QString m_TargetFilePath;
    QString m_token;
    QHostAddress m_renderer;
};
