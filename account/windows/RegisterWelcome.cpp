/*
 * Shows one small modal window with two alternative views stacked on the same area, one with a
 * countdown and one with a web-mail button. Each show method picks its view, fills it in and
 * blocks in showWindow() until the window closes. The buttons, the close button and the end of the
 * countdown all meet in loginClicked(), which cancels the timer and closes the window with
 * kStopResponse.
 */
#include "account/windows/RegisterWelcome.h"

#include "account/AccountCountdown.h"
#include "ui/DialogLabels.h"
#include "ui/ModalWindow.h"

#include <QDesktopServices>

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 220;

// Domain suffix and web-mail site, tested in this order.
const struct {
    const char* suffix;
    const char* site;
} kWebMail[] = {
    {"@qq.com", "https://mail.qq.com"},           {"@163.com", "https://mail.163.com"},
    {"@126.com", "https://mail.126.com"},         {"@sina.com", "https://mail.sina.com.cn"},
    {"@gmail.com", "https://mail.google.com"},    {"@googlemail.com", "https://mail.google.com"},
};

ColorTextButton* confirmButton(QWidget* parent, const QString& title) {
    auto* b = new ColorTextButton(title, parent);
    // The button is centred: (420 - 160) / 2 puts its left edge at 130.
    b->setGeometry((kWidth - 160) / 2, 140, 160, 36);
    b->setFont(DialogLabels::pixelFont(14));
    b->setNormalColor(Qt::white);
    b->setHoverColor(Qt::white);
    b->setNormalImageName(QStringLiteral("confrimBG"));
    b->setHoverImageName(QStringLiteral("confrimBG_hover"));
    b->setSelectImageName(QStringLiteral("confrimBG_clicked"));
    b->setDisableImageName(QStringLiteral("disableFrame"));
    return b;
}

QLabel* line(QWidget* parent, const QRect& frame, int size, const QColor& color) {
    auto* l = new QLabel(parent);
    l->setGeometry(frame);
    l->setAlignment(Qt::AlignCenter);
    l->setFont(DialogLabels::pixelFont(size));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

}  // namespace

// Both views are built hidden and share this object as delegate, so the close button of either one
// ends in onCloseButtonClicked().
RegisterWelcome::RegisterWelcome(QObject* parent) : QObject(parent) {
    m_open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    m_window = std::make_unique<ModalWindow>(QRect(0, 0, kWidth, kHeight));
    if (QWidget* bar = m_window->titleBar()) bar->hide();
    QWidget* content = m_window->contentView();
    for (QPointer<LoginBaseView>* view : {&m_phoneWelcomeView, &m_mailWelcomeView}) {
        *view = new LoginBaseView(content);
        (*view)->setGeometry(content->rect());
        (*view)->setBackgroundColor(Qt::white);
        (*view)->setLoginBaseViewDelegate(this);
        (*view)->restButtonPositon();
        (*view)->hide();
    }
    const QColor grey = QColor::fromRgbF(1 / 3.0f, 1 / 3.0f, 1 / 3.0f, 1);
    m_welcomeTip = line(m_phoneWelcomeView, QRect(20, 50, kWidth - 40, 30), 18, grey);
    m_timeTip = line(m_phoneWelcomeView, QRect(20, 96, kWidth - 40, 24), 14,
                     QColor::fromRgbF(0.4f, 177 / 255.0f, 2 / 255.0f, 1));
    m_loginBtn = confirmButton(m_phoneWelcomeView, QStringLiteral("立即登录"));
    connect(m_loginBtn, &ColorTextButton::clicked, this, &RegisterWelcome::loginClicked);
    m_mailTip = line(m_mailWelcomeView, QRect(20, 60, kWidth - 40, 30), 16, grey);
    m_mailTip->setText(QStringLiteral("注册成功！请前往邮箱完成验证"));
    m_activateBtn = confirmButton(m_mailWelcomeView, QStringLiteral("立即去邮箱验证"));
    connect(m_activateBtn, &ColorTextButton::clicked, this, &RegisterWelcome::activateButtonClicked);
}

// The countdown's callback holds a plain `this`, so it is cancelled before the members go.
RegisterWelcome::~RegisterWelcome() { cancelTimer(); }

ModalWindow* RegisterWelcome::window() const { return m_window.get(); }

// The old countdown is cancelled before it is replaced, so it cannot tick on beside the new one.
void RegisterWelcome::setCountdown(std::unique_ptr<AccountCountdown> countdown) {
    cancelTimer();
    m_countdown = std::move(countdown);
}

QUrl RegisterWelcome::webMailFor(const QString& address) {
    const QString lower = address.toLower();
    for (const auto& entry : kWebMail) {
        if (lower.endsWith(QLatin1String(entry.suffix))) return QUrl(QString::fromLatin1(entry.site));
    }
    return {};
}

// The countdown has to start before showWindow(), which blocks. Without a countdown the window
// simply stays until it is closed by hand. The cancelTimer() afterwards also covers a close that
// did not pass through loginClicked().
qint64 RegisterWelcome::showWindowwithNickName(const QString& nickName) {
    m_phoneWelcomeView->show();
    m_mailWelcomeView->hide();
    m_welcomeTip->setText(QStringLiteral("注册成功！欢迎你 %1").arg(nickName));
    if (m_countdown) m_countdown->startTimer(kSeconds, [this](int remaining) { countDown(remaining); });
    const qint64 code = m_window->showWindow();
    cancelTimer();
    return code;
}

qint64 RegisterWelcome::showWindowwithMailaddress(const QString& address) {
    m_phoneWelcomeView->hide();
    m_mailWelcomeView->show();
    m_mailAdress = webMailFor(address);
    m_activateBtn->setEnabled(m_mailAdress.isValid());
    const qint64 code = m_window->showWindow();
    cancelTimer();
    return code;
}

// A remaining value of 2 is shown as "2"; 0 is not shown but closes the window, just as the login
// button does.
void RegisterWelcome::countDown(int remaining) {
    if (remaining != 0) {
        m_timeTip->setText(QString::number(remaining));
        return;
    }
    loginClicked();
}

void RegisterWelcome::loginClicked() {
    cancelTimer();
    m_window->closeWindow(ModalWindow::kStopResponse);
}

// The address is checked again because this method is public and can be called while the button is
// disabled. The window closes whether or not a page was opened.
void RegisterWelcome::activateButtonClicked() {
    if (m_mailAdress.isValid() && m_open) m_open(m_mailAdress);
    loginClicked();
}

void RegisterWelcome::onCloseButtonClicked(QWidget*) { loginClicked(); }

void RegisterWelcome::cancelTimer() {
    if (m_countdown) m_countdown->cancelTimer();
}
