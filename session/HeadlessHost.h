// A test host without a window: it remembers what a person would see and takes the clock
// and the contradiction answers from queues. When the test finishes it only notes so: its
// owner finishes the test (FinishTest) with the moment and locale given here. The
// command-line tool, the replay of stored tests, the generator and the tests build on it.
#pragma once

#include "session/Sequencer.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

class HeadlessHost : public TestHost {
public:
    enum class State { Idle, Running, Report };

    void SetCaption(const QString& text) override { caption = text; }
    void ShowFiveCards(TColor c0, TColor c1, TColor c2, TColor c3, TColor c4) override;
    void ShowTwoCards(TColor left, TColor right) override;
    void ShowIdle() override;
    void ShowTestScreen() override { state = State::Running; }
    ContradictionAnswer ShowContradiction() override;
    void TestFinished() override { state = State::Report; }
    std::uint32_t CalendarSeconds() override;
    bool IsCardShowing(int slot) const override { return slot >= 0 && slot < 5 && visible[slot]; }

    // A card click as the main window makes it: the card hides, then the sequencer runs.
    void Click(int slot);
    // Clicks the card of the given colour; false when no visible card shows it.
    bool ClickColour(TColor c);
    int VisibleCount() const;

    // What it is given.
    std::uint32_t seconds = 0;          // the clock, once `clock` runs out
    QList<std::uint32_t> clock;         // the next answers of the clock, in order
    QList<ContradictionAnswer> answers; // the next answers of the dialog; NoAnswer when empty
    QDateTime moment;                   // the report's moment; invalid: `seconds` as local time
    QLocale locale;                     // the report's locale

    // The moment the finished test's report is stamped with.
    QDateTime ReportMoment() const { return moment.isValid() ? moment : QDateTime::fromSecsSinceEpoch(seconds); }

    // What a person would see.
    State state = State::Idle;
    QString caption;
    TColor colour[5] = {};
    bool visible[5] = {};
    QList<ContradictionAnswer> dialogs; // every answer given, in order
};

// Plays an answer record again through the sequencer, from a fresh session of the host.
// Returns an empty string when the record finishes the test (the host's session is then
// the finished test), else what in the record does not fit.
QString ReplayRecord(HeadlessHost& host, const TAnswerRecord& record);
