// How far a test's answers can be trusted: sections asked again, contradictory answers,
// choices made faster than a person looks at the cards, and a whole test that went by too
// quickly; and the one way the program writes a test's length. Read from the answer record
// alone, so that the results window, the register, the protocol and the exports all say
// the same. Qt Core only.
#pragma once

#include "session/TestSession.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Where a choice or a whole test stops being read as weighed. The defaults stand in the
// settings (test/fastChoiceMs, test/shortTestSeconds) and in README with their reasons.
struct ValidityLimits {
    qint64 fastChoiceMilliseconds = 300; // quicker than a look at two cards and a decision
    qint64 shortTestMilliseconds = 60000; // the 60-odd choices of a whole test in under a minute
    // Fast choices become a finding once they are more than this share of all choices:
    // a few slips of the hand say nothing.
    double fastShareLimit = 0.1;
};

struct Validity {
    QList<int> repeatedSections; // the section of every repetition, in order (2 for the pairs)
    bool contradictory = false;  // the pairs stayed contradictory and the subject went on
    int choices = 0;
    int fastChoices = 0;         // choices under the limit
    std::optional<qint64> totalMilliseconds; // the choices' times summed; none without times
    ValidityLimits limits;

    double FastShare() const { return choices ? double(fastChoices) / choices : 0.0; }
    bool ManyFastChoices() const { return fastChoices > 0 && FastShare() > limits.fastShareLimit; }
    bool TooShort() const { return totalMilliseconds && *totalMilliseconds < limits.shortTestMilliseconds; }
    // Nothing that weakens the reading.
    bool Sound() const { return repeatedSections.isEmpty() && !contradictory && !ManyFastChoices() && !TooShort(); }

    // One Russian line for each finding, saying what it means for the reading; empty when
    // the test is sound.
    QStringList Lines() const;
    // A short mark for a list's cell: "" when sound, else e.g. "повторы 2, быстрые 15 %".
    QString Mark() const;
};

// `contradictory` is the stored test's own flag: the record's dialogs alone do not say
// whether the last round of pairs was still contradictory.
Validity ValidityOf(const TAnswerRecord& record, bool contradictory, const ValidityLimits& limits = {});

// What a register keeps of a test's answers beside its summary, so that a list or an export
// says the findings without reading the record: facts of the answers, not verdicts. The
// share of fast choices and the length of a short test are weighed when they are read, with
// the limits of that moment; only the fast choices are counted once, under the limit kept
// with them.
struct AnswerFacts {
    QList<int> repeatedSections; // as Validity's
    int choices = 0;
    int fastChoices = 0;         // choices quicker than fastChoiceMilliseconds
    qint64 fastChoiceMilliseconds = ValidityLimits{}.fastChoiceMilliseconds;

    bool operator==(const AnswerFacts&) const = default;
};

// The facts of a record, its fast choices counted under `fastChoiceMilliseconds`.
AnswerFacts AnswerFactsOf(const TAnswerRecord& record,
                          qint64 fastChoiceMilliseconds = ValidityLimits{}.fastChoiceMilliseconds);

// The findings from kept facts and the test's summed choice times, weighed with `limits`
// but for the fast choices, which stay counted under the facts' own limit (and say so).
Validity ValidityOf(const AnswerFacts& facts, bool contradictory, std::optional<qint64> totalMilliseconds,
                    const ValidityLimits& limits = {});

// The repeated sections as a register keeps them, one digit a repetition ("233"; "" for
// none), and back; nullopt for a text that is not such a list.
QString SectionDigits(const QList<int>& sections);
std::optional<QList<int>> SectionsOfDigits(QStringView digits);

// A test's length as every window and document writes it: "38 с", "4 мин 5 с", "1 ч 02 мин";
// "нет данных" without times.
QString DurationText(std::optional<qint64> milliseconds);
