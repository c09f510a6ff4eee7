/*
 * Draws the black screen shown during casting and turns its two buttons and the pointer's
 * movements into notifications. Each paint asks lines() afresh which texts fit the current size,
 * so drawing keeps no layout of its own; the buttons are child widgets, moved on each resize.
 * Showing the view starts the delayed hiding of the online tip and hiding the view cancels it, so
 * the tip has to be set before setVisible(true).
 */
#include "player/DLNAScreenView.h"

#include "platform/NotificationCenter.h"
#include "player/overlays/DelayedRequests.h"
#include "ui/ColorTextButton.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>

namespace {

constexpr int kButtonWidth = 180;
constexpr int kButtonHeight = 40;
constexpr int kButtonGap = 40;
constexpr int kTallEnough = 250;
const QString kOwner = QStringLiteral("DLNAScreenView");
const QString kHideTip = QStringLiteral("hideTip");

// The sizes are pixels, not points: 24 for style 1, 18 for style 2 and 12 for the rest. lineRect()
// measures with the same font that paintEvent() draws with, which keeps the centring right.
QFont styleFont(int style) {
    const int points = style == 1 ? 24 : style == 2 ? 18 : 12;
    QFont font = QFontDatabase::families().contains(QStringLiteral("MicrosoftYaHei"))
                     ? QFont(QStringLiteral("MicrosoftYaHei"))
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(points);
    return font;
}

QColor styleColor(int style) { return style == 2 ? QColor::fromRgbF(0.6, 0.6, 0.6, 1) : QColor(Qt::white); }

ColorTextButton* makeButton(QWidget* parent, const QString& title) {
    auto* button = new ColorTextButton(title, parent);
    button->setFont(styleFont(2));
    button->setNormalColor(Qt::white);
    button->setHoverColor(Qt::white);
    button->setNormalImageName(QStringLiteral("returnToMacBtn"));
    button->setHoverImageName(QStringLiteral("returnToMacBtn_h"));
    button->resize(kButtonWidth, kButtonHeight);
    return button;
}

// Bottom-up offsets become a top-left rectangle of the text's height.
QRect lineRect(const QSize& view, const QString& text, int style, int yFromBottom) {
    const QFontMetrics metrics(styleFont(style));
    const int width = metrics.horizontalAdvance(text);
    const int height = metrics.height();
    return QRect((view.width() - width) / 2, view.height() - yFromBottom - height, width, height);
}

}  // namespace

DLNAScreenView::DLNAScreenView(DelayedRequests* requests, QWidget* parent) : QWidget(parent), m_requests(requests) {
    setMouseTracking(true);
    // paintEvent() fills the whole exposed area with black, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_returnToMacButton = makeButton(this, QStringLiteral("切换至电脑播放"));
    m_switchDeviceButton = makeButton(this, QStringLiteral("更换设备"));
    connect(m_returnToMacButton, &ColorTextButton::clicked, this, [this] { post("STOP_DLNA_TO_MAC"); });
    connect(m_switchDeviceButton, &ColorTextButton::clicked, this, [this] { post("SHOW_DLNA_DEVICE_WINDOW"); });
    placeButtons();
    // The base class is called directly because this class's setVisible() would also cancel the
    // tip's delayed request.
    QWidget::setVisible(false);
}

void DLNAScreenView::post(const char* name) { NotificationCenter::defaultCenter().post(QString::fromLatin1(name)); }

QPoint DLNAScreenView::returnButtonOrigin(const QSize& size) {
    const int w = size.width();
    const int h = size.height();
    // A tall view leaves room for the texts, a low one has the buttons alone. At 800 x 400 the
    // offset is 100 + 24 = 124, so the origin is (200, 236); at a height of 200 it is 50 + 24 = 74
    // and y is 86. The 400 taken from the width is both buttons with their gap.
    const int fromBottom = (h > kTallEnough ? (h - 200) / 2 : (h - 100) / 2) + 24;
    return QPoint((w - 400) / 2, h - fromBottom - kButtonHeight);
}

QPoint DLNAScreenView::switchButtonOrigin(const QSize& size) {
    return returnButtonOrigin(size) + QPoint(kButtonWidth + kButtonGap, 0);
}

void DLNAScreenView::placeButtons() {
    m_returnToMacButton->move(returnButtonOrigin(size()));
    m_switchDeviceButton->move(switchButtonOrigin(size()));
}

void DLNAScreenView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButtons();
}

QList<DLNAScreenView::Line> DLNAScreenView::lines() const {
    QList<Line> out;
    const QSize view = size();
    // The offsets count from the bottom of a block 200 high in the middle of the view. At a height
    // of 400 the base is 100: the title sits at 254, the device at 214 and the tip at 100, below
    // the buttons, which start at 124.
    const int base = (view.height() - 200) / 2;
    const bool tall = view.height() > kTallEnough;
    // Centred lines are drawn only when they fit the width.
    const auto centred = [&](const QString& text, int style, int y) {
        const QRect rect = lineRect(view, text, style, y);
        if (tall && rect.width() < view.width()) out.append({text, style, rect});
    };
    // An unsupported video shows at most this one text; the title, device and tip are left out
    // even when they are set.
    if (!m_isSupportDLNA) {
        if (!m_deviceName.isEmpty()) {
            centred(QStringLiteral("暂不支持此类型的视频在%1上的投屏").arg(m_deviceName), 1, base + 154);
        }
        return out;
    }
    // Each line depends on the one before: no title means no texts at all, and no device name
    // means no tip either.
    if (m_tvName.isEmpty()) return out;
    centred(QStringLiteral("正在播放：") + m_tvName, 1, base + 154);
    if (m_deviceName.isEmpty()) return out;
    centred(QStringLiteral("当前使用设备：") + m_deviceName, 2, base + 114);
    // The tip is drawn however wide it is.
    if (!m_tip.isEmpty() && tall) out.append({m_tip, 3, lineRect(view, m_tip, 3, base)});
    return out;
}

void DLNAScreenView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
    for (const Line& line : lines()) {
        painter.setFont(styleFont(line.style));
        painter.setPen(styleColor(line.style));
        painter.drawText(line.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, line.text);
    }
}

void DLNAScreenView::hideTip() {
    m_tip.clear();
    update();
}

bool DLNAScreenView::isHideTipPending() const { return m_requests && m_requests->isPending(kOwner, kHideTip); }

void DLNAScreenView::setVisible(bool visible) {
    QWidget::setVisible(visible);
    if (!m_requests) return;
    if (!visible) {
        // Otherwise a request from this showing could clear the tip during the next one.
        m_requests->cancel(kOwner, kHideTip);
        update();
        return;
    }
    // Only the online tip goes away by itself; the choice is made by comparing the text, so other
    // tips stay until they are replaced or hidden.
    if (m_tip == QString::fromUtf8(kOnlineTip)) {
        // The view may be deleted before the delay is over; the request then finds a null pointer
        // and does nothing.
        QPointer<DLNAScreenView> self(this);
        m_requests->schedule(kOwner, kHideTip, kOnlineTipMs, [self] {
            if (self) self->hideTip();
        });
    }
}

void DLNAScreenView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    NotificationCenter::defaultCenter().post(QStringLiteral("PLAYER_VIEW_MOUSE_ENTERED"), this);
}

void DLNAScreenView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    NotificationCenter::defaultCenter().post(QStringLiteral("PLAYER_VIEW_MOUSE_EXITED"), this);
}

void DLNAScreenView::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    NotificationCenter::defaultCenter().post(QStringLiteral("PLAYER_VIEW_MOUSE_MOVED"), this);
}
