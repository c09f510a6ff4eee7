#pragma once

#include <QColor>
#include <QWidget>

class CheckBox;
class QTimer;
class ThemeManager;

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

// The theme's colour for `key`, or `fallback` without a theme or without that colour.
QColor historyColour(ThemeManager* theme, const char* key, const QColor& fallback);

// The theme's pictures of the bottom bar's two check boxes: the short-video
// filter and "清空全部".
void lookLikeFilter(CheckBox* box, ThemeManager* theme);
void lookLikeTrash(CheckBox* box, ThemeManager* theme);
