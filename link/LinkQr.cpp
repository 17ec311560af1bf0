/*
 * Turns a text into a grid of dark and light modules and paints it, enlarged and framed, into a
 * one-bit image.
 */
#include "link/LinkQr.h"

#include <qrencode.h>

#include <memory>

std::optional<QrModules> EncodeQr(const QByteArray& text)
{
    // Case-sensitive 8-bit mode: a token's base64url letters stay as they are.
    const std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    // The encoder reads a C string, so a text with a zero byte would be encoded only up to it;
    // such a text is refused.
    if (!code || text.contains('\0'))
        return std::nullopt;
    QrModules modules;
    modules.width = code->width;
    modules.dark.resize(size_t(code->width) * size_t(code->width));
    for (size_t i = 0; i < modules.dark.size(); ++i)
        modules.dark[i] = (code->data[i] & 1) != 0; // the lowest bit of each byte: dark
    return modules;
}

QImage LinkQrImage(const QByteArray& text, int moduleSize)
{
    const std::optional<QrModules> modules = EncodeQr(text);
    if (!modules || moduleSize < 1)
        return {};
    // The zone is counted on both sides: 25 modules at 8 pixels give (25 + 2 * 4) * 8 = 264.
    const int side = (modules->width + 2 * QrQuietZone) * moduleSize;
    QImage image(side, side, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    // A new QImage holds undefined pixels; this makes the background and the quiet zone white.
    image.fill(0);
    for (int y = 0; y < modules->width; ++y)
        for (int x = 0; x < modules->width; ++x)
            if (modules->At(x, y))
                for (int dy = 0; dy < moduleSize; ++dy)
                    for (int dx = 0; dx < moduleSize; ++dx)
                        image.setPixel((x + QrQuietZone) * moduleSize + dx, (y + QrQuietZone) * moduleSize + dy, 1);
    return image;
}
