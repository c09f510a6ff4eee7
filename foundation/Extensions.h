#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// A colour from "RRGGBB" or "RRGGBBAA" text, with an optional "#", "0x" or
// "0X" prefix (or "0x#"). Never invalid: other lengths, and text that does not
// start with a hexadecimal digit, give white.
QColor colorWithHexString(const QString& hex);

// Compares dotted versions over their first three components as integers
// (missing components count as 0): -1 when `a` is lower, 1 when higher, else 0.
int dotStringCompare(const QString& a, const QString& b);

// An image of the resources ("images/<name>", as given, then with ".png" and
// ".svg"), else the text read as a file path; a null image when neither loads.
QImage loadImage(const QString& nameOrPath);
