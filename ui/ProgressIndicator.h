#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

// A horizontal progress bar drawn from two three-part images: the track and,
// over the leftmost doubleValue / 100 of it, the filled part.
class ProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ProgressIndicator(QWidget* parent = nullptr);

    void initUI();

    double doubleValue() const { return m_doubleValue; }
    // Clamped to 0-100 (NaN reads as 0), then the whole bar redraws.
    void setDoubleValue(double value);
    // Stored for the owner; they do not enter the drawing.
    double minValue() const { return m_minValue; }
    void setMinValue(double value) { m_minValue = value; }
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value) { m_maxValue = value; }

    QImage backgroundLeft() const { return m_backgroundLeft; }
    void setBackgroundLeft(const QImage& image) { m_backgroundLeft = image; }
    QImage backgroundMiddle() const { return m_backgroundMiddle; }
    void setBackgroundMiddle(const QImage& image) { m_backgroundMiddle = image; }
    QImage backgroundRight() const { return m_backgroundRight; }
    void setBackgroundRight(const QImage& image) { m_backgroundRight = image; }
    QImage frongroundLeft() const { return m_frongroundLeft; }
    void setFrongroundLeft(const QImage& image) { m_frongroundLeft = image; }
    QImage frongroundMiddle() const { return m_frongroundMiddle; }
    void setFrongroundMiddle(const QImage& image) { m_frongroundMiddle = image; }
    QImage frongroundRight() const { return m_frongroundRight; }
    void setFrongroundRight(const QImage& image) { m_frongroundRight = image; }

    // Left cap at its own width at the left end, right cap at the right end,
    // the middle stretched between; caps shrink evenly when the rectangle is
    // narrower than both.
    static void drawThreePartImage(QPainter& painter, const QRectF& rect, const QImage& left,
                                   const QImage& middle, const QImage& right);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_doubleValue = 0;
    double m_minValue = 0;
    double m_maxValue = 100;
    QImage m_backgroundLeft, m_backgroundMiddle, m_backgroundRight;
    QImage m_frongroundLeft, m_frongroundMiddle, m_frongroundRight;
};
