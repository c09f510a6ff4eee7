#include "ui/TextCut.h"

namespace TextCut {

namespace {

// `n` moved back off the middle of a surrogate pair.
qsizetype wholeCharacters(const QString& text, qsizetype n) {
    if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate()) return n - 1;
    return n;
}

}  // namespace

QString capped(const QString& text) {
    if (text.size() <= kLongestShownText) return text;
    return text.left(wholeCharacters(text, kLongestShownText));
}

QString fittingStart(const QString& text, qreal room, const std::function<qreal(const QString&)>& widthOf) {
    // The largest n whose start fits: fits(low) holds, fits(high + 1) does not.
    qsizetype low = 0;
    qsizetype high = text.size();
    if (widthOf(text) <= room) return text;
    --high;
    while (low < high) {
        const qsizetype middle = low + (high - low + 1) / 2;
        if (widthOf(text.left(middle)) <= room) low = middle;
        else high = middle - 1;
    }
    return text.left(wholeCharacters(text, low));
}

QString elided(const QString& text, qreal room, const std::function<qreal(const QString&)>& widthOf,
               const QString& ellipsis) {
    const QString start = fittingStart(capped(text), room, widthOf);
    return start.size() == text.size() ? text : start + ellipsis;
}

}  // namespace TextCut
