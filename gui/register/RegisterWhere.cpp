/*
 * Words a register's location for use inside a sentence: a file in quotes, a server by its name
 * and database.
 */
#include "gui/register/RegisterWhere.h"

#include "register/PgAddress.h"
#include "register/Register.h"

QString RegisterWhere(const Register& reg)
{
    const QString location = reg.Location();
    if (PgAddress::IsServerAddress(location)) {
        QString ignored;
        if (const std::optional<PgAddress> address = PgAddress::Parse(location, &ignored))
            return QStringLiteral("на сервере %1 (база %2)").arg(address->ServerName(), address->database);
        // A server address that does not parse still gets a wording without details.
        return QStringLiteral("на сервере");
    }
    return QStringLiteral("«%1»").arg(location);
}
