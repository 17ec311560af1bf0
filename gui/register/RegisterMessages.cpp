#include "gui/register/RegisterMessages.h"

#include "register/PgAddress.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// The register as the user knows it: the file's path, or the server's host and database.
QString Named(const QString& location)
{
    if (location.isEmpty())
        return QStringLiteral("картотеки");
    if (PgAddress::IsServerAddress(location)) {
        if (const std::optional<PgAddress> address = PgAddress::Parse(location, nullptr))
            return QStringLiteral("сервера %1").arg(address->ToString());
        return QStringLiteral("сервера %1").arg(location);
    }
    return QStringLiteral("файла %1").arg(QDir::toNativeSeparators(location));
}

struct Cause {
    const char* pattern; // in the English reason, case-insensitive
    const char* text;    // %1: the register as Named() gives it
};

// The causes a person can act on, most specific first.
constexpr Cause Causes[] = {
    {"newer version|schema \\d+, this one knows",
     "картотека %1 записана более новой версией программы и открыта только для чтения. Обновите программу, "
     "чтобы записывать в неё."},
    {"could not translate host name|unknown host|host .* is unknown|name or service not known",
     "имя сервера не найдено (%1). Проверьте адрес сервера и подключение к сети."},
    {"connection refused|no postgresql server is listening|is the server running",
     "сервер не принимает подключения (%1). Проверьте, что сервер PostgreSQL запущен и адрес и порт указаны верно."},
    {"timeout|timed out",
     "сервер не ответил вовремя (%1). Проверьте подключение к сети и повторите попытку."},
    {"password authentication failed|authentication failed|no password supplied|role .* does not exist",
     "сервер не принял имя пользователя или пароль (%1). Проверьте имя пользователя в адресе и пароль в "
     "файле ~/.pgpass."},
    {"permission denied|access denied|доступ запрещ|not permitted",
     "нет прав на запись (%1). Выберите папку, в которую вы можете записывать, или попросите администратора "
     "дать права."},
    {"disk is full|no space left|disk full|database or disk is full",
     "на диске нет места (%1). Освободите место на диске и повторите."},
    {"read-only|readonly|read only",
     "картотека %1 открыта только для чтения. Проверьте права на файл или папку."},
    {"damaged|malformed|not a register|not an sqlite database|empty file|file is not a database",
     "картотека %1 повреждена или это файл другого вида. Выберите другой файл картотеки или восстановите "
     "её из копии."},
    {"no directory|no such file or directory",
     "папки для картотеки %1 нет. Выберите существующую папку."},
    {"a directory",
     "на месте картотеки %1 папка, а не файл. Выберите файл картотеки."},
};

} // namespace

QString RegisterMessage(const QString& what, const QString& reason, const QString& location)
{
    QString sentence;
    for (const Cause& cause : Causes) {
        const QRegularExpression pattern(QString::fromUtf8(cause.pattern), QRegularExpression::CaseInsensitiveOption);
        if (pattern.match(reason).hasMatch()) {
            sentence = QString::fromUtf8(cause.text).arg(Named(location));
            break;
        }
    }
    if (sentence.isEmpty()) {
        // A reason of no known kind: said as it is, but never with a temporary file's name.
        QString plain = reason;
        static const QRegularExpression temporary(QStringLiteral("[^\\s:]*\\.new-[0-9a-f]+"));
        plain.replace(temporary, location);
        sentence = QStringLiteral("не удалось обратиться к %1 (%2). Проверьте выбор картотеки в «Подключение…».")
                       .arg(Named(location), plain);
    }
    if (what.isEmpty())
        return sentence.left(1).toUpper() + sentence.mid(1);
    return QStringLiteral("%1: %2").arg(what, sentence);
}
