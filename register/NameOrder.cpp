// Names' order keys, and the migration that gives the names stored before their keys.
#include "register/NameOrder.h"
#include "register/Register_p.h"

#include <QList>
#include <QString>

#include <utility>
#include <vector>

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

bool KeyStoredNames(QSqlDatabase& db, const SqlDialect&, QString* error)
{
    qint64 last = 0;
    for (;;) {
        // A thousand names at a time, read whole before they are written: a server sends
        // rows on the same connection as it takes the updates.
        std::vector<std::pair<qint64, QString>> names;
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT id, name FROM subjects WHERE id > ? ORDER BY id LIMIT 1000"));
            q.addBindValue(last);
            if (!q.exec()) {
                *error = SqlErrorLine(q.lastError());
                return false;
            }
            while (q.next())
                names.emplace_back(q.value(0).toLongLong(), q.value(1).toString());
            if (q.lastError().isValid()) {
                *error = SqlErrorLine(q.lastError());
                return false;
            }
        }
        if (names.empty())
            return true;
        QSqlQuery update(db);
        update.prepare(QStringLiteral("UPDATE subjects SET name_key = ? WHERE id = ?"));
        for (const auto& [id, name] : names) {
            update.addBindValue(NameOrderKey(name));
            update.addBindValue(id);
            if (!update.exec()) {
                *error = SqlErrorLine(update.lastError());
                return false;
            }
        }
        last = names.back().first;
    }
}
