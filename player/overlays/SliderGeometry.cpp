/*
 * Converts between pointer positions and times on the slider, with no state of its own. valueAt
 * does the linear mapping; the hover, release and drag functions build on it and limit its result
 * in different ways.
 */
#include "player/overlays/SliderGeometry.h"

#include <algorithm>
#include <cmath>

namespace SliderGeometry {

namespace {
double finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }
}  // namespace

double trackLength(double width) {
    return std::max(0.0, width - 2 * kButtonWidth);
}

double valueAt(double x, double width, double maxValue) {
    const double length = trackLength(width);
    // The negated tests also catch NaN, so a NaN width or duration ends here as 0.
    if (!(length > 0) || !(maxValue > 0)) return 0;
    return finiteOr0((x - kButtonWidth) / length * maxValue);
}

int zoneAt(double x, double width) {
    if (x < kButtonWidth) return -1;
    if (x + kButtonWidth > width) return 1;
    return 0;
}

double hoverValueAt(double x, double width, double maxValue) {
    const double v = valueAt(x, width, maxValue);
    return v < kHoverFloorMs ? 0 : v;
}

double releaseValueAt(double x, double width, double maxValue) {
    // The upper bound is raised to 0 because std::clamp needs ordered bounds, which a negative
    // maxValue would break.
    return std::clamp(valueAt(x, width, maxValue), 0.0, std::max(0.0, maxValue));
}

Drag dragAt(double x, double width, double maxValue) {
    Drag d;
    const double length = trackLength(width);
    // With width 134 (track 100) and maxValue 100000, x = 67 draws 39000 here, while postedValue
    // below becomes 50000.
    d.currentValue = (length > 0 && maxValue > 0) ? finiteOr0((x - kButtonWidth - kStartBuffer) / length * maxValue) : 0;
    d.postedX = x;
    if (d.currentValue > maxValue) {
        d.currentValue = std::max(0.0, maxValue);
        d.postedX = width - kButtonWidth;
    } else if (d.currentValue < 0) {
        d.currentValue = 0;
        d.postedX = kButtonWidth;
    }
    d.postedValue = valueAt(d.postedX, width, maxValue);
    return d;
}

double ratio(double value, double maxValue) {
    return maxValue > 0 ? finiteOr0(value / maxValue) : 0;
}

double xOfTime(double ms, double width, double maxValue) {
    return kButtonWidth + ratio(ms, maxValue) * trackLength(width);
}

}  // namespace SliderGeometry
