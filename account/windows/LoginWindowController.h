#pragma once

#include "account/windows/LoginBaseView.h"
#include "ui/FlipWindow.h"
#include "ui/ModalRun.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class LoginPanes;
class LoginViewController;
class QPropertyAnimation;

// The application-modal login window (type 0) or registration window
// (type 1) over its view controller. The login type has the drop-down strip
// under it. The pane's flip button turns the window into the QR-code and
// other-service window and back; both windows belong to one modal run, so a
// flip starts no loop of its own. Only this window's own panes and view
// controller reach it, and once closed it reacts to nothing.
class LoginWindowController : public QObject, public LoginBaseViewDelegate, public FlipWindowAnimaitonDelegate {
    Q_OBJECT
public:
    static constexpr qint64 kStopResponse = -1000;
    static constexpr int kStripShown = 60;       // of the strip's 102 points, below the pane
    static constexpr int kStripTucked = 27;      // its lower edge above the pane's
    static constexpr int kStripSlideMs = 150;
    static constexpr int kCloseAfterQRLoginMs = 1000;

    // Takes the view controller (its window type decides the panes).
    explicit LoginWindowController(std::unique_ptr<LoginViewController> controller, QObject* parent = nullptr);
    ~LoginWindowController() override;

    int windowType() const;
    LoginViewController& loginViewController() const { return *m_controller; }
    LoginPanes& panes() const { return *m_panes; }

    // Shows the window and blocks in its modal run until it closes; answers
    // the run's code (-1000 when closed by the program or a close button).
    qint64 showLoginWindow();
    qint64 showRegisterWindow();
    // Ends the run with -1000 and closes every window of this controller.
    void closeLoginWindow();
    bool isClosed() const { return m_closed; }
    bool isRunning() const { return m_run.isRunning(); }

    void onCloseButtonClicked(QWidget* sender) override;
    void onTransimiteButtonClicked(QWidget* sender) override;
    void animationDidStop(QAbstractAnimation* animation, bool finished) override;
    void loginDownOrUpClicked();
    // After a QR-code sign-in: closes what is still open a second later.
    void closeThirdpartyWindow();

    QWidget* mainWindow() const { return m_mainWindow.get(); }
    QWidget* thirdPartyLoginWindow() const { return m_thirdPartyWindow.get(); }
    QWidget* currentActiveWindow() const { return m_current; }
    QWidget* dropDownWindow() const;
    bool isFlipping() const;
    // The strip's top in the window: tucked behind the pane or out under it.
    int stripTuckedY() const;
    int stripOutY() const;

    void setFlipDuration(double seconds) { m_flipDuration = seconds; }
    void setStripSlideMs(int ms) { m_stripSlideMs = ms; }
    void setRunLater(std::function<void(int ms, std::function<void()>)> runLater) { m_runLater = std::move(runLater); }

Q_SIGNALS:
    // An other-service button: the window has closed; open the service's page.
    void thirdPartyLoginRequested(const QUrl& url, const QSize& size);
    // A flip has finished (tests wait for it).
    void flipFinished();

private:
    void buildMainWindow(QWidget* pane);
    void ensureThirdPartyWindow();
    qint64 present();
    void placeStrip(int paneHeight);
    void addNotification();

    std::unique_ptr<LoginViewController> m_controller;
    std::unique_ptr<LoginPanes> m_panes;
    std::unique_ptr<QWidget> m_mainWindow;
    std::unique_ptr<QWidget> m_thirdPartyWindow;
    QPointer<QWidget> m_current;
    QPointer<QWidget> m_pane;
    std::unique_ptr<FlipWindow> m_flip;
    QPointer<QPropertyAnimation> m_stripAnimation;
    ModalRun m_run;
    bool m_closed = false;
    bool m_flipping = false;
    double m_flipDuration = 0.6;
    int m_stripSlideMs = kStripSlideMs;
    std::function<void(int, std::function<void()>)> m_runLater;
};
