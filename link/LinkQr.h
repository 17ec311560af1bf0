// A link as a QR code (Debian's libqrencode), for a practitioner to show on screen or print.
// Links Qt Gui for QImage; nothing of a window.
#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>
#include <vector>

// The modules of a code: `width` × `width`, row by row, true where dark.
struct QrModules {
    int width = 0;
    std::vector<bool> dark;
    bool At(int x, int y) const { return dark[size_t(y) * size_t(width) + size_t(x)]; }
};

// The modules of the text at error correction level M; nullopt when it does not fit a code.
std::optional<QrModules> EncodeQr(const QByteArray& text);

// The link drawn black on white, `moduleSize` pixels a module, with the quiet zone of four
// modules the standard asks for around it; a null image when the text does not fit a code.
QImage LinkQrImage(const QByteArray& text, int moduleSize = 8);

inline constexpr int QrQuietZone = 4;
