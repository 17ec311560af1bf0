/*
 * Turns finished tests, their answer records and origins into JSON and back, and works out values
 * kept or shown beside them. StoredTestToJson builds on RecordToJson and OriginToJson;
 * StoredTestFromJson reads the exact rendering back through RecordFromJson and OriginFromJson, so
 * a change to a written field needs the matching change in its reader. Reading a test or a record
 * stops at the first value that fails its check and gives nullopt, not a half-filled result. Names
 * and groups of subjects are tidied separately, without a test. The functions share no changing
 * state and need no set order of calls.
 */
#include "register/StoredTest.h"

#include "cards/Palette.h"
#include "report/ReportLines.h"
#include "texts/Text.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// The kinds of an answer record's events as the JSON names them.
constexpr const char* EventKinds[] = {"clock", "choice", "dialog", "repeat"};

// Reads `count` numbers on trust, so `values` must hold at least that many.
QJsonArray Ints(const int* values, int count)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(values[i]);
    return a;
}

// A whole number from JSON within [low, high]; false when it is anything else.
bool IntIn(const QJsonValue& value, qint64 low, qint64 high, qint64* out)
{
    // Text such as "5" is refused rather than converted, and so is a missing key, whose value is
    // undefined rather than a number.
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // The range is checked before the cast, because converting a double that qint64 cannot hold is
    // undefined. The cast drops a fraction: 2.5 becomes 2, differs from d and is refused, while
    // 2.0 passes.
    if (d < double(low) || d > double(high) || d != double(qint64(d)))
        return false;
    *out = qint64(d);
    return true;
}

// `count` whole numbers 0..`high` from a JSON array; false when it is anything else.
bool IntsIn(const QJsonValue& value, int* out, int count, int high)
{
    // toArray gives an empty array for a value that is not one, so the size check refuses that
    // too. On failure `out` may already hold the first numbers, so callers must discard it.
    const QJsonArray a = value.toArray();
    if (a.size() != count)
        return false;
    qint64 v = 0;
    for (int i = 0; i < count; ++i) {
        if (!IntIn(a[i], 0, high, &v))
            return false;
        out[i] = int(v);
    }
    return true;
}

} // namespace

QString SubjectDisplayName(const Subject& subject)
{
    QStringList parts;
    for (const QString* part : {&subject.surname, &subject.firstName, &subject.patronymic})
        if (!part->trimmed().isEmpty())
            parts.append(part->trimmed());
    // One filled part is enough to replace `name`; a code or pseudonym survives only while all
    // three are blank.
    return parts.isEmpty() ? subject.name : parts.join(u' ');
}

Subject NormalizedSubject(Subject subject)
{
    subject.surname = subject.surname.trimmed();
    subject.firstName = subject.firstName.trimmed();
    subject.patronymic = subject.patronymic.trimmed();
    subject.name = SubjectDisplayName(subject);
    // An invalid date is dropped before the year is taken, so it cannot spoil a birthYear known by
    // itself. A valid date wins over the year given: 1980 in the date beside a birthYear of 1979
    // gives 1980.
    if (subject.birthDate && !subject.birthDate->isValid())
        subject.birthDate.reset();
    if (subject.birthDate)
        subject.birthYear = subject.birthDate->year();
    QStringList groups;
    // simplified also folds runs of spaces inside a name, so "5  А" and " 5 А" become one group.
    // Blank names are dropped, and names differing in case stay separate.
    for (const QString& group : subject.groups)
        if (const QString g = group.simplified(); !g.isEmpty() && !groups.contains(g))
            groups.append(g);
    // Subject's operator== compares the lists in order, so sorting keeps the order of entry from
    // making equal subjects differ.
    std::sort(groups.begin(), groups.end());
    subject.groups = groups;
    return subject;
}

