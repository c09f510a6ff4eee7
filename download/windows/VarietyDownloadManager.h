#pragma once

#include "download/windows/DownloadPopupWindowController.h"
#include "download/windows/DownloadWindowServices.h"
#include "download/windows/EpisodeChooserButtons.h"
#include "download/windows/VarietyModels.h"
#include "download/windows/VarietyView.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class ModalWindow;

// The chooser for programmes whose episodes go by date: the user picks a
// year, a month and episodes of it; the picks are queued for download, or in
// play mode one clicked episode plays.
class VarietyDownloadManager : public QObject,
                               public SimpleCollectionViewDelegate,
                               public DownloadPopupWindowControllerDelegate {
    Q_OBJECT
public:
    // One GET; the body, or nothing on a transfer or HTTP failure.
    using Fetch = std::function<void(const QUrl& url, std::function<void(std::optional<QByteArray> body)> done)>;
    // Runs the chooser window modally and answers its end code.
    using RunWindow = std::function<qint64(ModalWindow* window)>;

    explicit VarietyDownloadManager(DownloadWindowServices services, QObject* parent = nullptr);
    ~VarietyDownloadManager() override;
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }
    void setRunWindow(RunWindow run) { m_runWindow = std::move(run); }

    // The entry: an album description, the download source and play mode.
    void parseVarietyDownloadData(const QVariantMap& dic, int downloadSource, bool isSupportPlay);

    bool canShowWindow() const { return m_canShow; }
    Variety* variety() const { return m_variety.get(); }
    VarietyView* varietyView() const { return m_view; }
    DownloadPopupWindowController* windowController() const { return m_window.get(); }
    // The picks, by episode id: two episodes of one date and subtitle stay two.
    const QMap<QString, QPointer<VarietyItem>>& selectedVarietyDic() const { return m_selected; }

    // The task dictionary of one picked episode.
    QVariantMap taskFor(const VarietyItem& item) const;

    void onConfirmButtonClicked() override;
    void onAllSelectButtonClicked(CheckBox* box) override;
    ColorTextButton* addButtonWithRect(const QRectF& rect, int type, int index) override;
    void addButtonCompelete(ColorTextButton* button, int type, int index) override;
    void buttonClicked(ColorTextButton* button, const QList<ColorTextButton*>& buttons) override;
    void varietyItemClicked(VarietyItemButton* button);

private:
    struct Request {
        QString channelId, sourceCode, albumId, albumTitle, picUrl, desc, defaultTvid;
        int source = 0;
    };
    void fetchYearAndMonthInfo(const Request& request);
    void handleYearList(const Request& request, const std::optional<QByteArray>& body);
    void fetchMonth(const Request& request, VarietyYear* year, VarietyMonth* month, const QString& yearKey,
                    const QString& monthKey);
    void handleMonth(VarietyYear* year, VarietyMonth* month, const QString& defaultTvid,
                     const std::optional<QByteArray>& body);
    void showVarietySelectionWindow();
    void itemSelectionChanged(VarietyItem* item);
    void setConfirmCount();
    void clickYear(ColorTextButton* button);
    void clickMonth(ColorTextButton* button);
    void playMovieWithVarietyItem(VarietyItem* item);

    DownloadWindowServices m_services;
    Fetch m_fetch;
    RunWindow m_runWindow;
    std::unique_ptr<Variety> m_variety;
    QMap<QString, QPointer<VarietyItem>> m_selected;
    std::unique_ptr<DownloadPopupWindowController> m_window;
    QPointer<VarietyView> m_view;
    bool m_canShow = true;
    bool m_play = false;
    // Replies for an earlier model are dropped.
    quint64 m_generation = 0;
};
