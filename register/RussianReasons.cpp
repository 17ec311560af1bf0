/*
 * Turns a failure of a register or of a user's file into one Russian sentence that says what went
 * wrong and what to do. The facts are gathered first, from a register's last error, from the state
 * of a file and its folder, or from a bare reason. ClassifyFailure reduces them to one cause, by
 * codes where they settle it and by the words of the messages otherwise. RussianReason looks that
 * cause up in constant tables and puts the names of the file or server into the text. No state is
 * kept between calls.
 */
#include "register/RussianReasons.h"

#include "register/PgAddress.h"
#include "register/Register.h"

#include <QFileInfo>

#include <cerrno>

namespace {

// The register's own phrases (register/Register.cpp, register/PgAddress.cpp) and the words
// of libpq and of the C library's messages, for the reasons that carry no code. The first
// that matches wins: a newer schema's reason also says "read-only".
FailureCause CauseOfText(const QString& text)
{
    // The words are sought anywhere in the text, so a short phrase also matches inside a longer
    // one: "Is a directory" and "Not a directory" both hit "a directory". Before adding a row,
    // look at the rows above it, which get the text first, and at those below it, whose texts it
    // may take.
    struct Words {
        const char* words;
        FailureCause cause;
    };
    static const Words table[] = {
        {"written by a newer version", FailureCause::NewerSchema},
        {"driver is not installed", FailureCause::NoDriver},
        {"could not translate host name", FailureCause::NoSuchHost},
        {"\" is unknown", FailureCause::NoSuchHost},
        {"connection refused", FailureCause::ConnectionRefused},
        {"did not answer within", FailureCause::Timeout},
        {"timeout expired", FailureCause::Timeout},
        {"timed out", FailureCause::Timeout},
        {"refused the password", FailureCause::AuthenticationFailed},
        {"password authentication failed", FailureCause::AuthenticationFailed},
        {"no password supplied", FailureCause::AuthenticationFailed},
        {"pg_hba.conf", FailureCause::NotAllowed},
        {"has no database", FailureCause::NoDatabase},
        {"no route to", FailureCause::Unreachable},
        {"network is unreachable", FailureCause::Unreachable},
        {"server closed the connection", FailureCause::Unreachable},
        {"starting or stopping", FailureCause::ServerStarting},
        {"database or disk is full", FailureCause::DiskFull},
        {"no space left on device", FailureCause::DiskFull},
        {"disk quota exceeded", FailureCause::DiskFull},
        {"read-only", FailureCause::ReadOnly},
        {"readonly database", FailureCause::ReadOnly},
        {"permission denied", FailureCause::PermissionDenied},
        {"database is locked", FailureCause::Busy},
        {"busy: another program is using it", FailureCause::Busy},
        {"not a register", FailureCause::NotARegister},
        {"a directory", FailureCause::NotARegister},
        {"an empty file", FailureCause::NotARegister},
        {"file is not a database", FailureCause::NotARegister},
        {"damaged", FailureCause::Damaged},
        {"truncated", FailureCause::Damaged},
        {"malformed", FailureCause::Damaged},
        {"no directory", FailureCause::NoSuchFile},
        {"no such file", FailureCause::NoSuchFile},
        {"no such register", FailureCause::NoSuchFile},
        // The C library's reasons as a Russian session words them (a file's errorString).
        {"Отказано в доступе", FailureCause::PermissionDenied},
        {"Доступ запрещён", FailureCause::PermissionDenied},
        {"не осталось свободного места", FailureCause::DiskFull},
        {"Превышена дисковая квота", FailureCause::DiskFull},
        {"только для чтения", FailureCause::ReadOnly},
        {"Нет такого файла или каталога", FailureCause::NoSuchFile},
        // The same reasons as Qt's own Russian translation words them.
        {"Файл или каталог не существует", FailureCause::NoSuchFile},
        {"Нет свободного места на устройстве", FailureCause::DiskFull},
    };
    // The Cyrillic rows need fromUtf8 to compare as characters and not as bytes. Case is ignored,
    // so libpq's "Connection refused" finds the lower-case row.
    for (const Words& entry : table)
        if (text.contains(QString::fromUtf8(entry.words), Qt::CaseInsensitive))
            return entry.cause;
    // Unknown has no row in the sentence tables, so RussianReason ends in a general sentence for
    // it.
    return FailureCause::Unknown;
}

// The sentence of each cause, for a register file and for one on a server. In them {file}
// is «PATH»; {server} HOST:PORT, {host} «HOST», {user} «USER», {base} «DBNAME».
struct Sentence {
    FailureCause cause;
    // In either text nullptr means that the cause makes no sense for that place, as an unknown
    // host does for a file.
    const char* file;
    const char* server;
};

// Keep one row for a cause: the lookup in RussianReason does not stop at a match, so a second row
// would win over the first. The order of the rows does not matter otherwise. A file's text may use
// {file}, a server's {server}, {host}, {user} and {base}; a placeholder of the other kind would
// reach the user unreplaced.
constexpr Sentence Sentences[] = {
    {FailureCause::NoSuchHost, nullptr,
     "Сервер картотеки {host} не найден: такого имени нет в сети — проверьте адрес сервера в настройках подключения."},
    {FailureCause::ConnectionRefused, nullptr,
     "Сервер картотеки {server} не принимает подключения: PostgreSQL на нём не запущен или слушает другой порт — "
     "проверьте адрес и порт или попросите администратора запустить сервер."},
    {FailureCause::Timeout, nullptr,
     "Сервер картотеки {server} не ответил вовремя: сеть или сервер перегружены либо недоступны — проверьте "
     "подключение к сети и повторите попытку."},
    {FailureCause::Unreachable, nullptr,
     "Связь с сервером картотеки {server} не установлена или прервалась — проверьте подключение к сети и повторите "
     "попытку."},
    {FailureCause::ServerStarting, nullptr,
     "Сервер картотеки {server} сейчас запускается или останавливается — повторите попытку через минуту."},
    {FailureCause::AuthenticationFailed, "Доступ к картотеке {file} не разрешён — проверьте права на файл.",
     "Сервер картотеки {server} не принял пароль пользователя {user} — проверьте пароль в файле ~/.pgpass или "
     "уточните его у администратора."},
    {FailureCause::NotAllowed, nullptr,
     "Сервер картотеки {server} не пускает пользователя {user} с этого компьютера — попросите администратора "
     "разрешить подключение (pg_hba.conf)."},
    {FailureCause::NoDatabase, nullptr,
     "На сервере {server} нет базы {base} — проверьте имя базы в адресе или попросите администратора её создать."},
    {FailureCause::NoDriver, nullptr,
     "Для картотеки на сервере {server} нужен драйвер PostgreSQL — установите пакет libqt6sql6-psql."},
    {FailureCause::PermissionDenied,
     "Нет прав на запись в файл {file} или в его папку — выберите другую папку или попросите администратора дать права.",
     "У пользователя {user} нет прав на картотеку на сервере {server} — попросите администратора выдать права."},
    {FailureCause::DiskFull, "Диск, на котором лежит файл {file}, заполнен — освободите место и повторите попытку.",
     "На сервере картотеки {server} закончилось место на диске — сообщите администратору сервера."},
    {FailureCause::ReadOnly, "Файл {file} доступен только для чтения — снимите защиту от записи или выберите другой файл.",
     "Картотека на сервере {server} доступна только для чтения — попросите администратора разрешить запись."},
    {FailureCause::Busy,
     "Картотека {file} сейчас занята другой программой — повторите попытку через несколько секунд.",
     "Картотека на сервере {server} занята другими пользователями — повторите попытку через минуту."},
    {FailureCause::Damaged,
     "Файл картотеки {file} повреждён, программа его не изменяет — восстановите картотеку из резервной копии или "
     "выберите другой файл.",
     "Данные картотеки на сервере {server} повреждены — сообщите администратору сервера."},
    {FailureCause::NotARegister,
     "Файл {file} не является картотекой Tintoral — выберите файл картотеки или новое имя файла.", nullptr},
    {FailureCause::NewerSchema,
     "Картотека {file} записана более новой версией программы: её можно просматривать, но не изменять — обновите Tintoral.",
     "Картотека на сервере {server} записана более новой версией программы: её можно просматривать, но не изменять — "
     "обновите Tintoral."},
    {FailureCause::NoSuchFile, "Файл {file} или его папка не найдены — проверьте путь или выберите другой файл.", nullptr},
};

// A cause that does not fit the place (a file's reason about a server), or none known.
constexpr Sentence Unforeseen = {
    FailureCause::Unknown,
    "Картотека {file} сейчас недоступна по непредвиденной причине — повторите попытку; если ошибка повторится, "
    "передайте администратору её подробности.",
    "Картотека на сервере {server} сейчас недоступна по непредвиденной причине — повторите попытку; если ошибка "
    "повторится, передайте администратору её подробности."};

// The sentences for a file the user chose to write, where the register's would speak of a
// register; causes not here take the register file's sentence ({file} alike), and one that
// fits neither the unforeseen file's.
struct FileSentence {
    FailureCause cause;
    // A nullptr here is not the same as a missing row: it ends the search, while a missing row
    // sends it on to Sentences.
    const char* text;
};

// DiskFull has no row, so it takes the register file's sentence about a full disk. Damaged has one
// with nullptr, since the register's sentence would advise restoring a backup, and ends in
// UnforeseenFile. {path} is the bare path, for a text that brings its own quotes.
constexpr FileSentence FileSentences[] = {
    {FailureCause::AuthenticationFailed,
     "Нет прав на запись в файл {file} или в его папку — выберите другую папку или попросите администратора дать права."},
    {FailureCause::Busy, "Файл {file} сейчас занят другой программой — закройте его в ней и повторите попытку."},
    {FailureCause::NotARegister, "«{path}» — это папка, а не файл — выберите другое имя файла."},
    {FailureCause::NoSuchFile,
     "Файл {file} не записан: его папки нет или в неё нельзя записать — выберите другую папку."},
    {FailureCause::Damaged, nullptr},
    {FailureCause::NewerSchema, nullptr},
};

// Takes the place of Unforeseen.file for a file the program writes, which is not a register.
constexpr const char* UnforeseenFile =
    "Файл {file} не записан по непредвиденной причине — повторите попытку или выберите другую папку; если ошибка "
    "повторится, передайте администратору её подробности.";

} // namespace

