/*
 * Takes pictures of widgets and measures their colours, so a test can tell a themed window from an
 * unstyled one. Each measure first cuts the wanted area to the image, then converts the picture to
 * 32-bit ARGB so that a scan line can be read as an array of QRgb.
 */
#include "tests/support/Screenshots.h"

#include <QDir>
#include <QHash>
#include <QPalette>
#include <QWidget>

#include <cstdlib>

namespace Screenshots {

QString folder() {
    const QString dir = qEnvironmentVariable("MC_SCREENSHOT_DIR");
    if (dir.isEmpty() || !QDir().mkpath(dir)) return {};
    return dir;
}

bool save(const QImage& image, const QString& name) {
    const QString dir = folder();
    return !dir.isEmpty() && !image.isNull() && image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

QImage grab(QWidget* widget) {
    return widget ? widget->grab().toImage().convertToFormat(QImage::Format_ARGB32) : QImage();
}

namespace {

// An empty `area` stands for the whole image, while one that lies outside the image gives an empty
// rectangle.
QRect within(const QImage& image, const QRect& area) {
    return area.isEmpty() ? image.rect() : area.intersected(image.rect());
}

}  // namespace

double shareOf(const QImage& image, const QColor& colour, const QRect& area, int tolerance) {
    const QRect r = within(image, area);
    // Nothing to measure counts as no share, and the division below never sees a zero area.
    if (r.isEmpty()) return 0;
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    qint64 hits = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = line[x];
            if (std::abs(qRed(p) - colour.red()) <= tolerance && std::abs(qGreen(p) - colour.green()) <= tolerance &&
                std::abs(qBlue(p) - colour.blue()) <= tolerance) {
                ++hits;
            }
        }
    }
    return double(hits) / (qint64(r.width()) * r.height());
}

QColor mostCommon(const QImage& image, const QRect& area) {
    const QRect r = within(image, area);
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        // The alpha byte is forced to opaque, so pixels that differ only in alpha count as one
        // colour.
        for (int x = r.left(); x <= r.right(); ++x) ++counts[line[x] | 0xff000000u];
    }
    QRgb best = 0;
    int most = -1;
    // Among equal counts the first in hash order wins. With no pixels at all, `best` stays 0 and
    // the result is black.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

int defaultLookPatches(const QImage& image, const QRect& area) {
    constexpr int kPatch = 6;
    const QRect r = within(image, area);
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    // Read from a palette nobody changed: the style's own defaults.
    const QPalette untouched;
    const QColor defaults[] = {untouched.color(QPalette::Window), untouched.color(QPalette::Button),
                               QColor(255, 255, 220)};
    const auto near = [](QRgb p, const QColor& c) {
        return std::abs(qRed(p) - c.red()) <= 1 && std::abs(qGreen(p) - c.green()) <= 1 &&
               std::abs(qBlue(p) - c.blue()) <= 1;
    };
    int patches = 0;
    // Patches lie side by side on a grid and must fit whole: a row 20 pixels wide is tested at 0,
    // 6 and 12, and its last 2 pixels are left out. A default-coloured strip that starts off the
    // grid needs up to 11 pixels to fill one patch.
    for (int y = r.top(); y + kPatch - 1 <= r.bottom(); y += kPatch) {
        for (int x = r.left(); x + kPatch - 1 <= r.right(); x += kPatch) {
            for (const QColor& c : defaults) {
                bool all = true;
                for (int dy = 0; dy < kPatch && all; ++dy) {
                    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y + dy));
                    for (int dx = 0; dx < kPatch && all; ++dx) all = near(line[x + dx], c);
                }
                if (all) {
                    ++patches;
                    // A patch counts once, even when two of the defaults are nearly the same
                    // colour.
                    break;
                }
            }
        }
    }
    return patches;
}

}  // namespace Screenshots
