/*
 * Draws a ring of twelve dots turned by a timer, looks up theme colours with a fallback, and
 * dresses the two check boxes in theme pictures and link colours. The look functions read the
 * theme once per call, so they must run again after the theme changes.
 */
#include "mainwindow/HistoryPanelViews.h"

#include "foundation/ThemeManager.h"
#include "ui/CheckBox.h"
#include "ui/ColorTextButton.h"

#include <QPainter>
#include <QTimer>

#include <array>
#include <cmath>

namespace {

QImage themeImage(ThemeManager* theme, const QString& key) {
    return theme && !key.isEmpty() ? theme->imageForKey(key) : QImage();
}

void lookLikeLink(ColorTextButton* button, ThemeManager* theme) {
    button->setNormalColor(historyColour(theme, "HistoryMoreNormal", QColor(150, 150, 150)));
    button->setHoverColor(historyColour(theme, "HistoryMoreHover", QColor(63, 179, 79)));
    button->setPushColor(historyColour(theme, "HistoryMorePush", QColor(50, 150, 60)));
    button->setInnerSpace(3);
}

}  // namespace

QColor historyColour(ThemeManager* theme, const char* key, const QColor& fallback) {
    if (!theme) return fallback;
    // A colour the theme lacks comes back invalid and is replaced by the fallback, which may
    // itself be invalid.
    const QColor c = theme->colorForKey(QString::fromLatin1(key));
    return c.isValid() ? c : fallback;
}

WaitingIndicator::WaitingIndicator(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    setFixedSize(24, 24);
    // Clicks pass through to whatever lies beneath the indicator.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms make one turn in just under a second.
        m_step = (m_step + 1) % 12;
        update();
    });
}

void WaitingIndicator::startAnimation() {
    show();
    m_timer->start();
}

void WaitingIndicator::stopAnimation() {
    m_timer->stop();
    hide();
}

bool WaitingIndicator::isAnimating() const { return m_timer->isActive(); }

void WaitingIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF centre = QRectF(rect()).center();
    for (int i = 0; i < 12; ++i) {
        QColor c = m_colour;
        // Opacity runs from 0.15 at dot m_step up to 1.0 at the dot before it. At step 3, dot 3 is
        // faintest, dot 2 is full and dot 1 is about 0.92, so the bright head moves on as the step
        // grows.
        c.setAlphaF(0.15 + 0.85 * ((i - m_step + 12) % 12) / 11.0);
        const double angle = i * M_PI / 6;
        p.setBrush(c);
        p.drawEllipse(centre + QPointF(std::cos(angle) * 8, std::sin(angle) * 8), 1.8, 1.8);
    }
}

namespace {

// The six pictures of a check box: unchecked normal, hovered, pressed, then checked.
void setPictures(CheckBox* box, ThemeManager* theme, const std::array<const char*, 6>& keys) {
    lookLikeLink(box, theme);
    std::array<QImage, 6> images;
    for (size_t i = 0; i < keys.size(); ++i) images[i] = themeImage(theme, QString::fromLatin1(keys[i]));
    box->setUnCheckImage(images[0], images[1], images[2], images[3], images[4], images[5]);
}

}  // namespace

void lookLikeFilter(CheckBox* box, ThemeManager* theme) {
    setPictures(box, theme, {"HistoryunCheckBoxNormal", "HistoryunCheckBoxHover", "HistoryunCheckBoxSelected",
                             "HistoryCheckBoxNormal", "HistoryCheckBoxHover", "HistoryCheckBoxSelected"});
    // The user's tick is kept here, while lookLikeTrash() returns its box to unchecked.
    box->setChecked(box->checked());
}

void lookLikeTrash(CheckBox* box, ThemeManager* theme) {
    setPictures(box, theme, {"HistoryTrashNormal", "HistoryTrashHover", "HistoryTrashPush", "HistoryTrashHover",
                             "HistoryTrashHover", "HistoryTrashPush"});
    box->setChecked(false);
}
