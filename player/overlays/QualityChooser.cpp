/*
 * Draws the stream quality list as a panel above the control bar and announces the row the user
 * picks. Rows are built hidden by fillWithData(), marked by setDefinitionItem(), and revealed when
 * bitStreamWindowAnimation() grows the panel from zero height. Each row keeps its own hover and
 * press look and emits clicked on release; itemClicked() then updates the marks of the whole list
 * and posts DEFINITIONITEM_CLICKED. The stream itself is not switched here, only the marks change.
 */
#include "player/overlays/QualityChooser.h"

#include "platform/NotificationCenter.h"
#include "player/QualitySwitcher.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

#include <cmath>

namespace {
const QColor kNormalText(172, 172, 172);
const QColor kSelectedText(72, 179, 0);
}  // namespace

// --- a row ------------------------------------------------------------------------------------

DefinitionItem::DefinitionItem(qint64 bitId, const QString& text, QWidget* parent)
    : QWidget(parent), m_bitId(bitId), m_textContent(text) {
    resize(kWidth, kHeight);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
}

void DefinitionItem::setState(int state) {
    m_state = state;
    update();
}

void DefinitionItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor text = kNormalText;
    QString background;
    // Hover and press win over the selected look, so a selected row turns white under the pointer
    // and green again once its state returns to 0.
    if (m_state == 1 || m_state == 2) {
        background = QStringLiteral("definition_entered");
        text = Qt::white;
    } else if (m_bSelected) {
        if (!m_bIgnoreSelectedBackImage) background = QStringLiteral("definition_selected");
        text = kSelectedText;
    }
    if (!background.isEmpty()) painter.drawImage(rect().adjusted(2, 2, -2, -2), m_images.image(background));
    painter.setPen(text);
    const QFontMetrics metrics(font());
    const int w = metrics.horizontalAdvance(m_textContent);
    const int x = (width() - w) / 2;
    // One pixel above true centre: a text 16 high in the 24 high row starts at 3, not 4.
    const int y = (height() - metrics.height()) / 2 - 1;
    painter.drawText(QRect(x, y, w, metrics.height()), Qt::AlignCenter, m_textContent);
}

void DefinitionItem::enterEvent(QEnterEvent*) {
    // A pressed row keeps state 2 while the pointer leaves and comes back, because Qt goes on
    // sending the mouse to the widget that took the press.
    if (m_state != 2) setState(1);
}

void DefinitionItem::leaveEvent(QEvent*) {
    if (m_state != 2) setState(0);
}

void DefinitionItem::mousePressEvent(QMouseEvent*) {
    setState(2);
}

void DefinitionItem::mouseReleaseEvent(QMouseEvent*) {
    // The row does not leave state 2 by itself; itemClicked() sets it back to 0.
    Q_EMIT clicked(this);
}

// --- the list ---------------------------------------------------------------------------------

DefinitionViewController::DefinitionViewController(QWidget* window) : QWidget(window) {
    setMouseTracking(true);
    hide();
    setGeometry(0, 0, DefinitionItem::kWidth, 0);
}

void DefinitionViewController::fillWithData(const QList<int>& bitStreams, const QString& type,
                                            const QVariantList& cloudList) {
    // The old rows are deleted here, so pointers taken earlier from definitionItems() or
    // viewForIndex() must not be used after a refill.
    qDeleteAll(m_items);
    m_items.clear();
    const auto add = [this](qint64 id, const QString& name) {
        auto* item = new DefinitionItem(id, name, this);
        connect(item, &DefinitionItem::clicked, this, &DefinitionViewController::itemClicked);
        m_items.append(item);
    };
    const bool h264 = type == QLatin1String("H264");
    if (h264) add(kAutomatic, QStringLiteral("自动"));
    if (!cloudList.isEmpty()) {
        for (const QVariant& entry : cloudList) {
            const std::optional<int> value = QualitySwitcher::cloudEntryValue(entry);
            // Entries without a usable value or for the other codec are skipped. What remains is
            // added in the cloud list's order, and only if the engine offers that id.
            if (!value || entry.toMap().value(QStringLiteral("type")).toString() != type) continue;
            if (bitStreams.contains(*value)) add(*value, entry.toMap().value(QStringLiteral("name")).toString());
        }
    } else {
        // Ids without a built-in name get no row. For H.264 with two named streams followed by 96,
        // the rows end up as automatic, 96, first, second.
        for (int id : bitStreams) {
            if (const std::optional<QString> name = QualitySwitcher::builtInName(id)) add(id, *name);
        }
        // The fastest stream comes second (after "自动" for H.264).
        if (m_items.size() > 1 && m_items.last()->bitId() == 96) m_items.move(m_items.size() - 1, 1);
    }
    // An explicitly hidden child stays hidden when its parent is shown, so new rows appear only
    // after reload().
    for (DefinitionItem* item : std::as_const(m_items)) item->hide();
}

