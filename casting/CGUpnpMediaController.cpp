/*
 * Reads the renderer list and the selection from the wrapper, and sends private messages and
 * subscription changes to the selected renderer through the control point. Both send methods build
 * their action in messageAction(); one blocks its caller until an answer or a timeout, the other
 * returns a stamp without waiting for the answer. Failures come back as an empty string or false.
 */
#include "casting/CGUpnpMediaController.h"

#include <QSemaphore>

#include <cstdio>

#include "casting/CMediaControllerWrapper.h"
#include "casting/CastingLog.h"
#include "casting/KW_DLNAFramework/KW_PrivateWire.h"

namespace {
const char* kLogger = "ravlo.mediacontroller";

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}
}  // namespace

// _ctf must be declared before pWrapper: the wrapper is built from _ctf.get(), since the parameter
// has already been moved from.
CGUpnpMediaController::CGUpnpMediaController(std::shared_ptr<KW_ControlPoint> controlPoint, QObject* parent)
    : QObject(parent), _ctf(std::move(controlPoint)),
      pWrapper(std::make_unique<CMediaControllerWrapper>(this, _ctf.get())) {}

CGUpnpMediaController::~CGUpnpMediaController() = default;

QList<CGUpnpDevice> CGUpnpMediaController::getRenderDevices() const {
    return pWrapper ? pWrapper->renderers() : QList<CGUpnpDevice>();
}

void CGUpnpMediaController::setCurrentDmr(const QString& uuid) {
    if (pWrapper)
        pWrapper->SetCurrentDmr(uuid);
}

CGUpnpDevice CGUpnpMediaController::currentDmr() const {
    KW_DeviceData device;
    if (!pWrapper || !pWrapper->GetCurrentDMR(&device))
        return {};
    return CMediaControllerWrapper::InitDevice(device);
}

namespace {
// The private action for the current renderer, or why there is none.
std::optional<KW_Action> messageAction(CMediaControllerWrapper* wrapper, KW_ControlPoint* cp,
                                       const QString& message, const char** failure) {
    // Both failure exits set *failure, so callers may compare it whenever no action comes back.
    // The wrapper must not be null; a null control point counts as an action failure.
    KW_DeviceData current;
    if (!wrapper->GetCurrentDMR(&current)) {
        *failure = "current";
        return std::nullopt;
    }
    auto action = cp ? cp->CreateAction(current.udn) : std::nullopt;
    if (!action) {
        *failure = "action";
        return std::nullopt;
    }
    action->setInput(QStringLiteral("InstanceID"), QStringLiteral("0"));
    // The session cookie is only for the service's own television the user
    // chose; any other device gets an empty one.
    action->setInput(QStringLiteral("Infor"), action->ravloDevice ? message : KW_PrivateWire::redactAuth(message));
    return action;
}
}  // namespace

QString CGUpnpMediaController::sendRAVLOMessage(const QString& message, qint64 shortCode) {
    if (!pWrapper)
        return {};
    // This method blocks, and blocking the stack thread would hold up the casting work that runs
    // there.
    if (_ctf && _ctf->stack()->isStackThread()) {
        CastingLog::warning(kLogger, QStringLiteral("[KW ERR] a waiting send on the casting thread refused"));
        return {};
    }
    const char* failure = nullptr;
    auto action = messageAction(pWrapper.get(), _ctf.get(), message, &failure);
    if (!action) {
        say(failure == std::string_view("current") ? "sdk currentDMR is null" : "sdk create action failed");
        return {};
    }
    struct Outcome {
        QSemaphore done;
        int result = -1;
        KW_Action action;
    };
    // Shared with the callback, because an answer may arrive after the wait below has given up and
    // this frame is gone.
    auto outcome = std::make_shared<Outcome>();
    _ctf->invokeAction_VeLmCustomized(*action, shortCode, [outcome](int result, const KW_Action& answered) {
        outcome->result = result;
        outcome->action = answered;
        outcome->done.release();
    });
    // Two I/O timeouts plus one second, in milliseconds: a timeout of 5000 gives a wait of 11000.
    const int wait = int(_ctf->m_IoTimeout.load()) * 2 + 1000;
    // The result is read only once the semaphore has been acquired, so the callback has finished
    // writing it.
    if (!outcome->done.tryAcquire(1, wait) || outcome->result != 0) {
        say("sdk invokeAction_VeLmCustomized failed");
        return {};
    }
    // A fixed text, so that success without a Result differs from the empty string of a failure.
    if (!outcome->action.hasOutput(QStringLiteral("Result")))
        return QStringLiteral("SUCCESS");
    return outcome->action.outputs.value(QStringLiteral("Result"));
}

QString CGUpnpMediaController::sendRAVLOMessageAsync(const QString& message, qint64 shortCode) {
    if (!pWrapper) {
        CastingLog::warning(kLogger, QStringLiteral("[KW ERR] wrapper is nil!"));
        return {};
    }
    const char* failure = nullptr;
    auto action = messageAction(pWrapper.get(), _ctf.get(), message, &failure);
    if (!action) {
        CastingLog::warning(kLogger, failure == std::string_view("current")
                                         ? QStringLiteral("[KW ERR] get current DMR failed!")
                                         : QStringLiteral("[KW ERR] create action failed!"));
        return {};
    }
    QString stamp;
    // _ctf is not null here, since messageAction() makes no action without a control point.
    if (_ctf->invokeAction_VeLmAsync(*action, shortCode, &stamp) != 0) {
        CastingLog::warning(kLogger, QStringLiteral("[KW ERR] invokeAction_VeLmAsync failed!"));
        return {};
    }
    return stamp;
}

bool CGUpnpMediaController::subscribe(const QString& serviceType, qint64) {
    return changeSubscription(serviceType, false);
}

bool CGUpnpMediaController::unsubscribe(const QString& serviceType) {
    return changeSubscription(serviceType, true);
}

// True means that the selected renderer lists the service, not that the device agreed; the request
// is only queued.
bool CGUpnpMediaController::changeSubscription(const QString& serviceType, bool cancel) {
    KW_DeviceData current;
    if (!pWrapper || !pWrapper->GetCurrentDMR(&current) || !current.serviceTypes.contains(serviceType))
        return false;
    if (_ctf) {
        KW_ControlPoint* cp = _ctf.get();
        const QString udn = current.udn;
        // Subscribing passes false, true as the last two arguments, cancelling passes true, false.
        // The strings are captured by value because the task may run after this method has
        // returned.
        cp->stack()->post([cp, udn, serviceType, cancel] { cp->Subscribe(udn, serviceType, cancel, !cancel); });
    }
    return true;
}

void CGUpnpMediaController::setIoTimeout(quint32 ms) {
    if (!_ctf) {
        CastingLog::warning(kLogger, QStringLiteral("[KW ERR] Can not get an appropriate control point!"));
        return;
    }
    // sendRAVLOMessage() loads this on each call, so a new value applies from the next send; a
    // wait already running keeps its length.
    _ctf->m_IoTimeout.store(ms);
}
