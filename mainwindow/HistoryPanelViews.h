#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class CheckBox;
class ColorTextButton;
class QLabel;
class QTimer;
class ThemeManager;

// The pictures and texts of one row of the history and favourites panel.
struct HistoryRowLook {
    QString title;
    // The row's state text, hovered or not ("继续观看", "已看完"/"重新观看", "立即观看").
    std::function<QString(bool hovered)> stateText;
    // The picture at the row's start: the device of a play record, the star of a favourite.
    QString iconKey, iconHoverKey;
    // The image button at the row's end: delete (shown while hovered) or search (always).
    QString sideNormalKey, sideHoverKey, sideTip;
    bool sideOnlyWhenHovered = false;
};

// One row: its picture, title, state text and image button; a click elsewhere
// on it plays its item.
class HistoryRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    HistoryRow(const HistoryRowLook& look, ThemeManager* theme, QWidget* parent);

    ColorTextButton* sideButton() const { return m_side; }
    QLabel* icon() const { return m_icon; }
    QString stateText() const;
    std::function<void()> onClick;

    // The theme key of a play record's device picture by its terminal id.
    static QString deviceImageKey(int terminalId);

protected:
    void enterEvent(QEnterEvent*) override { setHovered(true); }
    void leaveEvent(QEvent*) override { setHovered(false); }
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void setHovered(bool hovered);

    HistoryRowLook m_look;
    ThemeManager* m_theme;  // not owned; outlives the panel
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_state;
    ColorTextButton* m_side;
    bool m_hovered = false;
};

// Turning dots while the panel waits for its list.
class WaitingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit WaitingIndicator(QWidget* parent = nullptr);
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const;
    void setColour(const QColor& colour) { m_colour = colour; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QTimer* m_timer;
    int m_step = 0;
    QColor m_colour{150, 150, 150};
};

// The theme's pictures of the bottom bar's two check boxes: the short-video
// filter and "清空全部".
void lookLikeFilter(CheckBox* box, ThemeManager* theme);
void lookLikeTrash(CheckBox* box, ThemeManager* theme);
