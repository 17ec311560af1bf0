// tintoral-cli's register: `run --store` and `register list|show|delete|subjects`.
#include "register/Register.h"
#include "tests/support/TestHosts.h"
#include "tests/support/CliTestKit.h"
#include "texts/Text.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Returns the marker text when the file cannot be opened, so a comparison with expected bytes
// fails visibly instead of passing for an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// The fixture object is new for each test, so each has its own folder, removed with it, and starts
// with no register at all. The file comes into being with the first call of Store, and later calls
// in the same test add to it.
class CliRegister : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Built from folder, so it has to stay declared after it: members are initialised in the order
    // of their declaration.
    const QString file = folder.filePath(QStringLiteral("register.sqlite"));
    // One click list that finishes a test. The runs here pass the same 77 as --time, which lets a
    // stored test be compared with a run that is not stored.
    const QString clicks = FullTestClicks(77);

    // Appends the register to a copy of the arguments, after the command and its own options. A
    // check that needs no register, or another one, calls Cli directly.
    CliResult Run(QStringList args) { return Cli(args << QStringLiteral("--register") << file); }

    // Runs and stores one full test and gives back its id, read from "stored" in the printed JSON.
    // The check inside does not stop the caller: after a failed run the id is an empty string and
    // the later lookups fail too.
    QString Store(const QStringList& more = {})
    {
        const CliResult r = Run(QStringList{"run", "--time", "77", "--clicks", clicks, "--store"} + more);
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return QJsonDocument::fromJson(r.out).object()["stored"].toString();
    }
};

TEST_F(CliRegister, AStoredRunIsListedShownAndDeleted)
{
    const QString id = Store({"--subject", "Иванов"});
    // fromString gives a null id for text that is no UUID, so this checks the form of the id and
    // not just that something was printed.
    EXPECT_FALSE(QUuid::fromString(id).isNull()) << id.toStdString();
    const QString nameless = Store();
    EXPECT_NE(nameless, id);

    // The name was stored with a capital and is looked up in lower case. The second test has no
    // subject, so the filter must leave one of the two.
    const CliResult list = Run({"register", "list", "--subject", "иванов"});
    ASSERT_EQ(list.exitCode, 0) << list.err.constData();
    const QJsonArray tests = QJsonDocument::fromJson(list.out).array();
    ASSERT_EQ(tests.size(), 1);
    const QJsonObject t = tests[0].toObject();
    // QJsonObject gives its keys in alphabetical order, so the expected list is written that way.
    // The comparison is exact: a field added to the listing or dropped from it has to be changed
    // here as well.
    EXPECT_EQ(t.keys(), (QStringList{"fourRows", "greyOrder", "id", "keys", "moment", "origin", "ranking", "subject"}));
    EXPECT_EQ(t["id"].toString(), id);
    EXPECT_EQ(t["subject"].toString(), QStringLiteral("Иванов"));
    // True for an explicit null only; a missing field would be undefined, which isNull does not
    // accept.
    EXPECT_TRUE(t["origin"].isNull()) << "taken at the program";
    // Whole seconds followed by an offset: 2026-01-28T23:59:30+03:00 passes, the same moment
    // without an offset or with fractions of a second does not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)$)"))
                    .match(t["moment"].toString())
                    .hasMatch())
        << t["moment"].toString().toStdString();
    EXPECT_EQ(t["greyOrder"].toArray().size(), 5);
    EXPECT_EQ(t["ranking"].toArray().size(), 8);
    // Stops the test on a wrong size, because the next line reads the fifth row by its index.
    ASSERT_EQ(t["fourRows"].toArray().size(), 5);
    EXPECT_EQ(t["fourRows"].toArray()[4].toArray().size(), 4);
    // The same clicks run without storing: the keys read back from the register must equal the
    // ones worked out directly.
    const QJsonObject ran = QJsonDocument::fromJson(Cli({"run", "--time", "77", "--clicks", clicks}).out).object();
    EXPECT_EQ(t["keys"], ran["keys"]);
    const QJsonArray everything = QJsonDocument::fromJson(Run({"register", "list"}).out).array();
    ASSERT_EQ(everything.size(), 2);
    // Either place will do for the test without a subject, so this check does not depend on the
    // order of the listing.
    EXPECT_TRUE(everything[0].toObject()["subject"].isNull() || everything[1].toObject()["subject"].isNull());

    // The report as the application saves it, as text, and the whole test with its record.
    EXPECT_EQ(Run({"register", "show", id}).out, Cli({"run", "--time", "77", "--clicks", clicks, "--format", "report"}).out);
    // A replay of the stored record must come to the same report, byte for byte, as showing the
    // test.
    EXPECT_EQ(Run({"register", "replay", id}).out, Run({"register", "show", id}).out);
    EXPECT_EQ(Run({"register", "show", id, "--format", "text"}).out,
              Cli({"run", "--time", "77", "--clicks", clicks, "--format", "text"}).out);
    const QJsonObject whole = QJsonDocument::fromJson(Run({"register", "show", id, "--format", "json"}).out).object();
    EXPECT_EQ(whole["id"].toString(), id);
    // The clicks are separated by commas, so there is one more click than there are commas, and
    // the clock adds one event. Three clicks "0,1,2" would have two commas and make 2 + 1 + 1 = 4
    // events.
    EXPECT_EQ(whole["record"].toObject()["events"].toArray().size(), clicks.count(u',') + 1 + 1) << "choices and the clock";

    // The test stored without a name adds no subject, so one person is listed, with one test.
    const CliResult subjects = Run({"register", "subjects"});
    ASSERT_EQ(subjects.exitCode, 0);
    const QJsonArray people = QJsonDocument::fromJson(subjects.out).array();
    ASSERT_EQ(people.size(), 1);
    EXPECT_EQ(people[0].toObject()["name"].toString(), QStringLiteral("Иванов"));
    EXPECT_EQ(people[0].toObject()["tests"].toInt(), 1);
    Store({"--subject", "ИВАНОВ"});
    EXPECT_EQ(QJsonDocument::fromJson(Run({"register", "subjects"}).out).array().size(), 1) << "the same subject, not a new one";

    // Exit code 1 stands for something not found and 2 for input that is refused. After the
    // deletion both show and a second delete must give 1, although the register still holds other
    // tests.
    const CliResult deleted = Run({"register", "delete", id});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err.constData();
    const CliResult gone = Run({"register", "show", id});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.err, ("not found: " + id + "\n").toUtf8());
    EXPECT_EQ(Run({"register", "delete", id}).exitCode, 1);
}

