// Finished tests for the register's tests, played through the real sequencer.
#pragma once

#include "session/HeadlessHost.h"
#include "register/StoredTest.h"

#include <QDateTime>

// A moment at a fixed offset from UTC, in whole hours.
QDateTime At(int year, int month, int day, int hour, int minute, int second, int offsetHours);

// A whole test without repeats for the shuffle of `seconds`, composed in Russian at `moment`.
StoredTest PlayedTest(std::uint32_t seconds, const QDateTime& moment);
// A whole test with a start-over, a contradiction answered "repeat" and a four-colour
// section asked again.
StoredTest PlayedTestWithRepeats(std::uint32_t seconds, const QDateTime& moment);

// Every field of the two tests is the same (a GoogleTest expectation per field).
void ExpectSameTest(const StoredTest& actual, const StoredTest& expected);
