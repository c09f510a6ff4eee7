#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>

// Which buttons of the control bar show for the playing type and the bar's
// width, and where the casting button goes. Types: 0 an online video, 1 a
// downloaded file, 2 a local file; any other counts as 1.
namespace ControlBarLayout {

enum class Type { Online = 0, Downloaded = 1, Local = 2 };
Type typeOf(qint64 videoType);

// A button's state by the rules: shown or hidden; the enabled flag only where
// the type sets it (prepareButtonsWithType), unset where it leaves it.
struct Rule {
    bool hidden = false;
    std::optional<bool> enabled;
};

struct Buttons {
    Rule nextSerie, series, subtitle, bitStream, settings, download, expendScreen;
};

Buttons buttonsFor(Type type, double width, bool offlineDownloadAvailable);

// The frames the casting button's origin is taken from (Qt coordinates of
// the bar, top-left origin).
struct References {
    QRectF download, bitStream, volume, subtitle;
};
// The casting button's top-left for its height: 42 points left of the
// reference button, bottoms level for a downloaded file, else 2 points higher.
QPointF castingOrigin(Type type, bool offlineDownloadAvailable, const References& refs, double castingHeight);

}  // namespace ControlBarLayout