namespace {

bool IsNameWord(const QString& word)
{
    // The empty case must be refused first, since word[0] is read below.
    if (word.isEmpty() || word.startsWith(u'-') || word.endsWith(u'-') || word.contains(QLatin1String("--")))
        return false;
    // Ё and ё lie outside the unbroken А to я range and have to be named separately.
    const auto cyrillic = [](QChar c) { return (c >= u'\u0410' && c <= u'\u044F') || c == u'\u0401' || c == u'\u0451'; };
    if (!cyrillic(word[0]) || !word[0].isUpper())
        return false;
    return std::all_of(word.begin(), word.end(), [&](QChar c) { return c == u'-' || cyrillic(c); });
}

bool IsPatronymic(const QString& word)
{
    const QString w = word.toLower();
    // At least two letters must stand before the ending. "Ильич" passes with "ич" (5 > 3); the
    // bare word "вич" fails both with "вич" (3 > 4) and with "ич" (3 > 3).
    for (const char16_t* ending : {u"вич", u"вна", u"ична", u"ич"})
        if (w.endsWith(QStringView(ending)) && w.size() > QStringView(ending).size() + 1)
            return true;
    return false;
}

} // namespace

std::optional<NameParts> SplitFullName(const QString& name)
{
    const QStringList words = name.simplified().split(u' ', Qt::SkipEmptyParts);
    // Some surnames end like patronymics, so the last word alone does not settle the order. In
    // "Анна Ильинична Абрамович" the last word passes as a patronymic, but the middle one does
    // too, and the name stays whole.
    if (words.size() != 3 || !std::all_of(words.begin(), words.end(), IsNameWord) || !IsPatronymic(words[2])
        || IsPatronymic(words[1]) || words[2].contains(u'-'))
        return std::nullopt;
    return NameParts{words[0], words[1], words[2]};
}

ColourRanking StoredTest::Ranking() const
{
    ColourRanking colours{};
    for (int k = 0; k < 8; ++k)
        colours[size_t(k)] = ranking[k].colour;
    return colours;
}

QList<ChapterKeys> StoredTest::Chapters() const
{
    const ColourRanking colours = Ranking();
    // KeysByChapter takes the ranked colours beside the keys, so both `ranking` and `keys` must be
    // filled before this is called.
    return KeysByChapter(keys, colours.data());
}

ChoiceTimes ChoiceTimesOf(const TAnswerRecord& record)
{
    std::vector<qint64> times;
    times.reserve(size_t(record.events.size()));
    qint64 total = 0;
    for (const TRecordEvent& event : record.events) {
        if (event.kind == TRecordEvent::Choice) {
            times.push_back(event.milliseconds);
            total += event.milliseconds;
        }
    }
    // Without this return, times[half] below would read from an empty vector.
    if (times.empty())
        return {};
    const size_t half = times.size() / 2;
    // Only a partial sort is needed: the element at `half` lands in its sorted place, with nothing
    // greater before it.
    std::nth_element(times.begin(), times.begin() + half, times.end());
    qint64 median = times[half];
    if (times.size() % 2 == 0) {
        // For an even count the lower middle is the greatest of the first half. With 900, 400, 701
        // and 600, half is 2, the upper middle is 701 and `below` is 600; (600 + 701 + 1) / 2
        // gives 651, the mean 650.5 rounded up.
        const qint64 below = *std::max_element(times.begin(), times.begin() + half);
        median = (below + median + 1) / 2;
    }
    return {total, median};
}

QJsonObject RecordToJson(const TAnswerRecord& record)
{
    QJsonArray events;
    for (const TRecordEvent& e : record.events) {
        // The kind serves as the index into EventKinds, and RecordFromJson casts the index back,
        // so the names must stay in the order of TRecordEvent::Kind.
        QJsonObject o{{"kind", EventKinds[e.kind]}, {"section", e.section}};
        switch (e.kind) {
        case TRecordEvent::Clock:
            // Widened because an int cannot hold the upper half of the unsigned 32-bit range.
            o["seconds"] = qint64(e.seconds);
            break;
        case TRecordEvent::Choice:
            o["slot"] = e.value;
            o["cards"] = Ints(e.cards, 5);
            o["milliseconds"] = e.milliseconds;
            break;
        case TRecordEvent::Dialog:
            o["answer"] = e.value;
            break;
        case TRecordEvent::Repeat:
            break;
        }
        events.append(o);
    }
    return {{"events", events}};
}

