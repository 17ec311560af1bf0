#include "register/RussianReasons.h"

#include "register/PgAddress.h"
#include "register/Register.h"

#include <cerrno>

namespace {

// SQLite's primary result codes (the low byte of an extended one).
FailureCause CauseOfSqlite(int code)
{
    switch (code & 0xff) {
    case 3: return FailureCause::PermissionDenied; // SQLITE_PERM
    case 5:                                        // SQLITE_BUSY
    case 6: return FailureCause::Busy;             // SQLITE_LOCKED
    case 8: return FailureCause::ReadOnly;         // SQLITE_READONLY
    case 11: return FailureCause::Damaged;         // SQLITE_CORRUPT
    case 13: return FailureCause::DiskFull;        // SQLITE_FULL
    case 14: return FailureCause::NoSuchFile;      // SQLITE_CANTOPEN
    case 23: return FailureCause::PermissionDenied; // SQLITE_AUTH
    case 26: return FailureCause::NotARegister;    // SQLITE_NOTADB
    default: return FailureCause::Unknown;
    }
}

// PostgreSQL's SQLSTATE: a few exact codes, then their classes.
FailureCause CauseOfSqlState(const QString& state)
{
    struct Code {
        const char* state;
        FailureCause cause;
    };
    static const Code codes[] = {
        {"28P01", FailureCause::AuthenticationFailed}, // invalid_password
        {"28000", FailureCause::NotAllowed},           // invalid_authorization_specification
        {"3D000", FailureCause::NoDatabase},           // invalid_catalog_name
        {"42501", FailureCause::PermissionDenied},     // insufficient_privilege
        {"53100", FailureCause::DiskFull},             // disk_full
        {"25006", FailureCause::ReadOnly},             // read_only_sql_transaction
        {"57014", FailureCause::Timeout},              // query_canceled (statement_timeout)
        {"53300", FailureCause::Busy},                 // too_many_connections
        {"55P03", FailureCause::Busy},                 // lock_not_available
        {"40P01", FailureCause::Busy},                 // deadlock_detected
        {"40001", FailureCause::Busy},                 // serialization_failure
        {"57P01", FailureCause::ServerStarting},       // admin_shutdown
        {"57P02", FailureCause::ServerStarting},       // crash_shutdown
        {"57P03", FailureCause::ServerStarting},       // cannot_connect_now
        {"XX001", FailureCause::Damaged},              // data_corrupted
        {"XX002", FailureCause::Damaged},              // index_corrupted
    };
    for (const Code& code : codes)
        if (state == QLatin1String(code.state))
            return code.cause;
    if (state.startsWith(QLatin1String("08"))) // connection_exception
        return FailureCause::Unreachable;
    return FailureCause::Unknown;
}

FailureCause CauseOfErrno(int value)
{
    switch (value) {
    case ENOENT:
    case ENOTDIR: return FailureCause::NoSuchFile;
    case EACCES:
    case EPERM: return FailureCause::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FailureCause::DiskFull;
    case EROFS: return FailureCause::ReadOnly;
    case EISDIR: return FailureCause::NotARegister;
    case ETIMEDOUT: return FailureCause::Timeout;
    case ECONNREFUSED: return FailureCause::ConnectionRefused;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ECONNRESET: return FailureCause::Unreachable;
    default: return FailureCause::Unknown;
    }
}

// The register's own phrases (register/Register.cpp, register/PgAddress.cpp) and the words
// of libpq and of the C library's messages, for the reasons that carry no code. The first
// that matches wins: a newer schema's reason also says "read-only".
FailureCause CauseOfText(const QString& text)
{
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
    };
    for (const Words& entry : table)
        if (text.contains(QString::fromUtf8(entry.words), Qt::CaseInsensitive))
            return entry.cause;
    return FailureCause::Unknown;
}

// How a sentence names the place: the file in «», the server as HOST:PORT.
struct Place {
    bool server = false;
    QString file;   // «PATH»
    QString name;   // HOST:PORT
    QString host;   // «HOST»
    QString user;   // «USER»
    QString base;   // «DBNAME»
};

Place PlaceOf(const QString& where)
{
    Place place;
    if (const std::optional<PgAddress> address = PgAddress::IsServerAddress(where) ? PgAddress::Parse(where, nullptr) : std::nullopt) {
        place.server = true;
        place.name = address->ServerName();
        place.host = QStringLiteral("«%1»").arg(address->host);
        place.user = QStringLiteral("«%1»").arg(address->user);
        place.base = QStringLiteral("«%1»").arg(address->database);
    } else {
        place.file = QStringLiteral("«%1»").arg(where);
    }
    return place;
}

} // namespace

FailureFacts FailureOf(const Register& reg)
{
    FailureFacts facts;
    facts.text = reg.LastError();
    facts.sqlError = reg.LastSqlError();
    facts.driver = reg.Database().driverName();
    return facts;
}

FailureCause ClassifyFailure(const FailureFacts& facts)
{
    FailureCause cause = FailureCause::Unknown;
    const QString code = facts.sqlError.nativeErrorCode();
    if (facts.sqlError.isValid() && !code.isEmpty()) {
        if (facts.driver == QLatin1String("QSQLITE")) {
            bool number = false;
            const int value = code.toInt(&number);
            if (number)
                cause = CauseOfSqlite(value);
        } else if (facts.driver == QLatin1String("QPSQL")) {
            cause = CauseOfSqlState(code);
        }
    }
    if (cause == FailureCause::Unknown && facts.errnoValue)
        cause = CauseOfErrno(facts.errnoValue);
    if (cause == FailureCause::Unknown)
        cause = CauseOfText(facts.text + u' ' + facts.sqlError.databaseText() + u' ' + facts.sqlError.driverText());
    return cause;
}

