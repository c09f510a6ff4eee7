#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>

class ColorTextButton;
class UserInfo;

// A remembered account's round face picture: type 1 the big face of the
// login pane, type 2 a face of the strip. Without an account it shows the
// empty face "userFace". A click sends `clicked` with the face.
class UserFaceView : public QWidget {
    Q_OBJECT
public:
    explicit UserFaceView(QWidget* parent = nullptr);

    int userFaceType() const { return m_type; }
    void setUserFaceType(int type) { m_type = type; }
    std::shared_ptr<UserInfo> userInfo() const { return m_userInfo; }
    void setUserInfo(std::shared_ptr<UserInfo> info);
    // Reacts to clicks only once an action is set.
    bool hasAction() const { return m_hasAction; }
    void setHasAction(bool has) { m_hasAction = has; }

Q_SIGNALS:
    void clicked(UserFaceView* face);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    int m_type = 1;
    std::shared_ptr<UserInfo> m_userInfo;
    QImage m_picture;  // the face file as read, or the empty face
    QPixmap m_face;    // m_picture rounded to the view's size
    bool m_hasAction = false;
};

// One tile of the strip: a 40 x 40 face with a delete button for its account.
class UserSmallFaceView : public QWidget {
    Q_OBJECT
public:
    explicit UserSmallFaceView(QWidget* parent = nullptr);

    UserFaceView* face() const { return m_face; }
    ColorTextButton* deleteButton() const { return m_delete; }
    std::shared_ptr<UserInfo> userInfo() const;
    void setUserInfo(std::shared_ptr<UserInfo> info);

Q_SIGNALS:
    void deleteClicked(UserSmallFaceView* tile);

private:
    QPointer<UserFaceView> m_face;
    QPointer<ColorTextButton> m_delete;
};
