// What one protocol prints and what every protocol of a save shares: the input of the
// protocol's writers (Protocol.h) and of its page layout (ProtocolDocument.h).
#pragma once

#include "register/Register.h"
#include "register/StoredTest.h"
#include "scoring/Indicators.h"
#include "validity/Validity.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One test of the subject, for the picture of the colour places over time.
struct HistoryPoint {
    QDateTime moment; // the subject's local moment
    ColourRanking ranking;
};

// Everything one protocol prints.
struct ProtocolInput {
    StoredTest test;                 // read whole: the report, the choice times, the conclusion,
                                     // where it was taken (by link, or at a workstation)
    std::optional<Subject> subject;  // none: "Без имени"
    QList<HistoryPoint> history;     // the subject's tests up to and including this one, oldest
                                     // first; the picture needs two or more
};

// What is the same for every protocol of one save.
struct ProtocolOptions {
    QString examiner;         // the "Психолог" setting (ExaminerName); empty: a line to fill in by hand
    QString serverName;       // the register is on this server; empty: on this computer
    bool dynamics = false;    // the picture of the colour places over the subject's tests
    ValidityLimits validity;  // where the answers' findings start (the settings of the windows)
};

enum class ProtocolFormat { Pdf, Odt };
