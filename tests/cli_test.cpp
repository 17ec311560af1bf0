/*
 * Drives the run, keys and text commands through Cli and checks the exit code, output and error
 * text they give. A run is settled by its options: --time gives the moment, which also seeds the
 * shuffle of the pairs, and --clicks lists what is pressed, in order. Click lists made for one
 * moment must therefore be passed with the same --time.
 */
#include "session/Sequencer.h"
#include "report/ReportComposer.h"
#include "report/ReportFile.h"
#include "scoring/Lusher.h"
#include "tests/support/TestHosts.h"
#include "texts/Text.h"
#include "tests/support/CliTestKit.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The exit code check does not stop the test. Output that is no JSON object gives an empty object,
// so the lookups that follow fail by themselves.
QJsonObject Json(const CliResult& r)
{
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QJsonDocument::fromJson(r.out).object();
}

TEST(CliRun, GreysThenTheFirstPairOfTheSeedsShuffle)
{
    const QJsonObject j = Json(Cli({"run", "--time", "0", "--clicks", "0,1,2,3"}));
    EXPECT_EQ(j["state"].toString(), "running");
    EXPECT_TRUE(j["caption"].toString().endsWith(QStringLiteral("(Секция 2 из 7) ")));
    const QJsonArray cards = j["cards"].toArray();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].toObject()["colour"].toString(), "0x00652C8D"); // pair (5,4): violet left
    EXPECT_EQ(cards[1].toObject()["colour"].toString(), "0x0000C6FF");
    const QJsonObject results = j["testResults"].toObject();
    // Four clicks settle five greys: slots 0 to 3 are clicked and the one left over, 4, is filled
    // in as the last.
    EXPECT_EQ(results["GreyOrder"].toArray(), (QJsonArray{0, 1, 2, 3, 4}));
    EXPECT_EQ(results["Pairs"].toArray()[0].toArray(), (QJsonArray{5, 4, 0}));
    EXPECT_EQ(results["FourTally"].toArray().size(), 5);
}

TEST(CliRun, AWholeTestEndsInAReportWithItsKeys)
{
    // Made for moment 77 and replayed with --time 77, so that the slots meet the same shuffled
    // pairs.
    const QString clicks = FullTestClicks(77);
    const QJsonObject j = Json(Cli({"run", "--time", "77", "--clicks", clicks}));
    EXPECT_EQ(j["state"].toString(), "report");
    const QJsonArray keys = j["keys"].toArray();
    ASSERT_GE(keys.size(), 11);
    EXPECT_EQ(keys[0].toString(), "11|+0+1-4");
    EXPECT_EQ(keys[1].toString(), "6|+3+4");
    EXPECT_EQ(keys[6].toString(), "12|3120");

    const CliResult report = Cli({"run", "--time", "77", "--clicks", clicks, "--format", "report"});
    EXPECT_EQ(report.exitCode, 0);
    EXPECT_TRUE(report.out.endsWith("\r\n"));
    // Stamped with the --time moment, in this machine's time zone and locale.
    EXPECT_TRUE(report.out.startsWith(TimestampLine(QDateTime::fromSecsSinceEpoch(77), QLocale()) + "\r\n"))
        << report.out.left(40).constData();
    const CliResult text = Cli({"run", "--time", "77", "--clicks", clicks, "--format", "text"});
    // The text form is the same report, split into lines and turned into UTF-8, so both formats
    // must come from one result.
    EXPECT_EQ(text.out, ReportAsUtf8(SplitLines(report.out)));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.TXT"));
    EXPECT_EQ(Cli({"run", "--time", "77", "--clicks", clicks, "--format", "report", "--output", path}).exitCode, 0);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // With --output the file holds exactly the bytes that went to standard output without it.
    EXPECT_EQ(saved.readAll(), report.out);
}

// The greys and then eight-colour answers that contradict each other, for `seconds`.
QString ContradictoryClicks(std::uint32_t seconds)
{
    RecordingHost host;
    host.seconds = seconds;
    StartTest(host);
    const int greys[4] = {0, 1, 2, 3};
    PlayGreys(host, greys);
    PlayCyclicEightColours(host);
    EXPECT_EQ(host.contradictions, 1);
    QStringList tokens;
    // The record also holds events that are not clicks, so only the choices become tokens.
    for (const TRecordEvent& event : host.Session.Record.events)
        if (event.kind == TRecordEvent::Choice)
            tokens.append(QString::number(event.value));
    return tokens.join(u',');
}

