/*
 * Builds the widgets of a login or registration window and keeps them in step with a
 * LoginViewController. The constructor makes the QR-code and other-service pane for both window
 * types, then either the password pane with its drop-down strip or the registration pane. Typed
 * text goes to the controller through the handlers set in bindField; the controller's signals come
 * back through connectController, where fields are addressed by Field values instead of widget
 * pointers. The faces of remembered accounts are a second way to fill in the account field.
 * Widgets are held in QPointers, because a given window has just some of them and a parent may
 * delete them first.
 */
#include "account/windows/LoginPanes.h"

#include "account/PasswordStrengthView.h"
#include "account/UserInfoManager.h"
#include "foundation/Extensions.h"
#include "foundation/ReloginAddress.h"
#include "foundation/UserInfo.h"
#include "platform/HttpClient.h"
#include "platform/NotificationCenter.h"
#include "ui/DialogLabels.h"

#include <QEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace {

using Field = LoginViewController::Field;

QFont systemFont(int size) { return DialogLabels::pixelFont(size); }

const QColor kGreyText = QColor::fromRgbF(0.4f, 0.4f, 0.4f, 1.0f);
const QColor kLightGreyText = QColor::fromRgbF(0.6f, 0.6f, 0.6f, 1.0f);
const QColor kGreen = QColor::fromRgbF(0.4f, 177 / 255.0f, 2 / 255.0f, 1.0f);
const QColor kErrorColor = QColor(241, 90, 36);

// A text change in any field of a login-type pane during this run.
bool g_accountTypedThisRun = false;

// The edit is frameless because a separate fieldBox behind it draws the border for a whole group
// of fields. Edit must offer the QLineEdit calls used here.
template <typename Edit>
Edit* makeField(QWidget* parent, const QRect& frame, const QString& placeholder) {
    auto* f = new Edit(parent);
    f->setGeometry(frame);
    f->setFont(systemFont(14));
    f->setPlaceholderText(placeholder);
    QPalette p = f->palette();
    p.setColor(QPalette::Text, kGreyText);
    f->setPalette(p);
    f->setFrame(false);
    return f;
}

// The hover picture also serves as the selected one. Without a disabled name, setDisableImageName
// is not called at all.
ColorTextButton* imageButton(QWidget* parent, const QRect& frame, const QString& normal, const QString& hover,
                             const QString& disabled = QString()) {
    auto* b = new ColorTextButton(parent);
    b->setGeometry(frame);
    b->setTitle(QString());
    b->setNormalImageName(normal);
    b->setHoverImageName(hover);
    b->setSelectImageName(hover);
    if (!disabled.isEmpty()) b->setDisableImageName(disabled);
    return b;
}

// A CheckBox used as a clickable link with an icon. The same picture is given for its six states,
// so a change of checked state on click does not alter the icon.
CheckBox* stripLink(QWidget* parent, const QRect& frame, const QString& title, const QString& image) {
    auto* c = new CheckBox(title, parent);
    c->setGeometry(frame);
    c->setFont(systemFont(14));
    c->setNormalColor(Qt::white);
    c->setHoverColor(Qt::white);
    c->setInnerSpace(8);
    const QImage picture = loadImage(image);
    c->setUnCheckImage(picture, picture, picture, picture, picture, picture);
    c->setChecked(true);
    return c;
}

// The box has to be created before the fields that lie on it: they are siblings in the pane, and
// Qt stacks later children above earlier ones.
RoundCornerView* fieldBox(QWidget* parent, const QRect& frame, int sections) {
    auto* box = new RoundCornerView(parent);
    box->setGeometry(frame);
    box->setBorderColor(QColor(190, 190, 190), 1);
    box->setSectionNumber(sections);
    box->setBackgroundColor(Qt::white);
    return box;
}

// The picture order is unchecked normal, hover and pressed, then checked normal, hover and
// pressed. The registration check box passes its green set in the same order.
void setCheckPictures(CheckBox* box) {
    box->setUnCheckImage(
        loadImage(QStringLiteral("unCheckedWhite")), loadImage(QStringLiteral("unCheckedWhiteHover")),
        loadImage(QStringLiteral("unCheckedWhiteDown")), loadImage(QStringLiteral("checkedWhite")),
        loadImage(QStringLiteral("checkedWhiteHover")), loadImage(QStringLiteral("checkedWhiteDown")));
}

// The tip starts hidden and without a position; the caller places it and showErrorTip reveals it.
// It is 302 wide, like the field boxes it sits under, and the hand style is off because a click on
// it leads nowhere.
ColorTextButton* errorTip(QWidget* parent) {
    auto* tip = new ColorTextButton(parent);
    tip->resize(302, 20);
    tip->setFont(systemFont(12));
    tip->setNormalColor(kErrorColor);
    tip->setHoverColor(kErrorColor);
    tip->setImage(loadImage(QStringLiteral("errorIcon")));
    tip->setUseHandStyle(false);
    tip->hide();
    return tip;
}


}  // namespace

