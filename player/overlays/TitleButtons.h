#pragma once

#include "ui/CustomButton.h"
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class PlayerWindowController;
class QWidget;
struct Notification;

// The two buttons at the right end of the player window's title bar: the
// always-on-top button, which pins the window above other applications'
// windows (the process-wide always-on-top flag), and the feedback button.
// Hovering them, or the full-screen exit button, shows a short tip.
class TitleButtons : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<QString()> systemVersion;
        // Opens the feedback dialog modally; returns when it ends.
        std::function<void()> runFeedback;
        // The full-screen tool bar's exit button (its tip).
        std::function<QWidget*()> exitFullScreenButton;
    };

    TitleButtons(PlayerWindowController& controller, QLabel* tip, Hooks hooks);
    ~TitleButtons() override;

    // Made once, the feedback button first (the other is placed from its width).
    void createButtons();
    void layoutTitleButtons();
    void topButtonClicked();
    void feedbackButtonClicked();
    // The window shows the pinned image.
    bool isPinnedLook() const { return m_topImage == QLatin1String("non_top"); }
    // Back to the unpinned images (the window closes).
    void resetTopButton();

    CustomControlEx* setTopButton() const { return m_setTopButton; }
    CustomControlEx* feedbackButton() const { return m_feedbackButton; }
    QLabel* tip() const { return m_tip; }
    QString topImageName() const { return m_topImage; }

    // The tip for a movement over `sender` at `p` (window coordinates).
    struct Tip {
        QString text;
        QRect frame;
    };
    std::optional<Tip> tipFor(const QObject* sender, const QPointF& p) const;
    void showTitleButtonTips(const Notification& n);
    void hideButtonTips();

private:
    void setTopImages(const QString& image, const QString& hover);

    PlayerWindowController& m_c;
    QPointer<QLabel> m_tip;
    Hooks m_hooks;
    QPointer<CustomControlEx> m_setTopButton;
    QPointer<CustomControlEx> m_feedbackButton;
    QString m_topImage = QStringLiteral("top");
};
