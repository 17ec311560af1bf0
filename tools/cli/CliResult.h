// What a command of tintoral-cli gives back, and how one stops.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

struct CliResult {
    int exitCode = 0; // 0 done, 1 nothing to show (no report, key not found), 2 bad input
    QByteArray out;
    QByteArray err;
    // An output too large to hold (an export of the whole register) is written by this,
    // after `out`, straight to standard output; it returns the exit code and, on failure,
    // fills `err`.
    std::function<int(QIODevice& out, QByteArray& err)> stream;
};

// A command that cannot go on: the exit code and one line for standard error.
struct CliFailure {
    int exitCode;
    QString message;
};