// The order of the rows matters: the row index sets a button's place in the grid and is also what
// its click handler passes to thirdPartyLoginClicked. The index is not the type number: row 0 has
// type 29 and row 3 has type 1. Captions are UTF-8 and the other strings are read as Latin-1.
const QList<LoginPanes::OtherService>& LoginPanes::otherServices() {
    static const QList<OtherService> table{
        {"weixinLogin", "微信", "weixinNormal", "weixinHover", 29, QSize(510, 532)},
        {"weiboLogin", "微博", "weiboNormal", "weiboHover", 2, QSize(872, 590)},
        {"qqLogin", "QQ", "qqNormal", "qqHover", 4, QSize(524, 684)},
        {"baiduLogin", "百度", "baiduNormal", "baiduHover", 1, QSize(872, 590)},
        {"renrenLogin", "人人", "renrenNormal", "renrenHover", 3, QSize(872, 590)},
        {"xiaomiLogin", "小米", "xiaomiNormal", "xiaomiHover", 30, QSize(872, 590)},
    };
    return table;
}

// An empty host from secureHost gives an empty QUrl, which is not valid; thirdPartyLoginClicked
// relies on that to emit no request. Otherwise the type number is put into the query, so row 2 of
// the table yields type=4.
QUrl LoginPanes::otherServiceLoginUrl(const QString& accountHost, int type) {
    const QString host = ReloginAddress::secureHost(accountHost);
    if (host.isEmpty()) return {};
    return QUrl(host + QStringLiteral("/apis/thirdparty/login.action?type=%1&agenttype=81&isapp=1").arg(type));
}

// The order of the steps matters. The error tip must exist before initLoginView, which takes it
// into the login pane. The panes must exist before connectController, which reads the controller's
// state into them, and initUserData comes last so that the account text it sets reaches the field
// through the connected signal.
LoginPanes::LoginPanes(LoginViewController& controller, QObject* parent) : QObject(parent), m_controller(controller) {
    initThirdPartyView();
    addNotification();
    m_errorMessageTip = errorTip(nullptr);
    if (m_controller.windowType() == LoginViewController::LoginWindowType) {
        initLoginView();
        initDropDownView();
    } else {
        initRegisterView();
    }
    connectController();
    if (m_loginView) initUserData();
}

// The observers capture this, so they are removed before anything is torn down. The panes are
// created without a parent and are deleted here unless a parent already did so; the QPointer is
// then null and the delete does nothing. In a login window the error tip goes with the login pane,
// so the last delete matters in a registration window, where the tip has no parent.
LoginPanes::~LoginPanes() {
    NotificationCenter::defaultCenter().removeObserver(this);
    // One by one: a view may hold another (the error tip lies in the login pane).
    delete m_loginView.data();
    delete m_dropDownView.data();
    delete m_thirdPartyLoginView.data();
    delete m_registerView.data();
    delete m_errorMessageTip.data();
}

// ---- Building ------------------------------------------------------------------------

LoginBaseView* LoginPanes::makePane(int height, const char* background, const char* switchNormal,
                                    const char* switchHover) {
    // The pane has no parent: until a window adopts it, this object is its sole owner. Its button
    // events come to this object as delegate and are passed on to m_delegate.
    auto* pane = new LoginBaseView();
    pane->resize(kPaneWidth, height);
    pane->setLoginBaseViewDelegate(this);
    pane->setBackgroundImage(loadImage(QLatin1String(background)));
    pane->setSwitchButtonNormalImage(QLatin1String(switchNormal), QLatin1String(switchHover));
    pane->setSwitchButtonHidden(false);
    return pane;
}

void LoginPanes::initLoginView() {
    m_loginView = makePane(kLoginPaneHeight, "loginwindowBk", "qqSwitchNormal", "qqSwitchHover");

    // The container is a window of 120 by 120 onto two views of the same size. The big face starts
    // at x 0 and the small tiles at x 120, just outside, where Qt clips them; transition slides
    // the two views through it.
    m_userFaceContainerView = new QWidget(m_loginView);
    m_userFaceContainerView->setGeometry(60, 64, kFaceArea, kFaceArea);
    m_userBigFaceContainerView = new QWidget(m_userFaceContainerView);
    m_userBigFaceContainerView->setGeometry(0, 0, kFaceArea, kFaceArea);
    m_userSmallFaceContainerView = new QWidget(m_userFaceContainerView);
    m_userSmallFaceContainerView->setGeometry(kFaceArea, 0, kFaceArea, kFaceArea);

    // Two sections of 39 make up the height of 78, one for the account and one for the password.
    // showLoginVerifyCodeRow later makes it three sections in 108.
    m_roundCornerLoginView = fieldBox(m_loginView, QRect(206, 56, 302, 78), 2);
    m_loginUserAccount = makeField<TextField>(m_loginView, QRect(216, 59, 284, 33), QStringLiteral("请输入手机号"));
    m_loginUserPassword =
        makeField<SecureTextField>(m_loginView, QRect(216, 98, 284, 33), QStringLiteral("请输入密码"));
    m_loginUserAccount->setMaxLength(LoginViewController::kAccountLimit);
    m_loginUserPassword->setMaxLength(LoginViewController::kPasswordLimit);
    bindField(m_loginUserAccount, Field::LoginAccount);
    bindField(m_loginUserPassword, Field::LoginPassword);

    m_loginArrow = imageButton(m_loginView, QRect(518, 77, 36, 36), QStringLiteral("loginArrowNormal"),
                               QStringLiteral("loginArrowHover"), QStringLiteral("loginArrowDisable"));
    m_loginArrow->setObjectName(QStringLiteral("loginArrow"));
    // The arrow stays disabled until connectController copies the controller's own state to it.
    m_loginArrow->setEnabled(false);
    connect(m_loginArrow, &ColorTextButton::clicked, &m_controller, &LoginViewController::loginArrowClicked);

    // The position keeps a margin of 24 from the right and bottom edges: 568 - 24 - 30 = 514 and
    // 248 - 24 - 30 = 194.
    m_qrcodeLogin = imageButton(m_loginView, QRect(kPaneWidth - 24 - 30, kLoginPaneHeight - 24 - 30, 30, 30),
                                QStringLiteral("qrcodeLoginNormal"), QStringLiteral("qrcodeLoginHover"));
    m_qrcodeLogin->setObjectName(QStringLiteral("qrcodeLogin"));
    // The click is announced twice, first through the notification center and then as a Qt signal,
    // so a listener that handles both would react twice.
    connect(m_qrcodeLogin, &ColorTextButton::clicked, this, [this] {
        NotificationCenter::defaultCenter().post(QStringLiteral("onTransimiteButtonClicked"), this);
        Q_EMIT qrcodeLoginClicked();
    });

    // The "up" pictures match the initial m_dropTag of 1; change one and the other has to follow.
    // The button is centred at x (568 - 28) / 2 = 270.
    m_dropButton = imageButton(m_loginView, QRect((kPaneWidth - 28) / 2, kLoginPaneHeight - 22, 28, 16),
                               QStringLiteral("dropUpNormal"), QStringLiteral("dropUpHover"));
    connect(m_dropButton, &ColorTextButton::clicked, this, &LoginPanes::loginDownOrUpClicked);

    // The tip was made without a parent in the constructor. From here on the login pane owns it,
    // and it sits just below the field box, which ends at y 134.
    m_errorMessageTip->setParent(m_loginView);
    m_errorMessageTip->move(206, 140);
    m_errorMessageTip->hide();
}

