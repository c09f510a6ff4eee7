/*
 * Shows either a code picture or a button that asks for an SMS code, with m_type choosing which of
 * the two stacked children is visible. Setting an address stores and fetches it at once; switching
 * to image mode or releasing the mouse over the picture fetches the stored address again, and
 * showPicture() swaps the answer in if it decodes. The hover layer is a child of the picture found
 * by its object name, so no field tracks it. The code field at the end announces its clicks
 * through the notification center.
 */
#include "account/windows/CodeView.h"

#include "foundation/Extensions.h"
#include "platform/HttpClient.h"
#include "platform/NotificationCenter.h"
#include "ui/DialogLabels.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor kSmsGreen = QColor::fromRgbF(0.4f, 0.694f, 0.008f, 1.0f);
const QColor kDisabledGrey = QColor::fromRgbF(0.6f, 0.6f, 0.6f, 1.0f);
// Serves both as the layer's object name and as the name of its picture, so the two change
// together.
constexpr const char* kHoverLayerName = "verifyCodeHover";

}  // namespace

CodeView::CodeView(QWidget* parent) : QWidget(parent) {
    resize(kWidth, kHeight);
    m_phoneMessage = new ColorTextButton(QStringLiteral("免费获取短信"), this);
    m_phoneMessage->setGeometry(rect());
    m_phoneMessage->setFont(DialogLabels::pixelFont(12));
    m_phoneMessage->setNormalColor(kSmsGreen);
    m_phoneMessage->setHoverColor(kSmsGreen);
    m_phoneMessage->setDisableColor(kDisabledGrey);
    m_phoneMessage->setNormalImageName(QStringLiteral("lightgreenFrame"));
    m_phoneMessage->setHoverImageName(QStringLiteral("lightgreenFrameHover"));
    m_phoneMessage->setSelectImageName(QStringLiteral("lightgreenFrameHover"));
    m_phoneMessage->setDisableImageName(QStringLiteral("lightgrayFrame"));
    connect(m_phoneMessage, &ColorTextButton::clicked, this, &CodeView::getphoneMessageClicked);

    m_codeImage = new CodeImageView(this);
    m_codeImage->setGeometry(rect());
    m_codeImage->setCursor(Qt::PointingHandCursor);
    // The view takes the clicks, not the picture.
    m_codeImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    // m_type starts at 0, so this call gets past the equality check and hides the button. The
    // address is still empty here, so no request goes out.
    setCodeViewType(kImage);

    m_codePassed = new QLabel(this);
    m_codePassed->setGeometry(0, 0, 30, kHeight);
    m_codePassed->setAlignment(Qt::AlignCenter);
    // "top" is already the always-on-top arrow among the program's pictures;
    // the tick has a name of its own.
    m_codePassed->setPixmap(QPixmap::fromImage(loadImage(QStringLiteral("codePassed"))));
    m_codePassed->hide();
}

void CodeView::setCodeViewType(unsigned type) {
    if (type == m_type) return;
    m_type = type;
    if (type == kImage) {
        m_phoneMessage->hide();
        m_codeImage->show();
        refreshCodeImageView();
    } else if (type == kSmsButton) {
        // leaveEvent() removes the layer in image mode only, so one still on show at the switch
        // has to go here.
        removeHoverLayer();
        m_phoneMessage->show();
        m_phoneMessage->setEnabled(true);
        m_codeImage->hide();
    }
}

void CodeView::setCodeImageURL(const QString& address) {
    m_imageURL = address;
    load();
}

void CodeView::refreshCodeImageView() {
    if (!m_imageURL.isEmpty()) load();
}

void CodeView::load() {
    // Every load is a new code: no cache may answer it. A failure keeps the picture on show.
    QPointer<CodeImageView> view = m_codeImage;
    HttpClient::shared().send(
        HttpRequest::uncachedGet(QUrl(m_imageURL)),
        [view](const HttpResponse& response) {
            if (view && response.isHttpSuccess()) view->showPicture(response.body);
        },
        this);
}

void CodeImageView::showPicture(const QByteArray& bytes) {
    const AnimatedImage image = AnimatedImage::fromData(bytes);
    if (image.isNull()) return;
    // No frames means a still picture, which paintEvent() draws itself. With frames m_still is
    // cleared, or the previous still would be painted over the animation.
    m_still = image.frameCount() == 0 ? QImage::fromData(bytes) : QImage();
    setImage(image);
    update();
}

void CodeImageView::paintEvent(QPaintEvent* event) {
    GifView::paintEvent(event);
    if (m_still.isNull()) return;
    QPainter painter(this);
    painter.drawImage(frameRect(m_still.size(), size()), m_still);
}

void CodeView::refreshCodeImageViewUsingQC005(const QString& accountHost, const QString& qc005) {
    // 86 and 30 repeat kWidth and kHeight, so the picture is requested at the size of the box. The
    // address is stored, so later clicks reload it with the same token.
    setCodeImageURL(accountHost + QStringLiteral("/apis/register/vcode.action?agenttype=81&QC005=") + qc005 +
                    QStringLiteral("&width=86&height=30"));
}

void CodeView::setPhoneMessageEnable(bool enabled) { m_phoneMessage->setEnabled(enabled); }

void CodeView::setCodePass() {
    if (m_type != kImage) return;
    m_codePassed->show();
    m_codePassed->raise();
}

void CodeView::getphoneMessageClicked() {
    if (m_delegate) m_delegate->getPhoneMessageClicked();
}

QWidget* CodeView::hoverLayer() const {
    return m_codeImage->findChild<QWidget*>(QLatin1String(kHoverLayerName), Qt::FindDirectChildrenOnly);
}

void CodeView::removeHoverLayer() {
    // Deletes every direct child widget of the picture, not just the layer, so nothing lasting may
    // be put there. Deleting at once makes hoverLayer() null right away, which lets the next
    // enterEvent() add a new layer.
    for (QWidget* child : m_codeImage->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
}

void CodeView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (m_type != kImage || hoverLayer()) return;
    auto* layer = new QLabel(m_codeImage);
    layer->setObjectName(QLatin1String(kHoverLayerName));
    layer->setGeometry(0, 0, m_codeImage->width(), m_codeImage->height());
    layer->setScaledContents(true);
    layer->setPixmap(QPixmap::fromImage(loadImage(QLatin1String(kHoverLayerName))));
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    layer->show();
}

void CodeView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (m_type == kImage) removeHoverLayer();
}

void CodeView::mousePressEvent(QMouseEvent* event) {
    // Taken here, so the window behind does not start a drag; the reload waits for the release.
    event->accept();
}

void CodeView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (m_type != kImage) return;
    // With the pointer still inside no enter event follows, so the new code stays uncovered until
    // the pointer leaves and comes back.
    removeHoverLayer();
    refreshCodeImageView();
}

void VCodeTextField::mousePressEvent(QMouseEvent* event) {
    TextField::mousePressEvent(event);
    NotificationCenter::defaultCenter().post(QStringLiteral("CLEARERRORTIP"));
    NotificationCenter::defaultCenter().post(QStringLiteral("REGISTERACCOUNTENDEDIT"));
}
