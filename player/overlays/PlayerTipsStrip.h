#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class DelayedRequests;
class PlayerTipsView;

// Shows the cloud-configured tips in the strip: looks the key up, composes
// the text, sizes the strip to it and places it over the picture's lower-left
// corner, above the slider when the slider shows. Five keys hide again after
// 3 s; that hide belongs to the tip that asked for it, so a later tip stays
// its own time. Main thread.
class PlayerTipsStrip {
public:
    struct Hooks {
        // The "player_tips" entry of a key; empty when absent.
        std::function<QVariantMap(const QString& key)> entry;
        // Where the picture lies in the strip's parent (top-left coordinates).
        std::function<QRect()> pictureArea;
        // The slider strip is shown and not transparent; the pointer is over it.
        std::function<bool()> sliderShown;
        std::function<bool()> sliderPointerInside;
        std::function<bool()> isFullScreen;
    };

    static constexpr qint64 kAutoHideMs = 3000;
    static inline const QString kOwner = QStringLiteral("tips");

    PlayerTipsStrip(PlayerTipsView* view, DelayedRequests* requests, Hooks hooks);

    // Shows the tip `key` with `fragment` inserted (null: none); a key that is
    // off or absent only hides the tip shown.
    void showPlayerTipsView(const QString& key, const QString& fragment = QString());
    // With `show` the strip takes `size` and shows; without it a shown strip
    // only moves to its place.
    void relayoutPlayerTipView(bool show, const QSize& size = QSize());
    void hide();
    bool isShown() const;
    PlayerTipsView* view() const { return m_view; }

    // The tip of a quality switch to `bitStream` (begun, or `done`): its key by
    // the cloud "bitstreams" entry's type and " name " as the fragment; none
    // without an entry.
    struct Ask {
        QString key;
        QString fragment;
    };
    static std::optional<Ask> bitStreamTip(const QVariantList& bitstreams, int bitStream, bool done);

    // The keys whose tip hides itself after 3 s.
    static bool hidesItself(const QString& key);
    // The strip's lower edge above the picture's: 0, or 3 (18 with the
    // pointer over the slider) while the slider shows, 50 more in full screen.
    static int liftFor(bool sliderShown, bool pointerInside, bool fullScreen);

private:
    PlayerTipsView* strip() const { return m_view; }

    QPointer<PlayerTipsView> m_view;
    DelayedRequests* m_requests;
    Hooks m_hooks;
    // Every tip shown gets the next number; its own hide checks it is still shown.
    quint64 m_shown = 0;
};
