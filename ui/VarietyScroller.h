#pragma once

#include <QColor>
#include <QScrollBar>

class QPainter;

// A scroller filled with one track colour and a rounded knob inset 4 from its
// sides. Without a knob colour the style's own knob is drawn; without a track
// colour the standard scroll-bar colour fills it.
class VarietyScroller : public QScrollBar {
    Q_OBJECT
public:
    explicit VarietyScroller(QWidget* parent = nullptr);
    explicit VarietyScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    QColor knobBackgroundColor() const { return m_knobBackgroundColor; }
    void setKnobBackgroundColor(const QColor& color) { m_knobBackgroundColor = color; }

    // The track colour when none is set.
    QColor standardScrollBarColor() const;
    QRect knobRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual void drawKnob(QPainter& painter);

private:
    void setUp();

    QColor m_backgroundColor;
    QColor m_knobBackgroundColor;
};
