#pragma once

#include <QObject>

#include <functional>
#include <memory>

class AppDownloads;
class DownloadChooserWindows;
class DownloadNotifyTipManager;
class DownloadPopupWindowController;
class DownloadThemeManager;
class ManagerOfflineSource;
class OfflineDownloadController;
class VarietyDownloadManager;

// The download windows as the program runs them: the offline page in the
// main window, the two episode choosers behind the request routing, the
// added-download alert and the completion notices.
class AppDownloadWindows : public QObject {
    Q_OBJECT
public:
    // Opens the membership purchase window for an offer (its pop type and source).
    using PurchaseOpener = std::function<qint64(const QString& popType, int source)>;
    AppDownloadWindows(AppDownloads& downloads, PurchaseOpener purchase, QObject* parent = nullptr);
    ~AppDownloadWindows() override;

    // The offline page, built the first time something asks for it (the main
    // window, with channel 104): the launch does not pay for its widgets.
    OfflineDownloadController* offlinePage();
    DownloadNotifyTipManager* notices() const { return m_notices.get(); }
    // The program was reopened from its icon.
    void hideDockTip();
    // The import of an older product's downloads, offered by the offline page.
    void showImportWindow();

private:
    class PageHost;
    void showAddedAlert(bool duplicate);
    void downloadCompleted(const QVariantMap& userInfo);

    AppDownloads& m_downloads;
    std::unique_ptr<DownloadThemeManager> m_theme;  // made with the page
    std::unique_ptr<ManagerOfflineSource> m_source;
    std::function<std::unique_ptr<OfflineDownloadController>()> m_makePage;
    std::unique_ptr<OfflineDownloadController> m_page;  // null until asked for
    std::unique_ptr<PageHost> m_pageHost;               // the main window's handle on it
    std::unique_ptr<DownloadPopupWindowController> m_series;
    std::unique_ptr<VarietyDownloadManager> m_variety;
    std::unique_ptr<DownloadChooserWindows> m_choosers;
    std::unique_ptr<DownloadNotifyTipManager> m_notices;
};