// A new subject's sex goes with --sex; the report of a woman speaks of her in the feminine
// wherever it is read back, and a subject already in the register keeps the sex recorded there.
TEST_F(CliRegister, AFemaleSubjectsReportSpeaksOfHerInTheFeminine)
{
    // The measure for the checks below: a run with no sex given is worded in the masculine.
    const QByteArray masculine = Cli({"run", "--time", "77", "--clicks", clicks, "--format", "report"}).out;
    // Three tests of two subjects. The second finds the first one's subject by the lower-case name
    // and gives no sex, so its report can be feminine only through what the register recorded.
    const QString her = Store({"--subject", "Петрова", "--sex", "f"});
    const QString again = Store({"--subject", "петрова"});
    const QString him = Store({"--subject", "Сидоров", "--sex", "m"});

    const QJsonArray people = QJsonDocument::fromJson(Run({"register", "subjects"}).out).array();
    ASSERT_EQ(people.size(), 2);
    // The option takes f and m, but the register keeps and lists the Russian letters.
    for (const QJsonValue& p : people)
        EXPECT_EQ(p["sex"].toString(), p["name"].toString() == QStringLiteral("Петрова") ? QStringLiteral("ж") : QStringLiteral("м"));

    EXPECT_EQ(Run({"register", "show", him}).out, masculine);
    const QByteArray feminine = Run({"register", "show", her}).out;
    EXPECT_NE(feminine, masculine);
    EXPECT_EQ(Run({"register", "show", again}).out, feminine) << "the recorded sex, without --sex";
    EXPECT_EQ(Run({"register", "replay", her}).out, feminine) << "replayed in the rendering it was stored in";
    // The keys name the texts the report is made of. Each is looked up in its feminine form and
    // must occur in the report whole, which a mere difference from the masculine report would not
    // show. The report ends its lines with CRLF and the texts with LF, hence the replacement
    // before the search.
    const QJsonObject shown = QJsonDocument::fromJson(Run({"register", "show", her, "--format", "json"}).out).object();
    for (const QJsonValue& key : shown["keys"].toArray())
        EXPECT_TRUE(feminine.contains(QByteArray(FindText(key.toString().toLatin1().constData(), TextGender::Feminine)).replace("\n", "\r\n")))
            << key.toString().toStdString();

    // A sex that contradicts the recorded one is refused before anything is written: the listing
    // still has the three tests stored above.
    const CliResult clash = Run({"run", "--time", "77", "--clicks", clicks, "--store", "--subject", "Петрова", "--sex", "m"});
    EXPECT_EQ(clash.exitCode, 2);
    EXPECT_TRUE(clash.err.contains("--sex m: the subject 'Петрова' is already in the register, recorded as female")) << clash.err.constData();
    EXPECT_EQ(QJsonDocument::fromJson(Run({"register", "list"}).out).array().size(), 3) << "nothing stored";
}

