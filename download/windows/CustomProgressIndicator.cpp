/*
 * Paints one row's progress from a status and a percent. setDownloadState and setValue store their
 * input, rewrite the text and ask for a repaint; paintEvent then lets look() choose between the
 * bar, the end text and nothing. Both setters replace the same text, so the later call decides
 * what is read. The bar's colours and the icon are unset until changeThemeStye has run.
 */
#include "download/windows/CustomProgressIndicator.h"

#include "download/windows/DownloadFonts.h"
#include "download/windows/DownloadThemeManager.h"
#include "download/windows/OfflineButtons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The fraction is cut off, not rounded: 99.9 reads "99%".
QString percentText(double value) { return QStringLiteral("%1%").arg(int(value)); }


}  // namespace

CustomProgressIndicator::CustomProgressIndicator(QWidget* parent) : QWidget(parent) {
    m_textContext = percentText(0);
}

// Statuses 6 and 4 bring their own words; any other status goes back to the stored percent.
void CustomProgressIndicator::setDownloadState(int status, const QString& failureText) {
    m_downloadState = status;
    if (status == 6) setTextContext(QStringLiteral("已完成"));
    else if (status == 4) setTextContext(failureText.isEmpty() ? QStringLiteral("离线失败，请重试或删除") : failureText);
    else setTextContext(percentText(m_value));
    if (m_delegate) m_delegate->setControlButtonState(status);
}

void CustomProgressIndicator::setValue(double percent) {
    m_value = percent;
    setTextContext(percentText(percent));
}

void CustomProgressIndicator::setTextContext(const QString& text) {
    m_textContext = text;
    update();
}

void CustomProgressIndicator::changeThemeStye(const DownloadThemeManager& t) {
    m_percentColor = t.cellNormalText;
    m_completeColor = t.downloadComplete;
    m_backgroundColor = t.progressBackgroundColor;
    m_frontgroundColor = t.progressFrontgroundColor;
    m_completeImage = t.downloadCompletImage;
    update();
}

// The status wins over the percent: status 4 at 40 percent gives Completion, not Bar. At 100
// percent with a status other than 4 or 6 nothing is drawn, not even the text.
CustomProgressIndicator::Look CustomProgressIndicator::look() const {
    if (m_downloadState == 6 || m_downloadState == 4) return Look::Completion;
    if (m_value < 100) return Look::Bar;
    return Look::Nothing;
}

double CustomProgressIndicator::fillFraction() const {
    if (look() != Look::Bar || m_value <= 0) return 0;
    return m_value / 100;
}

void CustomProgressIndicator::paintEvent(QPaintEvent*) {
    const Look l = look();
    if (l == Look::Nothing) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    const QFont font = pixelFont(12);
    const QFontMetricsF fm(font);
    const QSizeF textSize(fm.horizontalAdvance(m_textContext), fm.height());
    QPointF textAt(0, (h - textSize.height()) / 2);
    QColor textColor = m_completeColor;
    if (l == Look::Bar) {
        // The right 30 pixels are left to the percent text, and max keeps a narrower widget from
        // getting a negative width. In a widget 230 wide the track is 200, and 25 percent fills 50
        // of it.
        const QRectF track(0, (h - 6) / 2, std::max(0.0, w - 30), 6);
        QPainterPath path;
        path.addRoundedRect(track, 3, 3);
        p.fillPath(path, m_backgroundColor);
        if (m_value > 0) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * m_value / 100, 6)), 3, 3);
            p.fillPath(fill, m_frontgroundColor);
        }
        textAt.setX(w - textSize.width());
        textColor = m_percentColor;
    } else if (m_downloadState == 6 && !m_completeImage.isNull()) {
        // The size in layout units, so an image with a device pixel ratio of 2 takes half its
        // pixel width. The text starts 8 after it; without an icon, or for a failure, it stays at
        // x 0.
        const QSizeF size = m_completeImage.deviceIndependentSize();
        p.drawImage(QPointF(0, std::trunc((h - size.height()) * 0.5)), m_completeImage);
        textAt.setX(8 + size.width());
    }
    p.setFont(font);
    p.setPen(textColor);
    p.drawText(QRectF(textAt, textSize), Qt::AlignLeft | Qt::AlignVCenter, m_textContext);
}
