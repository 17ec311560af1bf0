#include "register/NameOrder.h"

#include <QList>
#include <QString>

namespace {

// A key is the letters' primary weights, a zero byte, then one weight a letter and one a
// mark on it (ё is е with a diaeresis): the marks count only between names whose letters
// are alike. Weights are never zero.
constexpr char16_t Punctuation[] = u"_-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$";
constexpr char16_t Cyrillic[] = u"абвгдежзийклмнопрстуфхцчшщъыьэюя";

void AppendPrimary(QByteArray& key, char32_t c)
{
    if (c == U' ' || c == U'\t' || c == U'\u00A0') {
        key.append(char(0x01));
        return;
    }
    for (int k = 0; Punctuation[k]; ++k)
        if (Punctuation[k] == c) {
            key.append(char(0x02 + k));
            return;
        }
    if (c >= U'0' && c <= U'9') {
        key.append(char(0x30 + (c - U'0')));
        return;
    }
    for (int k = 0; Cyrillic[k]; ++k)
        if (Cyrillic[k] == c) {
            key.append(char(0x40 + k));
            return;
        }
    if (c >= U'a' && c <= U'z') {
        key.append(char(0x60 + (c - U'a')));
        return;
    }
    // Anything else after the letters, by its code point.
    key.append(char(0xF0));
    key.append(char(0x80 | ((c >> 14) & 0x7F)));
    key.append(char(0x80 | ((c >> 7) & 0x7F)));
    key.append(char(0x80 | (c & 0x7F)));
}

bool IsMark(char32_t c)
{
    return QChar::category(c) == QChar::Mark_NonSpacing;
}

} // namespace

QByteArray NameOrderKey(QStringView name)
{
    // Decomposed, so that a mark stands apart from its letter; й stays a letter of its own.
    const QString folded = name.toString().toCaseFolded().normalized(QString::NormalizationForm_D);
    const QList<uint> chars = folded.toUcs4();
    QByteArray primary, secondary;
    primary.reserve(chars.size());
    secondary.reserve(chars.size());
    for (qsizetype i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        if (c == U'и' && i + 1 < chars.size() && chars[i + 1] == 0x0306) {
            c = U'й';
            ++i;
        }
        if (IsMark(c)) {
            secondary.append(char(0x10 + ((c - 0x0300) & 0x6F)));
            continue;
        }
        AppendPrimary(primary, c);
        secondary.append(char(0x01));
    }
    primary.append('\0');
    primary.append(secondary);
    return primary;
}
