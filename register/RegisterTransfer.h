// A register's subjects and tests copied into another register (a local file's into a
// shared server's): each test once, by its id, so that copying again copies nothing new.
// Links Qt Core and Qt SQL only.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class Register;

struct TransferCount {
    qint64 subjectsAdded = 0; // subjects the target did not have (by name)
    qint64 testsCopied = 0;   // tests the target did not have (by id)
    qint64 testsThere = 0;    // tests the target had already
};

// Copies every subject of `from` (found in `to` by name, else added with its birth year,
// sex and note) and every test of `from` that `to` lacks, with its answers, report, origin
// and conclusion, under the subject's entry in `to`. `progress` hears how many tests were
// looked at so far. Stops at the first failure: nullopt with the reason in `error`; what
// was copied before stays copied, and a second run goes on from there.
std::optional<TransferCount> TransferTests(Register& from, Register& to, QString* error,
                                           const std::function<void(qint64 done)>& progress = {});
