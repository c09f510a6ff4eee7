/*
 * Builds the casting objects around one CastingStack, and starts, stops and destroys them in a
 * fixed order. The control point is started, stopped and deleted on the stack thread. The push
 * core is given a delegate wrapper, which start() points at the caller's delegate. The media
 * controller shares ownership of the control point, whose deleter needs the stack, and this
 * decides the teardown order. The remaining methods keep the log file in the document folder.
 */
#include "casting/CGUpnp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "casting/CGLocalPushController.h"
#include "casting/CGUpnpMediaController.h"
#include "casting/CastingLog.h"
#include "casting/CastingStack.h"
#include "casting/KWDmsCore/KWPushController.h"
#include "casting/KW_DLNAFramework/KW_ControlPoint.h"
#include "casting/LocalPushControllerDelegateWrapper.h"

Q_LOGGING_CATEGORY(lcCasting, "mediaclient.casting")

namespace {
// In bytes, 4 * 1024 * 1024: the size at which refreshLogFile() starts the log afresh.
constexpr qint64 kLogLimit = 4194304;
}

CGUpnp::CGUpnp(const Folders& folders, QObject* parent)
    : QObject(parent), pUpnp(std::make_unique<CastingStack>()), m_documentRoot(folders.documents) {
    CastingStack* stack = pUpnp.get();
    // The control point lives on the stack thread and is deleted there. A
    // call that runs out of time stays queued and still does it, so nothing
    // else may delete it then.
    pControlPoint = std::shared_ptr<KW_ControlPoint>(new KW_ControlPoint(stack, QStringLiteral("upnp:rootdevice")),
                                                     [stack](KW_ControlPoint* cp) {
                                                         auto stopAndDelete = [cp] {
                                                             cp->Stop();
                                                             delete cp;
                                                         };
                                                         // call() waits for the stack thread, so a release
                                                         // that happens on that thread does the work directly
                                                         // instead of waiting for itself.
                                                         if (stack->isStackThread())
                                                             stopAndDelete();
                                                         else
                                                             stack->call(stopAndDelete);
                                                     });
    m_mediaController = new CGUpnpMediaController(pControlPoint, this);
    // The push core gets a raw pointer to this wrapper, so the wrapper has to exist first and
    // outlive it.
    m_LPControllerDelegateWrapper = std::make_unique<LocalPushControllerDelegateWrapper>();
    m_pPushController = std::make_unique<KWPushController>(m_LPControllerDelegateWrapper.get());
    m_pPushController->setDescriptionFolder(folders.resources);
    m_pushController = new CGLocalPushController(m_pPushController.get(), this);
}

CGUpnp::~CGUpnp() {
    clearDelegates();
    m_pPushController.reset();
    // The media controller holds a share of the control point. It goes first, so that the reset
    // below drops the last share held here and the deleter runs while the stack still exists.
    delete m_mediaController;
    m_mediaController = nullptr;
    pControlPoint.reset();
    delete m_pushController;
    m_pushController = nullptr;
    pUpnp.reset();
}

void CGUpnp::setResourceFolder(const QString& folder) {
    m_pPushController->setDescriptionFolder(folder);
}

void CGUpnp::setFindDeviceType(int type) {
    if (pControlPoint)
        pControlPoint->setFindDeviceType(type);
}

void CGUpnp::start(CGUpnpMediaControllerDelegate* mediaDelegate, PLocalPushControllerDelegate* pushDelegate) {
    if (mediaDelegate)
        m_mediaController->setDelegate(mediaDelegate);
    KW_ControlPoint* cp = pControlPoint.get();
    // Read before either branch starts the stack; afterwards it would be true on a first start
    // too, and cp->Start() would not be posted.
    const bool wasRunning = pUpnp->isRunning();
    if (pushDelegate) {
        m_pushController->SetDelegate(pushDelegate);
        m_LPControllerDelegateWrapper->m_Delegate = pushDelegate;
        // Adds the media server and the push path's renderers only when the
        // stack was not running yet.
        m_pPushController->Start(pUpnp.get());
    } else {
        pUpnp->start();
    }
    if (!wasRunning)
        pUpnp->post([cp] { cp->Start(); });
}

void CGUpnp::clearDelegates() {
    if (m_mediaController) m_mediaController->setDelegate(nullptr);
    if (m_pushController) m_pushController->SetDelegate(nullptr);
    if (m_LPControllerDelegateWrapper) m_LPControllerDelegateWrapper->m_Delegate = nullptr;
}

void CGUpnp::stop() {
    clearDelegates();
    KW_ControlPoint* cp = pControlPoint.get();
    m_pPushController->Shutdown(false);
    // Queued before the stack is told to stop, because the control point's Stop() runs on the
    // stack's thread.
    pUpnp->post([cp] { cp->Stop(); });
    pUpnp->stop();
}

bool CGUpnp::isRunning() const {
    return pUpnp->isRunning();
}

void CGUpnp::search(const QString& address) {
    if (pControlPoint)
        pControlPoint->Search(address);
}

// Creates the folder on each call. The result ends in a slash, so a file name can be appended
// directly: /a/b gives /a/b/.
QString CGUpnp::kwDocumentPath() const {
    QDir().mkpath(m_documentRoot);
    return m_documentRoot.endsWith(QLatin1Char('/')) ? m_documentRoot : m_documentRoot + QLatin1Char('/');
}

QString CGUpnp::kwLogFilePath() const {
    return kwDocumentPath() + QStringLiteral("kw_dlna_log.log");
}

void CGUpnp::refreshLogFile() {
    const QString path = kwLogFilePath();
    const QFileInfo info(path);
    // A file of 4194303 bytes is kept; one of 4194304 is removed and, like a missing one, created
    // empty below.
    if (info.exists() && info.size() < kLogLimit)
        return;
    if (info.exists())
        QFile::remove(path);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.close();
}

void CGUpnp::openLog(const QString& level) {
    refreshLogFile();
    qCInfo(lcCasting).noquote() << QStringLiteral("The UPnP log path is %1").arg(kwLogFilePath());
    CastingLog::open(kwLogFilePath(), level.isEmpty() ? QStringLiteral("INFO") : level);
    // At the top level, so every level shows where a run's lines begin.
    CastingLog::banner("kw_dlna_log", CastingLog::Fatal,
                      QStringLiteral("\n\t=====================\n\t=====================\n\t====================="));
}
