/*
 * Shows the steps of importing offline videos: choosing the source, progress, and the result. The
 * controller creates one view per step, keeps them all, and shows the one its type selects. Values
 * set on the controller go on only to the view of the current type, so the type has to be switched
 * first. Clicks travel the other way, from a button through the view's click method to its
 * delegate, which only the shown view has.
 */
#include "download/windows/DownloadImportViews.h"

#include "foundation/Extensions.h"
#include "ui/DialogTheme.h"
#include "ui/ProgressIndicator.h"

namespace {
// The product buttons' captions.
QLabel* caption(const QString& text, const QRect& under, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    // The caption is 28 wider than the button on each side, to hold longer text centred.
    // QRect::bottom() is the last row inside, so a button at y 48 and 64 high ends at 111 and its
    // caption starts at 117.
    label->setGeometry(under.x() - 28, under.bottom() + 6, under.width() + 56, 20);
    return label;
}

void setTextColor(QLabel* label, const QColor& color) {
    // applyTheme passes the labels of every variant, and those this view did not create are null.
    if (!label) return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}
}  // namespace

// Creates only the widgets of its own variant. The pointers of the others stay null, which is why
// the setters and applyTheme test them before use.
DownloadImportView::DownloadImportView(Variant variant, QWidget* parent) : QWidget(parent), m_variant(variant) {
    // Must come before the buttons are placed, since their y is taken from height(): 180 - 48 - 64
    // - 20 = 48.
    resize(400, 180);
    switch (variant) {
    case Welcome:
        m_left = new ColorTextButton(QString(), this);
        m_left->setNormalImageName(QStringLiteral("ravlo"));
        m_left->setGeometry(91, height() - 48 - 64 - 20, 64, 64);
        m_left->setToolTip(QStringLiteral("导入旧版播放器的离线视频"));
        m_leftCaption = caption(QStringLiteral("旧版播放器"), m_left->geometry(), this);
        connect(m_left, &ColorTextButton::clicked, this, [this] { leftButtonClicked(); });
        m_right = new ColorTextButton(QString(), this);
        m_right->setNormalImageName(QStringLiteral("ravlowox"));
        m_right->setGeometry(245, height() - 48 - 64 - 20, 64, 64);
        m_right->setToolTip(QStringLiteral("导入WOX客户端的离线视频"));
        m_rightCaption = caption(QStringLiteral("WOX客户端"), m_right->geometry(), this);
        connect(m_right, &ColorTextButton::clicked, this, [this] { rightButtonClicked(); });
        break;
    case Progress:
        m_progressText = new QLabel(this);
        m_progressText->setGeometry(40, 50, 320, 24);
        m_progress = new ProgressIndicator(this);
        m_progress->setGeometry(40, 90, 320, 8);
        break;
    case Result:
        m_resultImage = new QLabel(this);
        m_resultImage->setGeometry(30, 30, 50, 50);
        m_resultText = new QLabel(this);
        // Several lines when some videos did not come in.
        m_resultText->setGeometry(90, 22, 290, 88);
        m_resultText->setWordWrap(true);
        m_resultText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_result = new ColorTextButton(QStringLiteral("确定"), this);
        m_result->setNormalColor(Qt::white);
        m_result->setHoverColor(Qt::white);
        m_result->setNormalImageName(QStringLiteral("confrimBG"));
        m_result->setHoverImageName(QStringLiteral("confrimBG_hover"));
        m_result->setGeometry(150, 120, 100, 32);
        // This button reports through the same delegate call as the right product button, so a
        // delegate has to tell the two apart by the step being shown.
        connect(m_result, &ColorTextButton::clicked, this, [this] { rightButtonClicked(); });
        break;
    }
}

// Without effect on a view of another variant, which has no progress text.
void DownloadImportView::setImportNumber(quint64 n) {
    if (m_progressText) m_progressText->setText(QStringLiteral("正在导入%1个离线视频，请稍候...").arg(n));
}

void DownloadImportView::setImportProgress(float percent) {
    if (m_progress) m_progress->setDoubleValue(percent);
}

