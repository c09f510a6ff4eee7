#pragma once

#include "download/DownloadImportHelper.h"
#include "download/windows/DownloadImportViews.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class ModalWindow;
class QWidget;
class ThemeManager;

// The import of an older product's downloads as the user meets it: a window
// with the three import views. A product button asks for that product's
// download folder (offered first), the import runs on its own thread, and
// its progress and outcome show; the result's "确定" closes the window.
class DownloadImportWindow : public QObject, public DownloadImportViewDelegate, public DownloadImportDelegate {
    Q_OBJECT
public:
    struct Hooks {
        // Asks for a folder, starting in `start`; empty when the user cancels.
        std::function<QString(QWidget* parent, const QString& start)> chooseFolder;
        // Records were added to the store.
        std::function<void()> imported;
        // The colours of the title, the texts and the product buttons.
        const ThemeManager* theme = nullptr;
    };

    DownloadImportWindow(std::unique_ptr<DownloadImportHelper> helper, Hooks hooks, QObject* parent = nullptr);
    ~DownloadImportWindow() override;

    // What the user reads at the end: how many came in, which did not and why.
    static QString resultText(int result, quint64 moved, const QList<DownloadImportHelper::NotImported>& notImported,
                              bool olderFolderKept);

    // Whether one of the older products left a download folder beside this
    // program's `downloadFolder`.
    static bool olderDownloadsExist(const QString& downloadFolder);

    // Runs the window modally from its welcome step.
    void showWindow();
    ModalWindow* window() const { return m_window.get(); }
    DownloadImportViewController* views() const { return m_views; }

    // DownloadImportViewDelegate: the two products, then the result's button.
    void leftButtonClicked() override;
    void rightButtonClicked() override;
    // DownloadImportDelegate: reports of the import thread.
    void dataPrepared(DownloadImportHelper* helper, quint64 needMove) override;
    void moveData(DownloadImportHelper* helper, quint64 didMove, quint64 needMove) override;
    void moveDataComplete(DownloadImportHelper* helper, quint64 didMove, int result) override;

private:
    void importFrom(const QString& productFolder);
    void showResult(bool success, const QString& text);

    std::unique_ptr<DownloadImportHelper> m_helper;
    Hooks m_hooks;
    std::unique_ptr<ModalWindow> m_window;
    QPointer<DownloadImportViewController> m_views;
};
