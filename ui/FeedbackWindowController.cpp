/*
 * Shows a form for a report, checks it and sends it in two requests: a GET that fetches a ticket,
 * then a POST that carries the ticket and the fields. loadWindow() creates and places the widgets,
 * windowDidLoad() dresses and connects them and starts reading the play records on a worker.
 * submitFeedback() copies what the requests need into a Submission, so the worker touches neither
 * widgets nor controller, and the outcome returns to the main thread in submissionDidFinish().
 * m_state blocks a second submission while one is under way, and m_playRecordsSent keeps the
 * records from going out twice.
 */
#include "ui/FeedbackWindowController.h"

#include "foundation/AppGlobals.h"
#include "platform/Bundle.h"
#include "ui/DialogLabels.h"
#include "ui/DialogTheme.h"
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"
#include "ui/KView.h"
#include "foundation/KWIdentifier.h"
#include "engines/krelsdk/KrelPlayer.h"
#include "platform/NotificationCenter.h"
#include "foundation/ServiceConfig.h"
#include "ui/UiLog.h"
#include "foundation/UserInfo.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextCursor>

#include <mutex>

namespace {

constexpr int kWindowWidth = 480;
constexpr int kWindowHeight = 430;

std::mutex& sourceMutex() {
    static std::mutex m;
    return m;
}
FeedbackWindowController::PlayRecordsSource& recordsSource() {
    static FeedbackWindowController::PlayRecordsSource s;
    return s;
}

QFont userFont(int pixelSize, bool bold = false) { return DialogLabels::pixelFont(pixelSize, bold); }

// The same level on each channel: grey(51) is 51 / 255 = 0.2 for red, green and blue.
QColor grey(int level) { return QColor::fromRgbF(level / 255.0, level / 255.0, level / 255.0, 1); }

const QColor kWarningColor(230, 70, 50);

// Labels take their text colour from WindowText, text fields from Text and push buttons from
// ButtonText, so setting the three roles serves the different widgets alike. A null widget is
// skipped.
void setTextColor(QWidget* w, const QColor& color) {
    if (!w) return;
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    w->setPalette(p);
}

QLabel* makeLabel(QWidget* parent, const QRect& frame, const QString& text, const QFont& font, const QColor& color,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    QLabel* label = DialogLabels::makeLabel(parent, frame, text, font, color, alignment);
    // Also the text roles, as for the other widgets of this window.
    setTextColor(label, color);
    return label;
}

ColorTextButton* makeButton(QWidget* parent, const QRect& frame) {
    auto* b = new ColorTextButton(parent);
    b->setGeometry(frame);
    return b;
}

// An envelope whose "code" is not the success code is a refusal; other
// replies are taken as they come.
bool replyRefused(const QByteArray& body) {
    // A body that is not a JSON object passes, and so does an object without "code". A "code" that
    // is a number also counts as a refusal, because toString() gives an empty string for it.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) return false;
    const QJsonObject o = doc.object();
    return o.contains(QLatin1String("code")) && o.value(QLatin1String("code")).toString() != QLatin1String("A00000");
}

}  // namespace

FeedbackWindowController::FeedbackWindowController(const QString& enterClass, QObject* parent)
    : DialogWindowController(parent), m_enterClass(enterClass) {}

FeedbackWindowController::~FeedbackWindowController() = default;

// The source is picked up once, in windowDidLoad(), so it has to be set before the window is first
// asked for; a window already loaded keeps what it has.
void FeedbackWindowController::setPlayRecordsSource(PlayRecordsSource source) {
    std::lock_guard lock(sourceMutex());
    recordsSource() = std::move(source);
}

QString FeedbackWindowController::supportGroupNumber() {
    QFile f(Bundle::main().pathForResource(QStringLiteral("dialogs/feedback.json")));
    if (f.open(QIODevice::ReadOnly)) {
        // Broken JSON, a missing key and a value that is not a string all end as an empty string
        // here, so one test covers them and leads to the built-in number.
        const QString number =
            QJsonDocument::fromJson(f.readAll()).object().value(QLatin1String("supportGroupNumber")).toString();
        if (!number.isEmpty()) return number;
    }
    return QStringLiteral("518302746");
}

