/*
 * Runs the `register` subcommands other than export and answers with a CliResult or a thrown
 * CliFailure. RunRegisterCommand checks the argument count, options, format and id before it calls
 * OpenCliRegister, so a malformed command does not open the register. The handlers then work
 * through the Register they are given and build their output in memory. Code 1 stands for a test
 * or subject that is not there, or a record that does not replay; code 2 for bad input or a
 * register that fails. The shared state is protocolCommand, which must be set before a pdf or odt
 * can be shown.
 */
#include "tools/cli/CliRegister.h"

#include "session/HeadlessHost.h"
#include "register/FinishedTest.h"
#include "register/PgAddress.h"
#include "report/ReportFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace {

QString Option(const QCommandLineParser& parser, const char* name) { return parser.value(QString::fromLatin1(name)); }

bool IsSet(const QCommandLineParser& parser, const char* name) { return parser.isSet(QString::fromLatin1(name)); }

[[noreturn]] void Throw(int code, const QString& message) { throw CliFailure{code, message}; }

// The parser's optionNames holds the options found on the command line, not the declared ones. An
// option is therefore refused even when it is given its default value: `register delete ID
// --format json` fails, because delete allows only --register.
void AllowOnly(const QCommandLineParser& parser, const QString& command, const QStringList& allowed)
{
    for (const QString& name : parser.optionNames())
        if (!allowed.contains(name))
            Throw(2, QStringLiteral("option --%1 does not apply to '%2'").arg(name, command));
}

// The first of the formats is the default, so the order of the list matters: `register list` falls
// back to json, `register show` to report. The list must not be empty. An option given with an
// empty value does not mean the default; it fails the check below.
QString FormatOf(const QCommandLineParser& parser, const QString& command, const QStringList& formats)
{
    const QString format = IsSet(parser, "format") ? Option(parser, "format") : formats.first();
    if (!formats.contains(format))
        Throw(2, QStringLiteral("--format '%1': '%2' takes %3").arg(format, command, formats.join(QLatin1String(", "))));
    return format;
}

// QUuid::fromString returns the null UUID for malformed text, so an id of all zeros is refused in
// the same way. Braces around the id are optional.
QUuid TestId(const QString& text)
{
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        Throw(2, QStringLiteral("'%1' is not a test id (a UUID)").arg(text));
    return id;
}

// What `register list` tells of a test.
QJsonObject ListEntry(const StoredTest& test)
{
    // The entry is copied out of the whole test's JSON, so a listing and `register show --format
    // json` use the same names and values for these keys.
    const QJsonObject whole = StoredTestToJson(test);
    QJsonObject entry;
    for (const char* key : {"id", "subject", "moment", "greyOrder", "ranking", "fourRows", "keys", "origin"})
        entry[QLatin1String(key)] = whole[QLatin1String(key)];
    // As in the whole test: only once a conclusion was set.
    if (whole.contains(QLatin1String("conclusion")))
        entry[QLatin1String("conclusion")] = whole[QLatin1String("conclusion")];
    return entry;
}

// Local moment, id, ranking and name, separated by tabs. The ranking's colours are run together,
// so colours 3, 1, 4 read as 314. Without a subject id the name column holds the fixed "no name"
// text, whatever subjectName says.
QByteArray TextLine(const StoredTest& test)
{
    QString ranking;
    for (const TColorScore& s : test.ranking)
        ranking += QString::number(s.colour);
    return (QStringList{test.LocalMoment().toString(Qt::ISODate), test.id.toString(QUuid::WithoutBraces), ranking,
                        test.subjectId ? test.subjectName : QStringLiteral("Без имени")}
                .join(u'\t')
            + u'\n')
        .toUtf8();
}

CliResult List(Register& reg, const QCommandLineParser& parser)
{
    const QString format = FormatOf(parser, QStringLiteral("register list"), {QStringLiteral("json"), QStringLiteral("text")});
    TestSelection which;
    if (IsSet(parser, "subject")) {
        const QString name = Option(parser, "subject");
        // An empty answer means either no such subject or a failed lookup, and LastError decides
        // between code 1 and code 2. Without this stop an unknown name would list tests that were
        // not asked for.
        const std::optional<Subject> subject = reg.FindSubjectByName(name);
        if (!subject) {
            if (!reg.LastError().isEmpty())
                Throw(2, reg.LastError());
            Throw(1, QStringLiteral("not found: subject '%1'").arg(name));
        }
        which.subject = SubjectChoice::Of(subject->id);
    }
    CliResult result;
    QJsonArray entries;
    // Each test is rendered as it arrives, so only its output form is kept and not the test
    // itself. If the walk fails part-way, the throw below discards what was gathered, and an
    // incomplete listing is not returned as if it were whole.
    const bool ok = reg.ForEachTest(which, TestParts::Summary, [&](const StoredTest& test) {
        if (format == QLatin1String("json"))
            entries.append(ListEntry(test));
        else
            result.out += TextLine(test);
        return true;
    });
    if (!ok)
        Throw(2, reg.LastError());
    // Compact: a listing is read by programs, and a long one is a third of the bytes.
    if (format == QLatin1String("json"))
        result.out = QJsonDocument(entries).toJson(QJsonDocument::Compact) + '\n';
    return result;
}

