/*
 * Feeds one widget synthetic mouse events and turns what it draws into images that tests can
 * compare. Events go straight to the widget, so the outcome does not hang on the real cursor.
 * Tests send a step, then read the widget's state or a rendered pixel, and use the text helpers to
 * label a failure.
 */
#pragma once

// Mouse and rendering helpers shared by the control tests.

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <string>

namespace uitest {

enum class Mouse { Enter, Leave, Down, UpInside, UpOutside, Move };

inline const char* name(Mouse m) {
    switch (m) {
    case Mouse::Enter: return "enter";
    case Mouse::Leave: return "leave";
    case Mouse::Down: return "down";
    case Mouse::UpInside: return "up inside";
    case Mouse::UpOutside: return "up outside";
    case Mouse::Move: return "move";
    }
    // Reached only by a value outside the enumerators; it keeps a return on every path.
    return "?";
}

// Every event aims at the widget's centre except the outside release, which lands 5 pixels past
// the bottom right: (85, 25) for an 80 by 20 widget. Resize the widget first, since both points
// come from its current size.
inline void send(QWidget* w, Mouse m) {
    const QPoint inside = w->rect().center();
    switch (m) {
    case Mouse::Enter: {
        QEnterEvent e(QPointF(inside), QPointF(w->mapTo(w->window(), inside)), QPointF(w->mapToGlobal(inside)));
        QApplication::sendEvent(w, &e);
        break;
    }
    case Mouse::Leave: {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
        break;
    }
    case Mouse::Down: QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, inside); break;
    case Mouse::UpInside: QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, inside); break;
    case Mouse::UpOutside:
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() + 5, w->height() + 5));
        break;
    case Mouse::Move: {
        // QTest::mouseMove without a button only moves the cursor, which an
        // unshown widget never sees; send the hover move itself.
        QMouseEvent e(QEvent::MouseMove, QPointF(inside), QPointF(w->mapToGlobal(inside)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        break;
    }
    }
}

// The widget painted alone onto transparency, so "draws nothing" shows.
inline QImage render(QWidget* w) {
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Passing DrawChildren alone leaves out the window background, which would otherwise cover the
    // transparent fill.
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

inline bool isBlank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

// A negative height means a square, so a width of 14 alone gives 14 by 14.
inline QImage solid(const QColor& colour, int width, int height = -1) {
    QImage image(width, height < 0 ? width : height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

inline std::string str(const QColor& c) { return c.isValid() ? c.name(QColor::HexArgb).toStdString() : "none"; }

}  // namespace uitest
