/*
 * Paints the sign-in control and loads the face picture shown in it. Two sources decide what
 * appears: setState() supplies the nickname and face, while the text, badge and arrow depend on
 * the global isSignedIn flag, so that flag must be up to date before setState() is called. Setters
 * store values and request a repaint; setBackImage() picks the current arrow pair from the up and
 * down images. A press only emits clicked(), and the owner reports the panel's state back through
 * setBackImageWithPopStatus() or toggleIsClicked().
 */
#include "account/windows/LoginButton.h"

#include "ui/TextCut.h"

#include "account/windows/FacePicture.h"
#include "foundation/AppGlobals.h"
#include "foundation/Extensions.h"
#include "foundation/UserInfo.h"
#include "ui/Geometry.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace {

const QString kEllipsis = QStringLiteral("...");

}  // namespace

LoginButton::LoginButton(QWidget* parent) : CustomButton(parent) {
    m_textFont = font();
    m_textFont.setPixelSize(13);
    setFont(m_textFont);
    m_fetchImage = [](const QString& address, QObject* context, std::function<void(const QImage&)> done) {
        FacePicture::fetch(address, context, std::move(done));
    };
}

QString LoginButton::badgeImageName(const std::optional<QString>& vipType) {
    // A missing type compares unequal to each string, so it ends at the plain "vipIcon" as an
    // unknown type does.
    if (vipType == QLatin1String("1") || vipType == QLatin1String("4")) return QStringLiteral("goldvipIcon");
    if (vipType == QLatin1String("3")) return QStringLiteral("silvervipIcon");
    return QStringLiteral("vipIcon");
}

QString LoginButton::shortenedNickname(const QString& nickName, float room,
                                       const std::function<qreal(const QString&)>& widthOf) {
    // The length is tested first, so an overlong name is cut without being measured whole. The
    // dots' own width comes off the room: with 86 available and dots 9 wide, 77 is left for the
    // name.
    if (nickName.size() <= TextCut::kLongestShownText && widthOf(nickName) <= room) return nickName;
    return TextCut::elided(nickName, room - widthOf(kEllipsis), widthOf, kEllipsis);
}

void LoginButton::setState(bool signedIn, const QString& nickName, const QString& faceImage,
                           const QString& faceUrl) {
    // Each new state starts with the panel counted as closed; this has to precede setBackImage(),
    // which reads it.
    m_isClicked = false;
    m_nickName = nickName;
    ++m_faceGeneration;  // a picture still on its way belongs to the state before
    if (m_faceImageView) m_faceImageView->hide();
    if (signedIn) showFace(faceImage, faceUrl);
    setBackImage();
    update();
}

