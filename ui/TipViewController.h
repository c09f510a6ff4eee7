#pragma once

#include "ui/ColorTextButton.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class TipViewController;

// What a tip tells its owner; both operations are optional.
class TipViewDelegate {
public:
    virtual ~TipViewDelegate() = default;
    // A link was clicked: 1 "修改密码", 2 "绑定手机", 3 "登录记录", 4 "找不到离线视频?".
    virtual void actionType(quint64 code, TipViewController* owner) {}
    virtual void closeButtonClicked(TipViewController* owner) {}
};

// A small pop-up of a fixed kind: 0 login anomaly (two account links), 1 bind
// a phone (one link), 2 the offline-download import hint. Account links open
// the account service's relay page in the browser with the user's
// authorisation cookie, report the click and tell the delegate. The owner
// decides where and how long the tip shows, and removes it.
class TipViewController : public QObject {
    Q_OBJECT
public:
    static constexpr quint64 kModifyPassword = 1;
    static constexpr quint64 kBindPhone = 2;
    static constexpr quint64 kLoginHistory = 3;
    static constexpr quint64 kImportTip = 4;

    explicit TipViewController(quint64 type, QObject* parent = nullptr);
    ~TipViewController() override;

    quint64 type() const { return m_type; }
    // Before the view loads only; a later change lays nothing out again.
    void setType(quint64 type) { m_type = type; }
    TipViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TipViewDelegate* delegate) { m_delegate = delegate; }

    // The tip's view, laid out for the type on first use. The owner places it
    // (its parent) and deletes it with the controller.
    QWidget* view();

    void closeButtonClicked();
    void loginHistoryClicked();
    void modifyPasswordClicked();
    void bindPhoneClicked();
    void importTipBtnClicked();

    // The relay address that opens `pagePath` of the account service signed
    // in with `authCookie` (both values percent-encoded). Empty unless the account
    // service is reached over https: the cookie never travels in the clear.
    static QString accountPageAddress(const QString& pagePath, const QString& authCookie);

    // Opens an address in the browser (Utils::openSafari unless replaced).
    using UrlOpener = std::function<void(const QString& address)>;
    void setUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }

    QLabel* backgroundImage() const { return m_backgroundImage; }
    QLabel* lineOne() const { return m_lineOne; }
    QLabel* lineTwo() const { return m_lineTwo; }
    ColorTextButton* closeButton() const { return m_closeButton; }
    HoverUnderlineButton* loginHistory() const { return m_loginHistory; }
    HoverUnderlineButton* modifyPassword() const { return m_modifyPassword; }
    HoverUnderlineButton* bindPhone() const { return m_bindPhone; }
    HoverUnderlineButton* importTipBtn() const { return m_importTipBtn; }

private:
    void loadView();
    void awakeFromNib();
    void openAccountPage(const QString& pagePath, const QString& tipKind, const QString& clickId, quint64 code);
    void setUpLink(HoverUnderlineButton* link, const QRectF& frame, const QString& title);

    quint64 m_type = 0;
    TipViewDelegate* m_delegate = nullptr;
    UrlOpener m_opener;
    QPointer<QWidget> m_view;
    QPointer<QLabel> m_backgroundImage, m_lineOne, m_lineTwo;
    QPointer<ColorTextButton> m_closeButton;
    QPointer<HoverUnderlineButton> m_loginHistory, m_modifyPassword, m_bindPhone, m_importTipBtn;
};
