#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// A box with corners rounded by 4, a border, a background colour or picture
// and, from two sections up, equal rows separated by horizontal lines.
//
// The border belongs to the box's frame ("layer"): drawing with a border
// colour sets it; drawing without one leaves whatever the frame had.
class RoundCornerView : public QWidget {
    Q_OBJECT
public:
    explicit RoundCornerView(QWidget* parent = nullptr);

    static constexpr qreal kCornerRadius = 4.0;

    // Invalid colour means none.
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color) { m_borderColor = color; }
    // Sets both without a redraw.
    void setBorderColor(const QColor& color, double broderWidth);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width) { m_borderWidth = width; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    QImage backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(const QImage& image);
    quint64 sectionNumber() const { return m_sectionNumber; }
    void setSectionNumber(quint64 number) { m_sectionNumber = number; }

    // The frame's border as the last drawing left it (width 0: none yet).
    QColor layerBorderColor() const { return m_layerBorderColor; }
    double layerBorderWidth() const { return m_layerBorderWidth; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_borderColor;
    double m_borderWidth = 1.0;
    QColor m_backgroundColor;
    QImage m_backgroundImage;
    quint64 m_sectionNumber = 1;

    QColor m_layerBorderColor;
    double m_layerBorderWidth = 0;
};
