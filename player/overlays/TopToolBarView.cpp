/*
 * Lays out the full-screen top bar: title on the left, four zoom choices in the middle, clock and
 * exit button on the right. A zoom click updates the highlight, tells the owner's handler and
 * stores the choice, which the constructor reads back next time. The title's room is measured from
 * the first zoom button, so the buttons must be placed before a title is cut. The time source can
 * be passed in; without one the system clock is used.
 */
#include "player/overlays/TopToolBarView.h"

#include "ui/TextCut.h"

#include "foundation/Extensions.h"
#include "platform/UserDefaults.h"
#include "player/overlays/OverlayFont.h"
#include "ui/ColorTextButton.h"
#include "ui/CustomButton.h"
#include "ui/NamedImageCache.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

namespace {

// Used for both reading and writing, so the two cannot drift apart.
const QString kZoomKey = QStringLiteral("CUSTOMPLAYERZOOM");

struct ZoomChoice {
    const char* title;
    int width;
    const char* selectedImage;
};
// The position in this table is the zoom index that is highlighted, passed to the handler and
// stored. Reordering the rows would change the meaning of values already saved.
constexpr ZoomChoice kChoices[4] = {{"50%", 82, "toptoolBar50PercentBk"},
                                    {"75%", 83, "toptoolBar75PercentBk"},
                                    {"100%", 93, "toptoolBar100PercentBk"},
                                    {"满屏", 80, "toptoolBarAllPercentBk"}};
// The sum of the widths above, 338; it must change with them or the row is no longer centred.
constexpr int kRowWidth = 82 + 83 + 93 + 80;

QFont systemFont20() {
    QFont font;
    font.setPixelSize(20);
    return font;
}

void styleLabel(QLabel* label, const QFont& font) {
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("QLabel { color: #ffffff; background: transparent; }"));
    // The labels let the mouse through to the bar.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace

TopToolBarView::TopToolBarView(UserDefaults* defaults, QWidget* parent, Now now)
    : CustomPlayerView(parent),
      m_defaults(defaults),
      m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTime(); })),
      m_exitBtn(new CustomControl(this)),
      m_title(new QLabel(this)),
      m_clock(new QLabel(this)) {
    resize(800, kHeight);
    m_exitBtn->setNormalImg(loadImage(QStringLiteral("exitFullScreen")));
    m_exitBtn->setMouseEnterImg(loadImage(QStringLiteral("exitFullScreen_h")));
    m_exitBtn->setMouseDownImg(loadImage(QStringLiteral("exitFullScreen_h")));
    m_exitBtn->setState(0);
    connect(m_exitBtn, &CustomControl::clicked, this, &TopToolBarView::exitFullScreenBtnClick);
    for (int i = 0; i < 4; ++i) {
        auto* button = new ColorTextButton(QString::fromUtf8(kChoices[i].title), this);
        button->setFont(systemFont20());
        button->setNormalColor(Qt::white);
        button->setHoverColor(QColor(102, 215, 26));
        button->setSelectImageName(QString::fromLatin1(kChoices[i].selectedImage));
        // The index is captured by value because the loop variable is gone by the time of a click.
        connect(button, &ColorTextButton::clicked, this, [this, i] { percentBtnClick(i); });
        m_zoomButtons[size_t(i)] = button;
    }
    // Without a store or a saved value the choice is 2, "100%".
    const qint64 stored = m_defaults && m_defaults->contains(kZoomKey) ? m_defaults->integerForKey(kZoomKey) : 2;
    m_customPlayerZoom = stored;
    // Any stored number outside 0 to 2 lights the last button, while m_customPlayerZoom keeps the
    // number as it was read. The zoom handler is not called here.
    highlight(stored >= 0 && stored <= 2 ? int(stored) : 3);
    styleLabel(m_title, titleFont());
    styleLabel(m_clock, clockFont());
    // Qt holds back the resize event of a widget that is not yet shown, so the first layout is
    // done by hand.
    placeButtons();
    // The clock runs for the rest of the run, shown or not; empty for its first second.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TopToolBarView::updateSystemTime);
    m_timer.start();
}

