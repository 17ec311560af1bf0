/*
 * Parses the command line, runs one command and returns the exit code and output in a CliResult
 * instead of printing. RunCli declares and checks the options, then calls Run, Keys or Text here,
 * or the register and link commands. Run is the long path: a CliHost plays the clicks, FinishTest
 * composes the report, and the test is then saved, stored and rendered as asked. Bad arguments are
 * thrown as BadInput from any depth, and RunCli turns them and CliFailure into error results. Run
 * checks its arguments before it saves a report or stores a test, and that order must be kept.
 */
#include "tools/cli/CliRun.h"

#include "tools/cli/CliExport.h"
#include "tools/cli/CliLink.h"
#include "tools/cli/CliRegister.h"

#include "session/HeadlessHost.h"
#include "register/FinishedTest.h"
#include "register/PgAddress.h"
#include "register/SharedRegister.h"
#include "register/StoredTest.h"
#include "report/ReportFile.h"
#include "scoring/Lusher.h"
#include "texts/Text.h"
#include "version/Version.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <optional>

namespace {

// Thrown for arguments that cannot be used. It carries no exit code, because RunCli gives it 2 in
// every case; a failure with a code of its own is a CliFailure.
struct BadInput {
    QString message;
};

// Stands in for the main window and prints what a person would see.
class CliHost final : public HeadlessHost {
public:
    // The two values belong to the base class, so they are assigned in the body; an initialiser
    // list can name only the class's own members and its bases.
    CliHost(std::uint32_t calendarSeconds, QList<ContradictionAnswer> dialogAnswers)
    {
        seconds = calendarSeconds;
        answers = std::move(dialogAnswers);
    }

    // What a person would see; once the test is finished, its keys and the results as
    // its report read them.
    QJsonObject ToJson(const FinishedTest* finished) const
    {
        // Indexed by the number of the state, so the order of the names must follow
        // HeadlessHost::State, and a new state needs a name here.
        static const char* names[] = {"idle", "running", "report"};
        QJsonArray cards;
        // Hidden cards are left out, so each entry carries its slot number; the position in the
        // array does not tell it. The slot is the number that --clicks takes.
        for (int k = 0; k < 5; ++k)
            if (visible[k])
                cards.append(QJsonObject{{"slot", k}, {"colour", ColourText(colour[k])}});
        QJsonArray shownDialogs;
        for (ContradictionAnswer a : dialogs)
            shownDialogs.append(int(a));
        QJsonArray keys;
        // Before the test is finished the keys stay an empty array, and the results below come
        // from the running session. The JSON therefore has the same members in both cases.
        if (finished)
            for (const QByteArray& k : finished->report.Keys())
                keys.append(QString::fromLatin1(k));
        return {{"state", names[int(state)]},
                {"caption", caption},
                {"cards", cards},
                {"dialogs", shownDialogs},
                {"keys", keys},
                {"testResults", ResultsJson(finished ? finished->results : Session.TestResults)}};
    }

private:
    // Pads to eight hexadecimal digits and upper-cases them: 255 becomes 0x000000ff, then
    // 0X000000FF, and the last step restores the small x. No hexadecimal digit is an X, so only
    // the prefix is touched.
    static QString ColourText(TColor c) { return QStringLiteral("0x%1").arg(c, 8, 16, QLatin1Char('0')).toUpper().replace(u'X', u'x'); }

    // A plain pointer does not carry its length, so the count must not exceed the array that the
    // caller passes.
    static QJsonArray Ints(const int* values, int count)
    {
        QJsonArray a;
        for (int i = 0; i < count; ++i)
            a.append(values[i]);
        return a;
    }

