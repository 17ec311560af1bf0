// The program's own windows-1251 code page: the report files, the stored reports and the
// catalogue are in it. Kept as a table here so every platform writes the same bytes (Qt does
// not know this code page everywhere).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace cp1251 {

// The text in windows-1251. A character the code page lacks becomes the byte 0x1A (SUB), one
// per character, and sets *ok to false when ok is given.
QByteArray Encode(QStringView text, bool* ok = nullptr);

// Every byte has a character (0x98, unassigned, stands for U+0098), so decoding cannot fail.
QString Decode(QByteArrayView bytes);

} // namespace cp1251