QByteArray RecordJsonText(const TAnswerRecord& record)
{
    return QJsonDocument(RecordToJson(record)).toJson(QJsonDocument::Compact);
}

std::optional<TAnswerRecord> RecordFromJson(const QJsonObject& json, QString* error)
{
    // `error` may be null here; the reason is then dropped.
    auto fail = [&](const QString& why) -> std::optional<TAnswerRecord> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!json.value("events").isArray())
        return fail(QStringLiteral("the record has no list of events"));
    const QJsonArray events = json.value("events").toArray();
    TAnswerRecord record;
    record.events.reserve(events.size());
    for (qsizetype n = 0; n < events.size(); ++n) {
        // An element that is not an object becomes an empty one and fails below as an unknown kind
        // ''.
        const QJsonObject o = events[n].toObject();
        const QString where = QStringLiteral("event %1: ").arg(n + 1);
        TRecordEvent e;
        const QString kind = o.value("kind").toString();
        int k = 0;
        // Four is the number of names in EventKinds; a new kind needs this bound and the check
        // after it raised as well.
        while (k < 4 && kind != QLatin1String(EventKinds[k]))
            ++k;
        if (k == 4)
            return fail(where + QStringLiteral("unknown kind '%1'").arg(kind));
        e.kind = TRecordEvent::Kind(k);
        qint64 v = 0;
        if (!IntIn(o.value("section"), 1, 7, &v))
            return fail(where + QStringLiteral("section is not 1-7"));
        e.section = int(v);
        switch (e.kind) {
        case TRecordEvent::Clock:
            // IntIn takes qint64 bounds, so the full unsigned range fits and the cast below loses
            // nothing.
            if (!IntIn(o.value("seconds"), 0, std::numeric_limits<std::uint32_t>::max(), &v))
                return fail(where + QStringLiteral("seconds are not 0-4294967295"));
            e.seconds = std::uint32_t(v);
            break;
        case TRecordEvent::Choice: {
            if (!IntIn(o.value("slot"), 0, 4, &v))
                return fail(where + QStringLiteral("slot is not 0-4"));
            e.value = int(v);
            const QJsonArray cards = o.value("cards").toArray();
            if (cards.size() != 5)
                return fail(where + QStringLiteral("cards are not five"));
            for (int i = 0; i < 5; ++i) {
                // -1 is accepted beside the palette's indexes. In the messages the card counts
                // from 0, while the event counts from 1.
                if (!IntIn(cards[i], -1, qint64(Palette.size()) - 1, &v))
                    return fail(where + QStringLiteral("card %1 is not a palette index").arg(i));
                e.cards[i] = int(v);
            }
            // Negative times down to the 32-bit minimum are accepted. The top is 2^53, up to which
            // a double holds each whole number exactly.
            if (!IntIn(o.value("milliseconds"), std::numeric_limits<qint32>::min(), (qint64(1) << 53), &v))
                return fail(where + QStringLiteral("milliseconds are not a number"));
            e.milliseconds = v;
            break;
        }
        case TRecordEvent::Dialog:
            if (!IntIn(o.value("answer"), 0, 3, &v))
                return fail(where + QStringLiteral("answer is not 0-3"));
            e.value = int(v);
            break;
        case TRecordEvent::Repeat:
            break;
        }
        record.events.append(e);
    }
    return record;
}