// Looks at the disk after the failure, so errnoValue tells what the path shows now, not what the
// failed call returned. When none of the checks fits, it keeps its default and the cause is left
// to the words of `reason`.
FailureFacts FileFailureOf(const QString& path, const QString& reason)
{
    FailureFacts facts;
    facts.text = reason;
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    // The order matters: a directory chosen as the file usually lies in a writable folder, so the
    // later checks would find nothing wrong. For /a/b.pdf with no /a, the folder is /a and the
    // result is ENOENT. A writable file in a folder that is not writable still gives EACCES.
    if (file.isDir())
        facts.errnoValue = EISDIR;
    else if (!folder.isDir())
        facts.errnoValue = ENOENT;
    else if (!folder.isWritable() || (file.exists() && !file.isWritable()))
        facts.errnoValue = EACCES;
    return facts;
}

// Fills in the text alone, so the codes stay at their defaults and the words have to tell the
// cause.
FailureFacts FailureOfReason(const QString& reason)
{
    FailureFacts facts;
    facts.text = reason;
    return facts;
}

// Takes a copy of the register's error state, so the facts outlive the register:
// SharedRegister::Store calls this before it drops its connection.
FailureFacts FailureOf(const Register& reg)
{
    FailureFacts facts;
    facts.text = reg.LastError();
    facts.sqlError = reg.LastSqlError();
    // The driver is told from the form of the location. It has to go with the error, because
    // SQLite and PostgreSQL number their errors differently.
    facts.driver = PgAddress::IsServerAddress(reg.Location()) ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    return facts;
}