QString RussianReason(FailureCause cause, const QString& where)
{
    const Place p = PlaceOf(where);
    switch (cause) {
    case FailureCause::NoSuchHost:
        return QStringLiteral("Сервер картотеки %1 не найден: такого имени нет в сети — проверьте адрес сервера "
                              "в настройках подключения.")
            .arg(p.server ? p.host : p.file);
    case FailureCause::ConnectionRefused:
        return QStringLiteral("Сервер картотеки %1 не принимает подключения: PostgreSQL на нём не запущен или "
                              "слушает другой порт — проверьте адрес и порт или попросите администратора запустить сервер.")
            .arg(p.server ? p.name : p.file);
    case FailureCause::Timeout:
        return QStringLiteral("Сервер картотеки %1 не ответил вовремя: сеть или сервер перегружены либо недоступны — "
                              "проверьте подключение к сети и повторите попытку.")
            .arg(p.server ? p.name : p.file);
    case FailureCause::Unreachable:
        return QStringLiteral("Связь с сервером картотеки %1 не установлена или прервалась — проверьте подключение "
                              "к сети и повторите попытку.")
            .arg(p.server ? p.name : p.file);
    case FailureCause::ServerStarting:
        return QStringLiteral("Сервер картотеки %1 сейчас запускается или останавливается — повторите попытку "
                              "через минуту.")
            .arg(p.server ? p.name : p.file);
    case FailureCause::AuthenticationFailed:
        return p.server ? QStringLiteral("Сервер картотеки %1 не принял пароль пользователя %2 — проверьте пароль "
                                         "в файле ~/.pgpass или уточните его у администратора.")
                              .arg(p.name, p.user)
                        : QStringLiteral("Доступ к картотеке %1 не разрешён — проверьте права на файл.").arg(p.file);
    case FailureCause::NotAllowed:
        return QStringLiteral("Сервер картотеки %1 не пускает пользователя %2 с этого компьютера — попросите "
                              "администратора разрешить подключение (pg_hba.conf).")
            .arg(p.server ? p.name : p.file, p.user);
    case FailureCause::NoDatabase:
        return QStringLiteral("На сервере %1 нет базы %2 — проверьте имя базы в адресе или попросите администратора "
                              "её создать.")
            .arg(p.server ? p.name : p.file, p.base);
    case FailureCause::NoDriver:
        return QStringLiteral("Для картотеки на сервере %1 нужен драйвер PostgreSQL — установите пакет libqt6sql6-psql.")
            .arg(p.server ? p.name : p.file);
    case FailureCause::PermissionDenied:
        return p.server ? QStringLiteral("У пользователя %1 нет прав на картотеку на сервере %2 — попросите "
                                         "администратора выдать права.")
                              .arg(p.user, p.name)
                        : QStringLiteral("Нет прав на запись в файл %1 или в его папку — выберите другую папку "
                                         "или попросите администратора дать права.")
                              .arg(p.file);
    case FailureCause::DiskFull:
        return p.server ? QStringLiteral("На сервере картотеки %1 закончилось место на диске — сообщите "
                                         "администратору сервера.")
                              .arg(p.name)
                        : QStringLiteral("Диск, на котором лежит файл %1, заполнен — освободите место и повторите "
                                         "попытку.")
                              .arg(p.file);
    case FailureCause::ReadOnly:
        return p.server ? QStringLiteral("Картотека на сервере %1 доступна только для чтения — попросите "
                                         "администратора разрешить запись.")
                              .arg(p.name)
                        : QStringLiteral("Файл %1 доступен только для чтения — снимите защиту от записи или "
                                         "выберите другой файл.")
                              .arg(p.file);
    case FailureCause::Busy:
        return QStringLiteral("Картотека %1 занята другой программой или другим пользователем — повторите попытку "
                              "через минуту.")
            .arg(p.server ? p.name : p.file);
    case FailureCause::Damaged:
        return p.server ? QStringLiteral("Данные картотеки на сервере %1 повреждены — сообщите администратору сервера.")
                              .arg(p.name)
                        : QStringLiteral("Файл картотеки %1 повреждён, программа его не изменяет — восстановите "
                                         "картотеку из резервной копии или выберите другой файл.")
                              .arg(p.file);
    case FailureCause::NotARegister:
        return QStringLiteral("Файл %1 не является картотекой Tintoral — выберите файл картотеки или новое имя файла.")
            .arg(p.server ? p.name : p.file);
    case FailureCause::NewerSchema:
        return QStringLiteral("Картотека %1 записана более новой версией программы: её можно просматривать, но не "
                              "изменять — обновите Tintoral.")
            .arg(p.server ? p.name : p.file);
    case FailureCause::NoSuchFile:
        return QStringLiteral("Файл %1 или его папка не найдены — проверьте путь или выберите другой файл.")
            .arg(p.server ? p.name : p.file);
    case FailureCause::Unknown:
        break;
    }
    return QStringLiteral("Картотека %1 сейчас недоступна по непредвиденной причине — повторите попытку; если "
                          "ошибка повторится, передайте администратору её подробности.")
        .arg(p.server ? p.name : p.file);
}

QString RussianReason(const FailureFacts& facts, const QString& where)
{
    return RussianReason(ClassifyFailure(facts), where);
}