// Flips the tag between 1 and 0 and picks the pictures from the new value. Tag and pictures are
// updated before the notification and the signal go out, so a listener that reads dropButtonTag
// gets the new state.
void LoginPanes::loginDownOrUpClicked() {
    m_dropTag = m_dropTag == 1 ? 0 : 1;
    const QString normal = m_dropTag == 1 ? QStringLiteral("dropUpNormal") : QStringLiteral("dropDownNormal");
    const QString hover = m_dropTag == 1 ? QStringLiteral("dropUpHover") : QStringLiteral("dropDownHover");
    m_dropButton->setNormalImageName(normal);
    m_dropButton->setHoverImageName(hover);
    m_dropButton->setSelectImageName(hover);
    m_dropButton->update();
    NotificationCenter::defaultCenter().post(QStringLiteral("loginDownOrUpClicked"), this);
    Q_EMIT dropButtonClicked();
}

void LoginPanes::initDropDownView() {
    auto* strip = new LoginBaseView();
    strip->closeBtn()->hide();
    strip->resize(kPaneWidth, kStripHeight);
    strip->setBackgroundImage(loadImage(QStringLiteral("dropDownWindow")));
    m_dropDownView = strip;
    // The row lies 22 below the top of the strip's lowest 60 pixels: 102 - 60 + 22 = 64.
    const int row = kStripHeight - 60 + 22;
    m_autoLoginCheckBox = new CheckBox(QStringLiteral("自动登录"), strip);
    m_autoLoginCheckBox->setGeometry(150, row, 80, 15);
    m_autoLoginCheckBox->setFont(systemFont(14));
    m_autoLoginCheckBox->setNormalColor(Qt::white);
    m_autoLoginCheckBox->setHoverColor(Qt::white);
    m_autoLoginCheckBox->setInnerSpace(8);
    setCheckPictures(m_autoLoginCheckBox);
    // The controller holds the setting. The box starts from its value and writes back on a click,
    // so a change made in the controller later does not reach the box by itself.
    m_autoLoginCheckBox->setChecked(m_controller.isAutoLoginChecked());
    connect(m_autoLoginCheckBox, &CheckBox::clicked, this,
            [this] { m_controller.setAutoLoginChecked(m_autoLoginCheckBox->checked()); });
    m_findPassword = stripLink(strip, QRect(244, row, 80, 16), QStringLiteral("找回密码"), QStringLiteral("lock"));
    connect(m_findPassword, &CheckBox::clicked, &m_controller, &LoginViewController::findPasswordClicked);
    m_registerLink =
        stripLink(strip, QRect(338, row, 80, 16), QStringLiteral("注册帐号"), QStringLiteral("documentFrame"));
    connect(m_registerLink, &CheckBox::clicked, &m_controller, &LoginViewController::registerAccountClicked);
}

