/*
 * Builds a complete GIF file in memory as one byte array, front to back. A first pass over the
 * frames reduces their colours to a palette and one index per frame. The header, that palette and
 * a loop block are written once, then each frame adds its control data, its position and size, and
 * its pixel codes. The pixel data is valid LZW but does not compress, which keeps the encoder
 * small.
 */
#pragma once

#include <QByteArray>
#include <QColor>

#include <vector>

// A looping GIF of solid-colour frames (at most four colours), each shown for
// `delayCs` hundredths of a second. Qt reads GIFs but has no GIF writer.
inline QByteArray makeGif(int width, int height, const std::vector<QColor>& frames, int delayCs) {
    std::vector<QColor> palette;
    std::vector<int> indices;
    for (const QColor& colour : frames) {
        int index = -1;
        for (size_t i = 0; i < palette.size(); ++i) {
            if (palette[i] == colour) index = int(i);
        }
        if (index < 0) {
            index = int(palette.size());
            palette.push_back(colour);
        }
        indices.push_back(index);
    }
    // Pads with black because the header announces exactly four entries. Indices must stay 0 to 3,
    // as 4 and 5 serve as the clear and end codes.
    palette.resize(4, QColor(Qt::black));

    QByteArray gif("GIF89a");
    auto put16 = [&gif](int value) {
        gif.append(char(value & 0xff));
        gif.append(char((value >> 8) & 0xff));
    };
    put16(width);
    put16(height);
    gif.append(char(0xF1));  // global table of 4 colours
    gif.append(char(0));
    gif.append(char(0));
    for (const QColor& colour : palette) {
        gif.append(char(colour.red()));
        gif.append(char(colour.green()));
        gif.append(char(colour.blue()));
    }
    gif.append(QByteArray::fromHex("21FF0B") + QByteArray("NETSCAPE2.0") + QByteArray::fromHex("0301000000"));

    for (int index : indices) {
        gif.append(QByteArray::fromHex("21F904"));
        gif.append(char(0x04));  // keep the frame, no transparency
        put16(delayCs);
        gif.append(char(0));
        gif.append(char(0));
        gif.append(char(0x2C));
        put16(0);
        put16(0);
        put16(width);
        put16(height);
        gif.append(char(0));

        // Three-bit codes, a clear code before every pixel, so the code width never grows.
        const int minimumCodeSize = 2;
        const int clear = 4;
        const int end = 5;
        QByteArray data;
        quint32 bits = 0;
        int bitCount = 0;
        // Packs codes from the low bit up. Clear, index 1, clear gives 4 + 8 + 256 = 268 in nine
        // bits: byte 12 goes out and one bit stays.
        auto putCode = [&](int code) {
            bits |= quint32(code) << bitCount;
            bitCount += 3;
            while (bitCount >= 8) {
                data.append(char(bits & 0xff));
                bits >>= 8;
                bitCount -= 8;
            }
        };
        for (int i = 0; i < width * height; ++i) {
            putCode(clear);
            putCode(index);
        }
        putCode(end);
        if (bitCount > 0) data.append(char(bits & 0xff));

        gif.append(char(minimumCodeSize));
        // A length byte holds at most 255, so 600 bytes become blocks of 255, 255 and 90; a zero
        // length ends them.
        for (int offset = 0; offset < data.size(); offset += 255) {
            const QByteArray block = data.mid(offset, 255);
            gif.append(char(block.size()));
            gif.append(block);
        }
        gif.append(char(0));
    }
    gif.append(char(0x3B));
    return gif;
}