void DefinitionViewController::setDefinitionItem(qint64 bitId, bool automatic) {
    for (DefinitionItem* item : std::as_const(m_items)) {
        if (item->bitId() == bitId) {
            item->setSelected(true);
            // In automatic mode the playing stream is green without the background picture, which
            // leaves the picture to the automatic row.
            item->setIgnoreSelectedBackImage(automatic);
        } else {
            item->setIgnoreSelectedBackImage(false);
            if (item->bitId() == kAutomatic && automatic) item->setSelected(true);
        }
        // The setters for the marks only store values; setState() is what requests the repaint.
        item->setState(0);
    }
}

void DefinitionViewController::itemClicked(DefinitionItem* clicked) {
    for (DefinitionItem* item : std::as_const(m_items)) {
        if (item == clicked) {
            item->setSelected(true);
            item->setIgnoreSelectedBackImage(false);
        } else if (clicked->bitId() == kAutomatic) {
            // Choosing automatic keeps the stream that is playing green but takes its background
            // away, the same look setDefinitionItem() gives with automatic on.
            if (item->bSelected()) item->setIgnoreSelectedBackImage(true);
        } else {
            item->setSelected(false);
            item->setIgnoreSelectedBackImage(false);
        }
        item->setState(0);
    }
    NotificationCenter::defaultCenter().post(
        QStringLiteral("DEFINITIONITEM_CLICKED"), clicked,
        {{QStringLiteral("sender"), QVariant::fromValue<QObject*>(clicked)},
         {QStringLiteral("bitId"), clicked->bitId()}});
}

DefinitionItem* DefinitionViewController::viewForIndex(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QSize DefinitionViewController::sizeForIndex(int index) const {
    const DefinitionItem* item = viewForIndex(index);
    // This is the row's own size(), which hides QWidget's and returns 78 x 24 whatever the
    // geometry; an index out of range gives an invalid QSize.
    return item ? item->size() : QSize();
}

QSize DefinitionViewController::frameSize() const {
    if (m_items.isEmpty()) return QSize(DefinitionItem::kWidth, 0);
    const QSize row = sizeForIndex(0);
    // Three rows give 3 * 24 + 15 + 3 = 90.
    return QSize(row.width(), row.height() * int(m_items.size()) + kBelow + kAbove);
}

void DefinitionViewController::reload() {
    placeRows();
    for (DefinitionItem* item : std::as_const(m_items)) item->show();
    update();
}

void DefinitionViewController::placeRows() {
    // Row 0 at the bottom, 15 above the lower edge, the others stacked
    // upwards: they rise with the panel while it grows.
    for (int i = int(m_items.size()) - 1; i >= 0; --i) {
        DefinitionItem* item = m_items.at(i);
        // At the full height of 90 for three rows, row 0 has its top at 51 and row 2 at 3, which
        // is kAbove. In a lower panel the upper rows get negative tops and are clipped.
        const int bottom = int(std::floor(kBelow + i * item->height()));
        item->setGeometry(0, height() - bottom - item->height(), item->width(), item->height());
    }
}

void DefinitionViewController::resizeEvent(QResizeEvent*) {
    // The animation changes the height step by step, and rows are placed from the lower edge, so
    // each resize has to place them again.
    placeRows();
}

void DefinitionViewController::setAnchor(int buttonX, int buttonTop) {
    m_buttonX = buttonX;
    m_buttonTop = buttonTop;
    // A closed panel only remembers the anchor for its next opening, and a running animation keeps
    // control of the geometry.
    if (m_open && !m_animation) setGeometry(frameFor(frameSize().height()));
}

QRect DefinitionViewController::frameFor(int h) const {
    const int w = frameSize().width();
    return QRect(m_buttonX - 5, m_buttonTop - h, w, h);
}

void DefinitionViewController::animateTo(const QRect& frame, bool hideAfter) {
    // Stopping an animation before its end does not emit finished, so a close interrupted by
    // reopening will not hide the panel later.
    if (m_animation) m_animation->stop();
    if (m_animationMs <= 0) {
        setGeometry(frame);
        placeRows();
        if (hideAfter) hide();
        return;
    }
    auto* animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(m_animationMs);
    animation->setStartValue(geometry());
    animation->setEndValue(frame);
    if (hideAfter) connect(animation, &QPropertyAnimation::finished, this, &QWidget::hide);
    m_animation = animation;
    // The animation deletes itself when it stops; m_animation is a QPointer and becomes null then,
    // which setAnchor() relies on.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void DefinitionViewController::bitStreamWindowAnimation(bool closeOnly) {
    if (!m_open && closeOnly) return;
    if (!m_open) {
        // The flag changes before the animation starts, so isOpen() tells where the panel is
        // heading and a call during closing opens it again.
        m_open = true;
        reload();
        // Collapsed onto the button's top edge before show(), so the panel never flashes at an old
        // size.
        setGeometry(frameFor(0));
        show();
        raise();
        animateTo(frameFor(frameSize().height()), false);
        return;
    }
    m_open = false;
    animateTo(frameFor(0), true);
}

void DefinitionViewController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(rect(), m_images.image(QStringLiteral("definition_bk")));
}

void DefinitionViewController::mouseMoveEvent(QMouseEvent* e) {
    // Accepted so that moves over the panel do not travel on to the window beneath; tracking is
    // on, so this includes moves without a button held.
    e->accept();
}