QJsonObject StoredTestToJson(const StoredTest& test, JsonDetail detail)
{
    // Only the exact rendering can be read back by StoredTestFromJson: the shown one has keys and
    // report as plain text, not base64, and no utcOffset.
    const bool exact = detail == JsonDetail::Exact;
    QJsonArray ranking, wins, rows, keys, report;
    for (const TColorScore& s : test.ranking) {
        ranking.append(s.colour);
        wins.append(s.wins);
    }
    for (const auto& row : test.fourRows)
        rows.append(Ints(row, 4));
    // Exact: the bytes themselves; shown: as text (keys are ASCII, the report windows-1251).
    for (const QByteArray& k : test.keys)
        keys.append(QString::fromLatin1(exact ? k.toBase64() : k));
    for (const QByteArray& line : test.reportLines)
        report.append(exact ? QString::fromLatin1(line.toBase64()) : FromCp1251(line));
    // choiceTimes and answerFacts are not written; both can be worked out again from the record.
    QJsonObject json{{"id", test.id.toString(QUuid::WithoutBraces)},
                     {"programVersion", test.programVersion},
                     {"catalogueVersion", test.catalogueVersion},
                     {"locale", test.localeName},
                     {"greyOrder", Ints(test.greyOrder, 5)},
                     {"ranking", ranking},
                     {"wins", wins},
                     {"fourRows", rows},
                     {"contradictory", test.contradictory},
                     {"keys", keys},
                     {"origin", OriginToJson(test.origin)},
                     {"record", RecordToJson(test.record)},
                     {"report", report}};
    // Only a test whose conclusion was ever set has these: the JSON of every other test
    // stays as it always was.
    if (test.conclusionEdited.isValid()) {
        // The time decides, not the text, so a conclusion that was set and later emptied is still
        // written, as an empty string.
        json.insert(QStringLiteral("conclusion"), test.conclusion);
        json.insert(QStringLiteral("conclusionEdited"), test.conclusionEdited.toString(Qt::ISODateWithMs));
    }
    if (exact) {
        json.insert("moment", test.moment.toUTC().toString(Qt::ISODateWithMs));
        json.insert("utcOffset", test.utcOffsetSeconds);
    } else {
        // The shown moment carries the subject's own offset and stops at whole seconds; the exact
        // one above keeps milliseconds.
        json.insert("moment", test.LocalMoment().toString(Qt::ISODate));
        json.insert("subject", test.subjectId ? QJsonValue(test.subjectName) : QJsonValue(QJsonValue::Null));
        json.insert("subjectId", test.subjectId ? QJsonValue(*test.subjectId) : QJsonValue(QJsonValue::Null));
    }
    return json;
}

// Expects the exact rendering. `error` is written without a null check on failure, so it must
// point to a string. The subject, recordJson, choiceTimes and answerFacts stay at their defaults;
// ListedValidity can still judge the test from its record.
std::optional<StoredTest> StoredTestFromJson(const QJsonObject& json, QString* error)
{
    const auto damaged = [&](const char* what) -> std::optional<StoredTest> {
        *error = QLatin1String(what);
        return std::nullopt;
    };
    StoredTest t;
    t.id = QUuid::fromString(json.value("id").toString());
    // Text that is not a UUID gives a null one, so a missing and a malformed id are both caught
    // here.
    if (t.id.isNull())
        return damaged("id");
    t.moment = QDateTime::fromString(json.value("moment").toString(), Qt::ISODateWithMs);
    if (!t.moment.isValid())
        return damaged("moment");
    t.moment = t.moment.toUTC();
    // From here to the locale a missing value reads as 0 or an empty string and does not refuse
    // the test.
    t.utcOffsetSeconds = json.value("utcOffset").toInt();
    t.programVersion = json.value("programVersion").toString();
    t.catalogueVersion = json.value("catalogueVersion").toString();
    t.localeName = json.value("locale").toString();
    int ranking[8], wins[8];
    // The last argument is the highest value allowed: grey order 0-4, colours 0-7 and wins 0-7.
    // Repeated numbers are not looked for.
    if (!IntsIn(json.value("greyOrder"), t.greyOrder, 5, 4) || !IntsIn(json.value("ranking"), ranking, 8, 7)
        || !IntsIn(json.value("wins"), wins, 8, 7))
        return damaged("results");
    for (int i = 0; i < 8; ++i)
        t.ranking[i] = {ranking[i], wins[i]};
    const QJsonArray rows = json.value("fourRows").toArray();
    if (rows.size() != 5)
        return damaged("four-colour rows");
    // Five rows of four counts, each 0-6.
    for (int r = 0; r < 5; ++r)
        if (!IntsIn(rows[r], t.fourRows[r], 4, 6))
            return damaged("four-colour rows");
    t.contradictory = json.value("contradictory").toBool();
    for (const QJsonValue& k : json.value("keys").toArray())
        t.keys.append(QByteArray::fromBase64(k.toString().toLatin1()));
    for (const QJsonValue& line : json.value("report").toArray())
        t.reportLines.append(QByteArray::fromBase64(line.toString().toLatin1()));
    QString why;
    std::optional<TAnswerRecord> record = RecordFromJson(json.value("record").toObject(), &why);
    if (!record)
        return damaged("answer record");
    t.record = std::move(*record);
    t.origin = OriginFromJson(json.value("origin"));
    // The key's presence marks a conclusion that was once set; without it both fields keep their
    // defaults, just as StoredTestToJson left them out.
    if (json.contains(QStringLiteral("conclusionEdited"))) {
        t.conclusion = json.value("conclusion").toString();
        t.conclusionEdited = QDateTime::fromString(json.value("conclusionEdited").toString(), Qt::ISODateWithMs).toUTC();
        // Converting an invalid time to UTC leaves it invalid, so checking after the conversion is
        // enough.
        if (!t.conclusionEdited.isValid())
            return damaged("time of the conclusion");
    }
    return t;
}

