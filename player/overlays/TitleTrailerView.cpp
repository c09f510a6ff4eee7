/*
 * Paints the time and words as one string over a background image, in a box chosen by kind and
 * length. Mouse events pass through to what lies beneath. The setters only store their values,
 * which show at the next paint.
 */
#include "player/overlays/TitleTrailerView.h"

#include "ui/NamedImageCache.h"

#include <QPainter>
#include <QTextOption>

TitleTrailerView::TitleTrailerView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

TitleTrailerView::TextBox TitleTrailerView::textBoxFor(const QRectF& r, bool isTitleTrailer, const QString& text) {
    // The original's boxes stand 2 (5 for two lines) below the label's lower
    // edge in upward coordinates; here they are measured from the top.
    if (isTitleTrailer) return {QRectF(r.x() + 10, r.y() + 2, 140, 20), false};
    // The count covers the whole label: "01:30 " already takes 6, so 8 more characters stay on one
    // line and a ninth brings the wrapping box.
    if (text.size() < 15) return {QRectF(r.x() + 15, r.y() + 2, 160, 20), false};
    return {QRectF(r.x() + 10, r.y(), 140, 40), true};
}

void TitleTrailerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // One cache serves all labels of this class.
    static NamedImageCache images;
    const QImage& background = images.image(QStringLiteral("watchFocusBk"));
    if (!background.isNull()) painter.drawImage(rect(), background);
    QFont font;
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QString text = labelText();
    const TextBox box = textBoxFor(QRectF(rect()), m_isTitleTrailer, text);
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setWrapMode(box.wraps ? QTextOption::WordWrap : QTextOption::NoWrap);
    painter.drawText(box.rect, text, option);
}