// Callers get a test or an exception, so they need no check of their own. The message repeats the
// id as it was typed, not in its parsed form.
StoredTest Found(Register& reg, const QString& idText)
{
    const QUuid id = TestId(idText);
    std::optional<StoredTest> test = reg.Find(id);
    if (!test) {
        if (!reg.LastError().isEmpty())
            Throw(2, reg.LastError());
        Throw(1, QStringLiteral("not found: %1").arg(idText));
    }
    return std::move(*test);
}

// Null until SetProtocolCommand is called. Show tests it before the call, so a program without the
// protocols answers with an error.
ProtocolCommand protocolCommand = nullptr;

// Show and RunRegisterCommand both pass this list to FormatOf, so they agree on the default, which
// is the first entry.
const QStringList ShowFormats = {QStringLiteral("report"), QStringLiteral("json"), QStringLiteral("text"),
                                 QStringLiteral("pdf"), QStringLiteral("odt")};

CliResult Show(Register& reg, const QCommandLineParser& parser, const QString& idText)
{
    const QString format = FormatOf(parser, QStringLiteral("register show"), ShowFormats);
    if (format == QLatin1String("pdf") || format == QLatin1String("odt")) {
        // Documents leave before Found is called: the protocol command receives the id as text and
        // looks the test up by itself.
        if (!protocolCommand)
            Throw(2, QStringLiteral("this program draws no documents: tintoral-cli-documents does"));
        return protocolCommand(reg, parser, idText, format);
    }
    const StoredTest test = Found(reg, idText);
    CliResult result;
    // The report and text formats come from the same stored lines and differ in how these are
    // turned into bytes. FormatOf has let through only the five formats and two have left above,
    // so the last branch is json.
    if (format == QLatin1String("report"))
        result.out = ReportFileBytes(test.reportLines);
    else if (format == QLatin1String("text"))
        result.out = ReportAsUtf8(test.reportLines);
    else
        result.out = QJsonDocument(StoredTestToJson(test)).toJson(QJsonDocument::Indented);
    return result;
}