void LoginButton::showFace(const QString& faceImage, const QString& faceUrl) {
    if (!m_faceImageView) {
        m_faceImageView = new QLabel(this);
        m_faceImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_faceImageView->setGeometry(Geometry::fromBottomLeft(QRectF(0, 0, kFaceSize, kFaceSize), height()));
    // Clears the previous face, which would otherwise stay on show during the fetch, or for good
    // if the fetch fails.
    m_faceImageView->setPixmap(QPixmap());
    m_faceImageView->show();
    const QSize size(kFaceSize, kFaceSize);
    const QImage local = faceImage.isEmpty() ? QImage() : QImage(faceImage);
    // A readable local file ends the matter here, without any request; an empty path or an
    // unreadable file falls through to the address.
    if (!local.isNull()) {
        m_faceImageView->setPixmap(FacePicture::round(local, size));
        return;
    }
    if (faceUrl.isEmpty() || !m_fetchImage) return;
    const quint64 generation = m_faceGeneration;
    QPointer<QLabel> view = m_faceImageView;
    m_fetchImage(faceUrl, this, [this, view, generation, size](const QImage& image) {
        // The view is tested first: the label is a child of this button, so once the button is
        // destroyed the pointer is null and m_faceGeneration is not touched. A fetch begun at
        // generation 5 is dropped if setState() has since moved the count to 6.
        if (!view || image.isNull() || generation != m_faceGeneration) return;
        view->setPixmap(FacePicture::round(image, size));
    });
}

void LoginButton::setBackImageWithPopStatus(bool open) {
    m_isClicked = open;
    setBackImage();
    update();
}

void LoginButton::setBackImage() {
    if (!isSignedIn.load()) {
        m_arrowHidden = true;
        return;
    }
    m_arrowHidden = false;
    // These are copies, so whatever changes m_isClicked or the source images must call
    // setBackImage() again for the drawing to follow.
    m_arrowNormal = m_isClicked ? m_upNormal : m_downNormal;
    m_arrowHover = m_isClicked ? m_upHover : m_downHover;
}

void LoginButton::toggleIsClicked() {
    m_isClicked = !m_isClicked;
    setBackImage();
    update();
}

void LoginButton::setNormalColor(const QColor& color) {
    m_normal = color;
    update();
}

void LoginButton::setHoverColor(const QColor& color) {
    m_hover = color;
    update();
}

void LoginButton::setPushColor(const QColor& color) {
    m_selected = color;
    update();
}

void LoginButton::setUpNormal(const QImage& normal, const QImage& hover) {
    m_upNormal = normal;
    m_upHover = hover;
    setBackImage();
    update();
}

void LoginButton::setDownNormal(const QImage& normal, const QImage& hover) {
    m_downNormal = normal;
    m_downHover = hover;
    setBackImage();
    update();
}

void LoginButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF drawn = rect();
    m_textColor = m_state == 1 ? m_hover : m_normal;
    // Read afresh at each painting, so a font set by the owner later on takes effect.
    m_textFont = font();
    p.setFont(m_textFont);
    p.setPen(m_textColor);
    const QFontMetricsF metrics(m_textFont);
    const qreal textHeight = metrics.height();

    if (!isSignedIn.load()) {
        const QString text = QStringLiteral("登录");
        const qreal w = metrics.horizontalAdvance(text);
        const QRectF box((drawn.width() - w) / 2, (drawn.height() - textHeight) / 2, w, textHeight);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
        return;
    }
    if (m_nickName.isEmpty()) return;

    // The 64 is kNicknameX plus kBadgeFromRight, 36 + 28, so the name ends where the badge begins.
    // At a width of 150 the room is 86 and the name runs from 36 to 122, which is also 150 - 28.
    const float room = float(drawn.width() - kFixedWidth);
    m_nickName = shortenedNickname(m_nickName, room,
                                   [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
    // In a control narrower than 64 the room is negative; it is raised to 0 to keep the box valid.
    // The extra 1 leaves slack for rounding of the measured width.
    p.drawText(QRectF(kNicknameX, (height() - textHeight) / 2, qMax<qreal>(room, 0) + 1, textHeight),
               Qt::AlignLeft | Qt::AlignVCenter, m_nickName);

    // Stays empty when there is no current user, which gives the plain badge.
    std::optional<QString> vipType;
    if (const auto user = currentUser()) vipType = user->vipType();
    m_badgeName = badgeImageName(vipType);
    const QImage badge = loadImage(m_badgeName);
    if (!badge.isNull()) {
        const QSizeF size = badge.deviceIndependentSize();
        p.drawImage(QRectF(QPointF(drawn.width() - kBadgeFromRight, drawn.y() + (height() - size.height()) / 2), size),
                    badge);
    }
    const QImage arrow = m_state == 1 ? arrowHoverImage() : arrowImage();
    if (!arrow.isNull()) {
        const QSizeF size = arrow.deviceIndependentSize();
        // Placed by its own width, so arrows of different sizes all end at the right edge.
        p.drawImage(QRectF(QPointF(drawn.width() - size.width(), drawn.y() + (height() - size.height()) / 2), size),
                    arrow);
    }
}

void LoginButton::enterEvent(QEnterEvent*) {
    m_state = 1;
    update();
}

void LoginButton::leaveEvent(QEvent*) {
    m_state = 0;
    update();
}

void LoginButton::mousePressEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    Q_EMIT clicked();
}

void LoginButton::mouseReleaseEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    if (m_state != 0) {
        m_state = 1;
        update();
    }
}