TEST(CliRun, ContradictionAnswersAreTakenInOrder)
{
    const QString clicks = ContradictoryClicks(0);
    QJsonObject j = Json(Cli({"run", "--time", "0", "--clicks", clicks, "--answers", "3"}));
    EXPECT_EQ(j["dialogs"].toArray(), QJsonArray{3});
    EXPECT_EQ(j["state"].toString(), "idle");
    EXPECT_TRUE(j["cards"].toArray().isEmpty());

    // "Repeat" asks the 28 pairs again: the same contradictory answers meet the dialog
    // a second time, which takes the next answer.
    j = Json(Cli({"run", "--time", "0", "--clicks", clicks + u',' + clicks.section(u',', 4), "--answers", "1,2"}));
    // section(u',', 4) starts at the fifth token: the four grey clicks are left out, because the
    // repeat asks the pairs only. Answer 1 repeats them, answer 2 goes on to section 3.
    EXPECT_EQ(j["dialogs"].toArray(), (QJsonArray{1, 2}));
    EXPECT_EQ(j["state"].toString(), "running");
    EXPECT_TRUE(j["caption"].toString().endsWith(QStringLiteral("(Секция 3 из 7) ")));
}

TEST(CliRun, F2AndF3RestartAndLeaveTheTest)
{
    QJsonObject j = Json(Cli({"run", "--time", "5", "--clicks", "0,1,F2,4"}));
    EXPECT_EQ(j["cards"].toArray().size(), 4);
    // F2 throws away the clicks 0 and 1, so 4 is the first grey again and four of the five cards
    // remain.
    EXPECT_EQ(j["testResults"].toObject()["GreyOrder"].toArray()[0].toInt(), 4);
    j = Json(Cli({"run", "--time", "5", "--clicks", "0,F3"}));
    EXPECT_EQ(j["state"].toString(), "idle");
    EXPECT_EQ(j["caption"].toString(), TintoralTitle());
}

TEST(CliRun, BadInputIsOneLineNamingTheTokenAndExitCode2)
{
    const QString full = FullTestClicks(9);
    // Some lists fail only because of the state they reach: in "0,0" the card is already taken, in
    // "0,1,2,3,4" a pair is shown by then and has no slot 4, after F3 no cards are left, and a
    // click after a full test has nothing to hit. 4294967296 is 2^32, one more than 32 bits hold.
    const QList<QStringList> bad = {
        {"run", "--bogus"},
        {"run", "--time", "-1"},
        {"run", "--time", "4294967296"},
        {"run", "--time", "12a"},
        {"run", "--time", ""},
        {"run", "--clicks", "0,5"},
        {"run", "--clicks", "0,,1"},
        {"run", "--clicks", "0,0"},
        {"run", "--clicks", "0,1,2,3,4"},
        {"run", "--clicks", "F3,0"},
        {"run", "--clicks", "f2"},
        {"run", "--time", "9", "--clicks", full + QStringLiteral(",0")},
        {"run", "--answers", "4"},
        {"run", "--answers", "1,x"},
        {"run", "--format", "xml"},
        {"run", "extra"},
        {"keys", "--time", "1"},
        {"text"},
        {"text", "a", "b"},
        {"frobnicate"},
        {},
    };
    for (const QStringList& args : bad) {
        const CliResult r = Cli(args);
        const QString shown = args.join(u' ');
        EXPECT_EQ(r.exitCode, 2) << shown.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << shown.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << shown.toStdString() << ": " << r.err.constData();
        EXPECT_TRUE(r.err.startsWith("tintoral-cli: ")) << r.err.constData();
    }
    const CliResult r = Cli({"run", "--clicks", "0,0"});
    // Tokens are counted from 1, so the second 0 is token 2.
    EXPECT_TRUE(r.err.contains("token 2 ('0')")) << r.err.constData();
}

TEST(CliCatalogue, KeysAndTexts)
{
    const CliResult keys = Cli({"keys"});
    EXPECT_EQ(keys.out.count('\n'), TextCatalogueSize);
    EXPECT_TRUE(keys.out.startsWith("6|+0+1\n"));
    EXPECT_EQ(Cli({"text", "6|+3+4"}).out, QByteArray(FindText("6|+3+4")));
    EXPECT_EQ(Cli({"text", "6|+3+4", "--utf8"}).out, FromCp1251(FindText("6|+3+4")).toUtf8());
    const CliResult missing = Cli({"text", "6|+3+3"});
    // A well-formed key that the catalogue lacks gives 1; exit code 2 is kept for wrong usage.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "not found: 6|+3+3\n");
}

TEST(CliRun, NoReportToShowIsAnError)
{
    // One grey leaves the test unfinished, so there is no report. The input itself is valid, hence
    // 1 and not 2.
    const CliResult r = Cli({"run", "--clicks", "0", "--format", "text"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
}

} // namespace
