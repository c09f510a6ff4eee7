#pragma once

#include "ui/CustomButton.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

// The title bar's sign-in control. Signed out it shows "登录"; signed in the
// round face picture, the nickname (cut with "..." when it does not fit), the
// membership badge and an arrow that points up while the user panel is open.
// It draws itself; its owner gives it font, colours, arrow images and the
// sign-in state. The click acts on the press.
class LoginButton : public CustomButton {
    Q_OBJECT
public:
    static constexpr int kFaceSize = 28;
    static constexpr int kNicknameX = 36;
    // Face, gap, badge, gap, arrow: what the nickname leaves of the width.
    static constexpr int kFixedWidth = 64;
    static constexpr int kBadgeFromRight = 28;

    explicit LoginButton(QWidget* parent = nullptr);

    // Signed in with the nickname, the local face file and the face's
    // address (fetched when the file gives no picture), or signed out.
    void setState(bool signedIn, const QString& nickName, const QString& faceImage, const QString& faceUrl);
    // True: the user panel is open (the "up" arrow).
    void setBackImageWithPopStatus(bool open);
    void setBackImage();
    void toggleIsClicked();

    void setNormalColor(const QColor& color);
    void setHoverColor(const QColor& color);
    void setPushColor(const QColor& color);
    void setUpNormal(const QImage& normal, const QImage& hover);
    void setDownNormal(const QImage& normal, const QImage& hover);

    QString nickName() const { return m_nickName; }
    void setNickName(const QString& name) { m_nickName = name; }
    bool isClicked() const { return m_isClicked; }
    void setIsClicked(bool clicked) { m_isClicked = clicked; }
    // 0 normal, 1 the pointer is inside.
    qint64 state() const { return m_state; }
    QColor normal() const { return m_normal; }
    QColor hover() const { return m_hover; }
    QColor selected() const { return m_selected; }
    // The arrow as it will be drawn (normal, hover); null while signed out.
    QImage arrowImage() const { return m_arrowHidden ? QImage() : m_arrowNormal; }
    QImage arrowHoverImage() const { return m_arrowHidden ? QImage() : m_arrowHover; }
    // The badge image name of the last drawing.
    QString badgeName() const { return m_badgeName; }
    QLabel* faceImageView() const { return m_faceImageView; }
    // Where face addresses are fetched (tests count them); by default the
    // shared HTTP client, http and https only.
    using ImageFetcher = std::function<void(const QString& address, QObject* context,
                                            std::function<void(const QImage&)> done)>;
    void setImageFetcher(ImageFetcher fetcher) { m_fetchImage = std::move(fetcher); }

    // "goldvipIcon" for "1" and "4", "silvervipIcon" for "3", else "vipIcon".
    static QString badgeImageName(const std::optional<QString>& vipType);
    // The nickname as drawn in `room`: unchanged when it fits, else cut
    // character by character until it fits with "..." appended.
    static QString shortenedNickname(const QString& nickName, float room,
                                     const std::function<qreal(const QString&)>& widthOf);

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void showFace(const QString& faceImage, const QString& faceUrl);

    QFont m_textFont;
    QColor m_textColor = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);
    qint64 m_state = 0;
    QString m_nickName;
    bool m_isClicked = false;
    QPointer<QLabel> m_faceImageView;
    QColor m_normal, m_hover, m_selected;
    QImage m_upNormal, m_upHover, m_downNormal, m_downHover;
    QImage m_arrowNormal, m_arrowHover;
    bool m_arrowHidden = true;
    QString m_badgeName = QStringLiteral("vipIcon_h");
    quint64 m_faceGeneration = 0;
    ImageFetcher m_fetchImage;
};