void LoginPanes::initThirdPartyView() {
    m_thirdPartyLoginView = makePane(kLoginPaneHeight, "loginwindowBk", "switchBackNormal", "switchBackHover");

    // This is created as a QLabel but kept in a QPointer<QWidget>. The static_casts here and in
    // the qrLoginSucceeded handler depend on it staying a QLabel.
    m_qrcodeView = new QLabel(m_thirdPartyLoginView);
    m_qrcodeView->setGeometry(50, 76, 246, 104);
    static_cast<QLabel*>(m_qrcodeView.data())->setPixmap(QPixmap::fromImage(loadImage(QStringLiteral("qrcodeView"))));
    m_qrcodeImageView = new QLabel(m_qrcodeView);
    // The y value turns a bottom margin of 11 into a top-down coordinate: 104 - 11 - 82 = 11.
    m_qrcodeImageView->setGeometry(11, 104 - 11 - 82, 82, 82);
    m_qrcodeImageView->setScaledContents(true);
    m_updateQRCodeTip = new QLabel(QStringLiteral("60秒后为您更新二维码"), m_qrcodeView);
    m_updateQRCodeTip->setGeometry(104, 50, 128, 20);
    m_updateQRCodeTip->setFont(systemFont(11));
    QPalette p = m_updateQRCodeTip->palette();
    p.setColor(QPalette::WindowText, kGreen);
    m_updateQRCodeTip->setPalette(p);

    const auto& services = otherServices();
    // Lays the buttons out in three columns, 62 apart, with rows 58 apart. Table row 4, for
    // example, lands in column 1 of the second line, at x 340 + 62 = 402 and y 80 + 58 = 138.
    for (int row = 0; row < services.size(); ++row) {
        const OtherService& s = services[row];
        auto* b = imageButton(m_thirdPartyLoginView, QRect(340 + 62 * (row % 3), 80 + 58 * (row / 3), 37, 37),
                              QLatin1String(s.normalImage), QLatin1String(s.hoverImage));
        b->setObjectName(QLatin1String(s.button));
        b->setAlternateTitle(QString::fromUtf8(s.caption));
        b->setFont(systemFont(12));
        b->setHoverColor(Qt::white);
        connect(b, &ColorTextButton::clicked, this, [this, row] { thirdPartyLoginClicked(row); });
        // The list holds plain pointers; the buttons belong to the pane, so the list must not be
        // used after the pane is deleted. The order follows the table, which otherServiceButton
        // relies on.
        m_serviceButtons << b;
    }
}

void LoginPanes::initRegisterView() {
    m_registerView = makePane(kRegisterPaneHeight, "registerwindowPhonecodeBk", "qSwitchNormal", "qSwitchHover");
    QWidget* v = m_registerView;

    // Four sections of 38 fill the height of 152; the fields at y 59, 97, 137 and 175 are placed
    // by hand to fall into them.
    m_roundCornerRegisterView = fieldBox(v, QRect(133, 58, 302, 152), 4);
    m_registerUserAccount =
        makeField<TextField>(v, QRect(143, 59, 282, 36), QStringLiteral("请输入大陆或台湾地区手机号码"));
    // The field is 216 wide, not 282 like the account field, so that it ends at x 359, where the
    // strength view begins.
    m_registerUserPassword =
        makeField<SecureTextField>(v, QRect(143, 97, 216, 36), QStringLiteral("请输入8-20位字母、数字或字符"));
    m_passwordStrengthView = new PasswordStrengthView(v);
    m_passwordStrengthView->setGeometry(359, 100, 70, 30);
    m_imageCode = makeField<VCodeTextField>(v, QRect(143, 137, 166, 32), QStringLiteral("请输入右侧图片验证码"));
    m_imageCodeView = new CodeView(v);
    m_imageCodeView->move(343, 138);
    m_smsCode = makeField<VCodeTextField>(v, QRect(143, 175, 166, 32), QStringLiteral("请输入短信中的6位数字"));
    m_codeView = new CodeView(v);
    m_codeView->move(343, 176);
    m_codeView->setCodeViewType(CodeView::kSmsButton);
    // As delegate, this object receives the click on the SMS button through getPhoneMessageClicked
    // and hands it to the controller.
    m_codeView->setDelegate(this);
    bindField(m_registerUserAccount, Field::RegisterAccount);
    bindField(m_registerUserPassword, Field::RegisterPassword);
    bindField(m_imageCode, Field::ImageCode);
    bindField(m_smsCode, Field::SmsCode);

    // Beside the box, level with the SMS row, while a new code cannot be asked for yet.
    m_countDown = new ColorTextButton(v);
    m_countDown->setGeometry(445, 176, CodeView::kWidth, CodeView::kHeight);
    m_countDown->setFont(systemFont(12));
    m_countDown->setNormalColor(kLightGreyText);
    m_countDown->setHoverColor(kLightGreyText);
    m_countDown->setNormalImageName(QStringLiteral("lightgrayFrame"));
    m_countDown->setHoverImageName(QStringLiteral("lightgrayFrame"));
    m_countDown->setUseHandStyle(false);
    m_countDown->setCursor(Qt::ArrowCursor);
    m_countDown->hide();

    // The registration pane has its own tip, just under the box, which ends at y 210. showErrorTip
    // chooses between this one and the login pane's.
    m_registerErrorTip = errorTip(v);
    m_registerErrorTip->move(133, 214);

    m_registerCheckBox = new CheckBox(QStringLiteral("阅读并同意"), v);
    m_registerCheckBox->setGeometry(133, 240, 84, 15);
    m_registerCheckBox->setFont(systemFont(12));
    m_registerCheckBox->setNormalColor(kLightGreyText);
    m_registerCheckBox->setHoverColor(kLightGreyText);
    m_registerCheckBox->setInnerSpace(8);
    // The pane is white: the green box, not the white one of the dark strip.
    m_registerCheckBox->setUnCheckImage(
        loadImage(QStringLiteral("unCheckedGreen")), loadImage(QStringLiteral("unCheckedGreenHover")),
        loadImage(QStringLiteral("unCheckedGreenDown")), loadImage(QStringLiteral("checkedGreen")),
        loadImage(QStringLiteral("checkedGreenHover")), loadImage(QStringLiteral("checkedGreenDown")));
    m_registerCheckBox->setChecked(m_controller.isAgreementChecked());
    connect(m_registerCheckBox, &CheckBox::clicked, this,
            [this] { m_controller.setAgreementChecked(m_registerCheckBox->checked()); });

    m_termsLink = new ColorTextButton(QStringLiteral("《用户服务协议》"), v);
    m_termsLink->setGeometry(217, 240, 106, 15);
    m_termsLink->setFont(systemFont(12));
    m_termsLink->setNormalColor(kGreen);
    m_termsLink->setHoverColor(kGreen);
    m_termsLink->setToolTip(QStringLiteral("访问沃澜星网站查看服务协议"));
    connect(m_termsLink, &ColorTextButton::clicked, &m_controller, &LoginViewController::readPolicy);

    m_loginLink = new ColorTextButton(QStringLiteral("登录"), v);
    m_loginLink->setGeometry(175, 268, 120, 32);
    m_loginLink->setFont(systemFont(14));
    m_loginLink->setNormalColor(kLightGreyText);
    m_loginLink->setHoverColor(kLightGreyText);
    m_loginLink->setNormalImageName(QStringLiteral("cancelBG"));
    m_loginLink->setHoverImageName(QStringLiteral("cancelBG_hover"));
    m_loginLink->setSelectImageName(QStringLiteral("cancelBG_clicked"));
    connect(m_loginLink, &ColorTextButton::clicked, &m_controller, &LoginViewController::loginBtnClicked);

    m_registerBtn = new ColorTextButton(QStringLiteral("注册"), v);
    m_registerBtn->setGeometry(315, 268, 120, 32);
    m_registerBtn->setFont(systemFont(14));
    m_registerBtn->setNormalColor(Qt::white);
    m_registerBtn->setHoverColor(Qt::white);
    // In the disabled state the button takes the grey text and the background of the "登录" button
    // beside it; registerEnabledChanged switches the state.
    m_registerBtn->setDisableColor(kLightGreyText);
    m_registerBtn->setNormalImageName(QStringLiteral("confrimBG"));
    m_registerBtn->setHoverImageName(QStringLiteral("confrimBG_hover"));
    m_registerBtn->setSelectImageName(QStringLiteral("confrimBG_clicked"));
    m_registerBtn->setDisableImageName(QStringLiteral("cancelBG"));
    connect(m_registerBtn, &ColorTextButton::clicked, &m_controller, &LoginViewController::registerBtnClicked);

    // The pane is not on screen yet. Qt remembers the focus widget and gives it the keyboard once
    // its window becomes active.
    m_registerUserAccount->setFocus();
}

