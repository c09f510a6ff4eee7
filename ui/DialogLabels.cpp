/*
 * Builds the fonts and labels of self-drawn dialogs, both fonts starting from the application font
 * so that its family carries over.
 */
#include "ui/DialogLabels.h"

#include <QApplication>

QFont DialogLabels::pixelFont(int pixelSize) {
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    return f;
}

QFont DialogLabels::pixelFont(int pixelSize, bool bold) {
    QFont f = pixelFont(pixelSize);
    f.setBold(bold);
    return f;
}

QLabel* DialogLabels::makeLabel(QWidget* parent, const QRect& frame, const QString& text, const QFont& font,
                                const QColor& color, Qt::Alignment alignment) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(frame);
    label->setFont(font);
    label->setAlignment(alignment);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // A copy of the palette is changed and set back, so the label's other colour roles stay.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}