// A new subject's card from the options: the name's parts make the name the register lists,
// found again by it; a subject already there keeps its card.
TEST_F(CliRegister, ANewSubjectTakesTheCardOfTheOptions)
{
    // No --subject here: surname, first name and patronymic are joined in that order into the
    // listed name. The next call gives this whole name in lower case and must add its test to the
    // same card.
    Store({"--surname", "Иванова", "--first-name", "Анна", "--patronymic", "Ильинична", "--birth-date", "2009-02-28",
           "--education", "среднее общее", "--occupation", "учащаяся", "--referral", "тревожность",
           "--groups", "9 Б, Тревожные", "--sex", "f"});
    Store({"--subject", "иванова анна ильинична"});
    // A subject known by a code, with a year of birth and no date, to check that a card may be
    // filled in part.
    Store({"--subject", "К-17", "--birth-year", "1980", "--groups", "Отдел кадров"});
    {
        // The register is opened in this process to read the fields of the card directly. The
        // block closes it again before the command line tool is run on the same file.
        QString error;
        const std::unique_ptr<Register> reg = Register::Open(file, &error);
        ASSERT_TRUE(reg) << error.toStdString();
        const std::optional<Subject> anna = reg->FindSubjectByName(QStringLiteral("Иванова Анна Ильинична"));
        ASSERT_TRUE(anna);
        EXPECT_EQ(anna->surname, QStringLiteral("Иванова"));
        EXPECT_EQ(anna->patronymic, QStringLiteral("Ильинична"));
        EXPECT_EQ(anna->birthDate, QDate(2009, 2, 28));
        // No year was given for her; it is taken from the date, 2009-02-28 giving 2009.
        EXPECT_EQ(anna->birthYear, 2009);
        EXPECT_EQ(anna->education, QStringLiteral("среднее общее"));
        EXPECT_EQ(anna->occupation, QStringLiteral("учащаяся"));
        EXPECT_EQ(anna->referral, QStringLiteral("тревожность"));
        // The option is one string split at the commas, with the space after a comma dropped: "9
        // Б, Тревожные" makes two groups, and the space inside "9 Б" stays.
        EXPECT_EQ(anna->groups, (QStringList{"9 Б", "Тревожные"}));
        EXPECT_EQ(anna->sex, QStringLiteral("ж"));
        TestSelection hers;
        hers.subject = SubjectChoice::Of(anna->id);
        EXPECT_EQ(reg->CountTests(hers), 2) << "found again by the name the parts make";
        const std::optional<Subject> code = reg->FindSubjectByName(QStringLiteral("К-17"));
        ASSERT_TRUE(code);
        EXPECT_EQ(code->birthYear, 1980);
        // A year alone must not be turned into a made-up date.
        EXPECT_EQ(code->birthDate, std::nullopt);
        // The groups of both subjects together, in sorted order and not in the order they were
        // given: "Отдел кадров" was stored last and stands in the middle.
        EXPECT_EQ(reg->Groups(), (QStringList{"9 Б", "Отдел кадров", "Тревожные"}));
    }
    // An option that differs from the card of a known subject is refused, even where the card has
    // nothing recorded. The count below stays at three: two tests of Анна and one of К-17.
    const CliResult clash = Run({"run", "--time", "77", "--clicks", clicks, "--store", "--subject", "К-17", "--occupation", "инженер"});
    EXPECT_EQ(clash.exitCode, 2);
    EXPECT_TRUE(clash.err.contains("--occupation 'инженер': the subject 'К-17' is already in the register, recorded as not given"))
        << clash.err.constData();
    EXPECT_EQ(QJsonDocument::fromJson(Run({"register", "list"}).out).array().size(), 3) << "nothing stored";
}

