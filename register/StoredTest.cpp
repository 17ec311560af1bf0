#include "register/StoredTest.h"

#include <QJsonDocument>

#include "cards/Palette.h"
#include "report/Diag.h"
#include "texts/Text.h"

#include <QCryptographicHash>
#include <QJsonArray>

#include <algorithm>
#include <vector>

#include <limits>

namespace {

// The kinds of an answer record's events as the JSON names them.
constexpr const char* EventKinds[] = {"clock", "choice", "dialog", "repeat"};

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
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    if (d < double(low) || d > double(high) || d != double(qint64(d)))
        return false;
    *out = qint64(d);
    return true;
}

// The contradiction dialog met the eight-colour answers that the ranking stands on: a
// dialog after the last shuffle (a repeat of the section shuffles again).
bool LastEightColoursContradictory(const TAnswerRecord& record)
{
    bool dialog = false;
    for (const TRecordEvent& event : record.events) {
        if (event.kind == TRecordEvent::Clock)
            dialog = false;
        else if (event.kind == TRecordEvent::Dialog)
            dialog = true;
    }
    return dialog;
}

} // namespace

StoredTest MakeStoredTest(const TestSession& answered, const ReportLines& report, const QDateTime& moment,
                          const QLocale& locale)
{
    StoredTest test;
    test.id = QUuid::createUuid();
    test.moment = moment.toUTC();
    test.utcOffsetSeconds = moment.offsetFromUtc();
    test.programVersion = QStringLiteral(TINTORAL_VERSION);
    test.catalogueVersion = CatalogueVersion();
    test.localeName = locale.name();
    test.record = answered.Record;
    const TTestResults& results = answered.TestResults;
    for (int i = 0; i < 5; ++i)
        test.greyOrder[i] = results.GreyOrder[i];
    for (int i = 0; i < 8; ++i)
        test.ranking[i] = results.Scores[i];
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c)
            test.fourRows[r][c] = results.FourTally[r][c];
    test.contradictory = LastEightColoursContradictory(answered.Record);
    test.choiceTimes = ChoiceTimesOf(answered.Record);
    test.keys = report.Keys();
    test.reportLines = report.Lines();
    return test;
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
    if (times.empty())
        return {};
    const size_t half = times.size() / 2;
    std::nth_element(times.begin(), times.begin() + half, times.end());
    qint64 median = times[half];
    if (times.size() % 2 == 0) {
        const qint64 below = *std::max_element(times.begin(), times.begin() + half);
        median = (below + median + 1) / 2;
    }
    return {total, median};
}

QJsonObject RecordToJson(const TAnswerRecord& record)
{
    QJsonArray events;
    for (const TRecordEvent& e : record.events) {
        QJsonObject o{{"kind", EventKinds[e.kind]}, {"section", e.section}};
        switch (e.kind) {
        case TRecordEvent::Clock:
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
        const QJsonObject o = events[n].toObject();
        const QString where = QStringLiteral("event %1: ").arg(n + 1);
        TRecordEvent e;
        const QString kind = o.value("kind").toString();
        int k = 0;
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
                if (!IntIn(cards[i], -1, qint64(Palette.size()) - 1, &v))
                    return fail(where + QStringLiteral("card %1 is not a palette index").arg(i));
                e.cards[i] = int(v);
            }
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

QJsonObject StoredTestToJson(const StoredTest& test)
{
    QJsonArray ranking, wins, rows, keys, report;
    for (const TColorScore& s : test.ranking) {
        ranking.append(s.colour);
        wins.append(s.wins);
    }
    for (const auto& row : test.fourRows)
        rows.append(Ints(row, 4));
    for (const QByteArray& k : test.keys)
        keys.append(QString::fromLatin1(k));
    for (const QByteArray& line : test.reportLines)
        report.append(FromCp1251(line));
    QJsonObject json{{"id", test.id.toString(QUuid::WithoutBraces)},
                     {"subject", test.subjectId ? QJsonValue(test.subjectName) : QJsonValue(QJsonValue::Null)},
                     {"subjectId", test.subjectId ? QJsonValue(*test.subjectId) : QJsonValue(QJsonValue::Null)},
                     {"moment", test.LocalMoment().toString(Qt::ISODate)},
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
    InsertConclusionJson(json, test);
    return json;
}

void InsertConclusionJson(QJsonObject& json, const StoredTest& test)
{
    // Only a test whose conclusion was ever set has these: the JSON of every other test
    // stays as it always was.
    if (test.conclusionEdited.isValid()) {
        json.insert(QStringLiteral("conclusion"), test.conclusion);
        json.insert(QStringLiteral("conclusionEdited"), test.conclusionEdited.toString(Qt::ISODateWithMs));
    }
}

QString LinkOriginKind()
{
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
    const QJsonObject o = json.toObject();
    origin.kind = o.value("kind").toString();
    origin.userAgent = o.value("userAgent").toString();
    const QStringList viewport = o.value("viewport").toString().split(u'x');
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
    return QStringLiteral("%1; %2×%3; %4 бит; полный экран: %5; %6")
        .arg(origin.kind)
        .arg(origin.viewportWidth)
        .arg(origin.viewportHeight)
        .arg(origin.colourDepth)
        .arg(origin.fullScreen ? QStringLiteral("да") : QStringLiteral("нет"), origin.userAgent);
}

QString CatalogueVersion()
{
    static const QString version = [] {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (int i = 0; i < TextCatalogueSize; ++i) {
            // The terminating zeros keep "ab"+"c" apart from "a"+"bc".
            hash.addData(QByteArrayView(TextCatalogue[i].key, qsizetype(qstrlen(TextCatalogue[i].key)) + 1));
            hash.addData(QByteArrayView(TextCatalogue[i].text, qsizetype(qstrlen(TextCatalogue[i].text)) + 1));
        }
        return QString::fromLatin1(hash.result().toHex().left(16));
    }();
    return version;
}
