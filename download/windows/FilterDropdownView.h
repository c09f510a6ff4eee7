/*
 * Declares a drop-down panel and the text items it is filled with. The owner sets the two
 * callbacks, calls changeThemeStyle for images and colours, and calls reloadFitlerItems whenever
 * the choices or the selection change. The panel owns its items, passes its three colours down to
 * them and rebuilds them on each reload.
 */
#pragma once

#include "download/windows/DownloadFormats.h"
#include "download/windows/OfflineButtons.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class DownloadThemeManager;

// One choice of a filter list: 0 normal, 1 hover, 2 selected. The release
// over it sends the action.
class FilterItem : public QWidget {
    Q_OBJECT
public:
    FilterItem(const FilterChoice& choice, QWidget* parent = nullptr);
    FilterChoice choice() const { return m_choice; }
    quint64 state() const { return m_state; }
    // The value is stored unchecked; painting treats anything above 1 as selected.
    void setState(quint64 s) { m_state = s; update(); }
    void setNormalColor(const QColor& n, const QColor& h, const QColor& p);
    QColor currentColor() const;
    // The text's size in the item's font.
    static QSizeF measured(const QString& text);

Q_SIGNALS:
    void clicked();

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    FilterChoice m_choice;
    quint64 m_state = 0;
    QColor m_normal = Qt::gray, m_hover = Qt::white, m_push = QColor(69, 176, 0);
};

// The drop-down panel of one filter, laid out for the number of choices.
class FilterDropdownView : public QWidget {
    Q_OBJECT
public:
    explicit FilterDropdownView(QWidget* parent = nullptr);
    void reloadFitlerItems(const QList<FilterChoice>& items, int selectedId);
    // The list is a copy, but its pointers are the live items, which the next reload deletes.
    QList<FilterItem*> items() const { return m_items; }
    int backgroundNumber() const { return m_background; }
    QSizeF backgroundSize(int number) const;
    double maxWidth() const { return m_maxWidth; }
    double maxHeight() const { return m_maxHeight; }
    void changeThemeStyle(const DownloadThemeManager& theme);
    // Both callbacks may stay unset, as they are tested before each call. This one runs directly
    // within the item's mouse release.
    std::function<void(const FilterChoice&)> handleFilterItemClicked;
    std::function<void()> checkToHideFilterView;
    // The pause after the pointer leaves before the panel closes.
    void setLeaveDelay(int ms) { m_hideTimer.setInterval(ms); }
    // QWidget's show() and hide() go through this virtual method, so the hover flag is restored
    // however the panel is hidden.
    void setVisible(bool visible) override;

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QList<FilterItem*> m_items;
    QImage m_images[3], m_header, m_middle, m_bottom;
    // Counts from 1, while m_images counts from 0; background 1 can also be drawn from the header,
    // middle and bottom images.
    int m_background = 1;
    double m_maxWidth = 0, m_maxHeight = 0;
    // Used until changeThemeStyle runs; a reload before that hands these defaults to the items.
    QColor m_normal = Qt::gray, m_hover = Qt::white, m_push = QColor(69, 176, 0);
    QTimer m_hideTimer;
};
