// Why a register (or an export's file) could not be used, told to the user in Russian: one
// sentence that names the user's own file or server, says the cause in words and what to
// do. The register's English reason stays as it was, for the log and for tintoral-cli.
// Qt Core and Qt SQL only.
#pragma once

#include "register/FailureFacts.h"

#include <QSqlError>
#include <QString>

class Register;


// The facts of the register's last failure.
FailureFacts FailureOf(const Register& reg);

// The cause: the one found out already, else from the structured error where there is one,
// else from the reason's words (the register's own phrases, which carry no code).
FailureCause ClassifyFailure(const FailureFacts& facts);

// One Russian sentence about `where`: the register's location as the user named it (a file
// path or a postgresql:// address) or an export's file. It never quotes the English reason,
// which may name a temporary file beside the user's.
QString RussianReason(FailureCause cause, const QString& where);
QString RussianReason(const FailureFacts& facts, const QString& where);
