#pragma once

#include "foundation/KVideo.h"

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "ui/CustomButton.h"
#include "ui/NamedImageCache.h"

class DelayedRequests;

Q_DECLARE_METATYPE(KVideoPtr)

// One card of the episode strip: the video's picture, its title, and the
// playing, hovered and normal looks. A release posts "SERIESCARD_CLICKED"
// with the video under "VALUE".
class SeriesCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 116, kHeight = 65;
    explicit SeriesCard(QWidget* parent = nullptr);

    KVideoPtr video() const { return m_video; }
    // Stores the video; the picture follows through `setPicture`.
    void setVideo(const KVideoPtr& video);
    void setPicture(const QImage& picture);
    bool hasPicture() const { return !m_picture.isNull(); }
    bool isPlayOn() const { return m_isPlayOn; }
    void setIsPlayOn(bool on);
    bool isMouseEntered() const { return m_isMouseEntered; }
    void setIsMouseEntered(bool entered);
    QString titleText() const { return titleText(m_video.get(), m_isPlayOn); }
    // The title for a card's state: "播放中" while playing, else the issue,
    // a recommendation's name (6 characters and "…" when longer), or the order.
    static QString titleText(const KVideo* video, bool isPlayOn);
    // The description shown on hover: 28 characters and "…" when longer.
    static QString hoverText(const QString& desc);

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    KVideoPtr m_video;
    QImage m_picture;
    bool m_isPlayOn = false;
    bool m_isMouseEntered = false;
    NamedImageCache m_images;
};

// The strip's back view: its picture behind the row; it hides itself 2 s
// after the pointer left it, and keeps presses from the window below.
class SeriesView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kOwner = QStringLiteral("seriesView");
    static constexpr qint64 kHideDelayMs = 2000;
    SeriesView(DelayedRequests* requests, QWidget* parent);
    ~SeriesView() override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    DelayedRequests* m_requests;
    NamedImageCache m_images;
};

// The episode strip over the lower part of the player window: one card per
// video of the current list, paged by whole pages from the two arrows, the
// playing episode marked. Main thread; only a downloaded video's picture is
// read off it.
class SeriesViewController : public QObject {
    Q_OBJECT
public:
    static constexpr int kPitch = 129;
    static constexpr int kDocumentHeight = 103;
    static constexpr int kBackX = 12;

    struct Hooks {
        // The process-wide network-reachable flag.
        std::function<bool()> isReachable;
        // Fetches a picture; `done` runs on the main thread.
        std::function<void(const QUrl& url, QObject* context, std::function<void(const QImage&)> done)> loadPicture;
        // Runs work off the main thread.
        std::function<void(std::function<void()>)> background;
    };

    SeriesViewController(QWidget* window, DelayedRequests* requests, Hooks hooks, QObject* parent = nullptr);
    ~SeriesViewController() override;

    static unsigned calculateBackViewMaxWidth(int windowWidth);
    static unsigned calculateCardMaxAmount(unsigned back);
    static unsigned calculateCardContainerMaxWidth(unsigned back);

    void fillWithData(const QList<KVideoPtr>& list);
    // Fits the strip to the window's width (`bottom`: the strip's lower
    // edge), hides it and rebuilds the cards.
    void reLayout(int bottom);
    void leftBtnPressed();
    void rightBtnPressed();
    bool isHidden() const;
    void setHidden(bool hidden);
    void setPlayIndex(qint64 order);

    qint64 temp() const { return m_temp; }
    int scrollX() const { return m_scrollX; }
    const QList<SeriesCard*>& seriesViews() const { return m_cards; }
    QList<KVideoPtr> vlist() const { return m_vlist; }
    SeriesView* view() const { return m_view; }
    ArrowButton* leftBtn() const { return m_left; }
    ArrowButton* rightBtn() const { return m_right; }

private:
    void scrollTo(int x);
    void loadPicture(SeriesCard* card);

    QPointer<QWidget> m_window;
    DelayedRequests* m_requests;
    Hooks m_hooks;
    QPointer<SeriesView> m_view;
    QPointer<ArrowButton> m_left, m_right;
    QPointer<QWidget> m_scrollView;
    QPointer<QWidget> m_document;
    QList<SeriesCard*> m_cards;
    QList<KVideoPtr> m_vlist;
    qint64 m_temp = 0;
    int m_scrollX = 0;
    unsigned m_max = 0;
};
