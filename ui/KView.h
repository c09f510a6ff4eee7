#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// A plain container with a background colour or a contents picture and,
// for any corner radius other than 0, a rounded clip of radius 5.
// Its setters do not redraw; adding a subview does.
class KView : public QWidget {
    Q_OBJECT
public:
    explicit KView(QWidget* parent = nullptr);

    static constexpr qreal kClipRadius = 5.0;
    // The fill when no colour is set: grey 22/255.
    static QColor defaultBackgroundColor();

    // Invalid colour means none.
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }
    QImage contents() const { return m_contents; }
    void setContents(const QImage& image) { m_contents = image; }

    // Kept for owners; they do not change the drawing.
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips) { m_clipsToBounds = clips; }
    bool clearsContextBeforeDrawing() const { return m_clearsContextBeforeDrawing; }
    void setClearsContextBeforeDrawing(bool clears) { m_clearsContextBeforeDrawing = clears; }

    // Makes `view` a child (visible unless it was hidden on purpose) and redraws.
    void addSubview(QWidget* view);

protected:
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;
    // Swallowed: entering the view does nothing.
    void enterEvent(QEnterEvent* event) override;

private:
    QColor m_backgroundColor;
    double m_cornerRadius = 0;
    QImage m_contents;
    bool m_clipsToBounds = false;
    bool m_clearsContextBeforeDrawing = false;
};
