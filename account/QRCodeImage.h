#pragma once

#include <QImage>
#include <QString>

// A QR code of a text drawn with libqrencode: black modules on white with a
// quiet zone of four modules, scaled to fit `width` pixels.
class QRCodeImage {
public:
    // A null image when the text cannot be encoded.
    static QImage render(const QString& text, int width);
};