// The text of `register conclude`: --text TEXT, or the UTF-8 file of --text-file. Read before
// the register is opened: a file named by mistake may be the register itself, which this
// process must not open outside SQLite while it holds a connection to it.
QString ConclusionText(const QCommandLineParser& parser)
{
    // The caller has made sure that exactly one of the two options is given. With --text-file this
    // is an empty string, which the file's text replaces.
    QString text = Option(parser, "text");
    if (IsSet(parser, "text-file")) {
        QFile file(Option(parser, "text-file"));
        if (!file.open(QIODevice::ReadOnly))
            Throw(2, QStringLiteral("--text-file %1: %2").arg(file.fileName(), file.errorString()));
        const QByteArray bytes = file.readAll();
        QStringDecoder decode(QStringDecoder::Utf8);
        // The decoder does its work when its result is assigned to the string, so hasError has to
        // be asked after this line.
        text = decode(bytes);
        if (decode.hasError())
            Throw(2, QStringLiteral("--text-file %1: not UTF-8 text").arg(file.fileName()));
        // A byte order mark still present after decoding would otherwise become the first
        // character of the conclusion.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    }
    return text;
}

// `register conclude ID --text TEXT | --text-file FILE`: sets the psychologist's conclusion
// (empty: none) and prints the moment of the edit.
CliResult Conclude(Register& reg, const QString& text, const QString& idText)
{
    // SetConclusion fills this in with the moment that is printed below. A missing test is
    // recognised by the register's message beginning with "not found: "; it gives code 1 and the
    // id as typed. Other errors give code 2 and keep their own text, so a change of that wording
    // in the register must be made here and in Delete too.
    QDateTime edited;
    if (!reg.SetConclusion(TestId(idText), text, &edited))
        Throw(reg.LastError().startsWith(QLatin1String("not found: ")) ? 1 : 2,
              reg.LastError().startsWith(QLatin1String("not found: ")) ? QStringLiteral("not found: %1").arg(idText)
                                                                        : reg.LastError());
    CliResult result;
    result.out = (edited.toString(Qt::ISODateWithMs) + u'\n').toUtf8();
    return result;
}

// The stored answer record played again through the sequencer: the report it composes,
// with the test's own moment and locale, is the stored one when the record is whole.
CliResult Replay(Register& reg, const QCommandLineParser& parser, const QString& idText)
{
    const QString format = FormatOf(parser, QStringLiteral("register replay"), {QStringLiteral("report"), QStringLiteral("text")});
    const StoredTest test = Found(reg, idText);
    // The host takes the stored test's moment and locale, not those of this computer, because
    // FinishTest below composes the report with them. With today's moment the lines would differ
    // from the stored ones even for a whole record.
    HeadlessHost host;
    host.moment = test.LocalMoment();
    host.locale = QLocale(test.localeName);
    // An empty string means the record was played to its end without a complaint. Only then is the
    // host's session fit to be finished; otherwise the reason goes into the message with code 1.
    const QString why = ReplayRecord(host, test.record);
    if (!why.isEmpty())
        Throw(1, QStringLiteral("the record of %1 does not replay: %2").arg(idText, why));
    // In the rendering the stored report was composed in, whatever the subject's record says now.
    const QList<QByteArray> lines
        = FinishTest(host.Session, host.ReportMoment(), host.locale, GenderOfStoredReport(test)).report.Lines();
    CliResult result;
    result.out = format == QLatin1String("report") ? ReportFileBytes(lines) : ReportAsUtf8(lines);
    return result;
}

// Tells a missing test from a failing register by the message prefix, as Conclude does. Success
// prints nothing and leaves exit code 0.
CliResult Delete(Register& reg, const QString& idText)
{
    if (!reg.DeleteTest(TestId(idText)))
        Throw(reg.LastError().startsWith(QLatin1String("not found: ")) ? 1 : 2,
              reg.LastError().startsWith(QLatin1String("not found: ")) ? QStringLiteral("not found: %1").arg(idText)
                                                                        : reg.LastError());
    return {};
}

CliResult Subjects(Register& reg, const QCommandLineParser& parser)
{
    const QString format = FormatOf(parser, QStringLiteral("register subjects"), {QStringLiteral("json"), QStringLiteral("text")});
    const std::optional<QList<Subject>> subjects = reg.Subjects();
    if (!subjects)
        Throw(2, reg.LastError());
    CliResult result;
    QJsonArray entries;
    for (const Subject& s : *subjects) {
        TestSelection hers;
        hers.subject = SubjectChoice::Of(s.id);
        // One count is asked for each subject, so a subject without tests is still listed, with 0.
        // A count that fails stops the command, and the rows already built are dropped.
        const std::optional<qint64> tests = reg.CountTests(hers);
        if (!tests)
            Throw(2, reg.LastError());
        if (format == QLatin1String("text")) {
            result.out += (s.name + u'\t' + QString::number(*tests) + u'\n').toUtf8();
            continue;
        }
        // The birth year is written as null when it is not known, so the key is there in each
        // entry and a reader need not test for it.
        entries.append(QJsonObject{{"id", s.id},
                                   {"name", s.name},
                                   {"birthYear", s.birthYear ? QJsonValue(*s.birthYear) : QJsonValue(QJsonValue::Null)},
                                   {"sex", s.sex},
                                   {"note", s.note},
                                   {"created", s.created.toString(Qt::ISODate)},
                                   {"tests", *tests}});
    }
    // With no subjects this still prints an empty array, which keeps the output valid JSON. The
    // text format prints nothing then.
    if (format == QLatin1String("json"))
        result.out = QJsonDocument(entries).toJson(QJsonDocument::Indented);
    return result;
}

} // namespace

// Replaces whatever was set before; a null pointer turns the documents off again.
void SetProtocolCommand(ProtocolCommand command) { protocolCommand = command; }

QUuid CliTestId(const QString& text) { return TestId(text); }

// The default stands in only when --register is absent. An empty value, as in `--register ""`, is
// refused instead of falling back to the application's own register.
QString CliRegisterLocation(const QCommandLineParser& parser)
{
    const QString location = IsSet(parser, "register") ? Option(parser, "register") : Register::DefaultLocation();
    if (location.isEmpty())
        Throw(2, QStringLiteral("--register: no file named"));
    return location;
}

