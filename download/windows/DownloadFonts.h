#pragma once

#include <QFont>

// The system font at a pixel size, as every download view draws its texts.
inline QFont pixelFont(int size) {
    QFont f;
    f.setPixelSize(size);
    return f;
}
