#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QString>

// A named font of the overlays at a pixel size, the system font where the
// name is not installed.
inline QFont overlayFont(const QString& family, int pixelSize) {
    QFont font = QFontDatabase::hasFamily(family) ? QFont(family) : QFont();
    font.setPixelSize(pixelSize);
    return font;
}