// The position in this list becomes the button's id and its place in the grid, while the text
// itself is what the service receives as "fb_class". Rewording a title therefore changes the data
// sent.
QStringList FeedbackWindowController::categoryTitles() {
    return {QStringLiteral("播放问题"), QStringLiteral("下载问题"), QStringLiteral("账号问题"),
            QStringLiteral("会员问题"), QStringLiteral("功能建议"), QStringLiteral("其他问题")};
}

// Creates and places the widgets only; images, button titles and connections follow in
// windowDidLoad(), which relies on every member set here. The window has no parent, and the base
// class deletes it.
QWidget* FeedbackWindowController::loadWindow() {
    auto* w = new KView();
    w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Lets the desktop show through outside the rounded corners.
    w->setAttribute(Qt::WA_TranslucentBackground);
    w->setWindowTitle(QStringLiteral("意见反馈"));
    w->setCornerRadius(5);
    w->setBackgroundColor(grey(248));
    w->resize(kWindowWidth, kWindowHeight);

    const QColor dark = grey(51);
    const QColor mid = grey(102);

    m_title = makeLabel(w, QRect(20, 12, 200, 24), QStringLiteral("意见反馈"), userFont(15, true), dark);
    m_closeBtn = makeButton(w, QRect(kWindowWidth - 30, 14, 16, 16));

    // The form.
    m_feedbackInputView = new QWidget(w);
    // The form and the end view fill the same area below the 44-high header, 430 - 44 = 386 high,
    // and take turns by being hidden and shown. The title and the close button belong to the
    // window itself and stay visible in both. Positions inside the form count from its own top
    // edge.
    m_feedbackInputView->setGeometry(0, 44, kWindowWidth, kWindowHeight - 44);
    QWidget* form = m_feedbackInputView;
    makeLabel(form, QRect(20, 4, 200, 20), QStringLiteral("问题类型"), userFont(13, true), dark);
    m_typeDetails = new QButtonGroup(form);
    m_typeDetails->setExclusive(true);
    const QStringList titles = categoryTitles();
    for (int i = 0; i < titles.size(); ++i) {
        auto* cell = new QRadioButton(titles.at(i), form);
        cell->setFont(userFont(13));
        setTextColor(cell, dark);
        // Three columns, filled row by row: i = 4 gives column 1 and row 1, so x = 20 + 110 = 130
        // and y = 28 + 26 = 54. The last column ends at 240 + 104 = 344, which leaves room for the
        // warning at 360.
        cell->setGeometry(20 + (i % 3) * 110, 28 + (i / 3) * 26, 104, 22);
        m_typeDetails->addButton(cell, i);
    }
    m_typeWarning = makeLabel(form, QRect(360, 30, 110, 18), QStringLiteral("请选择问题类型"), userFont(12),
                              kWarningColor);

    makeLabel(form, QRect(20, 84, 200, 20), QStringLiteral("问题描述"), userFont(13, true), dark);
    m_desWarning = makeLabel(form, QRect(360, 86, 110, 18), QStringLiteral("请填写问题描述"), userFont(12),
                             kWarningColor);
    m_descView = new RoundCornerView(form);
    m_descView->setGeometry(20, 108, kWindowWidth - 40, 110);
    m_descText = new QPlainTextEdit(m_descView);
    // Leaves a strip for the counter: the box is 110 high, the text ends at 6 + 80 = 86 and the
    // counter starts at 110 - 22 = 88.
    m_descText->setGeometry(6, 6, m_descView->width() - 12, m_descView->height() - 30);
    m_descText->setFrameShape(QFrame::NoFrame);
    m_descText->setFont(userFont(13));
    m_desTextCount = makeLabel(m_descView, QRect(m_descView->width() - 80, m_descView->height() - 22, 70, 18),
                               QStringLiteral("0/200"), userFont(12), mid, Qt::AlignRight | Qt::AlignVCenter);

    makeLabel(form, QRect(20, 228, 300, 20), QStringLiteral("联系方式（至少填写一项）"), userFont(13, true), dark);
    m_mobileView = new RoundCornerView(form);
    m_mobileView->setGeometry(20, 252, 210, 32);
    m_mobile = new TextField(m_mobileView);
    // The field sits inside its frame with 4 pixels free at the sides and 2 above and below (210 -
    // 8 = 202, 32 - 4 = 28), so it does not cover the border.
    m_mobile->setGeometry(4, 2, 202, 28);
    m_mobile->setFont(userFont(13));
    m_qqView = new RoundCornerView(form);
    m_qqView->setGeometry(250, 252, 210, 32);
    m_email = new TextField(m_qqView);
    m_email->setGeometry(4, 2, 202, 28);
    m_email->setFont(userFont(13));
    // Starts without text because several checks share it, and each passes its own wording to
    // showWarning().
    m_conWarning = makeLabel(form, QRect(20, 288, 300, 18), QString(), userFont(12), kWarningColor);

    m_submitStatus = makeLabel(form, QRect(20, 300, kWindowWidth - 40, 18), QString(), userFont(12), kWarningColor,
                               Qt::AlignCenter);
    m_submitBtn = makeButton(form, QRect((kWindowWidth - 120) / 2, 320, 120, 32));
    m_groupCaption = makeLabel(form, QRect(20, 358, 120, 24), QStringLiteral("用户交流群："), userFont(12), mid);
    m_qqGroupId = makeButton(form, QRect(104, 358, 110, 24));
    m_qqGroupId->setFont(userFont(12));
    m_qqGroupId->setTextLeftPadding(1);

    // The end view.
    m_feedbackEndView = new QWidget(w);
    m_feedbackEndView->setGeometry(0, 44, kWindowWidth, kWindowHeight - 44);
    QWidget* end = m_feedbackEndView;
    m_endTitle = makeLabel(end, QRect(0, 110, kWindowWidth, 30), QStringLiteral("感谢您的反馈！"), userFont(18, true),
                           dark, Qt::AlignCenter);
    m_endText = makeLabel(end, QRect(0, 146, kWindowWidth, 22), QStringLiteral("我们会尽快处理您反馈的问题"),
                          userFont(13), mid, Qt::AlignCenter);
    // The two buttons lie evenly about the middle at 240: this one covers 110 to 230, the other
    // 250 to 370.
    m_continueBtn = makeButton(end, QRect(kWindowWidth / 2 - 130, 220, 120, 32));
    m_textCloseBtn = makeButton(end, QRect(kWindowWidth / 2 + 10, 220, 120, 32));

    // Hidden until showWarning() shows one of them; the form keeps their places free.
    for (QLabel* warning : {m_typeWarning.data(), m_desWarning.data(), m_conWarning.data(), m_submitStatus.data()}) {
        warning->hide();
    }
    return w;
}

