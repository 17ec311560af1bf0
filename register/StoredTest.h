// A finished test as the register keeps it, and its subject.
#pragma once

#include "session/TestSession.h"
#include "report/ReportComposer.h"
#include "report/ReportLines.h"
#include "scoring/Indicators.h"
#include "validity/Validity.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

struct Subject {
    qint64 id = 0;                 // 0 until stored
    // The one name everything shows (lists, titles, file names, documents): the surname,
    // first name and patronymic joined when any of them is filled (the register makes it
    // so), else a code, a pseudonym or a name kept whole as given.
    QString name;
    QString surname, firstName, patronymic;
    std::optional<int> birthYear;   // also when only the year is known
    std::optional<QDate> birthDate; // the full date when known; its year is birthYear
    QString sex;                   // "", "м" or "ж"
    QString education, occupation;
    QString referral;              // the reason for referral
    QStringList groups;            // the named groups the subject belongs to (a class, a department), sorted
    QString note;
    QDateTime created;             // UTC

    bool operator==(const Subject&) const = default;
};

// The parts of the name joined by spaces, the empty ones left out; `name` when no part is
// filled.
QString SubjectDisplayName(const Subject& subject);
// The subject as the register keeps it: the display name built, the year taken from a full
// date, the groups trimmed, each once, sorted.
Subject NormalizedSubject(Subject subject);

// A full name split into surname, first name and patronymic where that is beyond doubt:
// exactly three words of Cyrillic letters (a hyphen inside a word allowed), each
// capitalised, the last a patronymic (-вич, -вна, -ична, -ич). Nullopt for anything else
// (a code, two words, a name in another order or script), which stays whole.
struct NameParts {
    QString surname, firstName, patronymic;
};
std::optional<NameParts> SplitFullName(const QString& name);

// How long the subject took: every choice's time from the cards showing, summed, and the
// median choice (the mean of the middle two, rounded up, for an even count). None for a
// record without choices.
struct ChoiceTimes {
    std::optional<qint64> totalMilliseconds;
    std::optional<qint64> medianMilliseconds;

    bool operator==(const ChoiceTimes&) const = default;
};

ChoiceTimes ChoiceTimesOf(const TAnswerRecord& record);

// Where a test was taken: at this program (kind empty), or in a browser by a link, with
// what that browser said of itself.
struct TestOrigin {
    QString kind;           // "" at this program; LinkOriginKind for a test by link
    QString userAgent;      // the browser's own description
    int viewportWidth = 0;  // CSS pixels of the page's window
    int viewportHeight = 0;
    int colourDepth = 0;    // bits per pixel of the screen
    bool fullScreen = false; // every choice was made in full screen

    bool IsLink() const { return !kind.isEmpty(); }
    bool operator==(const TestOrigin&) const = default;
};

// "по ссылке": the origin of a test taken in a browser by a link.
QString LinkOriginKind();

// The origin as JSON (null for a test taken at this program) and back.
QJsonValue OriginToJson(const TestOrigin& origin);
TestOrigin OriginFromJson(const QJsonValue& json);
// One line for a person: "по ссылке; 360×640; 24 бит; полный экран: да; Mozilla/5.0 …";
// empty for a test taken at this program.
QString OriginText(const TestOrigin& origin);

struct StoredTest {
    QUuid id;
    std::optional<qint64> subjectId; // none: "Без имени"
    QString subjectName;             // filled when read back
    QDateTime moment;                // UTC
    int utcOffsetSeconds = 0;        // the local offset at the moment
    QString programVersion;          // e.g. "2.0.0"
    QString catalogueVersion;        // fingerprint of the interpretation texts
    QString localeName;              // the locale the report was composed in, e.g. "ru_RU"

    TAnswerRecord record;            // every choice, dialog, clock and repeat
    QByteArray recordJson;           // the record as the register keeps it (compact JSON), when
                                     // read so for an export instead of `record`; when filled
                                     // beside `record`, Register::Store keeps it as its text
    int greyOrder[5] = {};           // GreyOrder
    TColorScore ranking[8] = {};     // colour and wins, most preferred first
    int fourRows[5][4] = {};         // FourTally as answered: basic, blue, green, red, yellow
    bool contradictory = false;      // the last eight-colour section met the contradiction dialog
    ChoiceTimes choiceTimes;         // of the record; kept beside it so that listings need not read it
    // The answers' facts (AnswerFactsOf the record), kept beside it for the same reason; none
    // for a test whose record the register could not read when it worked them out.
    std::optional<AnswerFacts> answerFacts;
    TestOrigin origin;               // at this program, or by a link in a browser

    QList<QByteArray> keys;          // the report's keys, in order
    QList<QByteArray> reportLines;   // the report as shown: windows-1251 lines without line ends

    QString conclusion;              // the psychologist's conclusion, free text; empty: none
    QDateTime conclusionEdited;      // UTC, when the conclusion was last set; invalid: never

    // The moment in the subject's own clock.
    QDateTime LocalMoment() const { return moment.toOffsetFromUtc(utcOffsetSeconds); }
    // The colour numbers of the ranking, most preferred first.
    ColourRanking Ranking() const;
    // The report's chapters with the keys that chose their texts.
    QList<ChapterKeys> Chapters() const;
};

// How far a test's answers hold, for a list or an export: from the facts kept beside the
// record when the test has them (a test read from the register), else from its record (a
// test made in memory); nullopt when neither says anything (a record without choices and
// no facts). The limits are weighed as ValidityOf(AnswerFacts) weighs them.
std::optional<Validity> ListedValidity(const StoredTest& test, const ValidityLimits& limits = {});

// The answer record as JSON and back; nullopt (with the reason) when the JSON is not one.
QJsonObject RecordToJson(const TAnswerRecord& record);
// The same as compact JSON text on one line: as the register keeps it and an export writes it.
QByteArray RecordJsonText(const TAnswerRecord& record);
std::optional<TAnswerRecord> RecordFromJson(const QJsonObject& json, QString* error);

// A stored test as JSON, one set of names in two renderings. Shown, for people and scripts
// (tintoral-cli register show and list): id, subject and subjectId, moment (ISO 8601 in the
// subject's clock), versions, locale, greyOrder, ranking (8 colour numbers), wins, fourRows,
// contradictory, keys, origin, record, and report as text. Exact, which gives back every
// field byte for byte (the outbox keeps a test so until its server takes it): the moment in
// UTC to the millisecond with utcOffset beside it, keys and report lines as base64 of their
// bytes, and no subject (the outbox keeps it apart). Both add conclusion and
// conclusionEdited (UTC) once a conclusion was set.
enum class JsonDetail { Shown, Exact };
QJsonObject StoredTestToJson(const StoredTest& test, JsonDetail detail = JsonDetail::Shown);
// A stored test back from its exact JSON; nullopt with what is damaged in `error`.
std::optional<StoredTest> StoredTestFromJson(const QJsonObject& json, QString* error);

// A fingerprint of the built-in catalogue, so that a stored report says which texts it used.
QString CatalogueVersion();
