// One test's own state: its record of results and the record of every answer given. The
// main window owns one session, every command-line run and every replay of a stored test
// makes its own, so two tests never share anything.
#pragma once

#include "scoring/Lusher.h"

#include <QList>

#include <cstdint>

// One thing that happened during a test, in order.
struct TRecordEvent {
    enum Kind {
        Clock,  // the calendar seconds that seeded a shuffle of the eight-colour pairs
        Choice, // a card chosen
        Dialog, // the contradiction dialog and its answer
        Repeat, // a section started again
    };
    Kind kind = Choice;
    int section = 0;           // 1-7
    int value = 0;             // Choice: the slot chosen; Dialog: the answer (ContradictionAnswer)
    std::uint32_t seconds = 0; // Clock
    int cards[5] = {-1, -1, -1, -1, -1}; // Choice: palette index of the card in each slot, -1 none
    qint64 milliseconds = 0;   // Choice: from the cards showing to the choice (monotonic clock)

    bool operator==(const TRecordEvent&) const = default;
};

// Everything answered since the test started; enough to play it again through the sequencer.
struct TAnswerRecord {
    QList<TRecordEvent> events;

    bool operator==(const TAnswerRecord&) const = default;
};

struct TestSession {
    TTestResults TestResults{};
    TAnswerRecord Record;
    int ShownCards[5] = {-1, -1, -1, -1, -1}; // palette index of each slot on screen, -1 none
    qint64 ShownAt = 0;                        // monotonic milliseconds when the cards last changed

    // Back to a session that has seen no test.
    void Reset() { *this = TestSession{}; }
};
