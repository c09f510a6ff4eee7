#pragma once

#include "download/windows/OfflineButtons.h"
#include "ui/ColorTextButton.h"

#include <QList>
#include <QPointer>
#include <QRectF>

// Button types of the grids: 1 range, 2 episode (series chooser), 3 year,
// 4 month (dated-programme chooser).
enum ChooserButtonType { kRangeButton = 1, kEpisodeButton = 2, kYearButton = 3, kMonthButton = 4 };

// A chooser button with a number (an episode or a range) and a selected look.
class ButtonInPopupDownload : public ColorTextButton {
    Q_OBJECT
public:
    using ColorTextButton::ColorTextButton;
    bool isSelected() const { return m_isSelected; }
    // Also sets the highlight, which draws the selected image.
    void setIsSelected(bool selected);
    quint64 setNum() const { return m_setNum; }
    void setSetNum(quint64 n) { m_setNum = n; update(); }

private:
    bool m_isSelected = false;
    quint64 m_setNum = 0;
};

// A range button (1-50, 51-100, ...).
class CollectionsButton : public ButtonInPopupDownload {
    Q_OBJECT
public:
    using ButtonInPopupDownload::ButtonInPopupDownload;
    // Select-all was applied to this range.
    bool isAllSelected() const { return m_isAllSelected; }
    void setIsAllSelected(bool all) { m_isAllSelected = all; }

private:
    bool m_isAllSelected = false;
};

// An episode button; a paid episode is disabled, and either mark shows the badge.
class SetButton : public ButtonInPopupDownload {
    Q_OBJECT
public:
    using ButtonInPopupDownload::ButtonInPopupDownload;
    bool isVIP() const { return m_isVIP; }
    void setIsVIP(bool paid);
    bool isOnlyVIPDownload() const { return m_isOnlyVIPDownload; }
    void setIsOnlyVIPDownload(bool only) { m_isOnlyVIPDownload = only; }
    bool showsBadge() const { return m_isVIP || m_isOnlyVIPDownload; }
    // Already in the download list: disabled, with a tick in its corner.
    bool isDownloaded() const { return m_isDownloaded; }
    void setIsDownloaded(bool downloaded);
    // The user may pick it: neither paid nor downloaded already.
    bool isOffered() const { return !m_isVIP && !m_isDownloaded; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void updateEnabled();
    bool m_isVIP = false;
    bool m_isOnlyVIPDownload = false;
    bool m_isDownloaded = false;
};

// The series chooser's side of its grid: it makes and places the buttons.
class CollectionButtonsDelegate {
public:
    virtual ~CollectionButtonsDelegate() = default;
    // `rect` is the row's first rectangle (bottom-up); the button goes at `index` within the row.
    virtual void addButtonWithRect(const QRectF& rect, double widthInterSpace, int type, int index) = 0;
    virtual void addSeparator(const QRectF& rect) = 0;
};

// Rows of buttons for the series chooser; the delegate makes them.
class CollectionButtons {
public:
    CollectionButtonsDelegate* collectionButtonsDelegate = nullptr;
    void putSelectButtons(int count, int perRow, QRectF first, double widthInterSpace, double heightInterSpace,
                          int type);
    void putButtonInRow(int count, const QRectF& first, double widthInterSpace, int type);
};

// The dated-programme chooser's side of its rows.
class SimpleCollectionViewDelegate {
public:
    virtual ~SimpleCollectionViewDelegate() = default;
    virtual ColorTextButton* addButtonWithRect(const QRectF& rect, int type, int index) = 0;
    virtual void addButtonCompelete(ColorTextButton* button, int type, int index) = 0;
    virtual void buttonClicked(ColorTextButton* button, const QList<ColorTextButton*>& buttons) = 0;
};

// A row view that places, targets and keeps the buttons its delegate makes.
// Rectangles are bottom-up within the view.
class SimpleCollectionView : public QWidget {
    Q_OBJECT
public:
    explicit SimpleCollectionView(QWidget* parent = nullptr);
    SimpleCollectionViewDelegate* delegate = nullptr;
    double widthInterSpace = 0;
    double heightInterSpace = 0;
    const QList<ColorTextButton*>& layOutButtonArray() const { return m_buttons; }
    int separatorCount() const { return m_separators; }
    void putSelectButtons(int count, int perRow, QRectF first, double widthGap, double heightGap, int type);
    void putButtonInRow(int count, const QRectF& first, int type);
    void addButtonWithRect(const QRectF& rect, int type, int index);
    void addSeparator(const QRectF& rect);
    // Places a bottom-up rectangle.
    QRect toWidget(const QRectF& bottomUp) const;

private:
    QList<ColorTextButton*> m_buttons;
    int m_separators = 0;
};

// The chooser's confirm button, with the number of chosen episodes.
class PopupConfirmButton : public PopupButton {
    Q_OBJECT
public:
    explicit PopupConfirmButton(QWidget* parent = nullptr);
    quint64 downloadNum() const { return m_downloadNum; }
    // Enabled exactly while the count is not 0.
    void setDownloadNum(quint64 n);
    QString title() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    quint64 m_downloadNum = 0;
};

class PopupCancelButton : public PopupButton {
    Q_OBJECT
public:
    explicit PopupCancelButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};

// The selection button look shared by the choosers.
void applyChooserButtonLook(ColorTextButton* button);
