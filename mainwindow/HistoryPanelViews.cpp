#include "mainwindow/HistoryPanelViews.h"

#include "foundation/ThemeManager.h"
#include "ui/CheckBox.h"
#include "ui/ColorTextButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <array>
#include <cmath>

namespace {

QColor themeColour(ThemeManager* theme, const char* key, const QColor& fallback) {
    if (!theme) return fallback;
    const QColor c = theme->colorForKey(QString::fromLatin1(key));
    return c.isValid() ? c : fallback;
}

QImage themeImage(ThemeManager* theme, const QString& key) {
    return theme && !key.isEmpty() ? theme->imageForKey(key) : QImage();
}

void lookLikeLink(ColorTextButton* button, ThemeManager* theme) {
    button->setNormalColor(themeColour(theme, "HistoryMoreNormal", QColor(150, 150, 150)));
    button->setHoverColor(themeColour(theme, "HistoryMoreHover", QColor(63, 179, 79)));
    button->setPushColor(themeColour(theme, "HistoryMorePush", QColor(50, 150, 60)));
    button->setInnerSpace(3);
}

}  // namespace

HistoryRow::HistoryRow(const HistoryRowLook& look, ThemeManager* theme, QWidget* parent)
    : QWidget(parent), m_look(look), m_theme(theme) {
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 12, 0);
    layout->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(16, 16);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title = new QLabel(look.title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_state = new QLabel(this);
    m_side = new ColorTextButton(QString(), this);
    m_side->setFixedSize(18, 18);
    m_side->setCursor(Qt::PointingHandCursor);
    m_side->setToolTip(look.sideTip);
    m_side->setNormalImageName(theme ? theme->imagePathForKey(look.sideNormalKey) : QString());
    m_side->setHoverImageName(theme ? theme->imagePathForKey(look.sideHoverKey) : QString());
    m_side->setSelectImageName(theme ? theme->imagePathForKey(look.sideHoverKey) : QString());
    layout->addWidget(m_icon);
    layout->addWidget(m_title, 1);
    layout->addWidget(m_state);
    layout->addWidget(m_side);
    setHovered(false);
}

QString HistoryRow::deviceImageKey(int terminalId) {
    switch (terminalId) {
    case 21: case 22: case 211: case 212: case 214: return QStringLiteral("HistoryPad");
    case 31: case 32: case 221: case 222: case 224: return QStringLiteral("HistoryMobile");
    case 51: case 52: return QStringLiteral("HistoryTV");
    default: return QStringLiteral("HistoryPC");
    }
}

QString HistoryRow::stateText() const { return m_state->text(); }

void HistoryRow::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && onClick) onClick();
}

void HistoryRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), themeColour(m_theme, m_hovered ? "HistoryItemHover" : "HistoryItemNormal",
                                   m_hovered ? QColor(45, 45, 45) : QColor(0, 0, 0, 0)));
}

void HistoryRow::setHovered(bool hovered) {
    m_hovered = hovered;
    m_state->setText(m_look.stateText ? m_look.stateText(hovered) : QString());
    const QColor text = themeColour(m_theme, hovered ? "HistoryItemTextHover" : "HistoryItemTextNormal",
                                    hovered ? QColor(63, 179, 79) : QColor(210, 210, 210));
    const QColor state = themeColour(m_theme, hovered ? "HistoryActionNameHover" : "HistoryActionNameNormal",
                                     QColor(130, 130, 130));
    m_title->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(text.name()));
    m_state->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(state.name()));
    const QImage picture = themeImage(m_theme, hovered && !m_look.iconHoverKey.isEmpty() ? m_look.iconHoverKey : m_look.iconKey);
    m_icon->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture.scaled(16, 16, Qt::KeepAspectRatio,
                                                                                        Qt::SmoothTransformation)));
    m_side->setVisible(!m_look.sideOnlyWhenHovered || hovered);
    update();
}

WaitingIndicator::WaitingIndicator(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    setFixedSize(24, 24);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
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
    box->setChecked(box->checked());
}

void lookLikeTrash(CheckBox* box, ThemeManager* theme) {
    setPictures(box, theme, {"HistoryTrashNormal", "HistoryTrashHover", "HistoryTrashPush", "HistoryTrashHover",
                             "HistoryTrashHover", "HistoryTrashPush"});
    box->setChecked(false);
}