void LoginPanes::getPhoneMessageClicked() { m_controller.getPhoneMessageClicked(); }

// Links a field with the controller both ways at the start: the controller's text is loaded first,
// so a field built late, such as the verification code, shows what the controller already holds.
// QLineEdit emits textEdited for user edits and not for setText, so text set by the program
// neither comes back here nor counts as typed.
void LoginPanes::bindField(QLineEdit* edit, LoginViewController::Field field) {
    edit->setText(m_controller.text(field));
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        // The flag belongs to the process, not to this object, so it outlives these panes and is
        // still set when another login window is built in the same run.
        if (m_controller.windowType() == LoginViewController::LoginWindowType) g_accountTypedThisRun = true;
        m_controller.controlTextDidChange(field, text);
    });
    connect(edit, &QLineEdit::editingFinished, this, [this, field] { m_controller.controlTextDidEndEditing(field); });
}

// The notifications carry the control that had the key, and it may belong to another window.
// fieldOf gives NoField for a control that is not in these panes, and the key is then ignored. The
// same holds for a notification that arrives before the panes are built.
void LoginPanes::addNotification() {
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(QStringLiteral("ENTERKEYUP"), this, [this](const Notification& n) {
        const Field field = fieldOf(n.userInfo.value(QStringLiteral("control")).value<QObject*>());
        if (field != Field::NoField) m_controller.textFieldEnter(field);
    });
    center.addObserver(QStringLiteral("TABKEYUP"), this, [this](const Notification& n) {
        const Field field = fieldOf(n.userInfo.value(QStringLiteral("control")).value<QObject*>());
        if (field != Field::NoField) m_controller.textFieldTab(field);
    });
}

