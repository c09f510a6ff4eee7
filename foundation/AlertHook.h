#pragma once

#include <QString>

#include <functional>

// The custom alert: the message box that asks the user a question or reports a
// failure. The box itself is drawn by the controls library, which registers a
// presenter here at start-up, so that foundation code can show alerts without
// depending on the controls.
struct AlertRequest {
    QString messageText;
    QString informativeText;
    QString leftButtonText;   // empty: no left button
    QString rightButtonText;
    int alertType = 0;        // 1 success icon, 2 warning icon, else the success icon
    bool showCloseButton = true;
};

// Answers of the alert.
constexpr int kAlertLeftButton = 1001;
constexpr int kAlertRightButton = 1000;
constexpr int kAlertCloseButton = -1000;

using AlertPresenter = std::function<int(const AlertRequest&)>;

// An empty presenter removes the registered one.
void setAlertPresenter(AlertPresenter presenter);
bool hasAlertPresenter();

// Shows the alert modally and blocks until the user answers. Called off the
// main thread, it hands the call to the main thread and waits. Without a
// presenter nothing is shown and the answer is kAlertCloseButton (neither
// button pressed).
int showCustomAlert(const AlertRequest& request);
int showCustomAlert(const QString& messageText, const QString& informativeText, const QString& leftButtonText,
                    const QString& rightButtonText, int alertType, bool showCloseButton = true);

// The fixed download alerts.
int downloadOkAlert();
int downloadDuplicateAlert();
void showForbidDownloadAlert();
// downloadOkAlert; on "查看列表" the main window shows its offline-download page.
void addDownloadTaskOkAlert();

// How the offline-download page is shown; the main window registers it.
void setOfflinePagePresenter(std::function<void()> presenter);
