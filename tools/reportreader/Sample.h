// The fixed sample of answer sets that the report reader composes, and the search that
// chose it: every catalogue key and every mark pattern of the structure chapter occurs in
// at least one report of the sample, and so does every order of the four shade texts on
// all four of them at once (B3210 G3210 R3210 Y3210: texts of one shape that print together).
#pragma once

#include "report/ReportComposer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace reader {

using Tallies = std::array<std::array<int, 4>, 5>; // wins per tally index: basic, blue, green, red, yellow

// What a steady person answers, so that the sequencer meets no contradiction and no repeat
// and ranks exactly this.
struct AnswerSet {
    std::array<int, 5> greys{};   // grey numbers in the order chosen, the one left over last
    std::array<int, 8> ranking{}; // colour numbers, most liked first
    Tallies tallies{};            // each row a permutation of 0-3

    bool operator==(const AnswerSet&) const = default;
};

// "01234 34251607 0123 3210 0123 0123 0123": greys, ranking, then the five rows.
QString FormatAnswerSet(const AnswerSet& set);
// The answer set of such a line, or nullopt with the reason in `error`.
std::optional<AnswerSet> ParseAnswerSet(const QString& line, QString* error);
// A sample file: one answer set a line; empty lines and lines starting with '#' skipped.
std::optional<QList<AnswerSet>> ReadSample(const QString& path, QString* error);

// The structure marks of the four shade rows, one character a column: ' ' none, '+', '-', '#'.
QString StructureMarks(const Tallies& tallies);
// Every mark pattern that four shade rows can give, sorted.
QStringList ReachableMarks();

struct SampleReport {
    QList<QByteArray> lines;     // windows-1251, as the composer wrote them
    QList<ChapterKeys> chapters; // the thirteen chapters and the keys they printed
    QString marks;               // the structure marks the composer found
    QString error;               // what went wrong playing the answers; empty when nothing
};

// Plays the answer set through the sequencer, as a person clicking the cards would, and
// composes its report at a fixed moment, speaking of the subject in `gender`.
SampleReport Compose(const AnswerSet& set, TextGender gender = TextGender::Masculine);

// Catalogue keys that no report printed, reachable mark patterns that no report has, and
// orders that no report has on all four shade rows.
QStringList MissingFromSample(const QList<SampleReport>& reports);

// The deterministic search that made the checked-in sample: a report for each order on all
// four shade rows (24, falling on 18 mark patterns), then one for each mark pattern not met
// yet (141 of the 159), so no smaller sample holds them all (165); the rest of the answers
// are chosen greedily so that every key occurs.
QList<AnswerSet> SearchSample();

} // namespace reader
