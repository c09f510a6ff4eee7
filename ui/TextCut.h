#pragma once

#include <QString>

#include <functional>

// Texts from outside (names from the service, subtitle lines) shown in a
// room of fixed width. A text is capped before anything measures it, and a
// cut is found with a few measurements, never one per character, so a name
// of any length costs the GUI thread the same.
namespace TextCut {

// More characters than any line on a screen can show.
constexpr qsizetype kLongestShownText = 1024;

// `text` without what lies past kLongestShownText characters (a surrogate
// pair is kept whole or dropped whole).
QString capped(const QString& text);

// The longest start of `text` whose width, as `widthOf` gives it, is at most
// `room`: empty when not even one character fits. Widths grow with the text.
QString fittingStart(const QString& text, qreal room, const std::function<qreal(const QString&)>& widthOf);

// `text` itself when it is no longer than kLongestShownText and fits `room`;
// otherwise the longest fitting start of its capped form, then `ellipsis`.
QString elided(const QString& text, qreal room, const std::function<qreal(const QString&)>& widthOf,
               const QString& ellipsis = QStringLiteral("..."));

}  // namespace TextCut