// Runs once, from window(), after loadWindow() has returned. Texts are set before the signals are
// connected, so the first clearing of the fields does not run the handlers.
void FeedbackWindowController::windowDidLoad() {
    m_feedbackDic.clear();

    m_closeBtn->setTitle(QString());
    m_closeBtn->setNormalImageName(QStringLiteral("close"));
    m_closeBtn->setHoverImageName(QStringLiteral("close_h"));
    m_closeBtn->setSelectImageName(QStringLiteral("close_c"));
    connect(m_closeBtn, &ColorTextButton::clicked, this, &FeedbackWindowController::closeBtnClicked);

    m_submitBtn->setNormalImageName(QStringLiteral("confrimBG"));
    m_submitBtn->setHoverImageName(QStringLiteral("confrimBG_hover"));
    m_submitBtn->setNormalColor(Qt::white);
    m_submitBtn->setHoverColor(Qt::white);
    // Used while a submission is under way, when the button is disabled.
    m_submitBtn->setDisableColor(grey(230));
    m_submitBtn->setTitle(QStringLiteral("提交反馈"));
    m_submitBtn->setFont(userFont(14));
    connect(m_submitBtn, &ColorTextButton::clicked, this, &FeedbackWindowController::submitFeedback);

    const struct {
        TextField* field;
        RoundCornerView* frame;
        const char* placeholder;
    } fields[] = {{m_mobile, m_mobileView, "手机号码"}, {m_email, m_qqView, "QQ/Email"}};
    for (const auto& f : fields) {
        f.field->setPlaceholderText(QString::fromUtf8(f.placeholder));
        f.field->setText(QString());
        f.field->setFrame(false);  // the frame view draws the border
        f.field->setBackgroundColor(Qt::white);
        f.frame->setBackgroundColor(Qt::white);
        f.frame->setBorderColor(grey(190));
    }
    m_descText->setPlaceholderText(QStringLiteral("详细描述一下你遇到问题或建议"));
    m_descText->setPlainText(QString());
    QPalette p = m_descText->palette();
    p.setColor(QPalette::Base, Qt::white);
    m_descText->setPalette(p);
    m_descView->setBackgroundColor(Qt::white);
    m_descView->setBorderColor(grey(190));
    // textChanged also fires for setPlainText(), so descriptionDidChange() needs a guard against
    // its own correction.
    connect(m_descText, &QPlainTextEdit::textChanged, this, &FeedbackWindowController::descriptionDidChange);
    // textEdited fires for the user's edits but not for setText(), so these two handlers can
    // correct the text without calling themselves again.
    connect(m_mobile, &QLineEdit::textEdited, this, &FeedbackWindowController::mobileDidChange);
    connect(m_email, &QLineEdit::textEdited, this, &FeedbackWindowController::emailDidChange);

    m_feedbackEndView->hide();

    m_textCloseBtn->setNormalImageName(QStringLiteral("confrimBG"));
    m_textCloseBtn->setHoverImageName(QStringLiteral("confrimBG_hover"));
    m_textCloseBtn->setNormalColor(Qt::white);
    m_textCloseBtn->setHoverColor(Qt::white);
    m_textCloseBtn->setTitle(QStringLiteral("关闭"));
    m_textCloseBtn->setFont(userFont(14));
    connect(m_textCloseBtn, &ColorTextButton::clicked, this, &FeedbackWindowController::closeWindow);

    m_continueBtn->setNormalImageName(QStringLiteral("cancelBG"));
    m_continueBtn->setHoverImageName(QStringLiteral("cancelBG_hover"));
    m_continueBtn->setNormalColor(grey(102));
    m_continueBtn->setHoverColor(grey(102));
    m_continueBtn->setTitle(QStringLiteral("继续反馈"));
    m_continueBtn->setFont(userFont(14));
    connect(m_continueBtn, &ColorTextButton::clicked, this, &FeedbackWindowController::continueFeedback);

    // addGroupToPasteboard() copies this title, so nothing but the number may stand in it.
    m_qqGroupId->setTitle(supportGroupNumber());
    const QColor groupColor = QColor::fromRgbF(72 / 255.0, 179 / 255.0, 0, 1);
    m_qqGroupId->setNormalColor(groupColor);
    m_qqGroupId->setHoverColor(groupColor);
    m_qqGroupId->setToolTip(QStringLiteral("点击复制"));
    connect(m_qqGroupId, &ColorTextButton::clicked, this, &FeedbackWindowController::addGroupToPasteboard);

    window()->setFocus();

    PlayRecordsSource source;
    {
        std::lock_guard lock(sourceMutex());
        // Copied so that the lock is not held while the source runs on the worker.
        source = recordsSource();
    }
    if (source) {
        // A store read: on a worker, never in the way of the window.
        auto read = std::make_shared<std::promise<std::optional<QString>>>();
        // Shared, because a submission that failed is tried again and each try calls get(), which
        // a plain future allows only once. The promise lives in a shared_ptr since it cannot be
        // copied along with the closure.
        m_playRecords = read->get_future().share();
        // The filter flag is read here, at dispatch, so changing it later does not affect this
        // read.
        dispatchGlobal([read, source, longOnly = historyLongVideoFilter.load()] { read->set_value(source(longOnly)); });
    }
}