TEST_F(CliRegister, RefusesWhatDoesNotFitWithItsReason)
{
    Store(); // a register to look things up in (a missing one is refused before them)
    // Well formed but belonging to no test, so it passes the check of the id's form and fails in
    // the lookup with code 1. The text "42" in the table fails the form already, with code 2.
    const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The message is a fragment that must occur in the error line, so a case can leave out the
    // wording around it.
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
    };
    // The one stored test has no subject, so neither Иванов nor Никто is in the register. The link
    // cases rely on this: with a bad address or term Иванов gives 2, which shows that options are
    // checked before the name is looked up, while Никто with good options gives 1. Among the
    // dates, 2009-02-30 has the right form but is no day of the calendar, and 28.02.2009 has the
    // wrong form.
    const Case cases[] = {
        {{"run", "--time", "77", "--clicks", "0,1", "--store"}, 2, "--store: the clicks do not finish the test"},
        {{"run", "--time", "77", "--clicks", clicks, "--store", "--subject", " "}, 2, "--subject: an empty name"},
        {{"run", "--time", "77", "--clicks", clicks, "--store", "--subject", "Иванова", "--sex", "ж"}, 2, "--sex 'ж': not m or f"},
        {{"run", "--time", "77", "--clicks", clicks, "--store", "--sex", "f"}, 2, "option --sex goes with --subject"},
        {{"run", "--time", "77", "--clicks", clicks, "--store", "--subject", "Иванова", "--surname", "Иванова"}, 2,
         "give it or --surname, --first-name and --patronymic, not both"},
        {{"run", "--time", "77", "--clicks", clicks, "--store", "--surname", " "}, 2, "--surname: empty"},
        {{"run", "--time", "77", "--clicks", clicks, "--store", "--education", "высшее"}, 2,
         "option --education goes with --subject or --surname"},
        {{"run", "--time", "77", "--clicks", clicks, "--store", "--subject", "А", "--birth-date", "2009-02-30"}, 2,
         "--birth-date '2009-02-30': not a day from 1900 to today as YYYY-MM-DD"},
        {{"run", "--time", "77", "--clicks", clicks, "--store", "--subject", "А", "--birth-date", "28.02.2009"}, 2, "--birth-date '28.02.2009'"},
        {{"run", "--time", "77", "--clicks", clicks, "--store", "--subject", "А", "--birth-year", "19x0"}, 2,
         "--birth-year '19x0': not a year from 1900 to this one"},
        {{"run", "--time", "77", "--clicks", clicks, "--store", "--subject", "А", "--birth-date", "2009-02-28", "--birth-year", "2008"}, 2,
         "--birth-year 2008: the year of --birth-date is 2009"},
        {{"register", "show", unknown}, 1, "not found: "},
        {{"register", "delete", unknown}, 1, "not found: "},
        {{"register", "show", "42"}, 2, "'42' is not a test id"},
        {{"register", "show"}, 2, "takes exactly one ID"},
        {{"register", "list", "extra"}, 2, "takes no arguments"},
        {{"register", "list", "--format", "report"}, 2, "--format 'report'"},
        {{"register", "list", "--subject", "Никто"}, 1, "not found: subject 'Никто'"},
        {{"register", "subjects", "--utf8"}, 2, "option --utf8 does not apply to 'register subjects'"},
        {{"register", "purge"}, 2, "unknown register command 'purge'"},
        {{"register"}, 2, "'register' needs list, show, replay, conclude, delete, subjects or export"},
        {{"register", "replay", unknown}, 1, "not found: "},
        {{"register", "replay", unknown, "--format", "json"}, 2, "--format 'json': 'register replay' takes report, text"},
        {{"link"}, 2, "'link' needs create, list or revoke"},
        {{"link", "send"}, 2, "unknown link command 'send'"},
        {{"link", "create", "--base-url", "https://x.org"}, 2, "'link create' needs --subject NAME"},
        {{"link", "create", "--subject", "Иванов"}, 2, "'link create' needs --base-url URL"},
        {{"link", "create", "--subject", "Иванов", "--base-url", "ftp://x.org"}, 2, "--base-url 'ftp://x.org': not an http:// or https:// address"},
        {{"link", "create", "--subject", "Иванов", "--base-url", "https://a:b@x.org"}, 2, "not an http:// or https:// address"},
        {{"link", "create", "--subject", "Иванов", "--base-url", "https://x.org", "--expires", "0"}, 2, "--expires '0': not a number of days from 1 to 365"},
        {{"link", "create", "--subject", "Никто", "--base-url", "https://x.org"}, 1, "not found: subject 'Никто'"},
        {{"link", "list", "--format", "csv"}, 2, "--format 'csv': 'link list' takes json, text"},
        {{"link", "list", "--expires", "3"}, 2, "option --expires does not apply to 'link list'"},
        {{"link", "revoke", "x"}, 2, "'x' is not a link id"},
        {{"link", "revoke", "77"}, 1, "not found: link 77"},
        {{"link", "revoke"}, 2, "'link revoke' takes exactly one ID"},
    };
    for (const Case& c : cases) {
        const CliResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << c.args.join(u' ').toStdString() << ": " << r.err.constData();
        // A refusal is exactly one line on standard error and nothing on standard output, so a
        // script that reads the output never gets half a result.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // Options of the register on a run without --store: bad input, and no register made.
    const CliResult unstored = Cli({"run", "--time", "77", "--clicks", clicks, "--register", folder.filePath("other.sqlite")});
    EXPECT_EQ(unstored.exitCode, 2);
    EXPECT_FALSE(QFile::exists(folder.filePath("other.sqlite")));
    // No register is named here at all: the option is refused because the run does not store.
    const CliResult grouped = Cli({"run", "--time", "77", "--clicks", clicks, "--groups", "9 Б"});
    EXPECT_EQ(grouped.exitCode, 2);
    EXPECT_TRUE(grouped.err.contains("option --groups goes with --store")) << grouped.err.constData();
}