std::unique_ptr<Register> OpenCliRegister(const QCommandLineParser& parser)
{
    const QString location = CliRegisterLocation(parser);
    // A server address has no file to look for, so it goes straight to Register::Open, whose error
    // becomes the message when it gives no register.
    if (!PgAddress::IsServerAddress(location) && !QFileInfo::exists(location))
        Throw(2, QStringLiteral("no such register: %1").arg(location));
    QString error;
    std::unique_ptr<Register> reg = Register::Open(location, &error);
    if (!reg)
        Throw(2, error);
    return reg;
}

CliResult RunRegisterCommand(const QCommandLineParser& parser, const QStringList& positional)
{
    // value(1) is an empty string when no subcommand was given; it matches none of the branches
    // and reaches the last throw.
    const QString sub = positional.value(1);
    const QString command = QStringLiteral("register ") + sub;
    // The positional arguments begin with "register" and the subcommand, hence the 2: `register
    // show ID` has three. This must run before positional[2] is read, since that index is not
    // checked again.
    auto arguments = [&](int count) {
        if (positional.size() != 2 + count)
            Throw(2, count == 0 ? QStringLiteral("'%1' takes no arguments").arg(command)
                                : QStringLiteral("'%1' takes exactly one ID").arg(command));
    };
    const QString registerOption = QStringLiteral("register");
    const QString format = QStringLiteral("format");
    if (sub == QLatin1String("list")) {
        arguments(0);
        AllowOnly(parser, command, {registerOption, format, QStringLiteral("subject")});
        // The returned format is dropped here. The call is made so that a bad --format is refused
        // before the register is opened; List works the format out again.
        FormatOf(parser, command, {QStringLiteral("json"), QStringLiteral("text")});
        return List(*OpenCliRegister(parser), parser);
    }
    if (sub == QLatin1String("show")) {
        arguments(1);
        // The format decides which options apply: --output, --dynamics and --examiner go with pdf
        // and odt and are refused with the others. A document also needs a file name that is not
        // empty.
        const QString shown = FormatOf(parser, command, ShowFormats);
        const bool document = shown == QLatin1String("pdf") || shown == QLatin1String("odt");
        if (document) {
            AllowOnly(parser, command,
                      {registerOption, format, QStringLiteral("output"), QStringLiteral("dynamics"), QStringLiteral("examiner")});
            if (!IsSet(parser, "output") || Option(parser, "output").isEmpty())
                Throw(2, QStringLiteral("--format %1: 'register show' writes it to a file: give --output FILE").arg(shown));
        } else {
            AllowOnly(parser, command, {registerOption, format});
        }
        // The parsed id is not kept. As with the format, this call refuses a malformed id while
        // the register is still closed.
        TestId(positional[2]);
        return Show(*OpenCliRegister(parser), parser, positional[2]);
    }
    if (sub == QLatin1String("replay")) {
        arguments(1);
        AllowOnly(parser, command, {registerOption, format});
        FormatOf(parser, command, {QStringLiteral("report"), QStringLiteral("text")});
        TestId(positional[2]);
        return Replay(*OpenCliRegister(parser), parser, positional[2]);
    }
    if (sub == QLatin1String("conclude")) {
        arguments(1);
        AllowOnly(parser, command, {registerOption, QStringLiteral("text"), QStringLiteral("text-file")});
        // The two sides are equal when both options are given or neither is, so only exactly one
        // of them passes. `--text ""` counts as given and clears the conclusion.
        if (IsSet(parser, "text") == IsSet(parser, "text-file"))
            Throw(2, QStringLiteral("'register conclude' takes either --text TEXT or --text-file FILE"));
        TestId(positional[2]);
        const QString text = ConclusionText(parser);
        return Conclude(*OpenCliRegister(parser), text, positional[2]);
    }
    if (sub == QLatin1String("delete")) {
        arguments(1);
        AllowOnly(parser, command, {registerOption});
        TestId(positional[2]);
        return Delete(*OpenCliRegister(parser), positional[2]);
    }
    if (sub == QLatin1String("subjects")) {
        arguments(0);
        AllowOnly(parser, command, {registerOption, format});
        FormatOf(parser, command, {QStringLiteral("json"), QStringLiteral("text")});
        return Subjects(*OpenCliRegister(parser), parser);
    }
    // Throw does not return, so the function needs no result after it. RunCli sends export
    // elsewhere before this function is called, yet the messages name it, so that the list of
    // subcommands is complete.
    Throw(2, sub.isEmpty() ? QStringLiteral("'register' needs list, show, replay, conclude, delete, subjects or export")
                           : QStringLiteral("unknown register command '%1': use list, show, replay, conclude, delete, subjects or export").arg(sub));
}
