/*
 * Checks each playback command for a controller and a delegate, then hands it to the
 * IKWPushController, whose return code goes back unchanged.
 */
#include "casting/CGLocalPushController.h"

#include "casting/KWDmsCore/KWPushController.h"

CGLocalPushController::CGLocalPushController(IKWPushController* controller, QObject* parent)
    : QObject(parent), m_pPushController(controller) {}

void CGLocalPushController::SetDelegate(PLocalPushControllerDelegate* delegate) {
    if (delegate && m_pPushController)
        m_Delegate = delegate;
}

// The guard's return leaves the calling method itself, before the argument is evaluated.
#define KW_FORWARD(call)                           \
    if (!m_pPushController || !m_Delegate)         \
        return -1;                                 \
    return m_pPushController->call

int CGLocalPushController::SelectDMR(const QString& uuid) { KW_FORWARD(SelectDMR(uuid)); }
int CGLocalPushController::PushFile(const QString& path) { KW_FORWARD(PushFile(path)); }
int CGLocalPushController::Play() { KW_FORWARD(Play()); }
int CGLocalPushController::Pause() { KW_FORWARD(Pause()); }
int CGLocalPushController::Stop() { KW_FORWARD(Stop()); }
// Clamped while still signed: cast straight to quint64, -5 would become a huge position, so it is
// sent as 0.
int CGLocalPushController::Seek(int seconds) { KW_FORWARD(Seek(quint64(qMax(seconds, 0)))); }
int CGLocalPushController::GetPosition() { KW_FORWARD(GetPosition()); }
// 130 is sent as 100 and -5 as 0.
int CGLocalPushController::SetVolume(int volume) { KW_FORWARD(SetVolume(quint32(qBound(0, volume, 100)))); }
int CGLocalPushController::GetVolume() { KW_FORWARD(GetVolume()); }
int CGLocalPushController::GetTransportInfo() { KW_FORWARD(GetTransportInfo()); }

#undef KW_FORWARD
