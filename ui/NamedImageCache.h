#pragma once

#include "foundation/Extensions.h"

#include <QHash>
#include <QImage>
#include <QString>

// The pictures one control draws, read from disk once per name: painting
// asks for the same few names again on every repaint.
class NamedImageCache {
public:
    const QImage& image(const QString& name) {
        auto it = m_images.find(name);
        if (it == m_images.end()) it = m_images.insert(name, loadImage(name));
        return *it;
    }

private:
    QHash<QString, QImage> m_images;
};
