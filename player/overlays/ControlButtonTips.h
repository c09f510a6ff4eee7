#pragma once

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

class PlayControlBar;

// The small tip over a control-bar button under the pointer ("下一集",
// "静音", the volume percentage, ...), 24 points high, drawn over the image
// "tips". Main thread.
class ControlButtonTips {
public:
    struct Facts {
        bool fullScreen = false;
        // The system version the full-screen tip needs ("10.8.0" or newer).
        QString systemVersion;
        // The one-time bubble attached: -1 none, 0 the subtitle, 1 the casting bubble.
        int bubbleShown = -1;
    };
    struct Tip {
        QString text;
        QRect frame;  // in the bar's coordinates
    };
    // The tip for the pointer at `p` in the bar; none when no button with a tip is there.
    static std::optional<Tip> tipAt(const PlayControlBar& bar, const QPointF& p, const Facts& facts);

    static constexpr int kHeight = 24;
};

// The tip's view: the image "tips" stretched over it, the text in RGB(83, 83, 83).
class PlayControlTipsView : public QWidget {
    Q_OBJECT
public:
    explicit PlayControlTipsView(QWidget* parent = nullptr);
    void setContent(const QString& text);
    QString content() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_text;
};