// Waits for the worker if the read is still going on. Gives nothing when no source was set or when
// the records have already been sent.
std::optional<QString> FeedbackWindowController::playRecords() const {
    if (m_playRecordsSent || !m_playRecords.valid()) return std::nullopt;
    return m_playRecords.get();
}

// --- typing limits --------------------------------------------------------------------

void FeedbackWindowController::descriptionDidChange() {
    if (m_settingDescription) return;
    const QString text = m_descText->toPlainText();
    if (text.size() > kDescriptionLimit) {
        // setPlainText() emits textChanged and would enter this method again; the flag makes that
        // inner call return at once.
        m_settingDescription = true;
        m_descText->setPlainText(text.left(kDescriptionLimit));
        // setPlainText() puts the cursor at the start, where further typing would land in front of
        // the text.
        m_descText->moveCursor(QTextCursor::End);
        m_settingDescription = false;
        m_desTextCount->setText(QStringLiteral("200/200"));
    } else {
        m_desTextCount->setText(QStringLiteral("%1/200").arg(text.size()));
    }
}

// A letter typed at the end is taken away again: "138a" becomes "138". Empty text passes
// digitalCheck(), so there is no attempt to shorten it. submitFeedback() checks the whole number
// once more.
void FeedbackWindowController::mobileDidChange() {
    const QString text = m_mobile->text();
    if (text.size() <= kPhoneLimit && !digitalCheck(text)) m_mobile->setText(text.chopped(1));
    else if (text.size() > kPhoneLimit) m_mobile->setText(text.left(kPhoneLimit));
}