    // Pairs and scores are written as arrays without names: first, second, side for a pair, and
    // colour, wins for a score. A reader depends on that order, so changing it changes the output
    // format.
    static QJsonObject ResultsJson(const TTestResults& r)
    {
        QJsonArray tally, pairs, scores;
        for (const auto& row : r.FourTally)
            tally.append(Ints(row, 4));
        for (const TPairItem& p : r.Pairs)
            pairs.append(QJsonArray{p.first, p.second, p.side});
        for (const TColorScore& s : r.Scores)
            scores.append(QJsonArray{s.colour, s.wins});
        return {{"PairPos", r.PairPos},
                {"ColorRank", Ints(r.ColorRank, 8)},
                {"GreyOrder", Ints(r.GreyOrder, 5)},
                {"FourTally", tally},
                {"Pairs", pairs},
                {"Scores", scores}};
    }
};

QString Quote(const QString& s) { return QStringLiteral("'") + s + QStringLiteral("'"); }

// Control characters of the arguments, escaped, so that an error message stays one line.
QString OneLine(const QString& s)
{
    // Covers codes below 0x20 and 0x7F. A line feed becomes \x0a and a tab \x09, while letters of
    // other alphabets pass unchanged.
    QString shown;
    for (QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

// Stricter than Qt's number parsing, which skips spaces around a number. An empty string is no
// number either.
bool IsAllDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// A comma-separated list; an empty value is an empty list.
QStringList Tokens(const QString& list)
{
    // Splitting an empty string would give one empty token, which the callers would refuse. Empty
    // tokens inside a list are kept, so the middle one of "1,,2" is reported with its position.
    return list.isEmpty() ? QStringList() : list.split(u',');
}

std::uint32_t ParseTime(const QString& value)
{
    bool ok = false;
    const qulonglong t = value.toULongLong(&ok);
    // Each test catches something else: characters that are not digits, numbers too large for 64
    // bits, and numbers that fit 64 bits but not 32. So 4294967295 is accepted and 4294967296
    // refused; cast without the check, the latter would turn into 0.
    if (!IsAllDigits(value) || !ok || t > 0xFFFFFFFFull)
        throw BadInput{QStringLiteral("--time %1: not a number of seconds from 0 to 4294967295").arg(Quote(value))};
    return std::uint32_t(t);
}

QList<ContradictionAnswer> ParseAnswers(const QString& list)
{
    QList<ContradictionAnswer> answers;
    const QStringList tokens = Tokens(list);
    for (int i = 0; i < tokens.size(); ++i) {
        const QString& t = tokens[i];
        // One character from 0 to 3 passes, so "01" and " 1" are refused. The message counts
        // tokens from 1, the loop from 0.
        if (t.size() != 1 || t[0] < u'0' || t[0] > u'3')
            throw BadInput{QStringLiteral("--answers: token %1 (%2) is not an answer 0-3").arg(i + 1).arg(Quote(t))};
        // The digit is used as the enumerator's number, so the values of ContradictionAnswer must
        // agree with the digits in the help text.
        answers.append(ContradictionAnswer(t[0].unicode() - u'0'));
    }
    return answers;
}

// Plays the tokens in order on a test the caller has already started. It stops at the first bad
// token by throwing; the clicks before it have been applied to the host by then, which does no
// harm because the host is dropped with the command.
void ApplyClicks(CliHost& host, const QString& list)
{
    const QStringList tokens = Tokens(list);
    for (int i = 0; i < tokens.size(); ++i) {
        const QString& t = tokens[i];
        const QString where = QStringLiteral("--clicks: token %1 (%2)").arg(i + 1).arg(Quote(t));
        // Asked before the token is read, so once the report is reached even F2 and F3 are
        // refused. A list that goes on after the end is taken as a mistake and not cut short in
        // silence.
        if (host.state == HeadlessHost::State::Report)
            throw BadInput{where + QStringLiteral(" is left over after the report")};
        if (t == QLatin1String("F2")) {
            StartTest(host);
        } else if (t == QLatin1String("F3")) {
            host.ShowIdle();
        } else if (t.size() == 1 && t[0] >= u'0' && t[0] <= u'4') {
            const int slot = t[0].unicode() - u'0';
            // A digit from 0 to 4 is not enough: the slot must show a card at this moment. The
            // same number can therefore be accepted at one step and refused at a later one.
            if (!host.IsCardShowing(slot))
                throw BadInput{where + QStringLiteral(" clicks slot %1, which shows no card").arg(slot)};
            host.Click(slot);
        } else {
            throw BadInput{where + QStringLiteral(" is not a slot 0-4, F2 or F3")};
        }
    }
}

// The message is escaped before the final line feed is added, so text taken from the arguments
// cannot spread the error over several lines. Both output streams are left empty but for this
// line.
CliResult Fail(int code, const QString& message)
{
    CliResult r;
    r.exitCode = code;
    r.err = (QStringLiteral("tintoral-cli: ") + OneLine(message) + u'\n').toUtf8();
    return r;
}

// The card's options, in the order of the subject's fields.
struct CardOption {
    // Pairs an option's name with the field it fills. The pointer to member lets one loop read the
    // fields and another compare them.
    const char* name;
    QString Subject::*field;
};
// CardOfOptions and RefuseOtherCard both walk this table. A new entry also has to be declared in
// RunCli, allowed there for `run`, and added to the options in Run that need --store; otherwise
// the parser or one of those checks turns it away.
constexpr CardOption CardTexts[] = {{"surname", &Subject::surname},       {"first-name", &Subject::firstName},
                                    {"patronymic", &Subject::patronymic}, {"education", &Subject::education},
                                    {"occupation", &Subject::occupation}, {"referral", &Subject::referral}};

// The subject run --store names: by --subject (a name or code) or by the name's parts, with
// the rest of the card as given. Nullopt when no subject is named.
std::optional<Subject> CardOfOptions(const QCommandLineParser& parser)
{
    Subject s;
    // An option that was not given has an empty value, so an empty field means "not given" from
    // here on.
    for (const CardOption& option : CardTexts)
        s.*option.field = parser.value(QLatin1String(option.name)).trimmed();
    // One part of the name is enough to name a subject, and a patronymic alone counts too.
    const bool parts = !s.surname.isEmpty() || !s.firstName.isEmpty() || !s.patronymic.isEmpty();
    if (parts && parser.isSet(QStringLiteral("subject")))
        throw BadInput{QStringLiteral("--subject names the subject by one name or code: give it or --surname, "
                                      "--first-name and --patronymic, not both")};
    // Parts were judged after trimming, so `--surname " "` looks like no surname at all. This
    // check reports it, where otherwise it would be ignored.
    for (const char* part : {"surname", "first-name", "patronymic"})
        if (parser.isSet(QLatin1String(part)) && parser.value(QLatin1String(part)).trimmed().isEmpty())
            throw BadInput{QStringLiteral("--%1: empty").arg(QLatin1String(part))};
    s.name = parser.value(QStringLiteral("subject"));
    // When the parts are used, --subject is absent and the name is still empty here, so the
    // display name has to come from the parts.
    s.name = SubjectDisplayName(s);
    // Details of a card without a name belong to nobody, so they are refused. With none of them
    // the answer is nullopt, and the test is stored without a subject.
    if (!parts && !parser.isSet(QStringLiteral("subject"))) {
        for (const char* option : {"birth-date", "birth-year", "education", "occupation", "referral", "groups"})
            if (parser.isSet(QLatin1String(option)))
                throw BadInput{QStringLiteral("option --%1 goes with --subject or --surname: it is of a new subject")
                                   .arg(QLatin1String(option))};
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("birth-date"))) {
        const QString text = parser.value(QStringLiteral("birth-date"));
        const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        // Rejects text in another form, days that do not exist such as 2001-02-30, and days before
        // 1900 or after today.
        if (!date.isValid() || date > QDate::currentDate() || date.year() < 1900)
            throw BadInput{QStringLiteral("--birth-date %1: not a day from 1900 to today as YYYY-MM-DD").arg(Quote(text))};
        s.birthDate = date;
        // The year follows from the date: 1980-05-17 also sets 1980, so a subject with a date
        // given here has a year as well.
        s.birthYear = date.year();
    }
    if (parser.isSet(QStringLiteral("birth-year"))) {
        const QString text = parser.value(QStringLiteral("birth-year"));
        bool number = false;
        const int year = text.toInt(&number);
        // The length check refuses spellings that toInt would accept, such as "01980" or "1980"
        // followed by a space.
        if (!number || text.size() != 4 || year < 1900 || year > QDate::currentDate().year())
            throw BadInput{QStringLiteral("--birth-year %1: not a year from 1900 to this one").arg(Quote(text))};
        // Both options may be given when they agree. A date of 1980-05-17 with the year 1981 is
        // refused, since neither can be preferred to the other.
        if (s.birthDate && s.birthDate->year() != year)
            throw BadInput{QStringLiteral("--birth-year %1: the year of --birth-date is %2").arg(text).arg(s.birthDate->year())};
        s.birthYear = year;
    }
    // Empty pieces and spaces around names are dropped: "a, b,,c" gives the groups a, b and c.
    // Without the option the list stays empty.
    for (const QString& group : parser.value(QStringLiteral("groups")).split(u',', Qt::SkipEmptyParts))
        if (!group.trimmed().isEmpty())
            s.groups.append(group.trimmed());
    // Done last, when all the fields are filled. This is the form that RefuseOtherCard compares
    // with the recorded card.
    return NormalizedSubject(s);
}

// A subject already in the register keeps its card: an option that says otherwise is refused
// rather than quietly ignored or written over.
void RefuseOtherCard(const QCommandLineParser& parser, const Subject& known, const Subject& given)
{
    // Throws whenever it is called, so the first option that differs ends the comparison. An empty
    // recorded value is shown as "not given".
    const auto refuse = [&](const char* option, const QString& recorded) {
        throw BadInput{QStringLiteral("--%1 %2: the subject %3 is already in the register, recorded as %4")
                           .arg(QLatin1String(option), Quote(parser.value(QLatin1String(option))), Quote(known.name),
                                recorded.isEmpty() ? QStringLiteral("not given") : Quote(recorded))};
    };
    // Only options that are present are compared. One that was left out says nothing about the
    // subject and cannot contradict the card.
    for (const CardOption& option : CardTexts)
        if (parser.isSet(QLatin1String(option.name)) && known.*option.field != given.*option.field)
            refuse(option.name, known.*option.field);
    // Both sides may be unset. A card without a date differs from a given one, so the option does
    // not fill a gap in a recorded card; it is refused. The same holds for the year.
    if (parser.isSet(QStringLiteral("birth-date")) && known.birthDate != given.birthDate)
        refuse("birth-date", known.birthDate ? known.birthDate->toString(Qt::ISODate) : QString());
    if (parser.isSet(QStringLiteral("birth-year")) && known.birthYear != given.birthYear)
        refuse("birth-year", known.birthYear ? QString::number(*known.birthYear) : QString());
    // The lists are compared as wholes, so naming only some of the recorded groups counts as a
    // difference.
    if (parser.isSet(QStringLiteral("groups")) && known.groups != given.groups)
        refuse("groups", known.groups.join(u','));
}

CliResult Run(const QCommandLineParser& parser)
{
    // Checked first, so a misspelt format stops the command before the test is played or a
    // register is opened. The rendering at the end relies on it: there, whatever is neither json
    // nor report is text.
    const QString format = parser.isSet(QStringLiteral("format")) ? parser.value(QStringLiteral("format")) : QStringLiteral("json");
    if (format != QLatin1String("json") && format != QLatin1String("report") && format != QLatin1String("text"))
        throw BadInput{QStringLiteral("--format %1: not json, report or text").arg(Quote(format))};
    // Without --time the clock seeds the shuffles, so the same clicks may lead to another result
    // on the next run. Give the time to make a run repeatable.
    const std::uint32_t seconds = parser.isSet(QStringLiteral("time")) ? ParseTime(parser.value(QStringLiteral("time")))
                                                                       : std::uint32_t(QDateTime::currentSecsSinceEpoch());
    CliHost host(seconds, ParseAnswers(parser.value(QStringLiteral("answers"))));
    const bool store = parser.isSet(QStringLiteral("store"));
    // These options act only when the test is stored. Without --store they would have no effect,
    // so they are refused. An option added for storing belongs in this list too.
    for (const char* storeOption : {"register", "subject", "sex", "surname", "first-name", "patronymic", "birth-date",
                                    "birth-year", "education", "occupation", "referral", "groups"})
        if (!store && parser.isSet(QString::fromLatin1(storeOption)))
            throw BadInput{QStringLiteral("option --%1 goes with --store").arg(QLatin1String(storeOption))};
    // CardOfOptions goes by whether --subject is set, not by its text, and would take a blank
    // value as a subject with an empty name.
    if (store && parser.isSet(QStringLiteral("subject")) && parser.value(QStringLiteral("subject")).trimmed().isEmpty())
        throw BadInput{QStringLiteral("--subject: an empty name")};
    // Empty without --store, and also with --store when no subject is named; in that second case
    // the test is stored under nobody.
    const std::optional<Subject> card = store ? CardOfOptions(parser) : std::nullopt;
    const bool named = card.has_value();
    QString sex; // as the register records it: "м", "ж", or "" when not given
    if (parser.isSet(QStringLiteral("sex"))) {
        // A card made from --surname, --first-name or --patronymic is enough as well, although the
        // message speaks of --subject.
        if (!named)
            throw BadInput{QStringLiteral("option --sex goes with --subject: it is the sex of a new subject")};
        const QString value = parser.value(QStringLiteral("sex"));
        if (value != QLatin1String("m") && value != QLatin1String("f"))
            throw BadInput{QStringLiteral("--sex %1: not m or f").arg(Quote(value))};
        // The options use Latin m and f, the register Cyrillic letters. The conversion must come
        // before the comparison with the recorded sex further down, or the two would never match.
        sex = value == QLatin1String("f") ? QStringLiteral("ж") : QStringLiteral("м");
    }
    // The test is running before the first token is applied, so --clicks needs no leading F2. With
    // no clicks at all, the JSON shows the test as it stands at its start.
    StartTest(host);
    ApplyClicks(host, parser.value(QStringLiteral("clicks")));

    const bool haveReport = host.state == HeadlessHost::State::Report;
    // Stands before the register is opened, so an unfinished test leaves the register alone.
    if (store && !haveReport)
        throw BadInput{QStringLiteral("--store: the clicks do not finish the test, so there is nothing to store")};
    // A register file is opened before anything is written, so that a bad one stops the run
    // early. A server is only reached when the test is stored: when it cannot be, the test
    // waits in the local file's outbox instead.
    std::unique_ptr<SharedRegister> shared;
    if (store) {
        const QString location = CliRegisterLocation(parser);
        shared = std::make_unique<SharedRegister>(location);
        QString why;
        if (PgAddress::IsServerAddress(location)) {
            // For a server only the form of the address is judged here, and a malformed one ends
            // the run. Otherwise it would look like a server out of reach, and the test would be
            // queued for an address that cannot work.
            if (!PgAddress::Parse(location, &why))
                throw CliFailure{2, QStringLiteral("--register: %1").arg(why)};
        } else if (!shared->Open(&why)) {
            throw CliFailure{2, why};
        }
    }
    // The subject the test goes under, as the register knows them or as a new one; the report
    // speaks of them in the rendering of their recorded sex. A server out of reach cannot be
    // asked: the subject then goes to the outbox as given here.
    std::optional<Subject> subject;
    if (named) {
        subject = card;
        subject->sex = sex;
        QString why;
        // For a file this is the register already opened above. For a server the result may be
        // null, and then the checks against the recorded card are skipped.
        if (Register* reg = shared->Open(&why)) {
            const std::optional<Subject> known = reg->FindSubjectByName(subject->name);
            // An empty answer with an error is a failed lookup, not a new subject. Going on would
            // treat somebody already recorded as new.
            if (!known && !reg->LastError().isEmpty())
                throw CliFailure{2, reg->LastError()};
            // Compared only when --sex was given. A subject recorded without a sex differs from
            // both m and f, so the option is refused there too, with the words "of unknown sex".
            if (known && parser.isSet(QStringLiteral("sex")) && known->sex != sex)
                throw BadInput{QStringLiteral("--sex %1: the subject %2 is already in the register, recorded as %3")
                                   .arg(parser.value(QStringLiteral("sex")), Quote(known->name),
                                        known->sex == QStringLiteral("ж")   ? QStringLiteral("female")
                                        : known->sex == QStringLiteral("м") ? QStringLiteral("male")
                                                                             : QStringLiteral("of unknown sex"))};
            if (known) {
                RefuseOtherCard(parser, *known, *subject);
                // The recorded sex replaces the one from the options, which is empty when --sex
                // was left out. FinishTest below picks the report's rendering by it.
                subject->sex = known->sex;
            }
        }
    }
    std::optional<FinishedTest> finished;
    // Composed only now, because the wording depends on the subject settled above. The same result
    // supplies the saved file, the stored test and the printed report, so the three agree.
    if (haveReport)
        finished = FinishTest(host.Session, host.ReportMoment(), host.locale, GenderOfSubject(subject));

    // Plain json can describe a test that is still going on, but a report or text, or a file to
    // save, needs a finished one. Past this check, finished holds a value wherever it is
    // dereferenced.
    const bool wantsReport = format != QLatin1String("json") || parser.isSet(QStringLiteral("output"));
    if (wantsReport && !haveReport)
        return Fail(1, QStringLiteral("no report: the clicks do not finish the test"));

    CliResult result;
    if (parser.isSet(QStringLiteral("output"))) {
        // The report put in the register's place would leave the test stored in a file gone.
        if (shared && !shared->IsServer() && shared->Open(nullptr)
            && shared->Open(nullptr)->IsOwnFile(parser.value(QStringLiteral("output"))))
            return Fail(2, QStringLiteral("--output %1: it is the register itself").arg(parser.value(QStringLiteral("output"))));
        // An empty string means the file was written. A failure returns before Store is reached,
        // so the test is not stored then.
        const QString error = SaveReport(parser.value(QStringLiteral("output")), finished->report.Lines());
        if (!error.isEmpty())
            return Fail(1, error);
    }
    QJsonObject json = host.ToJson(finished ? &*finished : nullptr);
    // The shared register exists only with --store, and that has already required a finished test,
    // so finished can be read without another check.
    if (shared) {
        const StoredTest& test = finished->stored;
        // There are three ways on from here. A failed store ends with code 2 and no JSON or
        // report; a queued one still counts as done, with code 0, but puts its message on standard
        // error; a stored one goes on in silence.
        const SharedRegister::Outcome outcome = shared->Store(test, subject);
        if (outcome.kind == SharedRegister::Outcome::Failed)
            return Fail(2, outcome.message);
        // Added for a queued test as well; the "queued" member tells the two apart. With the
        // report and text formats the JSON is not printed, so the id does not appear there.
        json[QLatin1String("stored")] = test.id.toString(QUuid::WithoutBraces);
        if (outcome.kind == SharedRegister::Outcome::Queued) {
            json[QLatin1String("queued")] = true;
            result.err = (OneLine(outcome.message) + u'\n').toUtf8();
        }
    }
    if (format == QLatin1String("json"))
        result.out = QJsonDocument(json).toJson(QJsonDocument::Indented);
    else if (format == QLatin1String("report"))
        result.out = ReportFileBytes(finished->report.Lines());
    else
        result.out = ReportAsUtf8(finished->report.Lines());
    return result;
}

CliResult Keys()
{
    CliResult result;
    // The keys come out in the order of the catalogue, one on a line, without sorting.
    for (int i = 0; i < TextCatalogueSize; ++i)
        result.out += QByteArray(TextCatalogue[i].key) + '\n';
    return result;
}

CliResult Text(const QString& key, bool utf8)
{
    // The converted key is a temporary that lives until the end of this statement, which is long
    // enough for the search. The pointer returned is tested for null before it is used.
    const char* text = FindText(key.toUtf8().constData());
    CliResult result;
    if (text == nullptr) {
        result.exitCode = 1;
        // The bare reason without the program's name, which Fail would put in front. RunCli
        // answers a CliFailure of code 1 in the same form.
        result.err = QStringLiteral("not found: %1\n").arg(OneLine(key)).toUtf8();
        return result;
    }
    // Without --utf8 the catalogue's bytes go out as they are, in windows-1251. No line feed is
    // added, so the output is exactly the stored text.
    result.out = utf8 ? FromCp1251(text).toUtf8() : QByteArray(text);
    return result;
}

// The argument that QCommandLineParser could not place, with its 1-based position.
QString UnknownOptionError(const QStringList& args, const QCommandLineParser& parser)
{
    // The parser knows the name of an unknown option but not its place, so the arguments are
    // searched for it in three spellings: -name, --name and --name=value. For `run --tme=5` the
    // answer is argument 2, since argument 0 is the program. When nothing matches, as when a value
    // is missing, the parser's own text is used.
    const QStringList unknown = parser.unknownOptionNames();
    for (int i = 1; i < args.size(); ++i)
        for (const QString& name : unknown)
            if (args[i] == u'-' + name || args[i] == QStringLiteral("--") + name || args[i].startsWith(QStringLiteral("--") + name + u'='))
                return QStringLiteral("argument %1 (%2): unknown option").arg(i).arg(Quote(args[i]));
    return parser.errorText();
}

} // namespace

// Reads the raw arguments, so it can be asked without a parser and before RunCli. It looks at the
// format alone and not at the command: `run --format pdf` answers true as well, and it is RunCli
// that refuses it.
bool CliDrawsDocuments(const QStringList& args)
{
    for (qsizetype k = 1; k < args.size(); ++k) {
        QString format;
        // The value is either the next argument or follows the equals sign. A --format at the very
        // end has no value and is passed over. The prefix with its equals sign is 9 characters
        // long, hence mid(9).
        if (args[k] == QLatin1String("--format") && k + 1 < args.size())
            format = args[k + 1];
        else if (args[k].startsWith(QLatin1String("--format=")))
            format = args[k].mid(9);
        if (format == QLatin1String("pdf") || format == QLatin1String("odt") || format == QLatin1String("xlsx"))
            return true;
    }
    return false;
}

// Nothing is printed here and the process is not ended; the caller gets the exit code and both
// outputs in the result.
CliResult RunCli(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs the colour test of Tintoral " TINTORAL_RELEASE " from the command line and reads its catalogue.\n\n"
        "  run    apply card clicks to a new test and print the outcome\n"
        "  keys   list every key of the interpretation catalogue\n"
        "  text   print the interpretation text stored under KEY\n"
        "  register list|show ID|replay ID|delete ID|subjects\n"
        "         the tests kept in the register (see --register); show --format pdf|odt\n"
        "         --output FILE writes the test's protocol; replay plays a stored test's\n"
        "         answers again and prints the report they compose\n"
        "  register conclude ID --text TEXT|--text-file FILE\n"
        "         set the psychologist's conclusion of a stored test\n"
        "  register export\n"
        "         the register's tests as CSV, JSON Lines or an XLSX workbook, one test\n"
        "         a row or line\n"
        "  link create|list|revoke ID\n"
        "         links of tests by link: create prints the link's id, url and expiry;\n"
        "         list gives each link's state (unopened, started, finished, expired,\n"
        "         revoked) and its stored test once finished"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("run, keys, text, register or link"),
                                 QStringLiteral("run|keys|text [KEY]|register list|show ID|replay ID|conclude ID|delete ID|subjects|export|link create|list|revoke ID"));
    // The options of all commands are declared together, so the parser accepts each of them with
    // every command. Whether an option applies is decided later, by the list each command allows.
    // A new option must therefore be added both here and to those lists.
    parser.addOptions({
        {QStringLiteral("time"), QStringLiteral("run: calendar seconds (0-4294967295) that seed every shuffle and stamp the report; default now."), QStringLiteral("seconds")},
        {QStringLiteral("clicks"), QStringLiteral("run: comma-separated slots 0-4, F2 (start again) or F3 (back to idle), applied after the test starts."), QStringLiteral("list")},
        {QStringLiteral("answers"), QStringLiteral("run: comma-separated answers 0-3 for successive contradiction dialogs (1 repeat, 2 continue, 3 stop); 0 when they run out."), QStringLiteral("list")},
        {QStringLiteral("format"), QStringLiteral("run: json (default), report (the bytes of a saved report) or text (the report as UTF-8). "
                                                 "register list, subjects and link list: json (default) or text; register show: report (default), json (the whole stored test), text, "
                                                 "or pdf or odt (the test's protocol, to --output); register replay: report (default) or text; "
                                                 "register export: csv (default), jsonl or xlsx (an Excel workbook, to --output)."), QStringLiteral("format")},
        {QStringLiteral("csv-locale"), QStringLiteral("register export --format csv: ru for a Russian-locale spreadsheet (semicolons, decimal comma, "
                                                     "Russian headers, the same columns); standard (default) for programs."), QStringLiteral("locale")},
        {QStringLiteral("output"), QStringLiteral("run: also save the report to <file>, as the application saves it; "
                                                 "register export: write the export to <file> (replaced only once whole) instead of standard output; "
                                                 "register show --format pdf|odt: the protocol's file."), QStringLiteral("file")},
        {QStringLiteral("dynamics"), QStringLiteral("register show --format pdf|odt: add the picture of the colour places over the subject's tests.")},
        {QStringLiteral("examiner"), QStringLiteral("register show --format pdf|odt: the psychologist printed on the protocol; default the application's setting."), QStringLiteral("name")},
        {QStringLiteral("text"), QStringLiteral("register conclude: the conclusion (empty: none)."), QStringLiteral("text")},
        {QStringLiteral("text-file"), QStringLiteral("register conclude: read the conclusion from this UTF-8 file."), QStringLiteral("file")},
        {QStringLiteral("utf8"), QStringLiteral("text: print the text as UTF-8 instead of windows-1251.")},
        {QStringLiteral("store"), QStringLiteral("run: keep the finished test in the register; the JSON gains its \"stored\" id.")},
        {QStringLiteral("subject"), QStringLiteral("run --store: under this subject (made when new); register list and export: only this subject's tests; "
                                                   "link create: the subject the link is for (who must be in the register); link list: only this subject's links."), QStringLiteral("name")},
        {QStringLiteral("sex"), QStringLiteral("run --store --subject: the sex of a new subject, m or f; the report of a female subject speaks of her in the feminine "
                                               "(a subject already in the register keeps the sex recorded there)."), QStringLiteral("m|f")},
        {QStringLiteral("surname"), QStringLiteral("run --store: the subject by the name's parts instead of --subject (with --first-name and --patronymic); "
                                                   "the name shown is the parts joined."), QStringLiteral("text")},
        {QStringLiteral("first-name"), QStringLiteral("run --store: the subject's first name (see --surname)."), QStringLiteral("text")},
        {QStringLiteral("patronymic"), QStringLiteral("run --store: the subject's patronymic (see --surname)."), QStringLiteral("text")},
        {QStringLiteral("birth-date"), QStringLiteral("run --store: the date of birth of a new subject (YYYY-MM-DD)."), QStringLiteral("date")},
        {QStringLiteral("birth-year"), QStringLiteral("run --store: the year of birth of a new subject whose date is not known."), QStringLiteral("year")},
        {QStringLiteral("education"), QStringLiteral("run --store: a new subject's education."), QStringLiteral("text")},
        {QStringLiteral("occupation"), QStringLiteral("run --store: a new subject's occupation."), QStringLiteral("text")},
        {QStringLiteral("referral"), QStringLiteral("run --store: a new subject's reason for referral."), QStringLiteral("text")},
        {QStringLiteral("groups"), QStringLiteral("run --store: the groups a new subject belongs to, comma-separated. "
                                                  "A subject already in the register keeps its card: any of these options that differs from it is refused."), QStringLiteral("list")},
        {QStringLiteral("expires"), QStringLiteral("link create: the link expires after this many days (1-365, default 7)."), QStringLiteral("days")},
        {QStringLiteral("base-url"), QStringLiteral("link create: the address where tintoral-server's page is reached, e.g. https://test.example.org."), QStringLiteral("url")},
        {QStringLiteral("from"), QStringLiteral("register export: only tests taken on or after this day (YYYY-MM-DD, this computer's local date)."), QStringLiteral("date")},
        {QStringLiteral("to"), QStringLiteral("register export: only tests taken on or before this day (YYYY-MM-DD)."), QStringLiteral("date")},
        {QStringLiteral("register"), QStringLiteral("run --store, register: the register file, default the application's own; or a shared register on a server, postgresql://USER@HOST[:PORT]/DBNAME[?sslmode=MODE], its password from ~/.pgpass, PGPASSFILE or PGPASSWORD, never in the address. A test the server cannot take waits in the local file's outbox and is sent on the next store."), QStringLiteral("path")},
    });