// Handlers that touch password or registration widgets check for null, because those exist in one
// window type or, like the code row, appear later. The QR-code handlers need no such check at
// construction, since that pane is built for both types.
void LoginPanes::connectController() {
    LoginViewController* c = &m_controller;
    connect(c, &LoginViewController::fieldTextChanged, this, [this](Field field, const QString& text) {
        // Setting equal text again would move the cursor to the end while the user is typing in
        // the middle, so the field is written just when the text differs.
        if (auto* edit = qobject_cast<QLineEdit*>(widgetOf(field)); edit && edit->text() != text) edit->setText(text);
    });
    connect(c, &LoginViewController::loginArrowEnabledChanged, this, [this](bool enabled) {
        if (m_loginArrow) m_loginArrow->setEnabled(enabled);
    });
    // The signal reports changes from now on; the state the controller already has must be read
    // once.
    if (m_loginArrow) m_loginArrow->setEnabled(c->isLoginArrowEnabled());
    connect(c, &LoginViewController::focusRequested, this, [this](Field field) {
        if (QWidget* w = widgetOf(field)) {
            w->setFocus();
            // The sign-in arrow is a Field too but has no text cursor, so it is highlighted in
            // addition to getting the focus.
            if (auto* arrow = qobject_cast<ColorTextButton*>(w)) arrow->setHeightLight(true);
        }
    });
    connect(c, &LoginViewController::errorTipChanged, this, &LoginPanes::showErrorTip);
    connect(c, &LoginViewController::loginVerifyCodeShown, this, &LoginPanes::showLoginVerifyCodeRow);
    connect(c, &LoginViewController::codeImageUrlChanged, this, [this](unsigned kind, const QUrl& url) {
        // Kind 0 goes to the login pane's code picture and kind 2 to the registration pane's;
        // other kinds are ignored. An address that arrives before its view exists is dropped.
        CodeView* target = kind == 0 ? m_loginVerifyCodeView.data() : kind == 2 ? m_imageCodeView.data() : nullptr;
        if (target) target->setCodeImageURL(url.toString(QUrl::FullyEncoded));
    });
    connect(c, &LoginViewController::qrCodeChanged, this, [this] {
        m_qrcodeImageView->setPixmap(QPixmap::fromImage(m_controller.qrCodeImage()));
        m_qrcodeImageView->show();
        m_updateQRCodeTip->show();
    });
    connect(c, &LoginViewController::qrCodeTipChanged, this, [this](const QString& text) {
        m_updateQRCodeTip->setText(text);
    });
    connect(c, &LoginViewController::qrLoginSucceeded, this, [this] {
        static_cast<QLabel*>(m_qrcodeView.data())
            ->setPixmap(QPixmap::fromImage(loadImage(QStringLiteral("qrcodeLoginSuccess"))));
        m_qrcodeImageView->hide();
        m_updateQRCodeTip->hide();
    });
    connect(c, &LoginViewController::countDownLabelChanged, this, [this](bool shown, const QString& text) {
        if (!m_countDown) return;
        m_countDown->setTitle(text);
        m_countDown->setVisible(shown);
    });
    connect(c, &LoginViewController::phoneMessageEnabledChanged, this, [this](bool enabled) {
        if (m_codeView) m_codeView->setPhoneMessageEnable(enabled);
    });
    connect(c, &LoginViewController::passwordStrengthLevelChanged, this, [this](unsigned level) {
        if (m_passwordStrengthView) m_passwordStrengthView->setPasswordStrengthLevel(level);
    });
    connect(c, &LoginViewController::registerEnabledChanged, this, [this](bool enabled) {
        if (m_registerBtn) m_registerBtn->setEnabled(enabled);
    });
    // This has to come after the codeImageUrlChanged connection above, or an address signalled
    // during the call would be missed.
    if (m_imageCodeView) c->setCodeImageURL(2);
}

void LoginPanes::setAccountTypedThisRun(bool typed) { g_accountTypedThisRun = typed; }

LoginViewController::Field LoginPanes::fieldOf(const QObject* control) const {
    if (!control) return Field::NoField;
    // The list is built anew on each call because the pointers change: the verification-code field
    // appears late, and a deleted widget turns null. The null test in the loop skips fields that
    // this window does not have.
    const QList<std::pair<const QObject*, Field>> fields{
        {m_loginUserAccount, Field::LoginAccount},     {m_loginUserPassword, Field::LoginPassword},
        {m_loginVerifyCode, Field::LoginVerifyCode},   {m_loginArrow, Field::LoginArrow},
        {m_registerUserAccount, Field::RegisterAccount}, {m_registerUserPassword, Field::RegisterPassword},
        {m_imageCode, Field::ImageCode},               {m_smsCode, Field::SmsCode}};
    for (const auto& [object, field] : fields) {
        if (object && object == control) return field;
    }
    return Field::NoField;
}

// The reverse of fieldOf. It returns null for a field whose widget has not been built, such as
// LoginVerifyCode before its row is shown, so callers must check the result.
QWidget* LoginPanes::widgetOf(LoginViewController::Field field) const {
    switch (field) {
    case Field::LoginAccount: return m_loginUserAccount;
    case Field::LoginPassword: return m_loginUserPassword;
    case Field::LoginVerifyCode: return m_loginVerifyCode;
    case Field::LoginArrow: return m_loginArrow;
    case Field::RegisterAccount: return m_registerUserAccount;
    case Field::RegisterPassword: return m_registerUserPassword;
    case Field::ImageCode: return m_imageCode;
    case Field::SmsCode: return m_smsCode;
    default: return nullptr;
    }
}

// The signal carries no data; the tip is read from the controller. The tip of the other pane is
// hidden first, so a message does not linger when the error moves. An empty text hides the tip
// even if the controller marks it as shown.
void LoginPanes::showErrorTip() {
    const LoginViewController::ErrorTip tip = m_controller.errorTip();
    ColorTextButton* target = tip.pane == LoginViewController::LoginPane ? m_errorMessageTip.data()
                                                                         : m_registerErrorTip.data();
    for (ColorTextButton* b : {m_errorMessageTip.data(), m_registerErrorTip.data()}) {
        if (b && b != target) b->hide();
    }
    if (!target) return;
    target->setTitle(tip.text);
    target->setVisible(tip.shown && !tip.text.isEmpty());
    target->raise();
}