// Only the length is limited while typing, since the field takes either a number or a mail address
// and submitFeedback() decides which it is.
void FeedbackWindowController::emailDidChange() {
    const QString text = m_email->text();
    if (text.size() > kContactLimit) m_email->setText(text.left(kContactLimit));
}

// --- checks ---------------------------------------------------------------------------

bool FeedbackWindowController::digitalCheck(const QString& text) {
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

bool FeedbackWindowController::emailCheck(const QString& text) {
    // Anchored, so the whole text has to match and a valid address inside other text is not
    // enough. The part after the last dot must be 2 to 6 letters: one letter fails, and so do
    // seven. The pattern is static and built only once.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,6}")));
    return pattern.match(text).hasMatch();
}

QString FeedbackWindowController::selectedCategory() const {
    QAbstractButton* chosen = m_typeDetails ? m_typeDetails->checkedButton() : nullptr;
    return chosen ? chosen->text() : QString();
}

// An empty text keeps the wording the label already has, as the type and description warnings do.
void FeedbackWindowController::showWarning(QLabel* warning, const QString& text) {
    if (!text.isEmpty()) warning->setText(text);
    warning->show();
}

// --- submitting -------------------------------------------------------------------------

void FeedbackWindowController::submitFeedback() {
    // Makes sure the widgets exist, should this be called before the window was shown.
    window();
    if (m_state == State::Sending) return;
    // Rebuilt from the fields as they are now.
    m_feedbackDic.clear();

    const QString category = selectedCategory();
    if (category.isEmpty()) return showWarning(m_typeWarning);
    m_typeWarning->hide();
    m_feedbackDic.insert(QStringLiteral("type"), category);

    const QString content = m_descText->toPlainText();
    if (content.isEmpty()) return showWarning(m_desWarning);
    m_desWarning->hide();
    m_feedbackDic.insert(QStringLiteral("content"), content);

    const QString phone = m_mobile->text();
    const QString contact = m_email->text();
    // One of the two is enough, and when both are filled both are checked and sent.
    if (phone.isEmpty() && contact.isEmpty()) return showWarning(m_conWarning, QStringLiteral("请至少填写一项"));
    m_conWarning->hide();

    if (!phone.isEmpty()) {
        if (!digitalCheck(phone)) return showWarning(m_conWarning, QStringLiteral("请输入有效号码"));
        m_feedbackDic.insert(QStringLiteral("phone"), phone);
    }
    if (!contact.isEmpty()) {
        // Digits alone count as "qq" and other text has to be a mail address: "12345" is stored
        // under "qq", never under "email".
        if (digitalCheck(contact)) {
            m_feedbackDic.insert(QStringLiteral("qq"), contact);
        } else if (emailCheck(contact)) {
            m_feedbackDic.insert(QStringLiteral("email"), contact);
        } else {
            qCInfo(lcUi) << "emailString Validate Failed!";
            return showWarning(m_conWarning, QStringLiteral("请输入有效邮箱"));
        }
    }

    if (!isNetworkReachable.load()) {
        NotificationCenter::defaultCenter().post(QStringLiteral("NETWORK_CONNECT_FAILED"), nullptr,
                                                 {{QStringLiteral("NetWorkAlertType"), 1}});
        return;
    }

    Submission job;
    job.baseAddress = ServiceConfig::instance().host(QStringLiteral("feedback"));
    job.enterClass = m_enterClass;
    job.values = m_feedbackDic;
    // Without a user, or with a user without an account, the field goes out empty.
    if (const auto user = currentUser()) job.loginEmail = user->account().value_or(QString());
    job.playerVersion = QStringLiteral("%1, krel:%2").arg(KWIdentifier().kwVersion(), KrelPlayer::krelPlayerVersion());
    // Once the records have been sent the future stays invalid, and the worker leaves the record
    // empty.
    if (!m_playRecordsSent) job.pendingRecords = m_playRecords;
    job.ticketTimeoutMs = m_ticketTimeoutMs;
    job.submitTimeoutMs = m_submitTimeoutMs;

    // Set before the work is dispatched; from here on further calls return early until
    // submissionDidFinish() sets Form or End.
    m_state = State::Sending;
    m_submitStatus->hide();
    m_submitBtn->setEnabled(false);
    m_submitBtn->setTitle(QStringLiteral("正在提交..."));

    // Guards against the controller being deleted during the requests. It is tested only inside
    // the closure given to dispatchMain, and the worker itself never uses it.
    QPointer<FeedbackWindowController> self = this;
    dispatchGlobal([self, job]() mutable {
        // May wait for the read started in windowDidLoad(); on the worker this does not hold up
        // the window. Records that could not be read become an empty string, and the form is still
        // sent.
        if (job.pendingRecords.valid()) job.record = job.pendingRecords.get().value_or(QString());
        bool ok = false;
        // Without a ticket nothing is posted and ok stays false.
        if (const std::optional<QString> ticket = getTicket(job)) ok = submitWithDic(job, *ticket);
        dispatchMain([self, ok] {
            if (self) self->submissionDidFinish(ok);
        });
    });
}

// The button is restored in both outcomes: after a failure it is needed at once, after a success
// when continueFeedback() shows the form again.
void FeedbackWindowController::submissionDidFinish(bool succeeded) {
    m_submitBtn->setEnabled(true);
    m_submitBtn->setTitle(QStringLiteral("提交反馈"));
    if (succeeded) {
        // The records went with this form; later forms of this window go without.
        m_playRecordsSent = true;
        m_state = State::End;
        m_feedbackInputView->hide();
        m_feedbackEndView->show();
    } else {
        // The form stays as it was, records included, for another try.
        m_state = State::Form;
        showWarning(m_submitStatus, QStringLiteral("提交失败，请检查网络后重试"));
    }
    // Sent last, so a receiver finds the state and the views already changed.
    Q_EMIT submissionFinished(succeeded);
}

// The fields ("format", "json") and ("qq", "123") give "format=json&qq=123". Values are encoded
// but names are not, so names must be plain ASCII without reserved characters. An empty value
// still leaves its name and the equals sign.
QByteArray FeedbackWindowController::formBody(const QList<QPair<QString, QString>>& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty()) body += '&';
        body += name.toUtf8() + '=' + ServiceConfig::percentEncoded(value).toLatin1();
    }
    return body;
}

