#pragma once

#include "download/windows/DownloadWindowServices.h"
#include "download/windows/OfflineDownloadSource.h"
#include "download/windows/OfflinePageViews.h"
#include "download/windows/SpeedDownloadTipsView.h"
#include "mainwindow/OfflinePageHost.h"
#include "platform/NotificationCenter.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class DownloadThemeManager;

// The offline-download page (channel 104 of the main window): the download
// records grouped by album with live progress, status texts and commands,
// the filters, sorts and selection for the batch commands, the speed-up
// trial and the settings window.
class OfflineDownloadController : public QObject, public OfflinePageHost {
    Q_OBJECT
public:
    struct Hooks {
        // Asks before a finished download is deleted with its file; true deletes.
        std::function<bool(const QString& tvName)> confirmDeleteFinished;
        // Runs the settings window modally.
        std::function<void()> showSettingWindow;
        // Whether an older product's downloads are there to import, and the import's window.
        std::function<bool()> olderDownloadsExist;
        std::function<void()> showImportWindow;
        // Downloads more episodes of an album (the routing with source 4).
        std::function<void(const QVariantMap& dic)> downloadMore;
        std::function<void()> hideMainWindowPopups;
        std::function<void()> sendClickToPlayLog;
        std::function<void()> sendSpeedDownloadClickLog;
        // Reads and writes the date of the last speed-up trial.
        std::function<std::optional<QDateTime>()> lastSpeedTrial;
        std::function<void(const QDateTime&)> setLastSpeedTrial;
        std::function<QDateTime()> now;
        // The page the speed-up tip's link opens.
        std::function<QUrl()> speedUpPage;
    };

    OfflineDownloadController(OfflineDownloadSource& source, DownloadThemeManager& theme,
                              DownloadWindowServices services, Hooks hooks, QObject* parent = nullptr);
    ~OfflineDownloadController() override;

    // OfflinePageHost
    QWidget* offlineDonwloadView() override { return m_root; }
    void uncheckSelectAll() override;
    void cleanTheSelectedFilm() override { m_selected.clear(); }
    void refreshCategoryFilterItemsArray() override;
    void setDataWithNeedsDisplay() override;

    void changeThemeStyle();
    void checkToHideFilterView();
    void hideBatchButtons() { headerView()->setBatchButtonWhetherHidden(true); }

    // Live updates from the download engine, by (albumId, tvid).
    void recordProgressed(const QString& albumId, const QString& tvid, qint64 downloadLen, qint64 fileLen);
    void recordStatusChanged(const QString& albumId, const QString& tvid, int status,
                             const QString& failureText = QString());

    // The views, for the main window and the tests.
    OfflineDownloadView* root() const { return m_root; }
    DownloadTableView* myTableView() const { return m_table; }
    OfflineDownloadHeaderView* headerView() const { return m_header; }
    OfflineDownloadBackgroundView* speedView() const { return m_speedView; }
    FilterDropdownView* downloadFilterView() const { return m_filterView; }
    DownloadIntroduceView* introduceView() const { return m_introduce; }
    SpeedDownloadTipsView* speedTipsView() const { return m_speedTips; }
    ColorTextButton* importButton() const { return m_importButton; }
    const QList<OfflineRow>& downloadList() const { return m_list; }
    QList<OfflineRecord> selection() const { return m_selected; }
    QList<FilterChoice> statusFilterItems() const { return m_statusItems; }
    QList<FilterChoice> categoryFilterItems() const { return m_categoryItems; }

    // The row actions (the control's row is found from the control).
    void controlButtonClicked(QWidget* sender);
    void deleteRow(QWidget* sender);
    void downloadMoreButtonClicked(QWidget* sender);
    void speedDownload(QWidget* sender);
    void selectIt(QWidget* sender);
    void didDoubleClickFolderRow(int row);
    // The header and bar actions.
    void selectAll();
    void arrayBeginDown();
    void arrayPause();
    void arrayDelete();
    void sortByNameButtonClicked();
    void sortByDataButtonClicked();
    void downloadSettingButtonClicked();
    void showFilterPopup(bool status);
    void handleFilterItemClicked(const FilterChoice& item);
    bool canTrySpeedDownload() const;

private:
    void buildViews();
    void layoutViews();
    void getDownloadList();
    void reloadTable();
    void fillRow(int row);
    int indexOfRecord(const QString& albumId, const QString& tvid) const;
    int groupRowOf(const QString& albumId) const;
    bool selectionHas(const OfflineRecord& r) const;
    void removeFromSelection(const OfflineRecord& r);
    int selectedCountOfAlbum(const QString& albumId) const;
    void setGroupSelection(const OfflineRecord& r, bool state);
    void updateSelectAllAndBatch();
    void needReloadData();
    void setSortButtonState(int item);
    void playMovieInTableView(int row);
    void refreshDiskAndSpeed();
    void showSpeedDownloadTips(const Notification& n);
    bool pointerMayKeepTip() const;
    QList<FilterChoice> prepareAllDownloadCategroyFilter();

    OfflineDownloadSource& m_source;
    DownloadThemeManager& m_theme;
    DownloadWindowServices m_services;
    Hooks m_hooks;
    QPointer<OfflineDownloadView> m_root;
    QPointer<DownloadTableView> m_table;
    QPointer<OfflineDownloadHeaderView> m_header;
    QPointer<OfflineDownloadBackgroundView> m_speedView;
    QPointer<FilterDropdownView> m_filterView;
    QPointer<DownloadIntroduceView> m_introduce;
    QPointer<SpeedDownloadTipsView> m_speedTips;
    QPointer<ColorTextButton> m_importButton;
    QList<OfflineRow> m_list;
    QList<OfflineRecord> m_selected;
    QList<FilterChoice> m_statusItems, m_categoryItems;
    QDateTime m_dateJustAgo;
    QTimer m_hideTipTimer;
    bool m_everListed = false;
};
