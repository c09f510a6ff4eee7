/*
 * Builds the alert dialog on top of ModalWindow and fills it before it is shown. The constructor
 * lays out two buttons, an icon and two labels in the content view, from frames measured from the
 * bottom left that Geometry converts. The setters then change those widgets in place, so each one
 * works on the geometry that earlier calls left behind. A click goes to buttonClicked, which hands
 * a code to closeWindow, and the blocking showWindow call returns that code. The raw informative
 * text is kept so that its HTML can be rebuilt when the highlight colour changes.
 */
#include "ui/MessageBox.h"

#include "ui/ColorTextButton.h"
#include "ui/CustomButton.h"
#include "ui/DialogLabels.h"
#include "ui/Geometry.h"
#include "ui/DialogTheme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace {

QColor grey(int level) { return QColor::fromRgbF(level / 255.0, level / 255.0, level / 255.0, 1); }

const QColor kHighlight = QColor::fromRgbF(69 / 255.0, 176 / 255.0, 0, 1);

QLabel* makeTextView(QWidget* parent, int pixelSize, const QColor& color) {
    auto* label = new QLabel(parent);
    label->setFont(MessageBox::systemFont(pixelSize));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAutoFillBackground(false);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // QLabel draws plain text in the WindowText role; applyTheme later recolours the labels
    // through the same role.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

}  // namespace

// --- MessageBoxButtonCell -----------------------------------------------------------