// A link over plain HTTP is made all the same, with a warning, unless the page is on this
// machine.
TEST_F(CliRegister, ALinkOverPlainHttpIsMadeWithAWarning)
{
    // A link is made for a subject already in the register, so one has to be stored first.
    Store({"--subject", "Иванов"});
    // What counts is the scheme and the host. An address in the local network still gets the
    // warning; localhost and the loopback addresses of IPv4 and IPv6 do not. The scheme is
    // recognised in capitals too.
    const struct {
        const char* base;
        bool warned;
    } cases[] = {
        {"http://test.school.local", true}, {"http://192.168.1.10:8080/t/", true}, {"HTTP://Test.School.Local", true},
        {"https://test.school.local", false}, {"http://localhost:8480", false},   {"http://127.0.0.1:8480", false},
        {"http://[::1]:8480", false},
    };
    for (const auto& c : cases) {
        const CliResult r = Run({"link", "create", "--subject", "Иванов", "--base-url", c.base});
        // The warning changes neither the exit code nor the JSON: it goes to standard error and
        // the link is printed as usual.
        EXPECT_EQ(r.exitCode, 0) << c.base << ": " << r.err.constData();
        EXPECT_TRUE(QJsonDocument::fromJson(r.out).object()["url"].toString().contains(QStringLiteral("/t/"))) << c.base;
        if (c.warned)
            EXPECT_EQ(r.err, QByteArray("warning: ") + c.base +
                                 " is not https://: the subjects' answers would travel unencrypted; give the https:// "
                                 "address nginx serves the page at\n");
        else
            EXPECT_TRUE(r.err.isEmpty()) << c.base << ": " << r.err.constData();
    }
}

