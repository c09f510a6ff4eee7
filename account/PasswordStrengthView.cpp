/*
 * Paints a one-word password rating in grey at the widget's right edge, with a bar picture
 * stretched over the width the word leaves free.
 */
#include "account/PasswordStrengthView.h"

#include "foundation/Extensions.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int kWordGap = 5;

QFont meterFont() {
    QFont font;
    font.setPixelSize(14);
    return font;
}
}  // namespace

PasswordStrengthView::PasswordStrengthView(QWidget* parent)
    : QWidget(parent), m_image(loadImage(QStringLiteral("passwordStrength"))) {
    setAttribute(Qt::WA_TranslucentBackground);
}

// Any value is stored unchecked; one outside 1 to 3 has no word, so the repaint scheduled here
// draws nothing.
void PasswordStrengthView::setPasswordStrengthLevel(unsigned level) {
    m_level = level;
    update();
}

QString PasswordStrengthView::wordForLevel(unsigned level) {
    switch (level) {
    case 1: return QStringLiteral("弱");
    case 2: return QStringLiteral("中");
    case 3: return QStringLiteral("强");
    default: return QString();
    }
}

// Keeps the picture's own height, centred vertically, and stretches only its width: a 100x20 meter
// with a 14-wide word and a 6-high picture gives x 0, y 7, width 81, height 6.
QRect PasswordStrengthView::barRect(QSize size, int wordWidth) const {
    const int height = m_image.isNull() ? 0 : m_image.height();
    return QRect(0, (size.height() - height) / 2, size.width() - wordWidth - kWordGap, height);
}

void PasswordStrengthView::paintEvent(QPaintEvent*) {
    const QString word = wordForLevel(m_level);
    if (word.isEmpty()) return;
    QPainter painter(this);
    const QFont font = meterFont();
    // Measure with the font the painter gets below, or the word won't fit its rectangle.
    const QFontMetrics metrics(font);
    const QSize wordSize(metrics.horizontalAdvance(word), metrics.height());
    // The same bar at every level; only the word differs.
    if (!m_image.isNull()) painter.drawImage(barRect(size(), wordSize.width()), m_image);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0.6f, 0.6f, 0.6f));
    painter.drawText(QRect(QPoint(width() - wordSize.width(), (height() - wordSize.height()) / 2), wordSize),
                     Qt::AlignCenter, word);
}