// Runs once: the existing m_loginVerifyCode marks the row as built, and repeated signals return at
// once. The pane grows from 248 to 278, the box from two sections to three, and the controls along
// the bottom edge move down by the same 30. A second run would shift them again.
void LoginPanes::showLoginVerifyCodeRow() {
    if (!m_loginView || m_loginVerifyCode) return;
    m_loginView->resize(kPaneWidth, kLoginPaneHeight + kVerifyCodeRowHeight);
    m_loginView->setBackgroundImage(loadImage(QStringLiteral("loginwindowBkwithCode")));
    m_roundCornerLoginView->setGeometry(206, 56, 302, 108);
    m_roundCornerLoginView->setSectionNumber(3);
    m_loginUserAccount->setGeometry(216, 57, 284, 34);
    m_loginUserPassword->setGeometry(216, 93, 284, 34);
    m_loginVerifyCode = makeField<VCodeTextField>(m_loginView, QRect(216, 129, 166, 32), QStringLiteral("请输入验证码"));
    bindField(m_loginVerifyCode, Field::LoginVerifyCode);
    m_loginVerifyCodeView = new CodeView(m_loginView);
    m_loginVerifyCodeView->move(416, 130);
    // Children added to a widget that is already visible stay hidden until they are shown
    // explicitly.
    m_loginVerifyCode->show();
    m_loginVerifyCodeView->show();
    m_errorMessageTip->move(206, 170);
    m_qrcodeLogin->move(m_qrcodeLogin->x(), m_qrcodeLogin->y() + kVerifyCodeRowHeight);
    m_dropButton->move(m_dropButton->x(), m_dropButton->y() + kVerifyCodeRowHeight);
    m_loginVerifyCode->setFocus();
    // Emitted last, when the pane has its new size and layout, so that the window can adjust
    // around it.
    Q_EMIT loginPaneGrew(kVerifyCodeRowHeight);
}

// The delegate is null until setLoginBaseViewDelegate is called; a click before that does nothing.
void LoginPanes::onCloseButtonClicked(QWidget* window) {
    if (m_delegate) m_delegate->onCloseButtonClicked(window);
}

void LoginPanes::onTransimiteButtonClicked(QWidget* window) {
    if (m_delegate) m_delegate->onTransimiteButtonClicked(window);
}

// The method is public, so the row is checked against the table. The controller's timer is
// cancelled before the address is tested; the request goes out only for a valid address.
void LoginPanes::thirdPartyLoginClicked(int row) {
    const auto& services = otherServices();
    if (row < 0 || row >= services.size()) return;
    const QUrl url = otherServiceLoginUrl(AccountSettings::fromServiceConfig().accountHost, services[row].type);
    m_controller.cancelTimer();
    if (url.isValid()) Q_EMIT thirdPartyLoginRequested(url, services[row].windowSize);
}

// ---- Faces ---------------------------------------------------------------------------

QList<std::shared_ptr<UserInfo>> LoginPanes::rememberedAccounts() const {
    QList<std::shared_ptr<UserInfo>> list;
    if (UserInfoManager* accounts = m_controller.accounts()) {
        // The callback writes to a local list by reference, so this works only if
        // fetchUserInfoArray calls it before returning. A callback kept for later would write to a
        // list that no longer exists. Without an account manager the result is empty.
        accounts->fetchUserInfoArray([&list](QList<std::shared_ptr<UserInfo>> infos) { list = std::move(infos); });
    }
    return list;
}

// Entries can be null if a tile was deleted elsewhere. The order is the one on screen, with
// emptied tiles at the end.
QList<UserSmallFaceView*> LoginPanes::smallUserfaceArray() const {
    QList<UserSmallFaceView*> tiles;
    for (const auto& t : m_smallUserfaceArray) tiles << t.data();
    return tiles;
}

// Integer division selects the row: i / 3 is 0 for tiles 1 and 2 and 1 for 3 and 4. With a tile
// height of 40, y becomes 120 - 64 - 40 = 16 or 120 - 19 - 40 = 61, so tile 4 is at (61, 61). The
// index starts at 1; 0 would give the place of tile 2.
QPoint LoginPanes::tilePosition(int i) {
    // Bottom-up y 64 for tiles 1 and 2, 19 for 3 and 4, in a 120-high strip.
    const int x = i % 2 == 1 ? 16 : 61;
    const int bottomUpY = 64 - 45 * (i / 3);
    return QPoint(x, kFaceArea - bottomUpY - 40);
}

// Replaces the big face instead of reusing it. The old one is deleted at once, so this must not
// run from one of its own signals. The margins are equal: 24 + 72 + 24 fills the 120 of the view.
// Type 1 marks the big face for onFaceViewClicked; a null record gives the default face.
void LoginPanes::makeBigFace(std::shared_ptr<UserInfo> info) {
    delete m_userFaceImage.data();
    m_userFaceImage = new UserFaceView(m_userBigFaceContainerView);
    m_userFaceImage->setGeometry(24, kFaceArea - 24 - 72, 72, 72);
    m_userFaceImage->setUserFaceType(1);
    m_userFaceImage->setUserInfo(std::move(info));
    connect(m_userFaceImage, &UserFaceView::clicked, this, &LoginPanes::userFaceClicked);
    m_userFaceImage->show();
}

