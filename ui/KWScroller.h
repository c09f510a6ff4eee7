#pragma once

#include <QColor>
#include <QScrollBar>

class QPainter;

// A narrow flat scroller: a track and a rounded knob, each in a colour its
// owner sets. Unset colours (invalid QColor) leave the painter's current
// colour, which starts as the widget's foreground colour.
class KWScroller : public QScrollBar {
    Q_OBJECT
public:
    explicit KWScroller(QWidget* parent = nullptr);
    explicit KWScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

    // 8 for every control size and scroller style.
    static int scrollerWidth();
    static int scrollerWidth(int controlSize, int scrollerStyle);

    bool isOpaque() const { return true; }

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    QColor knobBackgroundColor() const { return m_knobBackgroundColor; }
    void setKnobBackgroundColor(const QColor& color) { m_knobBackgroundColor = color; }

    QSize sizeHint() const override;

    // The knob rectangle the scroller's geometry gives for its current value.
    QRect knobRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The highlight flag is ignored.
    virtual void drawKnobSlotInRect(QPainter& painter, const QRectF& slot, bool highlight);
    virtual void drawKnob(QPainter& painter);

private:
    void setUp();

    QColor m_backgroundColor;
    QColor m_knobBackgroundColor;
};