void MessageBoxButtonCell::drawTextWithFrame(QPainter& painter, const QRectF& band, QWidget*) {
    const QString text = title();
    if (text.isEmpty()) return;
    const QFontMetricsF metrics(font());
    // Measured in the font it is drawn with, so the box fits the title: 28 wide in a 100 wide band
    // starts 36 in. A title wider than the band gets a negative offset and overhangs both sides
    // equally.
    const qreal tw = metrics.horizontalAdvance(text);
    const qreal th = metrics.height();
    painter.save();
    painter.setFont(font());
    painter.setPen(textColor());
    painter.drawText(QRectF(band.x() + (band.width() - tw) / 2, band.y() + (band.height() - th) / 2, tw, th),
                     Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

// --- MessageBox ---------------------------------------------------------------------

MessageBox::MessageBox(QWidget* parent)
    : ModalWindow(QRect(0, 0, kWidth, kHeight), parent),
      m_messageColor(grey(51)),
      m_informativeColor(grey(102)),
      m_highlightColor(kHighlight) {
    // A close request must not delete the dialog, since showWindow may still be running on it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setTitle(QStringLiteral("沃澜星"));
    setTitleTextColor(grey(102));
    // Stored only: a modal window's bar shows the window's own background.
    setTitleBarBackgroundColor(grey(242));

    QWidget* content = contentView();
    const qreal h = kHeight;
    const qreal W = kWidth;

    auto makeButton = [&](const QRectF& frame, const QString& title, const QColor& color, const QString& normal,
                          const QString& hover) {
        auto* button = new ColorTextButton(content);
        button->setGeometry(Geometry::fromBottomLeft(frame, h));
        // The cell goes in before the font is set through cell(); the other way round the font
        // would go to whatever cell the button had before.
        button->setCell(std::make_unique<MessageBoxButtonCell>());
        button->setTitle(title);
        button->setNormalColor(color);
        button->setHoverColor(color);
        button->setPushColor(color);
        button->setFont(systemFont(14));
        button->cell()->setFont(systemFont(14));
        button->setNormalImageName(normal);
        button->setHoverImageName(hover);
        button->setSelectImageName(hover);
        button->setUseHandStyle(false);
        connect(button, &ColorTextButton::clicked, this, [this, button] { buttonClicked(button); });
        return button;
    };

    // The pair and its gap of 30 are centred: (400 - 230) / 2 = 85, so the left button spans 85 to
    // 185 and the right one 215 to 315.
    const QRectF leftFrame((W - 100 - 100 - 30) / 2, 24, 100, 32);
    m_leftButton = makeButton(leftFrame, QStringLiteral("取消"), grey(102), QStringLiteral("cancelBG"),
                              QStringLiteral("cancelBG_hover"));
    const QRectF leftNow = Geometry::toBottomLeft(QRectF(m_leftButton->geometry()), h);
    const QRectF rightFrame(leftNow.x() + leftNow.width() + 30, 24, 100, 32);
    m_rightButton = makeButton(rightFrame, QStringLiteral("确定"), Qt::white, QStringLiteral("confrimBG"),
                               QStringLiteral("confrimBG_hover"));

    m_imageButton = new ImageButton(content);
    m_imageButton->setGeometry(Geometry::fromBottomLeft(QRectF(34, 80, 50, 50), h));
    // setImage writes to m_imageButton, so the button has to exist by now.
    setImage(QStringLiteral("okIcon"));

    m_messageTextView = makeTextView(content, 14, m_messageColor);
    m_messageTextView->setGeometry(Geometry::fromBottomLeft(QRectF(100, 106, W - 120, 17), h));
    // Bottom 65 and height 36 in a window 180 high put the top at 79, just under the message line,
    // which ends at 74.
    m_textView = makeTextView(content, 12, m_informativeColor);
    m_textView->setWordWrap(true);
    m_textView->setTextFormat(Qt::RichText);
    m_textView->setGeometry(Geometry::fromBottomLeft(QRectF(100, 65, W - 120, 36), h));

    for (QWidget* w : {static_cast<QWidget*>(m_leftButton.data()), static_cast<QWidget*>(m_rightButton.data()),
                       static_cast<QWidget*>(m_imageButton.data()), static_cast<QWidget*>(m_messageTextView.data()),
                       static_cast<QWidget*>(m_textView.data())}) {
        w->show();
        // This lifts the widgets above the title bar, which shares their parent; ModalWindow
        // raises the bar again in its showEvent.
        w->raise();
    }
}

MessageBox::~MessageBox() = default;

QFont MessageBox::systemFont(int pixelSize) { return DialogLabels::pixelFont(pixelSize); }

void MessageBox::setMessageText(const QString& text) {
    // The first empty call takes the informative label from top 79 to 65. A later non-empty text
    // does not move it back down.
    if (text.isEmpty()) {
        // Up by 14 on every such call.
        m_textView->move(m_textView->x(), m_textView->y() - 14);
        return;
    }
    m_messageText = text;
    m_messageTextView->setText(text);
    contentView()->update();
}

QPair<int, int> MessageBox::highlightRange(const QString& text) {
    const int first = text.indexOf(QLatin1Char('"'));
    if (first < 0) return {-1, 0};
    const int second = text.indexOf(QLatin1Char('"'), first + 1);
    if (second < 0) return {-1, 0};
    // Both quotes count towards the length: in Delete "a.mp3"? they stand at 7 and 13, which gives
    // (7, 7).
    return {first, second - first + 1};
}

void MessageBox::setInformativeText(const QString& text) {
    m_informativeText = text;
    renderInformativeText();
    contentView()->update();
}

void MessageBox::renderInformativeText() {
    // The range is found before escaping, because toHtmlEscaped turns each quote into an entity
    // and would hide it from the search.
    const QPair<int, int> range = highlightRange(m_informativeText);
    auto escaped = [](const QString& s) { return s.toHtmlEscaped(); };
    QString html;
    if (range.first < 0) {
        html = escaped(m_informativeText);
    } else {
        // The label parses rich text, so each piece is escaped or a "<" in it could start a tag.
        // arg() is applied to the span alone, so a "%1" in the text stays as typed.
        html = escaped(m_informativeText.left(range.first)) +
               QStringLiteral("<span style=\"color:%1\">").arg(m_highlightColor.name()) +
               escaped(m_informativeText.mid(range.first, range.second)) + QStringLiteral("</span>") +
               escaped(m_informativeText.mid(range.first + range.second));
    }
    m_textView->setText(html);
}

qreal MessageBox::buttonWidthForTitle(qreal titleWidth, qreal currentWidth) {
    // A title 97 wide keeps the current width and one 98 wide gets 110. A button widened earlier
    // does not shrink for a title under 98.
    return titleWidth >= 98 ? titleWidth + 12 : currentWidth;
}

void MessageBox::widenForTitle(ColorTextButton* button, const QString& text) {
    // Has to be the font that makeButton gave the buttons, or the measured width would not match
    // the drawn title.
    const qreal tw = QFontMetricsF(systemFont(14)).horizontalAdvance(text);
    const qreal width = buttonWidthForTitle(tw, button->width());
    if (width == button->width()) return;
    // Grows to the right: the origin stays.
    button->resize(int(std::ceil(width)), 32);
}

void MessageBox::setLeftButtonText(const QString& text) {
    if (text.isEmpty()) m_leftButton->hide();
    m_leftButton->setTitle(text);
    widenForTitle(m_leftButton, text);
    contentView()->update();
}

void MessageBox::setRightButtonText(const QString& text) {
    m_rightButton->setTitle(text);
    widenForTitle(m_rightButton, text);
    // isHidden() tells the button's own state, while isVisible() would be false for any child
    // until the dialog is shown. A lone button 100 wide goes to x = 400 - 100 - 40 = 260, so its
    // width must be settled first.
    if (m_leftButton->isHidden()) {
        m_rightButton->move(kWidth - m_rightButton->width() - 40, m_rightButton->y());
    }
    contentView()->update();
}

void MessageBox::setMessageBoxStyle(int style) {
    if (style == 1) setImage(QStringLiteral("okIcon"));
    else if (style == 2) setImage(QStringLiteral("warningIcon"));
}

void MessageBox::setImage(const QString& imageName) {
    m_iconName = imageName;
    m_imageButton->setNormalImageName(imageName);
    m_imageButton->setHotImageName(imageName);
    m_imageButton->setSelectImageName(imageName);
    m_imageButton->update();
}

void MessageBox::setShowCloseButton(bool show) {
    // Hiding the button removes only that way out: a close accepted from the window manager still
    // ends the run with -1000.
    if (ModalTitleBar* bar = modalTitleBar(); bar && bar->buttonClose()) bar->buttonClose()->setVisible(show);
    contentView()->update();
}

void MessageBox::buttonClicked(QObject* sender) {
    if (sender == m_leftButton) closeWindow(kLeftAnswer);
    else if (sender == m_rightButton) closeWindow(kRightAnswer);
}

void MessageBox::applyTheme(ThemeManager& theme) {
    setTitleTextColor(DialogTheme::color(theme, QStringLiteral("MessageBoxTitle"), grey(102)));
    // The colour in use is passed as the fallback here, while the title falls back to a fixed
    // grey.
    m_messageColor = DialogTheme::color(theme, QStringLiteral("MessageBoxMessage"), m_messageColor);
    m_informativeColor = DialogTheme::color(theme, QStringLiteral("MessageBoxInformative"), m_informativeColor);
    m_highlightColor = DialogTheme::color(theme, QStringLiteral("MessageBoxHighlight"), m_highlightColor);
    for (auto [label, color] : {std::pair{m_messageTextView.data(), m_messageColor},
                                std::pair{m_textView.data(), m_informativeColor}}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, color);
        label->setPalette(p);
    }
    // The highlight colour is written into the HTML, so the palette change above cannot reach it.
    renderInformativeText();
}