// Picks the general text for the outcome; the overload below takes a text of the caller's, for
// instance one that lists several lines.
void DownloadImportView::setImportResult(bool success) {
    setImportResult(success, success ? QStringLiteral("导入成功，请在离线列表中查看")
                                     : QStringLiteral("导入失败，可尝试重启程序后重试"));
}

void DownloadImportView::setImportResult(bool success, const QString& text) {
    if (m_resultText) m_resultText->setText(text);
    if (m_resultImage)
        m_resultImage->setPixmap(QPixmap::fromImage(loadImage(success ? QStringLiteral("okIcon") : QStringLiteral("warningIcon"))));
}

void DownloadImportView::applyTheme(const ThemeManager& theme) {
    const QColor text = DialogTheme::color(theme, QStringLiteral("MessageBoxMessage"), QColor(0x33, 0x33, 0x33));
    const QColor highlight = DialogTheme::color(theme, QStringLiteral("MessageBoxHighlight"), QColor(0x2E, 0x9E, 0x3F));
    for (QLabel* label : {m_progressText.data(), m_resultText.data(), m_leftCaption.data(), m_rightCaption.data()})
        setTextColor(label, text);
    // The products as buttons: a frame under the pointer.
    for (ColorTextButton* b : {m_left.data(), m_right.data()}) {
        // Only the Welcome variant has product buttons.
        if (!b) continue;
        b->setHoverBorderColor(highlight);
        b->setPushBorderColor(highlight);
        b->update();
    }
}

// A click without a delegate is dropped.
void DownloadImportView::leftButtonClicked() {
    if (delegate) delegate->leftButtonClicked();
}
void DownloadImportView::rightButtonClicked() {
    if (delegate) delegate->rightButtonClicked();
}
void DownloadImportView::confirmButtonClicked() {
    if (delegate) delegate->confirmButtonClicked();
}

DownloadImportViewController::DownloadImportViewController(unsigned type, QWidget* parent) : QWidget(parent) {
    resize(400, 180);
    // The index doubles as the Variant value. The setters below count on it, with 1 for the
    // progress view and 2 for the result view.
    for (int v = 0; v < 3; ++v) {
        m_views[v] = new DownloadImportView(DownloadImportView::Variant(v), this);
        m_views[v]->hide();
    }
    setViewType(type);
}

// Any type above 2 is accepted and hides all views; shownView() then returns null.
void DownloadImportViewController::setViewType(unsigned type) {
    m_type = type;
    changeView();
}

// Clearing every delegate first means a view that is no longer shown cannot report a click.
void DownloadImportViewController::changeView() {
    for (DownloadImportView* v : m_views) {
        v->hide();
        v->delegate = nullptr;
    }
    if (m_type > 2) return;
    // The delegate is copied at this moment. One assigned to the controller's field later, as
    // after construction, reaches the shown view with the next changeView.
    m_views[m_type]->delegate = delegate;
    m_views[m_type]->show();
}

DownloadImportView* DownloadImportViewController::shownView() const {
    return m_type <= 2 ? m_views[m_type] : nullptr;
}

// A number given while another type is set is dropped, not kept for later. The progress and result
// setters below work the same way.
void DownloadImportViewController::setImportNumber(quint64 n) {
    if (m_type == 1) m_views[1]->setImportNumber(n);
}
void DownloadImportViewController::setImportProgress(float percent) {
    if (m_type == 1) m_views[1]->setImportProgress(percent);
}
void DownloadImportViewController::setImportResult(bool success) {
    if (m_type == 2) m_views[2]->setImportResult(success);
}
void DownloadImportViewController::setImportResult(bool success, const QString& text) {
    if (m_type == 2) m_views[2]->setImportResult(success, text);
}
// Hidden views are themed too, so a later change of type shows the right colours at once.
void DownloadImportViewController::applyTheme(const ThemeManager& theme) {
    for (DownloadImportView* v : m_views) v->applyTheme(theme);
}
