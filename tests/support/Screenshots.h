#pragma once

// Pictures of windows as a user sees them, saved where $MC_SCREENSHOT_DIR
// names (scripts/test sets build/screenshots), and what a picture must show:
// the theme's colours, nothing in the desktop style's default grey or tip
// yellow.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

class QWidget;

namespace Screenshots {

// The folder, made when missing; empty when $MC_SCREENSHOT_DIR is not set.
QString folder();
// Saves `image` as <name>.png in the folder; true when saved.
bool save(const QImage& image, const QString& name);
// The widget drawn as it stands.
QImage grab(QWidget* widget);

// The share (0 to 1) of the pixels of `area` (the whole image when empty)
// within `tolerance` of `colour` in each channel.
double shareOf(const QImage& image, const QColor& colour, const QRect& area = QRect(), int tolerance = 3);
// The colour most pixels of `area` have.
QColor mostCommon(const QImage& image, const QRect& area = QRect());
// Where `area` shows a default look a plain Qt widget takes when nobody
// styled it (the default palette's window and button grey, the tool tips'
// pale yellow): the number of 6 x 6 patches all of one of those colours. A
// shade a themed gradient passes through makes none.
int defaultLookPatches(const QImage& image, const QRect& area = QRect());

}  // namespace Screenshots
