#pragma once

#include "download/windows/CustomProgressIndicator.h"
#include "download/windows/FilterDropdownView.h"
#include "download/windows/OfflineButtons.h"
#include "ui/CheckBox.h"
#include "ui/ColorTextButton.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

class DownloadThemeManager;
class ThemeManager;

inline const QString kHideDownloadFilterPopup = QStringLiteral("HIDE_DOWNLOAD_FILTER_POPUP");
inline const QString kScrollOfflineTable = QStringLiteral("SCROLL_OFFLINE_TABLE");

// One line of text of a row: 0 normal, 1 highlighted, other states draw nothing.
class DownloadItemView : public QWidget {
    Q_OBJECT
public:
    explicit DownloadItemView(QWidget* parent = nullptr);
    QString textContent() const { return m_text; }
    void setTextContent(const QString& text) { m_text = text; update(); }
    qint64 itemViewState() const { return m_state; }
    void setDownloadItemState(qint64 s) { m_state = s; update(); }
    void changeThemeStyle(const DownloadThemeManager& theme);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_text;
    qint64 m_state = 0;
    QColor m_normal = QColor::fromRgbF(0.6f, 0.6f, 0.6f), m_hover = Qt::white;
};

// The row of one record or album group.
class DownloadTableCellView : public QWidget {
    Q_OBJECT
public:
    explicit DownloadTableCellView(QWidget* parent = nullptr);
    CheckBox* selectButton;
    ControlButton *pauseButton, *deleteButton, *downloadMoreButton, *speedButton;
    CustomProgressIndicator* downloadProgress;
    DownloadItemView *countView, *fileNameView, *dateView, *fileSizeView;
    QColor fill() const { return m_fill; }
    void setFill(const QColor& c) { m_fill = c; update(); }
    void setRowColor(const QColor& c) { m_rowColor = c; update(); }
    void restDownloadTableCellView();
    void changeThemeStyle(const DownloadThemeManager& theme);
    // The row lights while the pointer is over it, unless a drop-down covers it.
    void highlight();
    // The name column's width in a row of that width.
    static int nameColumnWidth(int rowWidth) { return std::max(160, rowWidth / 4); }

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QList<QWidget*> parts() const;
    QColor m_fill, m_rowColor, m_hoverColor;
};

// The list: rows in a scroll area with the page's dark look. Only the rows
// in view, and a screenful either side, have a view; a row gets its view as
// it comes near and is filled through `onFillRow`.
class DownloadTableView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 50;
    explicit DownloadTableView(QWidget* parent = nullptr);
    // Replaces the rows by `count` fresh ones.
    void setRowCount(int count);
    int numberOfRows() const { return m_count; }
    // The row's view while it has one (in or near view), else null.
    DownloadTableCellView* viewAtRow(int row) const;
    int rowForView(const QWidget* view) const;
    void scrollRowToVisible(int row);
    void changeThemeStyle(const DownloadThemeManager& theme);
    std::function<void(int row)> onFillRow;
    std::function<void(int row)> onDoubleClick;
    std::function<void()> onMouseDown;

protected:
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // Gives the rows near the view their views and takes the others' away.
    void placeRows();
    void dropRow(int row);

    QWidget* m_body;
    int m_count = 0;
    QMap<int, DownloadTableCellView*> m_views;  // row -> its view
};

// The list header: select-all, the sort buttons and the batch commands.
class OfflineDownloadHeaderView : public QWidget {
    Q_OBJECT
public:
    explicit OfflineDownloadHeaderView(QWidget* parent = nullptr);
    SortButton* sortByNameButton;
    SortButton* sortByDataButton;
    CheckBox* selectAllFilmCheckBox;
    BatchOperationButton *batchBeginButton, *batchPauseButton, *batchDeleteButton, *operationName;
    void setBatchButtonWhetherHidden(bool hidden);
    void changeThemeStyle(const DownloadThemeManager& theme);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QColor m_backgroundColor = QColor(36, 36, 36);
};

// The bar above the list: the two filters, the speed, the disk use and the settings.
class OfflineDownloadBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit OfflineDownloadBackgroundView(QWidget* parent = nullptr);
    ColorTextButton *avraButton, *diskSize;
    CheckBox* settingImg;
    QLabel *statusText, *categoryText;
    FilterButton *statusFilterButton, *categoryFilterButton;
    // YES the status list, NO the category list.
    std::function<void(bool status)> showFilterPopup;
    std::function<void()> hideFilterPopup;
    std::function<void()> hideMainWindowPopups;
    void statusFilterButtonClicked() { filterButtonClicked(true); }
    void categoryFilterButtonClicked() { filterButtonClicked(false); }
    void changeThemeStyle(const DownloadThemeManager& theme);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void filterButtonClicked(bool status);
    QColor m_backgroundColor = QColor(36, 36, 36);
};