// Codes go first because they do not depend on the language or wording of a message.
FailureCause ClassifyFailure(const FailureFacts& facts)
{
    const FailureCause cause = CauseOfCodes(facts);
    if (cause != FailureCause::Unknown)
        return cause;
    // The SQL error's own texts are searched too, as the reason may leave out the words that tell
    // the cause. The spaces keep the last word of one text apart from the first of the next.
    return CauseOfText(facts.text + u' ' + facts.sqlError.databaseText() + u' ' + facts.sqlError.driverText());
}

QString RussianReason(FailureCause cause, const QString& where, FailurePlace place)
{
    // Empty for a file path and also for a server address that does not parse, which has no host
    // or user to name; from here on both take the file's side.
    const std::optional<PgAddress> address =
        PgAddress::IsServerAddress(where) ? PgAddress::Parse(where, nullptr) : std::nullopt;
    const char* text = nullptr;
    bool own = false; // a sentence of the file table, nullptr there meaning none fits
    if (!address && place == FailurePlace::File)
        for (const FileSentence& sentence : FileSentences)
            if (sentence.cause == cause) {
                text = sentence.text;
                own = true;
            }
    // With `own` set the register's table is skipped even when the text is nullptr. For
    // FailurePlace::File, Damaged gives nullptr and `own`, so UnforeseenFile follows; DiskFull
    // leaves `own` false and gets its text here.
    if (!own)
        for (const Sentence& sentence : Sentences)
            if (sentence.cause == cause)
                text = address ? sentence.server : sentence.file;
    // Reached by an unknown cause and by one whose text for this place is nullptr, such as
    // NoSuchHost for a file.
    if (!text)
        text = address ? Unforeseen.server : place == FailurePlace::File ? UnforeseenFile : Unforeseen.file;
    QString sentence = QString::fromUtf8(text);
    if (!address)
        return sentence.replace(QLatin1String("{file}"), QStringLiteral("«%1»").arg(where))
            .replace(QLatin1String("{path}"), where);
    // A placeholder that the sentence does not use is simply not found, so one chain serves all
    // the server texts. Of the address, these four names are what the user sees.
    return sentence.replace(QLatin1String("{server}"), address->ServerName())
        .replace(QLatin1String("{host}"), QStringLiteral("«%1»").arg(address->host))
        .replace(QLatin1String("{user}"), QStringLiteral("«%1»").arg(address->user))
        .replace(QLatin1String("{base}"), QStringLiteral("«%1»").arg(address->database));
}

QString RussianReason(const FailureFacts& facts, const QString& where, FailurePlace place)
{
    return RussianReason(ClassifyFailure(facts), where, place);
}
