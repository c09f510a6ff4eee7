#pragma once

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

class ThemeManager;

// The pictures and texts of one row of the history and favourites panel.
struct HistoryRowLook {
    QString title;
    // The row's state text, hovered or not ("继续观看", "已看完"/"重新观看", "立即观看").
    std::function<QString(bool hovered)> stateText;
    // The picture at the row's start: the device of a play record, the star of a favourite.
    QString iconKey, iconHoverKey;
    // The image button at the row's end: delete (shown while hovered) or search (always).
    QString sideNormalKey, sideHoverKey, sideTip;
    bool sideOnlyWhenHovered = false;

    // The theme key of a play record's device picture by its terminal id.
    static QString deviceImageKey(int terminalId);
};

// The rows of the list and the one the pointer is over. Nothing is ever selected.
class HistoryRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Qt::DisplayRole is the title; the state text follows the pointer.
    enum Role { StateTextRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<HistoryRowLook> rows);
    const HistoryRowLook& look(int row) const { return m_rows.at(row); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex&) const override { return Qt::ItemIsEnabled; }

    int hoveredRow() const { return m_hovered; }
    bool isSideHovered() const { return m_overSide; }
    // -1: none. `overSide`: the pointer is on the row's image button.
    void setHovered(int row, bool overSide);
    bool isSideShown(int row) const;

private:
    void changed(int row);

    QList<HistoryRowLook> m_rows;
    int m_hovered = -1;
    bool m_overSide = false;
};

// Paints a row: its background, picture, title, state text and image button,
// in the theme's colours and pictures.
class HistoryRowDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    HistoryRowDelegate(ThemeManager* theme, QObject* parent);
    // Takes the theme's colours and pictures afresh.
    void themeChanged();
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The parts' places in a row's rectangle.
    static QRect iconRect(const QRect& row);
    static QRect sideRect(const QRect& row);

private:
    const QImage& picture(const QString& key) const;
    const QPixmap& icon(const QString& key) const;

    ThemeManager* m_theme;  // not owned; outlives the panel
    QColor m_background, m_backgroundHover, m_title, m_titleHover, m_state, m_stateHover;
    mutable QHash<QString, QImage> m_pictures;
    mutable QHash<QString, QPixmap> m_icons;
};

// The panel's list: the rows painted by one view. A press on a row plays its
// item, a press on its image button deletes or searches it; the keys scroll.
class HistoryRowList : public QListView {
    Q_OBJECT
public:
    HistoryRowList(ThemeManager* theme, QWidget* parent);
    HistoryRowModel* rows() const { return m_model; }
    void setRows(QList<HistoryRowLook> rows);
    void themeChanged();
    // Where a row and its image button lie on the viewport.
    QRect rowRect(int row) const;
    QRect sideRect(int row) const;

Q_SIGNALS:
    void rowClicked(int row);
    void sideClicked(int row);

protected:
    bool viewportEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void hoverAt(const QPoint& pos);

    ThemeManager* m_theme;  // not owned; outlives the panel
    HistoryRowModel* m_model;
    HistoryRowDelegate* m_delegate;
    // The pointer's last place on the viewport, while it is there.
    std::optional<QPoint> m_pointer;
};
