#pragma once

#include <QString>

// Every line the program logs passes through here once, at the sink: values
// in messages (addresses, file names, replies) come from outside, so a
// control character must not start a forged line or drive the terminal, and
// one value must not flood the log.
namespace LogLine {

// Lines are cut after this many characters.
constexpr qsizetype kMaxCharacters = 2000;

// `message` with control characters written as escapes ("\n", "\x1b",
// "\u2028"), the value of every "authcookie=" in it masked, cut to
// kMaxCharacters with a note of how much was left out.
QString escaped(const QString& message);

// Installs a message handler that hands each message, escaped, to the
// handler that was installed before it (Qt's own at start-up).
void install();

}  // namespace LogLine
