/*
 * Decides from plain values which control bar buttons show and where the casting button sits. It
 * touches no widgets: typeOf turns the raw number into a Type, which the caller passes to
 * buttonsFor and castingOrigin.
 */
#include "player/overlays/ControlBarLayout.h"

namespace ControlBarLayout {

Type typeOf(qint64 videoType) {
    if (videoType == 0) return Type::Online;
    if (videoType == 2) return Type::Local;
    return Type::Downloaded;
}

Buttons buttonsFor(Type type, double width, bool offline) {
    Buttons b;
    switch (type) {
    case Type::Online:
        // Each limit is exclusive, so at exactly 500 the button shows. At width 600 the series and
        // settings buttons show, while bitStream (610), download (650) and expendScreen (690) are
        // hidden.
        b.series.hidden = width < 500;
        b.subtitle.hidden = true;
        b.bitStream = {width < 610, true};
        b.settings = {width < 515, true};
        b.download.hidden = width < 650 || !offline;
        b.expendScreen = {width < 690, true};
        break;
    case Type::Downloaded:
        b.series.hidden = width < 500;
        b.subtitle.hidden = true;
        b.bitStream.hidden = true;
        b.settings.hidden = true;
        b.download.hidden = true;
        b.expendScreen = {width < 540, true};
        break;
    case Type::Local:
        b.nextSerie.hidden = true;
        b.series.hidden = true;
        b.subtitle.hidden = width < 500;
        b.bitStream.hidden = true;
        b.settings.hidden = true;
        b.download.hidden = true;
        b.expendScreen = {width < 540, true};
        break;
    }
    return b;
}

QPointF castingOrigin(Type type, bool offline, const References& refs, double castingHeight) {
    // The rules lift the button's lower edge 2 points above the reference's
    // (a bottom-left origin); in top-left coordinates that is the bottom.
    auto at = [castingHeight](double refX, const QRectF& level, double lift) {
        // With refX 400, a reference bottom of 40, lift 2 and height 20 the origin is (358, 18).
        return QPointF(refX - 42, level.bottom() - lift - castingHeight);
    };
    switch (type) {
    // Offline download changes the horizontal reference alone; the level is taken from bitStream
    // either way.
    case Type::Online: return at(offline ? refs.download.x() : refs.bitStream.x(), refs.bitStream, 2);
    case Type::Local: return at(refs.subtitle.x(), refs.subtitle, 2);
    case Type::Downloaded: break;
    }
    return at(refs.volume.x(), refs.volume, 0);
}

}  // namespace ControlBarLayout
