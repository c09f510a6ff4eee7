/*
 * Builds and places two title bar buttons, handles their clicks and shows a shared tip label for
 * them and for the full-screen exit button. Tips are driven by notifications: a move carries its
 * sender and window position, tipFor turns them into a text and frame, and an exit from any sender
 * hides the label. The name in m_topImage records which look the pin button has, and the tip text
 * depends on it. Call createButtons before anything that changes the pin button's images.
 */
#include "player/overlays/TitleButtons.h"

#include "foundation/AppGlobals.h"
#include "foundation/Utils.h"
#include "platform/NotificationCenter.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"
#include "ui/AlwaysOnTop.h"
#include "ui/CustomButton.h"
#include "ui/TitleBar.h"

#include <QLabel>

TitleButtons::TitleButtons(PlayerWindowController& controller, QLabel* tip, Hooks hooks)
    : m_c(controller), m_tip(tip), m_hooks(std::move(hooks)) {
    if (m_tip) m_tip->hide();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Both callbacks capture this, so the destructor has to remove them before the object goes.
    center.addObserver(QStringLiteral("CUSTOMCONTROL_MOUSE_MOVED"), this,
                       [this](const Notification& n) { showTitleButtonTips(n); });
    center.addObserver(QStringLiteral("CUSTOMCONTROL_MOUSE_EXITED"), this,
                       [this](const Notification&) { hideButtonTips(); });
}

TitleButtons::~TitleButtons() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void TitleButtons::createButtons() {
    TitleBar* bar = m_c.playerWindow()->titleBar();
    if (!bar) return;
    // The title bar owns the buttons as their parent. The QPointer turns null if the bar has
    // already deleted one, and deleting null does nothing.
    delete m_feedbackButton.data();
    m_feedbackButton = new CustomControlEx(bar);
    m_feedbackButton->setImage(QStringLiteral("feedback_icon"));
    m_feedbackButton->setAlternateImage(QStringLiteral("feedback_icon_hover"));
    connect(m_feedbackButton, &CustomControlEx::clicked, this, &TitleButtons::feedbackButtonClicked);
    delete m_setTopButton.data();
    m_setTopButton = new CustomControlEx(bar);
    // Needs the new button, since setTopImages uses it without a check. It also puts m_topImage
    // back to the unpinned name.
    setTopImages(QStringLiteral("top"), QStringLiteral("top_h"));
    connect(m_setTopButton, &CustomControlEx::clicked, this, &TitleButtons::topButtonClicked);
    layoutTitleButtons();
    m_feedbackButton->show();
    m_setTopButton->show();
}

void TitleButtons::layoutTitleButtons() {
    TitleBar* bar = m_c.isWindowLoaded() ? m_c.playerWindow()->titleBar() : nullptr;
    if (!bar || !m_feedbackButton || !m_setTopButton) return;
    const int maxX = bar->width();
    // (maxX − 30, 7) and (maxX − 66, 8) from the bar's lower-left corner.
    m_feedbackButton->setGeometry(maxX - 30, bar->height() - 7 - 15, 16, 15);
    // Uses the width just set on the feedback button, so that one must be placed first. In a bar
    // 800 wide they stand at x = 770 and 734.
    m_setTopButton->setGeometry(maxX - m_feedbackButton->width() - 50, bar->height() - 8 - 16, 16, 16);
    m_feedbackButton->raise();
    m_setTopButton->raise();
}

void TitleButtons::setTopImages(const QString& image, const QString& hover) {
    m_topImage = image;
    m_setTopButton->setImage(image);
    m_setTopButton->setAlternateImage(hover);
}

void TitleButtons::topButtonClicked() {
    PlayerWindow* window = m_c.playerWindow();
    const std::optional<AlwaysOnTop::Change> change =
        AlwaysOnTop::click(window->isAtStatusLevel(), isAlwaysOnTop.load());
    // An empty result means the click changes nothing; otherwise the window level, the images and
    // the process-wide flag change together.
    if (change) {
        window->setStatusLevel(change->pinned);
        setTopImages(change->image, change->hoverImage);
        isAlwaysOnTop.store(change->pinned);
        // The event is announced only while there is play information.
        if (m_c.playinfo()) m_c.announceOverlayEvent(PlaybackEventKind::SetTopButton, change->pinned ? "1" : "0");
    }
    if (m_setTopButton) m_setTopButton->update();
}

void TitleButtons::resetTopButton() {
    if (m_setTopButton) setTopImages(QStringLiteral("top"), QStringLiteral("top_h"));
}

void TitleButtons::feedbackButtonClicked() {
    // Lowered for the dialog; "modalWindowClosed" pins it again.
    m_c.lowerForWindowInFront();
    if (m_hooks.runFeedback) m_hooks.runFeedback();
}

std::optional<TitleButtons::Tip> TitleButtons::tipFor(const QObject* sender, const QPointF& p) const {
    // (x, p.y − d) upward is d − 20 below the pointer.
    const auto below = [&p](int dx, int d, int width) {
        // For a pointer at y = 100, d = 36 puts the top of the tip at 116.
        return QRect(int(p.x()) + dx, int(p.y()) + d - 20, width, 20);
    };
    // The null test matters: a missing sender would otherwise equal a button pointer that is null.
    if (sender && sender == m_setTopButton) {
        const QString version = m_hooks.systemVersion ? m_hooks.systemVersion() : QString();
        // Systems before 10.8.0 get no tip for this button.
        if (Utils::compareVersion(version, QStringLiteral("10.8.0")) < 0) return std::nullopt;
        // The text names what a click will do: the unpinned image offers pinning, the other one
        // offers undoing it.
        if (m_topImage == QLatin1String("top")) return Tip{QStringLiteral("置顶"), below(-10, 36, 34)};
        return Tip{QStringLiteral("取消置顶"), below(-35, 36, 56)};
    }
    if (sender && sender == m_feedbackButton) return Tip{QStringLiteral("意见反馈"), below(-35, 36, 56)};
    if (sender && m_hooks.exitFullScreenButton && sender == m_hooks.exitFullScreenButton()) {
        return Tip{QStringLiteral("退出全屏"), below(-50, 40, 56)};
    }
    return std::nullopt;
}

void TitleButtons::showTitleButtonTips(const Notification& n) {
    if (!m_tip) return;
    const QObject* sender = n.userInfo.value(QStringLiteral("id")).value<QObject*>();
    const QPointF p = n.userInfo.value(QStringLiteral("location")).toPointF();
    const std::optional<Tip> tip = tipFor(sender, p);
    // Moves over other controls arrive here too and leave the label as it is.
    if (!tip) return;
    m_tip->setText(tip->text);
    // The position is in window coordinates, so the label's parent must share the window's origin.
    m_tip->setGeometry(tip->frame);
    m_tip->show();
    m_tip->raise();
}

void TitleButtons::hideButtonTips() {
    if (m_tip) m_tip->hide();
}
