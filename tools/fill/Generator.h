// Realistic stored tests for filling a register: people with a liking for colours take
// whole tests through the real sequencer, with noise, so that contradiction dialogs,
// repeated sections and changes between a person's tests happen as they do in life.
#pragma once

#include "register/Register.h"
#include "texts/Text.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <random>

// One person's liking: what they tend to choose, and how steadily.
struct Person {
    int eight[8] = {};       // colour numbers 0-7, most liked first
    int four[5][4] = {};     // per four-colour section: the wins wanted for each tally index
    double noise = 0;        // chance that a pair is answered against the liking
};

class TestGenerator {
public:
    explicit TestGenerator(std::uint32_t seed) : m_rng(seed) {}

    // A subject not yet stored: a name (a Russian name or a code, unique in this
    // generator), often a birth year and sex, sometimes a note.
    Subject MakeSubject();
    Person MakePerson();
    // A moment between 2012 and 2025, in UTC.
    QDateTime MakeMoment();

    // One whole test by `person` at `moment` (UTC) through the sequencer, composed and
    // ready to store. The person's mood of the day shifts the liking a little.
    // The report speaks of the subject in `gender` (GenderOfSex of the subject's record).
    StoredTest MakeTest(const Person& person, const QDateTime& moment, std::optional<qint64> subjectId,
                        TextGender gender = TextGender::Masculine);

    std::mt19937& Random() { return m_rng; }

private:
    int Below(int n) { return int(m_rng() % std::uint32_t(n)); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }

    std::mt19937 m_rng;
    int m_subjects = 0;
};

struct FillOptions {
    int count = 1000;        // tests to store
    int subjects = 100;      // subjects to create; about a quarter of the tests have none
    std::uint32_t seed = 1;
    // With `durable`, each test is stored by Register::Store, one transaction per test,
    // and each commit waits for the disk, as the application stores. Otherwise tests are
    // stored in batches of thousands, a transaction each (Register::StoreAll), and the
    // generator's own connection does not wait for the disk at each commit (PRAGMA
    // synchronous=OFF): a batch is still whole or absent, but the last ones may be lost if
    // the machine itself stops.
    bool durable = false;
    int threads = 4; // threads that play the tests, unless durable
    // Where the time went, when given: storing the tests, and waiting for the threads that
    // play and compose the next batch meanwhile (playing beyond the storing).
    struct Timings {
        qint64 playingNs = 0, storingNs = 0;
    }* timings = nullptr;
};

// Creates the subjects and stores `count` tests (count < 0: until the process ends).
// `stored` is called for each test once the register has acknowledged it. False with the
// reason in `error` when the register refuses.
bool FillRegister(Register& reg, const FillOptions& options, const std::function<void(const StoredTest&)>& stored,
                  QString* error);
