/*
 * Condenses a test's answers into counts and flags, then words them in Russian. One pass over a
 * record's events yields the repeated sections, choice counts and summed time; kept AnswerFacts
 * plus a stored total lead to the same Validity without the record. Lines and Mark apply the same
 * four conditions in the same order, so a finding shows in both or in neither. The limits travel
 * inside the Validity, because both the conditions and the wording read them there.
 */
#include "validity/Validity.h"

namespace {

// "секция 2", "секции 2 и 5", "секции 2, 4 и 5", each repetition counted: "секция 2 (дважды)".
// The plural of the verb before it goes with the count of sections.
QString SectionsText(const QList<int>& sections)
{
    // Sections keep the order of their first appearance: {2, 3, 3} becomes "заданы секции 2 и 3
    // (дважды)".
    QList<int> distinct;
    for (int s : sections)
        if (!distinct.contains(s))
            distinct.append(s);
    QStringList parts;
    for (int s : distinct) {
        const int times = int(sections.count(s));
        QString part = QString::number(s);
        if (times == 2)
            part += QStringLiteral(" (дважды)");
        else if (times > 2)
            part += (times < 5 ? QStringLiteral(" (%1 раза)") : QStringLiteral(" (%1 раз)")).arg(times);
        parts.append(part);
    }
    QString list = parts.join(QStringLiteral(", "));
    // No part contains a comma, so the last ", " is a separator, and replacing its two characters
    // joins the final pair.
    const qsizetype last = list.lastIndexOf(QStringLiteral(", "));
    if (last >= 0 && parts.size() > 1)
        list.replace(last, 2, QStringLiteral(" и "));
    return (distinct.size() == 1 ? QStringLiteral("задана секция ") : QStringLiteral("заданы секции ")) + list;
}

QString Percent(double share)
{
    return QStringLiteral("%1 %").arg(qRound(share * 100));
}

} // namespace

Validity ValidityOf(const TAnswerRecord& record, bool contradictory, const ValidityLimits& limits)
{
    Validity v;
    v.limits = limits;
    v.contradictory = contradictory;
    // Zero means no choice seen yet; a Repeat arriving then has no section to name and is dropped.
    int lastChoiceSection = 0;
    qint64 total = 0;
    for (const TRecordEvent& event : record.events) {
        switch (event.kind) {
        case TRecordEvent::Choice:
            ++v.choices;
            total += event.milliseconds;
            // Strictly less: with a limit of 300, a choice of exactly 300 ms is not fast.
            if (event.milliseconds < limits.fastChoiceMilliseconds)
                ++v.fastChoices;
            lastChoiceSection = event.section;
            break;
        case TRecordEvent::Repeat:
            // The section whose answers were thrown away is the one last answered.
            if (lastChoiceSection > 0)
                v.repeatedSections.append(lastChoiceSection);
            break;
        default:
            break;
        }
    }
    // Without choices the total stays empty; a stored 0 would make TooShort true for a test nobody
    // answered.
    if (v.choices > 0)
        v.totalMilliseconds = total;
    return v;
}

AnswerFacts AnswerFactsOf(const TAnswerRecord& record, qint64 fastChoiceMilliseconds)
{
    ValidityLimits limits;
    limits.fastChoiceMilliseconds = fastChoiceMilliseconds;
    const Validity v = ValidityOf(record, false, limits);
    // Filled by position, so this must follow the field order of AnswerFacts; swapping the two int
    // counts would still compile.
    return {v.repeatedSections, v.choices, v.fastChoices, fastChoiceMilliseconds};
}

Validity ValidityOf(const AnswerFacts& facts, bool contradictory, std::optional<qint64> totalMilliseconds,
                    const ValidityLimits& limits)
{
    Validity v;
    v.limits = limits;
    // Must follow the copy of limits, which would overwrite it. Facts counted under 250 ms are
    // then reported as "быстрее 250 мс" even if the caller's limit is 300.
    v.limits.fastChoiceMilliseconds = facts.fastChoiceMilliseconds;
    v.repeatedSections = facts.repeatedSections;
    v.contradictory = contradictory;
    v.choices = facts.choices;
    v.fastChoices = facts.fastChoices;
    if (facts.choices > 0)
        v.totalMilliseconds = totalMilliseconds;
    return v;
}

QString SectionDigits(const QList<int>& sections)
{
    QString digits;
    for (int s : sections)
        digits += QChar(u'0' + s);
    return digits;
}

std::optional<QList<int>> SectionsOfDigits(QStringView digits)
{
    // Empty text gives an empty list, meaning no repetitions, while one bad character voids the
    // whole text.
    QList<int> sections;
    for (QChar c : digits) {
        if (c < u'1' || c > u'9')
            return std::nullopt;
        sections.append(c.unicode() - u'0');
    }
    return sections;
}

QStringList Validity::Lines() const
{
    QStringList lines;
    if (!repeatedSections.isEmpty())
        lines.append(QStringLiteral("Повторно %1: первые ответы противоречили друг другу, и предпочтения, "
                                    "вероятно, складывались неустойчиво.")
                         .arg(SectionsText(repeatedSections)));
    if (contradictory)
        lines.append(QStringLiteral("Ответы на пары восьми цветов остались противоречивыми, тест продолжен: "
                                    "порядок цветов и ключи отчёта читать с осторожностью."));
    // With the default share limit, 6 fast of 60 is exactly 0.1 and stays silent; 9 of 60 is
    // reported as "15 %".
    if (ManyFastChoices())
        lines.append(QStringLiteral("Быстрые ответы (быстрее %1 мс): %2 из %3, %4; такой выбор мог делаться не "
                                    "глядя, и порядок цветов менее надёжен.")
                         .arg(limits.fastChoiceMilliseconds).arg(fastChoices).arg(choices).arg(Percent(FastShare())));
    if (TooShort())
        lines.append(QStringLiteral("Тест пройден за %1 (меньше %2): ответы могли даваться наугад, отчёт "
                                    "читать с осторожностью.")
                         .arg(DurationText(totalMilliseconds), DurationText(limits.shortTestMilliseconds)));
    return lines;
}

QString Validity::Mark() const
{
    QStringList parts;
    // Counts repetitions, not distinct sections: {2, 3, 3} gives "повторы 3".
    if (!repeatedSections.isEmpty())
        parts.append(QStringLiteral("повторы %1").arg(repeatedSections.size()));
    if (contradictory)
        parts.append(QStringLiteral("противоречия"));
    if (ManyFastChoices())
        parts.append(QStringLiteral("быстрые %1").arg(Percent(FastShare())));
    if (TooShort())
        parts.append(QStringLiteral("короткий"));
    return parts.join(QStringLiteral(", "));
}

QString DurationText(std::optional<qint64> milliseconds)
{
    if (!milliseconds)
        return QStringLiteral("нет данных");
    // Rounds to the nearest second before choosing units, so 59500 ms reads "1 мин", not "60 с".
    const qint64 seconds = (*milliseconds + 500) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 с").arg(seconds);
    if (seconds < 3600)
        return seconds % 60 ? QStringLiteral("%1 мин %2 с").arg(seconds / 60).arg(seconds % 60)
                            : QStringLiteral("%1 мин").arg(seconds / 60);
    // From an hour up, leftover seconds are dropped and minutes padded to two digits: 3725 s gives
    // "1 ч 02 мин".
    return QStringLiteral("%1 ч %2 мин").arg(seconds / 3600).arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
}
