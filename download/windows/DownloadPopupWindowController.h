#pragma once

#include "download/windows/DownloadWindowServices.h"
#include "download/windows/EpisodeChooserButtons.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <set>

#include "ui/CheckBox.h"
class ModalWindow;

// The dated-programme chooser puts its own view into a chooser window and
// takes its confirm and select-all clicks.
class DownloadPopupWindowControllerDelegate {
public:
    virtual ~DownloadPopupWindowControllerDelegate() = default;
    virtual void onConfirmButtonClicked() = 0;
    virtual void onAllSelectButtonClicked(CheckBox* box) = 0;
};

// The modal window "离线选集" in which the user picks episodes of a numbered
// series: one button per episode, range buttons of 50 for longer albums,
// paid and members-only marks, select-all and a confirm button with the
// count. Confirmed picks become task dictionaries for the download manager.
class DownloadPopupWindowController : public QObject, public CollectionButtonsDelegate {
    Q_OBJECT
public:
    static constexpr int kWindowWidth = 570;
    explicit DownloadPopupWindowController(DownloadWindowServices services, QObject* parent = nullptr);
    ~DownloadPopupWindowController() override;

    // Origin of the album data: 1 the album-information reply, other values page data.
    int whichType = 0;
    QVariantMap dicVideoInfo;
    int downloadSource = 0;
    std::set<quint64> buttonsHasSelected;
    DownloadPopupWindowControllerDelegate* delegate = nullptr;

    // Loads the window (made on first use).
    void showWindow();
    ModalWindow* window();
    QLabel* fileNameLable() { window(); return m_fileNameLable; }
    // Shows `name` (from the service) then `rest` (the counts) on the title
    // line: a name too long for the field is cut once, with an ellipsis, so
    // the counts stay in sight.
    void setTitleLine(const QString& name, const QString& rest);
    PopupConfirmButton* conButton() { window(); return m_conButton; }
    PopupCancelButton* cancelButton() { window(); return m_cancelButton; }
    CheckBox* allSelectedImg() { window(); return m_allSelectedImg; }
    QLabel* playTipText() { window(); return m_playTipText; }
    QWidget* mainView() { window(); return m_mainView; }

    // Sizes the window and lays the buttons out for n episodes (0 does nothing).
    void putAllButtons(quint64 n);
    // Empties the chooser.
    void cleanSets();
    // Play mode: the confirm, cancel and select-all controls go, the tip shows at x.
    void setPlayTipOriginx(double x);
    // Centres and runs the window modally; the end code.
    qint64 runModal();
    // Resizes the window's frame and re-places the fixed controls.
    void setFrameHeight(int height);

    const QList<CollectionsButton*>& selectButtons() const { return m_selectButtons; }
    const QList<SetButton*>& setButtons() const { return m_setButtons; }
    const QList<SetButton*>& setVIPButtons() const { return m_setVIPButtons; }
    quint64 allSetNum() const { return m_allSetNum; }

    // The actions.
    void confirmButton();
    void closeWindowUseCancelButton();
    void selectAllButtons();
    void buttonSingle(SetButton* button);
    void buttonRangeClicked(CollectionsButton* range);

    // The task dictionaries of the current picks, and whether a members-only
    // pick stops them (service data only).
    struct Assembly {
        QVariantList tasks;
        QString channelId;
        bool needsMembership = false;
        QString albumId;
    };
    Assembly assemble() const;

    // The album's episodes in number order: the reply's entries without its
    // trailers and previews, or the page data's.
    static QVariantList episodesOf(const QVariantMap& dicVideoInfo, int whichType);

    void addButtonWithRect(const QRectF& rect, double widthInterSpace, int type, int index) override;
    void addSeparator(const QRectF&) override {}

private:
    struct EntryMarks {
        bool paid = false;
        bool membersOnly = false;
        bool downloaded = false;
    };
    // What episode `number` is marked as (nothing beyond the list).
    EntryMarks marksOf(quint64 number) const;
    void buildWindow();
    void checkIsVIPORAlreadyDownlaod(SetButton* button);
    void setSelectedButton();
    void updateCheckBoxForCurrentRange();
    CollectionsButton* currentRange() const;
    bool allSelectableChosen() const;
    void setDownloadCount();

    DownloadWindowServices m_services;
    std::unique_ptr<ModalWindow> m_window;
    QPointer<QWidget> m_mainView;
    QPointer<QLabel> m_fileNameLable, m_playTipText;
    QPointer<PopupConfirmButton> m_conButton;
    QPointer<PopupCancelButton> m_cancelButton;
    QPointer<CheckBox> m_allSelectedImg;
    CollectionButtons m_collectionButtons;
    QVariantList m_arrayVideosInfo;
    QList<CollectionsButton*> m_selectButtons;
    QList<SetButton*> m_setButtons;
    QList<SetButton*> m_setVIPButtons;
    QList<SetButton*> m_downloadedButtons;
    quint64 m_allSetNum = 0;
};