QList<QPair<QString, QString>> FeedbackWindowController::formFields(const Submission& s, const QString& ticket) {
    // A key that was not filled in gives an invalid variant and so an empty string: a form with
    // only a phone number still sends "email" and "qq", both empty.
    auto value = [&s](const char* key) { return s.values.value(QString::fromLatin1(key)).toString(); };
    return {
        {QStringLiteral("format"), QStringLiteral("json")},
        {QStringLiteral("ticket"), ticket},
        {QStringLiteral("entry_class"), s.enterClass},
        {QStringLiteral("fb_class"), value("type")},
        {QStringLiteral("email"), value("email")},
        {QStringLiteral("phone"), value("phone")},
        {QStringLiteral("qq"), value("qq")},
        {QStringLiteral("login_email"), s.loginEmail},
        {QStringLiteral("content"), value("content")},
        {QStringLiteral("player_version"), s.playerVersion},
        {QStringLiteral("record"), s.record},
        // There is no application log to send.
        {QStringLiteral("fb_applog"), QString()},
    };
}

// Blocks until the answer is there, so it belongs on a worker. A missing address, a failed
// transfer, an HTTP error status and an empty body each give no ticket.
std::optional<QString> FeedbackWindowController::getTicket(const Submission& s) {
    if (s.baseAddress.isEmpty()) {
        qCWarning(lcUi) << "getTicket: no feedback service configured";
        return std::nullopt;
    }
    const HttpResponse reply = HttpClient::shared().sendSync(
        HttpRequest::uncachedGet(QUrl(s.baseAddress + QStringLiteral("/f/b/p.html")), s.ticketTimeoutMs));
    if (reply.transferFailed()) {
        qCWarning(lcUi).noquote() << QStringLiteral("getTicket Httperror:%1%2").arg(reply.errorString).arg(reply.errorCode);
        return std::nullopt;
    }
    if (!reply.isHttpSuccess()) {
        qCWarning(lcUi).noquote() << QStringLiteral("getTicket Httperror:HTTP status %1").arg(reply.status);
        return std::nullopt;
    }
    // The whole body is the ticket, taken as it comes without trimming.
    const QString ticket = QString::fromUtf8(reply.body);
    if (ticket.isEmpty()) {
        qCWarning(lcUi) << "getTicket: empty ticket";
        return std::nullopt;
    }
    return ticket;
}

