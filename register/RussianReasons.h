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
// The facts of a file that could not be written or read at `path` (a saved document, an
// export, a copy of the register): the reason, and the errno that the file's folder shows
// (missing, not writable) where the file device kept none.
FailureFacts FileFailureOf(const QString& path, const QString& reason);
// The facts of a failure that has no code by its nature (the program's own checks: a
// read-only register, an address that does not parse): the reason's words tell its cause.
FailureFacts FailureOfReason(const QString& reason);

// The cause: the one found out already, else from the structured error where there is one,
// else from the reason's words (the register's own phrases, which carry no code).
FailureCause ClassifyFailure(const FailureFacts& facts);

// What `where` is to the user: a register (a file or a server), or a file of theirs that the
// program writes (a document, an export, a picture), whose sentences speak of a file.
enum class FailurePlace { Register, File };

// One Russian sentence about `where`: the register's location as the user named it (a file
// path or a postgresql:// address) or a file the user chose. It never quotes the English
// reason, which may name a temporary file beside the user's.
QString RussianReason(FailureCause cause, const QString& where, FailurePlace place = FailurePlace::Register);
QString RussianReason(const FailureFacts& facts, const QString& where, FailurePlace place = FailurePlace::Register);
