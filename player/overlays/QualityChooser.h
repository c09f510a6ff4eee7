#pragma once

#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include "ui/NamedImageCache.h"

class QPropertyAnimation;

// One row of the quality list: a bit stream's name, drawn green while it is
// the current choice. A release anywhere after a press on it chooses it.
class DefinitionItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 78, kHeight = 24;
    DefinitionItem(qint64 bitId, const QString& text, QWidget* parent = nullptr);

    qint64 bitId() const { return m_bitId; }
    QString textContent() const { return m_textContent; }
    int state() const { return m_state; }  // 0 normal, 1 pointer over it, 2 pressed
    void setState(int state);
    bool bSelected() const { return m_bSelected; }
    void setSelected(bool selected) { m_bSelected = selected; }
    bool bIgnoreSelectedBackImage() const { return m_bIgnoreSelectedBackImage; }
    void setIgnoreSelectedBackImage(bool ignore) { m_bIgnoreSelectedBackImage = ignore; }
    QSize size() const { return QSize(kWidth, kHeight); }

Q_SIGNALS:
    void clicked(DefinitionItem* item);

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    qint64 m_bitId;
    QString m_textContent;
    int m_state = 0;
    bool m_bSelected = false;
    bool m_bIgnoreSelectedBackImage = false;
    NamedImageCache m_images;
};

// The list of the bit streams the engine offers, named from the cloud list
// "bitstreams" or the built-in names, with "自动" first for H.264. It lives
// in its own panel above the control bar's quality button, which grows
// upwards when it opens. Main thread.
class DefinitionViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kAutomatic = -1000;
    static constexpr int kBelow = 15, kAbove = 3;

    explicit DefinitionViewController(QWidget* window);

    // Rebuilds the rows for the engine's ids and the codec ("H264" or "H265").
    void fillWithData(const QList<int>& bitStreams, const QString& type, const QVariantList& cloudList);
    // Marks the stream being played (and "自动" with `automatic`).
    void setDefinitionItem(qint64 bitId, bool automatic);
    // A click: the marks at once, then "DEFINITIONITEM_CLICKED".
    void itemClicked(DefinitionItem* item);
    const QList<DefinitionItem*>& definitionItems() const { return m_items; }
    int getDefinitionItemsCount() const { return int(m_items.size()); }
    DefinitionItem* viewForIndex(int index) const;
    QSize sizeForIndex(int index) const;
    // Rows + 15 below + 3 above; an empty list has no rows and no height.
    QSize frameSize() const;
    // Places the rows, row 0 at the bottom.
    void reload();

    // The panel's place: its lower edge `buttonTop`, centred on the button
    // whose left edge is `buttonX` (window coordinates).
    void setAnchor(int buttonX, int buttonTop);
    bool isOpen() const { return m_open; }
    // Without closeOnly: opens a closed list, closes an open one; with it,
    // only closes.
    void bitStreamWindowAnimation(bool closeOnly);
    // The grow and shrink take this long (0: at once).
    void setAnimationDuration(int ms) { m_animationMs = ms; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeRows();
    QRect frameFor(int height) const;
    void animateTo(const QRect& frame, bool hideAfter);

    QList<DefinitionItem*> m_items;
    NamedImageCache m_images;
    int m_buttonX = 0;
    int m_buttonTop = 0;
    bool m_open = false;
    int m_animationMs = 150;
    QPointer<QPropertyAnimation> m_animation;
};