// Blocks like getTicket(). Success takes three things: the transfer worked, the HTTP status is a
// success, and the body is no refusal. A status of 200 with a "code" other than "A00000" is
// therefore a failure.
bool FeedbackWindowController::submitWithDic(const Submission& s, const QString& ticket) {
    const HttpResponse reply = HttpClient::shared().sendSync(HttpRequest::formPost(
        QUrl(s.baseAddress + QStringLiteral("/f/b/s.html")), formBody(formFields(s, ticket)), s.submitTimeoutMs));
    if (reply.transferFailed()) {
        qCWarning(lcUi).noquote() << QStringLiteral("submitWithDic Httperror:%1%2").arg(reply.errorString).arg(reply.errorCode);
        return false;
    }
    if (!reply.isHttpSuccess() || replyRefused(reply.body)) {
        // Logs at most the first 200 bytes of the body, which can be fewer than 200 characters.
        qCWarning(lcUi).noquote() << QStringLiteral("submitWithDic Httperror:HTTP status %1 %2")
                                         .arg(reply.status)
                                         .arg(QString::fromUtf8(reply.body.left(200)));
        return false;
    }
    qCInfo(lcUi).noquote() << QStringLiteral("submitWithDic success %1").arg(QString::fromUtf8(reply.body));
    return true;
}

// Applies from the next submission on; one already under way has its own copies.
void FeedbackWindowController::setRequestTimeouts(int ticketMs, int submitMs) {
    m_ticketTimeoutMs = ticketMs;
    m_submitTimeoutMs = submitMs;
}

// --- the other actions --------------------------------------------------------------------

void FeedbackWindowController::continueFeedback() {
    window();
    // An exclusive group does not let its checked button be unchecked, so the rule is lifted while
    // the choice is cleared.
    m_typeDetails->setExclusive(false);
    for (QAbstractButton* cell : m_typeDetails->buttons()) cell->setChecked(false);
    m_typeDetails->setExclusive(true);
    m_descText->setPlainText(QString());
    m_mobile->setText(QString());
    m_email->setText(QString());
    m_desTextCount->setText(QStringLiteral("%1/200").arg(0));
    m_feedbackDic.clear();
    m_submitStatus->hide();
    // m_playRecordsSent is left alone, so the next form goes out without the records.
    m_state = State::Form;
    m_feedbackEndView->hide();
    m_feedbackInputView->show();
}

// Closing does not cancel a submission under way: the worker goes on, and its outcome is still
// handled if the controller is alive by then.
void FeedbackWindowController::closeBtnClicked() { closeDialog(); }

void FeedbackWindowController::closeWindow() { closeDialog(); }

void FeedbackWindowController::addGroupToPasteboard() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(m_qqGroupId->title());
}

void FeedbackWindowController::applyTheme(ThemeManager& theme) {
    // Builds the window if needed, so a theme can be applied before it is first shown.
    window();
    const QColor dark = DialogTheme::color(theme, QStringLiteral("FeedbackTitle"), grey(51));
    const QColor warning = DialogTheme::color(theme, QStringLiteral("FeedbackWarning"), kWarningColor);
    for (QWidget* w : {static_cast<QWidget*>(m_title.data()), static_cast<QWidget*>(m_endTitle.data())}) {
        setTextColor(w, dark);
    }
    for (QLabel* l : {m_typeWarning.data(), m_desWarning.data(), m_conWarning.data(), m_submitStatus.data()}) {
        setTextColor(l, warning);
    }
    // A key the theme lacks gives the built-in grey again, not the colour of a theme applied
    // earlier; the text colours above work the same way.
    const QColor frame = DialogTheme::color(theme, QStringLiteral("FeedbackFieldBorder"), grey(190));
    for (RoundCornerView* v : {m_descView.data(), m_mobileView.data(), m_qqView.data()}) {
        v->setBorderColor(frame);
        v->update();
    }
}
