#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QRect>
#include <QString>

// Pieces the self-drawn dialogs build their text from.
namespace DialogLabels {

// The application font at `pixelSize` pixels; the second form also sets its
// weight either way.
QFont pixelFont(int pixelSize);
QFont pixelFont(int pixelSize, bool bold);

// A transparent label at `frame` whose text is drawn in `color`.
QLabel* makeLabel(QWidget* parent, const QRect& frame, const QString& text, const QFont& font, const QColor& color,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

}  // namespace DialogLabels