TEST_F(CliRegister, ABadRegisterIsNamedAndLeftAsItWas)
{
    const QString stored = Store();
    // Half of a real register: its beginning is genuine, so the file can be told from a whole one
    // only by what is missing from its end.
    QByteArray truncated = ReadAll(file);
    truncated.truncate(truncated.size() / 2);
    struct Case {
        const char* name;
        QByteArray bytes; // null: a directory
        const char* reason;
    };
    // QByteArray("") is empty but not null, and QByteArray() is null. The loop below tells them
    // apart by isNull, so writing the first as the second would make a directory in place of an
    // empty file.
    const Case cases[] = {
        {"empty.sqlite", QByteArray(""), "an empty file, not a register"},
        {"text.sqlite", QByteArray("name;ranking\nИванов;34215067\n"), "not a register"},
        {"truncated.sqlite", truncated, "truncated"},
        {"folder.sqlite", QByteArray(), "a directory"},
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        if (c.bytes.isNull()) {
            ASSERT_TRUE(QDir().mkdir(path));
        } else {
            // The file object ends with this block, which writes out and closes the file before
            // the tool opens it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        // Two commands that read and one that stores. Storing makes a register where there is
        // none, so it is the one that must be shown not to write over a file that is something
        // else.
        for (const QStringList& args : {QStringList{"register", "list"}, QStringList{"register", "show", stored},
                                        QStringList{"run", "--time", "77", "--clicks", clicks, "--store"}}) {
            // Cli and not Run, which would add the fixture's good register as well.
            const CliResult r = Cli(args + QStringList{"--register", path});
            EXPECT_EQ(r.exitCode, 2) << c.name << " " << args.join(u' ').toStdString();
            EXPECT_TRUE(r.err.startsWith(("tintoral-cli: " + path + ": " + c.reason).toUtf8())) << r.err.constData();
            EXPECT_EQ(r.err.count('\n'), 1);
            EXPECT_TRUE(r.out.isEmpty());
            if (!c.bytes.isNull()) {
                EXPECT_EQ(ReadAll(path), c.bytes) << c.name << " is left byte for byte as it was";
            }
        }
        // The filter keeps names that contain the case's name, so a journal such as
        // text.sqlite-wal left beside the file would raise the count to 2. The directory is not
        // among the files, hence 0 for it.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter(QString::fromLatin1(c.name)).size(),
                  c.bytes.isNull() ? 0 : 1)
            << "nothing made beside " << c.name;
    }
}

} // namespace

namespace {

// A mistyped register path: every command but storing refuses it in one line, exit 2,
// and leaves the folder as it was; storing makes the register there.
TEST(CliRegisterPath, OnlyStoringCreatesARegister)
{
    // The fixture is not used here: the folder has to start empty and stay so until the run that
    // stores.
    QTemporaryDir folder;
    // Two ways to miss: here the folder in the path does not exist either, while in the next path
    // only the file is absent.
    const QString missing = folder.filePath(QStringLiteral("mistyped/path.sqlite"));
    const QString beside = folder.filePath(QStringLiteral("register.sqlite"));
    const QString id = QStringLiteral("00000000-0000-0000-0000-000000000001");
    const QString output = folder.filePath(QStringLiteral("out"));
    // Each command is complete and well formed, so the missing register is the one thing left to
    // refuse. Even a well-formed id that belongs to no test gives 2 here and not the 1 of a failed
    // lookup.
    const QList<QStringList> commands = {
        {"register", "list"},
        {"register", "list", "--format", "text"},
        {"register", "show", id},
        {"register", "show", id, "--format", "json"},
        {"register", "replay", id},
        {"register", "subjects"},
        {"register", "export"},
        {"register", "export", "--format", "xlsx", "--output", output},
        {"register", "conclude", id, "--text", "x"},
        {"register", "delete", id},
        {"link", "list"},
        {"link", "revoke", "1"},
        {"link", "create", "--subject", "Анна", "--base-url", "https://test.example.org"},
    };
    for (const QString& path : {missing, beside}) {
        for (const QStringList& command : commands) {
            const CliResult r = Cli(command + QStringList{"--register", path});
            EXPECT_EQ(r.exitCode, 2) << command.join(u' ').toStdString();
            EXPECT_EQ(r.err, "tintoral-cli: no such register: " + path.toUtf8() + "\n") << command.join(u' ').toStdString();
            EXPECT_TRUE(r.out.isEmpty());
            EXPECT_FALSE(r.stream);
        }
        // Looks at everything in the folder, hidden entries and directories included: no register,
        // no "mistyped" folder and no export output may be left by any of the commands.
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
            << "nothing created";
    }

    // Has to come after the loop, which expects an empty folder. It uses one of the paths refused
    // above, and the listing that follows shows that the same path is accepted once a test is
    // stored there.
    const CliResult stored = Cli({"run", "--time", "77", "--clicks", FullTestClicks(77), "--store", "--register", beside});
    ASSERT_EQ(stored.exitCode, 0) << stored.err.constData();
    EXPECT_TRUE(QFile::exists(beside));
    const CliResult listed = Cli({"register", "list", "--register", beside});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.constData();
    EXPECT_EQ(QJsonDocument::fromJson(listed.out).array().size(), 1);
}

} // namespace
