/*
 * Turns loosely formed text into values for the rest of the program: colours from hex digits, an
 * order between dotted versions, and pictures from resource names or paths. Bad input gives a
 * plain fallback (white, 0 or a null image) instead of an error. Only loadImage keeps state, a
 * cache of bundled pictures behind its own mutex.
 */
#include "foundation/Extensions.h"

#include "platform/Bundle.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <limits>
#include <mutex>

namespace {

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// The leading decimal integer of a version component; 0 when there is none.
qint64 leadingInteger(const QString& text) {
    int i = 0;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    // Below this cap, value * 10 + 9 still fits in a qint64. Once the value reaches it, further
    // digits are skipped and it stops growing.
    constexpr qint64 kCap = std::numeric_limits<qint64>::max() / 10 - 9;
    while (i < text.size() && text.at(i).unicode() >= '0' && text.at(i).unicode() <= '9') {
        if (value < kCap) value = value * 10 + (text.at(i).unicode() - '0');
        ++i;
    }
    return negative ? -value : value;
}

QImage imageAt(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return QImage();
    return QImage(path);
}

}  // namespace

QColor colorWithHexString(const QString& hex) {
    QString text = hex.trimmed();
    if (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))) text.remove(0, 2);
    if (text.startsWith(QLatin1Char('#'))) text.remove(0, 1);
    if (text.size() != 6 && text.size() != 8) return QColor(Qt::white);

    // Read from the start up to the first character that is not a hex digit.
    quint32 value = 0;
    int read = 0;
    for (QChar c : text) {
        const int digit = hexDigit(c);
        if (digit < 0) break;
        value = (value << 4) | static_cast<quint32>(digit);
        ++read;
    }
    if (read == 0) return QColor(Qt::white);

    // With six digits "FF8000" gives red 255, green 128, blue 0, opaque; with eight, the last pair
    // is the alpha. If reading stopped early, the digits read sit in the lowest bits: "12zz00"
    // gives blue 18 and no red or green.
    if (text.size() == 6) {
        return QColor::fromRgb((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff, 0xff);
    }
    return QColor::fromRgb((value >> 24) & 0xff, (value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

int dotStringCompare(const QString& a, const QString& b) {
    if (a == b) return 0;
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    for (int i = 0; i < 3; ++i) {
        const qint64 l = leadingInteger(left.value(i));
        const qint64 r = leadingInteger(right.value(i));
        if (l < r) return -1;
        if (l > r) return 1;
    }
    return 0;
}

QImage loadImage(const QString& nameOrPath) {
    if (nameOrPath.isEmpty()) return QImage();
    // The bundle's pictures never change while the program runs, and controls
    // ask for the same few on every repaint: each is read once per resource
    // folder. Other paths are read as asked.
    static std::mutex mutex;
    static QHash<QString, QImage> bundled;
    const QString base = Bundle::main().pathForResource(QStringLiteral("images/") + nameOrPath);
    {
        std::lock_guard lock(mutex);
        if (const auto it = bundled.constFind(base); it != bundled.constEnd()) return *it;
    }
    // Files are read without the lock, so two threads may load the same picture at once; the later
    // insert just replaces the earlier. Only successes are cached, so a name that was not found is
    // looked up again on each call.
    for (const QString& candidate : {base, base + QStringLiteral(".png"), base + QStringLiteral(".svg")}) {
        const QImage image = imageAt(candidate);
        if (image.isNull()) continue;
        std::lock_guard lock(mutex);
        bundled.insert(base, image);
        return image;
    }
    return imageAt(nameOrPath);
}
