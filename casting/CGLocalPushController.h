#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

class IKWPushController;
class PLocalPushControllerDelegate;

// What the player calls to play a local file on a renderer. Every operation
// answers at once with whether the request went out (0) or why not (the
// controller's negative codes, -1 without a controller or delegate); the
// renderer's answers reach the delegate later, on the GUI thread.
class CGLocalPushController : public QObject {
    Q_OBJECT
public:
    explicit CGLocalPushController(IKWPushController* controller, QObject* parent = nullptr);

    // Takes a delegate only when it is non-null and there is a controller.
    void SetDelegate(PLocalPushControllerDelegate* delegate);
    PLocalPushControllerDelegate* delegate() const { return m_Delegate; }

    int SelectDMR(const QString& uuid);
    int PushFile(const QString& path);
    int Play();
    int Pause();
    int Stop();
    int Seek(int seconds);
    int GetPosition();
    int SetVolume(int volume);
    int GetVolume();
    int GetTransportInfo();
    // Does nothing: nothing asks the selection to be dropped.
    void RemoveSelectedDMR() {}

private:
    IKWPushController* m_pPushController;
    PLocalPushControllerDelegate* m_Delegate = nullptr;
};
