/*
 * Draws a text as a black and white QR image. LinkQrImage takes the grid of modules from EncodeQr,
 * which calls the C library through the pointers Qr() holds. A library that does not load or a
 * text that cannot be encoded gives nullopt, and then a null image.
 */
#include "link/LinkQr.h"

#include <QLibrary>
#include <QtDebug>

#include <qrencode.h>

#include <memory>

namespace {

// The QR library is loaded when the first code is drawn, not when the program starts.
struct QrLibrary {
    decltype(&::QRcode_encodeString) encodeString = nullptr;
    decltype(&::QRcode_free) free = nullptr;
};

// Runs the loading once; a failure is kept too, so it is not tried again before the program
// restarts.
const QrLibrary& Qr()
{
    static const QrLibrary loaded = [] {
        QrLibrary lib;
#ifdef TINTORAL_QRENCODE_LINKED
        lib.encodeString = &::QRcode_encodeString;
        lib.free = &::QRcode_free;
#else
        // Stays loaded when the QLibrary object goes: its functions are kept.
        QLibrary library(QStringLiteral(TINTORAL_QRENCODE_SONAME));
        if (!library.load()) {
            qWarning("cannot load the QR code library: %s", qPrintable(library.errorString()));
            return lib;
        }
        lib.encodeString = reinterpret_cast<decltype(lib.encodeString)>(library.resolve("QRcode_encodeString"));
        lib.free = reinterpret_cast<decltype(lib.free)>(library.resolve("QRcode_free"));
        if (!lib.encodeString || !lib.free) {
            qWarning("the QR code library %s lacks its functions", qPrintable(library.fileName()));
            // Both functions or neither: EncodeQr tests encodeString alone and relies on free
            // being there too.
            lib = {};
        }
#endif
        return lib;
    }();
    return loaded;
}

} // namespace

std::optional<QrModules> EncodeQr(const QByteArray& text)
{
    const QrLibrary& qr = Qr();
    if (!qr.encodeString)
        return std::nullopt;
    // Case-sensitive 8-bit mode: a token's base64url letters stay as they are.
    const std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        qr.encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), qr.free);
    // The library reads up to the first NUL, so a text holding one would be encoded cut short.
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
    // The quiet zone counts on both sides: 21 modules at moduleSize 3 give 63 pixels plus 6 *
    // QrQuietZone.
    const int side = (modules->width + 2 * QrQuietZone) * moduleSize;
    QImage image(side, side, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    // A new QImage is uninitialised; filling with index 0 whitens the quiet zone and light
    // modules, leaving the loop only dark ones.
    image.fill(0);
    for (int y = 0; y < modules->width; ++y)
        for (int x = 0; x < modules->width; ++x)
            if (modules->At(x, y))
                for (int dy = 0; dy < moduleSize; ++dy)
                    for (int dx = 0; dx < moduleSize; ++dx)
                        image.setPixel((x + QrQuietZone) * moduleSize + dx, (y + QrQuietZone) * moduleSize + dy, 1);
    return image;
}
