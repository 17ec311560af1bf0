// Copies of a register file, made and read only through SQLite: a backup the user saves, a
// copy restored into the register in use, and the daily copies kept in the user's data
// folder. A register on a server is kept by the server's own backup. Links Qt Core and Qt
// SQL (and SQLite itself, for the online backup that a restore writes through).
#pragma once

#include "register/FailureFacts.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

class Register;

// What a file offered as a copy of a register is: an SQLite database that opens, whose
// integrity check says "ok", with the register's tables and a schema this program knows.
struct CopyCheck {
    bool ok = false;
    QString reason;   // not ok: the one-line reason
    FailureFacts failure; // not ok: the reason with its cause, for RussianReason
    int schema = 0;   // its schema version
    qint64 tests = 0;
    qint64 subjects = 0;
};
// Reads the file through a connection that cannot write it.
CopyCheck CheckRegisterCopy(const QString& path);

// Where the register file `location` is kept aside before a restore: beside it, its name
// with the moment, "register 2027-01-01 20-15-30.sqlite" (a second number added when
// taken).
QString AsideName(const QString& location, const QDateTime& moment);

// Restores the copy at `copy` into the open register file `reg`. The copy is checked
// first, then the register as it is now is saved whole under AsideName (its path in
// `aside`) and checked in its turn; only then are the copy's pages written into the
// register through SQLite's online backup, under the register's own lock, so that every
// other program that has the file open sees the restored register and nobody's connection
// is left on a file that was replaced. The copy is only read. False with the reason in
// `error` (nothing changed unless `aside` is set and the reason says so). The register must
// be opened afresh afterwards (its schema may be older: it is then brought up to date).
bool RestoreRegister(Register& reg, const QString& copy, QString* aside, QString* error);

// The daily copies in `folder`: "register-YYYY-MM-DD.sqlite", newest first.
QStringList DailyCopies(const QString& folder);
// Makes today's copy of the register file at `location` into `folder` (created if needed)
// when there is none of `today` yet, through a read-only connection of its own, and keeps
// the newest `keep` of them. Returns the copy made; empty when there was one already or on
// failure (then `error` says why). Meant for a thread of its own: a copy of a large
// register takes seconds.
QString MakeDailyCopy(const QString& location, const QString& folder, int keep, const QDate& today, QString* error);