    try {
        // parse, unlike process, neither prints nor exits on an error, which keeps the outcome in
        // the returned result.
        if (!parser.parse(args))
            throw BadInput{UnknownOptionError(args, parser)};
        // Comes before the checks of the command, so --help works without a command or with a
        // wrong one. An unknown option has already been refused by then.
        if (parser.isSet(QStringLiteral("help"))) {
            CliResult help;
            help.out = parser.helpText().toUtf8();
            return help;
        }
        // optionNames repeats an option as often as it was given, while value would return only
        // the last one. `--time 1 --time 2` is refused here, so the first value is not lost
        // unseen.
        for (const QString& name : parser.optionNames())
            if (parser.optionNames().count(name) > 1)
                throw BadInput{QStringLiteral("option --%1 is given more than once").arg(name)};
        const QStringList positional = parser.positionalArguments();
        // Empty when there is no command; it then passes all the branches and gets its own message
        // at the end.
        const QString command = positional.value(0);
        // Serves run, keys and text. The register commands make the same check with AllowOnly,
        // which throws a CliFailure of code 2, so the exit code is the same.
        auto allowOnly = [&](const QStringList& allowed) {
            for (const QString& name : parser.optionNames())
                if (!allowed.contains(name))
                    throw BadInput{QStringLiteral("option --%1 does not apply to '%2'").arg(name, command)};
        };
        if (command == QLatin1String("run")) {
            if (positional.size() > 1)
                throw BadInput{QStringLiteral("argument %1: 'run' takes no arguments").arg(Quote(positional[1]))};
            allowOnly({QStringLiteral("time"), QStringLiteral("clicks"), QStringLiteral("answers"), QStringLiteral("format"), QStringLiteral("output"),
                       QStringLiteral("store"), QStringLiteral("subject"), QStringLiteral("sex"), QStringLiteral("register"),
                       QStringLiteral("surname"), QStringLiteral("first-name"), QStringLiteral("patronymic"), QStringLiteral("birth-date"),
                       QStringLiteral("birth-year"), QStringLiteral("education"), QStringLiteral("occupation"), QStringLiteral("referral"),
                       QStringLiteral("groups")});
            return Run(parser);
        }
        if (command == QLatin1String("keys")) {
            if (positional.size() > 1)
                throw BadInput{QStringLiteral("argument %1: 'keys' takes no arguments").arg(Quote(positional[1]))};
            // The empty list refuses every option.
            allowOnly({});
            return Keys();
        }
        if (command == QLatin1String("text")) {
            // Covers a missing KEY and a surplus argument, and makes positional[1] valid below.
            if (positional.size() != 2)
                throw BadInput{QStringLiteral("'text' takes exactly one KEY")};
            allowOnly({QStringLiteral("utf8")});
            return Text(positional[1], parser.isSet(QStringLiteral("utf8")));
        }
        // Export is picked out here because RunRegisterCommand has no branch for it and would call
        // it unknown.
        if (command == QLatin1String("register"))
            return positional.value(1) == QLatin1String("export") ? RunRegisterExport(parser, positional)
                                                                  : RunRegisterCommand(parser, positional);
        if (command == QLatin1String("link"))
            return RunLinkCommand(parser, positional);
        throw BadInput{command.isEmpty() ? QStringLiteral("no command: use run, keys, text, register or link (see --help)")
                                         : QStringLiteral("unknown command %1: use run, keys, text, register or link").arg(Quote(command))};
    } catch (const BadInput& bad) {
        // Only BadInput and CliFailure are caught; an exception of another type goes on to the
        // caller.
        return Fail(2, bad.message);
    } catch (const CliFailure& failure) {
        // Codes other than 1 are printed like bad input, with the program's name in front, but
        // keep the code they were thrown with.
        if (failure.exitCode != 1)
            return Fail(failure.exitCode, failure.message);
        CliResult notFound; // like `text` with an unknown key: the bare reason
        notFound.exitCode = 1;
        notFound.err = (OneLine(failure.message) + u'\n').toUtf8();
        return notFound;
    }
}
