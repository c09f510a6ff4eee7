#pragma once

#include <QtGlobal>

// The arithmetic of the progress slider. The track lies between the rewind
// and fast-forward buttons, 17 points each, so a slider `width` wide has a
// track of width - 34; times are milliseconds. A slider without a track or a
// video without a duration answers 0, never a NaN.
namespace SliderGeometry {

constexpr double kButtonWidth = 17;
constexpr double kStartBuffer = 11;
// Times under this are shown as 0 on entering and hovering.
constexpr double kHoverFloorMs = 5000;

double trackLength(double width);
// The time under x (not limited to the track).
double valueAt(double x, double width, double maxValue);
// -1 over the rewind button, 1 over the fast-forward button, 0 over the track.
int zoneAt(double x, double width);
// The time a hover or an entry reports: 0 under 5000 ms.
double hoverValueAt(double x, double width, double maxValue);
// The time a release seeks to: the time under x within 0 ... maxValue.
double releaseValueAt(double x, double width, double maxValue);

// One drag step: the drawn value trails the pointer by 11 points; the posted
// point and time are those under the pointer held within the track.
struct Drag {
    double currentValue = 0;
    double postedX = 0;
    double postedValue = 0;
};
Drag dragAt(double x, double width, double maxValue);

// current / maxValue, 0 without a duration.
double ratio(double value, double maxValue);
// The x of a time on the track.
double xOfTime(double ms, double width, double maxValue);

}  // namespace SliderGeometry
