#pragma once

#include "player/overlays/LedNumberView.h"
#include "player/overlays/SubAdView.h"
#include "ui/ColorTextButton.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVector>
#include <QWidget>

#include <array>
#include <functional>

class UserDefaults;

// The transparent layer over the picture while the engine plays an
// advertisement: the seconds countdown in the top-right corner with the skip
// button beside it, "了解详情" in the bottom-right corner and the advertiser's
// page on a click anywhere else. The skip button opens the skip panel (a
// picture leading to the membership order page, or the address the resource
// service names). Main thread.
class ADMaskView : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Remaining seconds of the advertisement (engine command 0).
        std::function<int()> countDown;
        // Asks for the click-through address (command 2) and opens it.
        std::function<void()> clickThrough;
        // The panel opened: the engine pauses the advertisement.
        std::function<void()> skipPanelOpened;
        std::function<void()> skipPanelClosed;
        std::function<void()> skipPanelClicked;
        std::function<bool()> isFullScreen;
        std::function<void()> exitFullScreen;
        std::function<void(const QUrl&)> openUrl;
        // The signed-in user's cookie; none when nobody is signed in.
        std::function<std::optional<QString>()> authCookie;
        // The account and membership hosts.
        std::function<QString(const QString& key)> host;
    };

    static constexpr int kMaxShownSeconds = 999;
    static constexpr int kRefreshMs = 400;

    ADMaskView(UserDefaults* defaults, Hooks hooks, QWidget* parent = nullptr);
    ~ADMaskView() override;

    // One digit place: the digit and its x from the countdown background's left edge.
    struct Digit {
        int digit;
        int x;
        bool operator==(const Digit& o) const { return digit == o.digit && x == o.x; }
    };
    // The digits for `seconds`, hundreds first; three places at the most, so
    // longer countdowns show 999.
    static QVector<Digit> digitsFor(qint64 seconds);

    // The skip panel's address: through the relogin page (always https, the
    // cookie percent-encoded) when somebody is signed in, else the address itself.
    static QUrl skipPanelClickUrl(const QString& chosen, const std::optional<QString>& authCookie,
                                  const QString& accountHost);

    void initCountDownTime(qint64 seconds);
    void refreshCountDownTime();
    qint64 countDownTime() const { return m_countDownTime; }
    bool isTimerRunning() const { return m_timer.isActive(); }
    void setClickUrl(const QUrl& url);
    QUrl clickUrl() const { return m_clickUrl; }
    void resetButton();
    // Hiding also stops the countdown.
    void setVisible(bool visible) override;
    void hideSubView(bool hidden);
    bool isSubViewHidden() const;
    void relayoutSubview();
    void skipAD();
    void seeDetailsClicked();
    void continueAd();
    // The reply of the resource service ("items" → 0 → "kvs" → "picurl", "url").
    void resourcesArrived(const QByteArray& body);
    void requestResources();
    QString skipAdUrl() const { return m_skipAdUrl; }

    SubAdView* skipPanel() const { return m_skipAdview; }
    ColorTextButton* skipButton() const { return m_skipAdBtn; }
    ColorTextButton* detailsButton() const { return m_seeDetails; }
    LedNumberView* digitView(int place) const { return m_digits[size_t(place)]; }
    QLabel* countDownBackground() const { return m_countDownTimebg; }
    // The countdown's place, where clicks do nothing.
    QRect countDownRegion() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void showDigits(qint64 seconds);
    void placeViews();
    void startTimer();

    UserDefaults* m_defaults;
    Hooks m_hooks;
    QPointer<ColorTextButton> m_skipAdBtn;
    QPointer<ColorTextButton> m_seeDetails;
    QPointer<QLabel> m_countDownTimebg;
    std::array<QPointer<LedNumberView>, 3> m_digits;
    QPointer<SubAdView> m_skipAdview;
    QString m_skipAdUrl;
    qint64 m_countDownTime = 0;
    QTimer m_timer;
    QTimer m_startDelay;
    QUrl m_clickUrl;
};
