/*
 * Composes a tip from its configuration entry and shows it as one line of text with an optional
 * action button and a close button. The text is painted, while the buttons are child widgets
 * placed by measuring that text, so painting, measuring and placing share tipFont and the same
 * left and top offsets. Clicks hide the tip first and then, depending on the tip type or the
 * button's title, post a notification for the rest of the player to act on.
 */
#include "player/overlays/PlayerTipsView.h"

#include "foundation/Extensions.h"
#include "platform/NotificationCenter.h"
#include "player/overlays/OverlayFont.h"
#include "ui/ColorTextButton.h"
#include "ui/CustomButton.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr int kTextLeft = 22;
constexpr int kTextTop = 6;

bool isPurchaseTitle(const QString& title) {
    return title == QStringLiteral("点此购买") || title == QStringLiteral("立即购买") || title == QStringLiteral("用券观看");
}

}  // namespace

// Gives nothing when the entry isn't switched on or has no text; an empty map, as for an unknown
// key, ends the same way.
std::optional<TipContent> TipContent::compose(const QVariantMap& entry, const QString& fragment) {
    if (!entry.value(QStringLiteral("on")).toBool()) return std::nullopt;
    const QVariant text = entry.value(QStringLiteral("text"));
    if (!text.isValid() || text.toString().isEmpty()) return std::nullopt;
    TipContent tip;
    tip.text = text.toString();
    if (!fragment.isNull()) {
        const qint64 position = entry.value(QStringLiteral("position")).toLongLong();
        // Keeps the insertion inside the text: position 9 in a text of 4 characters appends at 4,
        // a negative one goes to the front, and so does a missing one, which reads as 0.
        // insertStart and insertLength then mark the range that paintEvent colours.
        const qint64 at = std::clamp<qint64>(position, 0, tip.text.size());
        tip.text.insert(int(at), fragment);
        tip.insertStart = at;
        tip.insertLength = fragment.size();
    }
    tip.button = entry.value(QStringLiteral("button")).toString();
    return tip;
}

PlayerTipsView::PlayerTipsView(QWidget* parent)
    : CustomPlayerView(parent), m_funcBtn(new ColorTextButton(this)), m_closeBtn(new CustomControl(this)) {
    m_funcBtn->setFont(tipFont());
    m_funcBtn->setNormalColor(QColor(72, 179, 0));
    m_funcBtn->setHoverColor(QColor(102, 215, 26));
    m_funcBtn->setPushColor(QColor(59, 146, 0));
    m_funcBtn->hide();
    connect(m_funcBtn, &ColorTextButton::clicked, this, &PlayerTipsView::funcBtnClicked);
    m_closeBtn->setNormalImg(loadImage(QStringLiteral("playerTipsClose")));
    m_closeBtn->setMouseEnterImg(loadImage(QStringLiteral("playerTipsClose_h")));
    m_closeBtn->setMouseDownImg(loadImage(QStringLiteral("playerTipsClose_h")));
    m_closeBtn->setState(0);
    connect(m_closeBtn, &CustomControl::clicked, this, &PlayerTipsView::closeView);
    m_content.text = QString();
}

QFont PlayerTipsView::tipFont() {
    return overlayFont(QStringLiteral("HiraginoSansGB-W6"), 12);
}

void PlayerTipsView::setContent(const TipContent& content) {
    m_content = content;
    placeButtons();
    update();
}

// Covers text and button title only; margins and room for the close button are the caller's to
// add.
int PlayerTipsView::measuredWidth() const {
    const QFontMetrics metrics(tipFont());
    return metrics.horizontalAdvance(m_content.text + m_content.button);
}

void PlayerTipsView::resizeEvent(QResizeEvent* e) {
    CustomPlayerView::resizeEvent(e);
    // The close button hangs on the right edge, so it must follow when the strip is resized after
    // setContent has placed it for the old width.
    placeButtons();
}

void PlayerTipsView::placeButtons() {
    const QFontMetrics metrics(tipFont());
    if (!m_content.button.isEmpty() && hasContent()) {
        m_funcBtn->setTitle(m_content.button);
        // The button continues the sentence, starting where the painted text ends: text 100 wide
        // puts it at x = 122.
        const int x = kTextLeft + metrics.horizontalAdvance(m_content.text);
        m_funcBtn->setGeometry(x, kTextTop, metrics.horizontalAdvance(m_content.button) + 4, metrics.height());
        m_funcBtn->show();
    } else {
        m_funcBtn->hide();
    }
    // 8 above the lower edge, flush with the right one.
    m_closeBtn->setGeometry(width() - 12, height() - 8 - 12, 12, 12);
}

void PlayerTipsView::paintEvent(QPaintEvent*) {
    if (!hasContent()) return;
    QPainter painter(this);
    static NamedImageCache images;
    const QImage& background = images.image(QStringLiteral("playerTipsBk"));
    if (!background.isNull()) {
        painter.drawImage(rect(), background);
    } else {
        painter.fillRect(rect(), QColor(0, 0, 0, 170));
    }
    QTextLayout layout(m_content.text, tipFont());
    QList<QTextLayout::FormatRange> formats;
    QTextCharFormat white;
    white.setForeground(Qt::white);
    formats.append({0, int(m_content.text.size()), white});
    if (m_content.insertStart >= 0) {
        QTextCharFormat green;
        green.setForeground(fragmentColor());
        // Appended after the white range that covers the whole text, so green wins where the two
        // overlap.
        formats.append({int(m_content.insertStart), int(m_content.insertLength), green});
    }
    layout.setFormats(formats);
    layout.beginLayout();
    // Just one line is created and no width is set, so the text isn't wrapped; the strip has to be
    // wide enough.
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) return;
    layout.draw(&painter, QPointF(kTextLeft, kTextTop));
}

void PlayerTipsView::closeView() {
    // A second call on a hidden strip must not post the notification again.
    if (isHidden()) return;
    hide();
    // The button vanishes under the pointer, so its state is put back for the next tip.
    m_closeBtn->setState(0);
    m_closeBtn->update();
    // Only this path closes the player window: a plain hide(), as PlayerTipsStrip does it, posts
    // nothing.
    if (m_tipType == QLatin1String("test_see_end")) {
        NotificationCenter::defaultCenter().post(QStringLiteral("CLOSEPLAYERWINDOW"));
    }
}

// The title alone decides the action, not the tip type. A configured title must match one of these
// strings exactly, otherwise the click just hides the tip.
void PlayerTipsView::funcBtnClicked() {
    hide();
    const QString title = m_funcBtn->title();
    if (title == QStringLiteral("从头观看")) {
        NotificationCenter::defaultCenter().post(QStringLiteral("SEEKTOHEAD"));
    } else if (isPurchaseTitle(title)) {
        NotificationCenter::defaultCenter().post(QStringLiteral("SHOWBUYVIPVIEW"));
    }
}