std::optional<Validity> ListedValidity(const StoredTest& test, const ValidityLimits& limits)
{
    // Facts kept beside the record come first, so a test listed without its record can still be
    // judged. An empty record is not analysed, and without facts the result is nullopt.
    std::optional<AnswerFacts> facts = test.answerFacts;
    if (!facts && !test.record.events.isEmpty())
        facts = AnswerFactsOf(test.record);
    if (!facts)
        return std::nullopt;
    // The same order holds for the time: the kept total, else one summed from the record. It stays
    // empty when the record has no choices.
    const std::optional<qint64> total =
        test.choiceTimes.totalMilliseconds ? test.choiceTimes.totalMilliseconds : ChoiceTimesOf(test.record).totalMilliseconds;
    return ValidityOf(*facts, test.contradictory, total, limits);
}

QString LinkOriginKind()
{
    // Stored in the origin's kind and shown to people as it stands. IsLink looks only at whether
    // the kind is empty, not for this text.
    return QStringLiteral("по ссылке");
}

QJsonValue OriginToJson(const TestOrigin& origin)
{
    if (!origin.IsLink())
        return QJsonValue::Null;
    return QJsonObject{{"kind", origin.kind},
                       {"userAgent", origin.userAgent},
                       {"viewport", QStringLiteral("%1x%2").arg(origin.viewportWidth).arg(origin.viewportHeight)},
                       {"colourDepth", origin.colourDepth},
                       {"fullScreen", origin.fullScreen}};
}

TestOrigin OriginFromJson(const QJsonValue& json)
{
    TestOrigin origin;
    // Null, as written for a test taken at this program, becomes an empty object here and so a
    // default origin with an empty kind.
    const QJsonObject o = json.toObject();
    origin.kind = o.value("kind").toString();
    origin.userAgent = o.value("userAgent").toString();
    const QStringList viewport = o.value("viewport").toString().split(u'x');
    // OriginToJson writes the size as "360x640", which splits into 360 and 640. Any other number
    // of parts leaves both sizes 0.
    if (viewport.size() == 2) {
        origin.viewportWidth = viewport[0].toInt();
        origin.viewportHeight = viewport[1].toInt();
    }
    origin.colourDepth = o.value("colourDepth").toInt();
    origin.fullScreen = o.value("fullScreen").toBool();
    return origin;
}

QString OriginText(const TestOrigin& origin)
{
    if (!origin.IsLink())
        return {};
    // The browser's text goes in with the last call, so a percent sequence inside it is not taken
    // for a placeholder.
    return QStringLiteral("%1; %2×%3; %4 бит; полный экран: %5; %6")
        .arg(origin.kind)
        .arg(origin.viewportWidth)
        .arg(origin.viewportHeight)
        .arg(origin.colourDepth)
        .arg(origin.fullScreen ? QStringLiteral("да") : QStringLiteral("нет"), origin.userAgent);
}

QString CatalogueVersion()
{
    return QString::fromLatin1(TextCatalogueVersion);
}
