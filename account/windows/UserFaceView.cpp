/*
 * Draws an account's picture as a round face and, in the small tile, adds a delete button over it.
 * setUserInfo() loads the picture once and resizing rounds it again from m_picture, so painting
 * normally just draws the cached m_face.
 */
#include "account/windows/UserFaceView.h"

#include "account/windows/FacePicture.h"
#include "foundation/Extensions.h"
#include "foundation/UserInfo.h"
#include "ui/ColorTextButton.h"

#include <QMouseEvent>
#include <QPainter>

UserFaceView::UserFaceView(QWidget* parent) : QWidget(parent), m_picture(loadImage(QStringLiteral("userFace"))) {}

void UserFaceView::setUserInfo(std::shared_ptr<UserInfo> info) {
    m_userInfo = std::move(info);
    // Read once here: painting must not touch the disk.
    m_picture = QImage();
    if (m_userInfo) {
        if (const auto path = m_userInfo->faceImagePath()) m_picture = QImage(*path);
    }
    // A null image means no account, no path or an unreadable file; all three fall back to the
    // empty face.
    if (m_picture.isNull()) m_picture = loadImage(QStringLiteral("userFace"));
    m_face = FacePicture::round(m_picture, size());
    update();
}

void UserFaceView::resizeEvent(QResizeEvent*) {
    m_face = FacePicture::round(m_picture, size());
}

void UserFaceView::paintEvent(QPaintEvent*) {
    // Catches a cached face that does not fit the current size, such as the null one before the
    // first rounding.
    if (m_face.size() != size()) m_face = FacePicture::round(m_picture, size());
    QPainter p(this);
    p.drawPixmap(0, 0, m_face);
}

// Acts on the press, without waiting for the release.
void UserFaceView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_hasAction) return;
    Q_EMIT clicked(this);
}

UserSmallFaceView::UserSmallFaceView(QWidget* parent) : QWidget(parent) {
    resize(40, 40);
    m_face = new UserFaceView(this);
    m_face->setGeometry(0, 0, 40, 40);
    m_face->setUserFaceType(2);
    m_delete = new ColorTextButton(this);
    // 28 + 12 = 40, so the button fills the tile's top right corner.
    m_delete->setGeometry(28, 0, 12, 12);
    m_delete->setTitle(QString());
    m_delete->setNormalImageName(QStringLiteral("userFaceDelete"));
    m_delete->setHoverImageName(QStringLiteral("userFaceDelete"));
    m_delete->hide();
    connect(m_delete, &ColorTextButton::clicked, this, [this] { Q_EMIT deleteClicked(this); });
}

std::shared_ptr<UserInfo> UserSmallFaceView::userInfo() const { return m_face->userInfo(); }

void UserSmallFaceView::setUserInfo(std::shared_ptr<UserInfo> info) {
    // The test has to come before std::move(), which leaves `info` empty.
    m_delete->setVisible(info != nullptr);
    m_face->setUserInfo(std::move(info));
}
