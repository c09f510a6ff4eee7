#pragma once

#include <QPointer>
#include <QVariantMap>

#include <functional>

class DelayedRequests;
class PreviewImageViewController;

// The slider's events as far as the preview thumbnails go: shown half a
// second after the pointer came to rest on the track (a second when the
// episode strip or the tips strip is open), following the pointer while shown, hidden half a
// second after it left unless it is over them; a click on a thumbnail seeks.
// The time tip is the slider handler's; while the thumbnails show it is
// taken away again. Registered after the slider handler, so it acts last.
class PreviewHover {
public:
    struct Hooks {
        std::function<int()> playerWidth;
        std::function<bool()> isEpisodeStripShown;
        // The tips strip is shown (the thumbnails then come later).
        std::function<bool()> isTipsShown;
        std::function<void()> hideEpisodeStrip;
        // Closes the quality list when it is open.
        std::function<void()> closeQualityList;
        // The time and step tips over the slider.
        std::function<void()> hideSliderTips;
        std::function<void()> showSliderWindow;
        // A thumbnail was clicked: seek there (milliseconds).
        std::function<void(qint64 ms)> seekTo;
        std::function<void()> announceShown;
        std::function<void()> announceClicked;
    };
    static inline const QString kOwner = QStringLiteral("previewHover");

    PreviewHover(QObject* slider, PreviewImageViewController* thumbnails, DelayedRequests* requests, Hooks hooks);
    ~PreviewHover();
    PreviewHover(const PreviewHover&) = delete;
    PreviewHover& operator=(const PreviewHover&) = delete;

    bool preImgViewHasShown() const { return m_shown; }
    bool previewMouseClicked() const { return m_previewMouseClicked; }
    void setPreviewMouseClicked(bool clicked) { m_previewMouseClicked = clicked; }

    void sliderMouseEntered(const QVariantMap& info);
    void sliderMouseMoved(const QVariantMap& info);
    void sliderMouseExit();
    void sliderMouseDown();
    void sliderMouseDragged(const QVariantMap& info);
    // With force, or only while the pointer is not over the thumbnails.
    void hidePreviewImageViews(bool force);
    void showPreviewImagesViews(const QVariantMap& info);
    void thumbnailClicked(QObject* tile);
    void thumbnailsShown();

private:
    PreviewImageViewController* m_thumbnails;
    DelayedRequests* m_requests;
    Hooks m_hooks;
    QObject* m_receiver;
    bool m_shown = false;
    bool m_previewMouseClicked = false;
};
