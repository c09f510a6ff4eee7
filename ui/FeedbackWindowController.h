#pragma once

#include "ui/ColorTextButton.h"
#include "ui/DialogWindowController.h"
#include "ui/RoundCornerView.h"
#include "ui/TextField.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPair>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QVariantMap>

#include <functional>
#include <future>
#include <optional>

class ThemeManager;

// The feedback form: a problem category, a description of at most 200
// characters and a phone number or QQ number / e-mail address, sent with the
// recent play records and the versions of the application and the player
// engine in two requests (a ticket, then the form). The end view appears only
// once the service took the form; a failed ticket or form leaves the form
// filled with a failure notice, so the user can send it again.
class FeedbackWindowController : public DialogWindowController {
    Q_OBJECT
public:
    enum class State { Form, Sending, End };

    static constexpr int kDescriptionLimit = 200;
    static constexpr int kPhoneLimit = 11;
    static constexpr int kContactLimit = 30;

    // `enterClass`: where the window was opened from ("statusbar", "mainUIR",
    // "playUIR", "outplayUIR"); sent as "entry_class".
    explicit FeedbackWindowController(const QString& enterClass, QObject* parent = nullptr);
    ~FeedbackWindowController() override;

    // The recent play records as JSON text (none when there are none),
    // registered by the play-record store; only long videos when asked.
    using PlayRecordsSource = std::function<std::optional<QString>(bool longVideosOnly)>;
    static void setPlayRecordsSource(PlayRecordsSource source);
    // The support group's number (a setting: "dialogs/feedback.json").
    static QString supportGroupNumber();
    // The categories offered, in order; the chosen title is sent as "fb_class".
    static QStringList categoryTitles();

    void submitFeedback();
    void continueFeedback();
    void closeBtnClicked();
    void closeWindow();
    void addGroupToPasteboard();

    // Every character is an ASCII digit; true for the empty text.
    static bool digitalCheck(const QString& text);
    static bool emailCheck(const QString& text);

    // The form body: name=value pairs joined by "&", every value percent-encoded.
    static QByteArray formBody(const QList<QPair<QString, QString>>& fields);

    // What one submission sends; the job owns its copy.
    struct Submission {
        QString baseAddress;
        QString enterClass;
        QVariantMap values;  // "type", "content", "phone", "qq", "email"
        QString loginEmail;
        QString playerVersion;
        QString record;
        // The play records being read when the form went; they become `record`
        // on the worker that sends it.
        std::shared_future<std::optional<QString>> pendingRecords;
        int ticketTimeoutMs = 10000;
        int submitTimeoutMs = 20000;
    };
    // The twelve fields of the form for `submission` with `ticket`.
    static QList<QPair<QString, QString>> formFields(const Submission& submission, const QString& ticket);
    // The ticket, or none when the ticket page failed. Worker threads only.
    static std::optional<QString> getTicket(const Submission& submission);
    // True when the service took the form. Worker threads only.
    static bool submitWithDic(const Submission& submission, const QString& ticket);

    // Tests shorten the request time-outs.
    void setRequestTimeouts(int ticketMs, int submitMs);

    State state() const { return m_state; }
    QVariantMap feedbackDic() const { return m_feedbackDic; }
    // The records this window's form carries; waits for their read.
    std::optional<QString> playRecords() const;
    QString enterClass() const { return m_enterClass; }

    void applyTheme(ThemeManager& theme);

    QWidget* feedbackInputView() const { return m_feedbackInputView; }
    QWidget* feedbackEndView() const { return m_feedbackEndView; }
    QButtonGroup* typeDetails() const { return m_typeDetails; }
    QPlainTextEdit* descText() const { return m_descText; }
    QLabel* desTextCount() const { return m_desTextCount; }
    TextField* mobile() const { return m_mobile; }
    TextField* email() const { return m_email; }
    RoundCornerView* descView() const { return m_descView; }
    RoundCornerView* mobileView() const { return m_mobileView; }
    RoundCornerView* qqView() const { return m_qqView; }
    QLabel* typeWarning() const { return m_typeWarning; }
    QLabel* desWarning() const { return m_desWarning; }
    QLabel* conWarning() const { return m_conWarning; }
    QLabel* submitStatus() const { return m_submitStatus; }
    ColorTextButton* submitBtn() const { return m_submitBtn; }
    ColorTextButton* closeBtn() const { return m_closeBtn; }
    ColorTextButton* continueBtn() const { return m_continueBtn; }
    ColorTextButton* textCloseBtn() const { return m_textCloseBtn; }
    ColorTextButton* qqGroupId() const { return m_qqGroupId; }

Q_SIGNALS:
    // A submission job ended; the window shows the end view or the failure.
    void submissionFinished(bool succeeded);

protected:
    QWidget* loadWindow() override;
    void windowDidLoad() override;

private:
    void descriptionDidChange();
    void mobileDidChange();
    void emailDidChange();
    void submissionDidFinish(bool succeeded);
    void showWarning(QLabel* warning, const QString& text = QString());
    QString selectedCategory() const;

    QString m_enterClass;
    QVariantMap m_feedbackDic;
    // Read off the GUI thread when the window loads; sent with the first form that goes.
    std::shared_future<std::optional<QString>> m_playRecords;
    bool m_playRecordsSent = false;
    State m_state = State::Form;
    bool m_settingDescription = false;
    int m_ticketTimeoutMs = 10000;
    int m_submitTimeoutMs = 20000;

    QPointer<QWidget> m_feedbackInputView, m_feedbackEndView;
    QPointer<QButtonGroup> m_typeDetails;
    QPointer<QPlainTextEdit> m_descText;
    QPointer<QLabel> m_desTextCount;
    QPointer<TextField> m_mobile, m_email;
    QPointer<RoundCornerView> m_descView, m_mobileView, m_qqView;
    QPointer<QLabel> m_typeWarning, m_desWarning, m_conWarning, m_submitStatus;
    QPointer<QLabel> m_title, m_endTitle, m_endText, m_groupCaption;
    QPointer<ColorTextButton> m_submitBtn, m_closeBtn, m_continueBtn, m_textCloseBtn, m_qqGroupId;
};