void LoginPanes::initUserData() {
    if (!m_loginView) return;
    const QList<std::shared_ptr<UserInfo>> accounts = rememberedAccounts();
    if (accounts.isEmpty()) {
        useDefaultUserFace();
        return;
    }
    makeBigFace(accounts.first());
    // An account typed earlier in this run, even emptied, stays.
    if (!g_accountTypedThisRun) {
        m_controller.setText(Field::LoginAccount, accounts.first()->account().value_or(QString()));
    }
    // The tiles are deleted immediately, not with deleteLater, so initUserData must not be called
    // from a handler of a tile's signal. deleteAccount therefore empties and reuses its tile.
    for (const auto& t : m_smallUserfaceArray) delete t.data();
    m_smallUserfaceArray.clear();
    if (accounts.size() < 2) return;
    // With two or more accounts a click on the big face leads to the tiles; userFaceClicked uses
    // the same limit.
    m_userFaceImage->setHasAction(true);
    // Four tiles are made whatever the count. Tile 1 repeats the account of the big face; with two
    // accounts, tiles 3 and 4 get no record, and accounts after the fourth have no tile.
    for (int i = 1; i <= 4; ++i) {
        auto* tile = new UserSmallFaceView(m_userSmallFaceContainerView);
        tile->move(tilePosition(i));
        if (accounts.size() >= i) tile->setUserInfo(accounts[i - 1]);
        tile->face()->setHasAction(true);
        connect(tile, &UserSmallFaceView::deleteClicked, this, &LoginPanes::deleteAccount);
        connect(tile->face(), &UserFaceView::clicked, this, &LoginPanes::userFaceClicked);
        tile->show();
        m_smallUserfaceArray << tile;
    }
}

// Which view leaves is decided by position, not by direction: the big view is in sight when it is
// at (0, 0). The direction just sets the side. For 64 the entering view starts at x 120 and the
// leaving one ends at -120; for 128 the signs are swapped. Other values are ignored.
void LoginPanes::transition(unsigned direction) {
    if (direction != 64 && direction != 128) return;
    const bool bigInSight = m_userBigFaceContainerView->pos() == QPoint(0, 0);
    QWidget* leaving = bigInSight ? m_userBigFaceContainerView.data() : m_userSmallFaceContainerView.data();
    QWidget* entering = bigInSight ? m_userSmallFaceContainerView.data() : m_userBigFaceContainerView.data();
    const int side = direction == 64 ? kFaceArea : -kFaceArea;
    // The animations have no start value and so begin at the current position; the entering view
    // must be put on its side first, or it would slide in from wherever it was left.
    entering->move(side, 0);
    auto* group = new QParallelAnimationGroup(this);
    for (auto [view, to] : {std::pair{leaving, QPoint(-side, 0)}, std::pair{entering, QPoint(0, 0)}}) {
        auto* a = new QPropertyAnimation(view, "pos", group);
        a->setDuration(m_faceSlideMs);
        a->setEndValue(to);
        group->addAnimation(a);
    }
    // The group deletes itself, together with its animations, when the slide ends.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// The big face reacts when there are at least two accounts to choose from. A type 2 face always
// reacts, so the user can still get back to the big face after deleting accounts down to one or
// none.
void LoginPanes::userFaceClicked(UserFaceView* face) {
    if (!face) return;
    if (rememberedAccounts().size() >= 2 || face->userFaceType() == 2) onFaceViewClicked(face);
}

void LoginPanes::onFaceViewClicked(UserFaceView* face) {
    if (!face) return;
    if (face->userFaceType() == 1) {
        transition(64);
        return;
    }
    if (face->userFaceType() != 2) return;
    if (const std::shared_ptr<UserInfo> record = face->userInfo()) {
        // The record is shared by pointer, so the big face and the clicked one refer to the same
        // account object. A face without a record skips this block and just slides back.
        m_userFaceImage->setUserInfo(record);
        const QString account = record->account().value_or(QString());
        // Another account: its password is not the one typed; the sign-in button follows.
        if (account != m_controller.text(Field::LoginAccount)) m_controller.setText(Field::LoginPassword, QString());
        m_controller.setText(Field::LoginAccount, account);
    }
    transition(128);
}

void LoginPanes::deleteAccount(UserSmallFaceView* tile) {
    if (!tile) return;
    if (UserInfoManager* accounts = m_controller.accounts()) {
        // The account name comes from the tile's record, so the removal must happen before the
        // record is cleared below.
        if (const auto info = tile->userInfo()) accounts->removeUserInfo(info->account().value_or(QString()));
    }
    tile->setUserInfo(nullptr);
    tile->deleteButton()->hide();
    // Emptied tiles collect at the end and the rest close the gap.
    for (int i = 0; i < m_smallUserfaceArray.size(); ++i) {
        if (m_smallUserfaceArray[i] == tile) {
            m_smallUserfaceArray.removeAt(i);
            break;
        }
    }
    // With tiles A, B, C, D, deleting B gives A, C, D, B: C moves to the second place and the
    // emptied B to the fourth. The tile object survives because this call comes from its own
    // signal.
    m_smallUserfaceArray << tile;
    layoutTiles();
    // The list is fetched again after the removal, so the default face appears once no remembered
    // account is left.
    if (rememberedAccounts().isEmpty()) useDefaultUserFace();
}

void LoginPanes::layoutTiles() {
    for (int i = 0; i < m_smallUserfaceArray.size(); ++i) {
        // List positions start at 0 and tilePosition counts from 1.
        if (m_smallUserfaceArray[i]) m_smallUserfaceArray[i]->move(tilePosition(i + 1));
    }
}

void LoginPanes::useDefaultUserFace() {
    makeBigFace(nullptr);
    // There is no account to switch to, so the action is turned off; makeBigFace leaves that
    // setting to its callers.
    m_userFaceImage->setHasAction(false);
}