QFont TopToolBarView::titleFont() {
    return overlayFont(QStringLiteral("HiraginoSansGB-W6"), 20);
}

QFont TopToolBarView::clockFont() {
    return overlayFont(QStringLiteral("HelveticaNeue-Light"), 20);
}

void TopToolBarView::placeButtons() {
    const int w = width();
    m_exitBtn->setGeometry(w - 18, 35 - 14, 14, 14);
    const QFontMetrics metrics(systemFont20());
    // Centres the row: at width 800 it starts at 231, and the buttons stand at 231, 313, 396 and
    // 489.
    int x = (w - kRowWidth) / 2;
    for (int i = 0; i < 4; ++i) {
        // One line of the font: the row stands level whatever script its titles use.
        const int textHeight = metrics.height();
        // 20 + the text's height below the top edge is the buttons' lower edge.
        m_zoomButtons[size_t(i)]->setGeometry(x, 20 + textHeight - 30, kChoices[i].width, 30);
        x += kChoices[i].width;
    }
}

void TopToolBarView::resizeEvent(QResizeEvent* e) {
    CustomPlayerView::resizeEvent(e);
    placeButtons();
}

void TopToolBarView::highlight(int index) {
    for (int i = 0; i < 4; ++i) {
        // Each button is set in turn, so lighting one also clears the one lit before.
        m_zoomButtons[size_t(i)]->setHeightLight(i == index);
        m_zoomButtons[size_t(i)]->update();
    }
}

QString TopToolBarView::cutTitle(const QString& title, const QFont& font, int limit) {
    // Without a room yet the whole name shows, capped.
    if (limit <= 0) return TextCut::elided(title, std::numeric_limits<qreal>::max(), [](const QString&) { return 0.0; });
    // The font must be the one the label draws with, or the cut would not match the room.
    const QFontMetrics metrics(font);
    return TextCut::elided(title, limit, [&metrics](const QString& text) { return qreal(metrics.horizontalAdvance(text)); });
}

void TopToolBarView::setTitle(const QString& title) {
    // The 60 covers the left margin of 20, the label's 20 of spare width and a gap of 20. With the
    // first button at 231 the limit is 171, and a title that long has a label ending at 211. The
    // limit holds for the width at the time of the call; resizeEvent moves only the buttons.
    const int limit = m_zoomButtons[0]->x() - 60;
    const QString shown = cutTitle(title, titleFont(), limit);
    const QFontMetrics metrics(titleFont());
    m_title->setText(shown);
    m_title->setGeometry(20, 15, metrics.horizontalAdvance(shown) + 20, metrics.height());
}

QString TopToolBarView::titleText() const {
    return m_title->text();
}

QString TopToolBarView::clockText() const {
    return m_clock->text();
}

void TopToolBarView::updateSystemTime() {
    const QString text = m_now().toString(QStringLiteral("HH:mm"));
    const QFontMetrics metrics(clockFont());
    const int textWidth = metrics.horizontalAdvance(text);
    m_clock->setText(text);
    // The text ends 32 short of the right edge, 14 clear of the exit button at width - 18. For a
    // text 50 wide in a bar of 800 it runs from 718 to 768. The position is worked out again at
    // each tick, which also picks up a new bar width.
    m_clock->setGeometry(width() - 32 - textWidth, 15, textWidth + 10, metrics.height());
}

void TopToolBarView::percentBtnClick(int index) {
    // Set before the handler runs, so that a handler asking the bar already finds the new zoom.
    m_customPlayerZoom = index;
    highlight(index);
    if (m_zoomHandler) m_zoomHandler(index);
    if (m_defaults) m_defaults->setObject(index, kZoomKey);
}

void TopToolBarView::exitFullScreenBtnClick() {
    if (m_exitHandler) m_exitHandler();
}

void TopToolBarView::paintEvent(QPaintEvent* e) {
    QPainter painter(this);
    static NamedImageCache images;
    const QImage& background = images.image(QStringLiteral("topToolBarBk"));
    if (!background.isNull()) {
        painter.drawImage(rect(), background);
    } else {
        // Without the image a translucent black stands in, filled only over the area being
        // repainted.
        painter.fillRect(e->rect(), QColor(0, 0, 0, 150));
    }
}
