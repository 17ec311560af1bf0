// The core of the test by link: tokens, the replay of a link's answers through the
// sequencer, and a link's QR code.
#include "link/LinkQr.h"
#include "link/LinkTest.h"
#include "link/LinkToken.h"
#include "tests/support/TestHosts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

// A link's answers as a page would have sent them for a test played through the sequencer.
QList<LinkAnswer> AnswersOf(const TAnswerRecord& record, std::uint32_t seconds)
{
    // Keeps just the choices and dialog answers of the record, in their order; other events are
    // skipped because a page sends none of them.
    QList<LinkAnswer> answers;
    for (const TRecordEvent& e : record.events) {
        if (e.kind != TRecordEvent::Choice && e.kind != TRecordEvent::Dialog)
            continue;
        LinkAnswer& a = answers.emplace_back();
        // The new element is already in the list, so numbering starts at 1, as the replay expects.
        a.sequence = int(answers.size());
        a.kind = e.kind == TRecordEvent::Choice ? LinkAnswer::Choice : LinkAnswer::Dialog;
        a.value = e.value;
        a.milliseconds = e.milliseconds;
        a.fullScreen = true;
        // Answers are spaced one second apart, the first exactly at the given second. The replay
        // depends on these times for its shuffles, so they must agree with the clock of the host
        // that played the test.
        a.given = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).addSecs(answers.size() - 1);
    }
    return answers;
}

} // namespace

TEST(LinkToken, Is128RandomBitsInBase64UrlAndOnlyItsHashIsKept)
{
    std::set<QByteArray> seen;
    for (int i = 0; i < 200; ++i) {
        const QByteArray token = NewLinkToken();
        // 16 bytes are 128 bits; at 6 bits a character that takes 22 characters, without padding.
        ASSERT_EQ(token.size(), 22);
        for (char c : token)
            ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << token.constData();
        // 22 characters carry 132 bits, of which the decoder returns the 16 whole bytes.
        EXPECT_EQ(QByteArray::fromBase64(token, QByteArray::Base64UrlEncoding).size(), 16);
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_EQ(LinkTokenHash("abc"), QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // Anything in the token's place is hashed the same way, even what is no token at all.
    EXPECT_EQ(LinkTokenHash(QByteArray(5000, '%')).size(), 64);
}

TEST(LinkReplay, TheAnswersOfAPageRebuildTheTestTheSequencerPlayed)
{
    for (const bool repeats : {false, true}) {
        // A fresh host for each pass, so no record or leftover clock reading carries over.
        HeadlessHost played;
        played.seconds = 1700000000;
        // The shuffles of the answers that count: at the first answer's second, then a second
        // later for each repeat of the pairs (the one before the start-over does not count).
        played.clock = {1699999990, 1700000000, 1700000001};
        if (!repeats)
            played.clock.removeFirst();
        // Supplies the reply to the sequencer's question, so it has to be set before the test is
        // played.
        played.answers = {AnswerRepeat};
        if (repeats)
            PlayTestWithRepeats(played);
        else
            PlayWholeTest(played);
        // An unfinished run would leave a shorter record, and the Done screen expected below could
        // not be reached.
        ASSERT_EQ(played.state, HeadlessHost::State::Report);
        QString why;
        const std::optional<LinkProgress> rebuilt = ReplayLinkAnswers(AnswersOf(played.Session.Record, 1700000000), &why);
        ASSERT_TRUE(rebuilt) << why.toStdString();
        EXPECT_EQ(rebuilt->screen.kind, LinkScreen::Done);
        EXPECT_EQ(rebuilt->screen.done, LinkScreen::total);
        EXPECT_TRUE(rebuilt->fullScreen);
        // The strongest check: the record rebuilt from the answers alone equals the one the
        // sequencer wrote.
        EXPECT_EQ(rebuilt->answered.Record, played.Session.Record) << "repeats " << repeats;
    }
}

TEST(LinkReplay, EveryScreenSaysWhatItShowsAndWhatFitsIt)
{
    HeadlessHost played;
    played.seconds = 1700000000;
    PlayWholeTest(played);
    const QList<LinkAnswer> all = AnswersOf(played.Session.Record, 1700000000);
    // 4 grey choices, 28 in the second section and 5 further sections of 6: 4 + 28 + 30 = 62.
    ASSERT_EQ(all.size(), 62);
    // Replays each proper prefix of the answers, from none to 61, so a card screen is always due
    // next; the full list is checked after the loop.
    for (qsizetype n = 0; n < all.size(); ++n) {
        const std::optional<LinkProgress> p = ReplayLinkAnswers(all.mid(0, n), nullptr);
        ASSERT_TRUE(p);
        const LinkScreen& s = p->screen;
        EXPECT_EQ(s.kind, LinkScreen::Cards);
        EXPECT_EQ(s.number, n);
        // One step of progress for each choice of an ordinary run.
        EXPECT_EQ(s.done, n);
        // For n = 45: section 3 + 13 / 6 = 5, with 13 % 6 = 1 of its 6 choices made.
        EXPECT_EQ(s.section, n < 4 ? 1 : n < 32 ? 2 : 3 + (n - 32) / 6);
        EXPECT_EQ(s.sectionDone, n < 4 ? n : n < 32 ? n - 4 : (n - 32) % 6);
        EXPECT_EQ(s.sectionTotal, n < 4 ? 4 : n < 32 ? 28 : 6);
        EXPECT_EQ(s.count, n < 4 ? 5 : 2);
        int shown = 0;
        for (int k = 0; k < s.count; ++k)
            shown += s.cards[size_t(k)].has_value();
        // The grey screen keeps its five slots while chosen cards leave theirs empty: after three
        // choices two cards remain. Pair screens show both cards.
        EXPECT_EQ(shown, n < 4 ? 5 - n : 2);
        // An empty string means the answer fits; otherwise the text says why not. The recorded
        // next answer must fit, while the slot just past the last one must not.
        EXPECT_EQ(AnswerFitsScreen(s, LinkAnswer::Choice, all[n].value), QString());
        EXPECT_FALSE(AnswerFitsScreen(s, LinkAnswer::Choice, s.count).isEmpty());
        EXPECT_FALSE(AnswerFitsScreen(s, LinkAnswer::Dialog, AnswerContinue).isEmpty());
        EXPECT_FALSE(AnswerFitsScreen(s, LinkAnswer::Restart, 0).isEmpty());
    }
    EXPECT_EQ(AnswerFitsScreen(ReplayLinkAnswers(all, nullptr)->screen, LinkAnswer::Choice, 0), QStringLiteral("the test is finished"));
}

TEST(LinkReplay, TheQuestionWaitsForItsAnswerAndStopCanStartAgain)
{
    HeadlessHost played;
    played.seconds = 1700000000;
    StartTest(played);
    const int greys[4] = {0, 1, 2, 3};
    PlayGreys(played, greys);
    PlayCyclicEightColours(played);
    QList<LinkAnswer> answers = AnswersOf(played.Session.Record, 1700000000);
    // 4 greys and 28 pairs make 32 choices, followed by one dialog event.
    ASSERT_EQ(answers.size(), 32 + 1); // the host answered the question with NoAnswer
    // Dropping that dialog answer leaves the replay at the open question, as on a page still
    // waiting for the person.
    answers.removeLast();
    std::optional<LinkProgress> p = ReplayLinkAnswers(answers, nullptr);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->screen.kind, LinkScreen::Question);
    EXPECT_EQ(p->screen.number, 32);
    EXPECT_EQ(AnswerFitsScreen(p->screen, LinkAnswer::Dialog, AnswerStop), QString());
    // NoAnswer occurs in the host's record but is refused as an answer from a page.
    EXPECT_FALSE(AnswerFitsScreen(p->screen, LinkAnswer::Dialog, NoAnswer).isEmpty());
    EXPECT_FALSE(AnswerFitsScreen(p->screen, LinkAnswer::Choice, 0).isEmpty());

    LinkAnswer stop;
    // Sequence numbers continue from the 32 choices, without a gap.
    stop.sequence = 33;
    stop.kind = LinkAnswer::Dialog;
    stop.value = AnswerStop;
    answers.append(stop);
    p = ReplayLinkAnswers(answers, nullptr);
    EXPECT_EQ(p->screen.kind, LinkScreen::Stopped);
    EXPECT_FALSE(AnswerFitsScreen(p->screen, LinkAnswer::Choice, 0).isEmpty());
    LinkAnswer restart;
    restart.sequence = 34;
    restart.kind = LinkAnswer::Restart;
    answers.append(restart);
    p = ReplayLinkAnswers(answers, nullptr);
    EXPECT_EQ(p->screen.kind, LinkScreen::Cards);
    EXPECT_EQ(p->screen.done, 0);
    // A restart clears the progress but not the numbering: 32 choices, the stop and the restart
    // make 34 answers.
    EXPECT_EQ(p->screen.number, 34);

    // Answers that do not fit where they stand are named, not played.
    QList<LinkAnswer> wrong = answers.mid(0, 3);
    // That slot was emptied by the first answer, so the third one points at a missing card.
    wrong[2].value = wrong[0].value; // a grey already chosen
    QString why;
    EXPECT_FALSE(ReplayLinkAnswers(wrong, &why));
    EXPECT_EQ(why, QStringLiteral("answer 3: slot %1 shows no card on this screen").arg(wrong[0].value));
    wrong = answers.mid(0, 2);
    wrong[1].sequence = 5;
    EXPECT_FALSE(ReplayLinkAnswers(wrong, &why));
    // The message names the number the answer claims, 5, not its place in the list, which is 2.
    EXPECT_EQ(why, QStringLiteral("answer 5: out of order"));
}

TEST(LinkQr, ALinkIsACodeWithFinderPatternsAndAQuietZone)
{
    // Tokens have a fixed length, so the address is always 49 bytes long and the version stays
    // within the narrow range below.
    const QByteArray url = "https://test.example.org/t/" + NewLinkToken();
    const std::optional<QrModules> modules = EncodeQr(url);
    ASSERT_TRUE(modules);
    // The division drops a remainder, so the next check is what proves the width valid: 33 gives
    // version 4 and 33 again, but 35 would give 4 and fail.
    const int version = (modules->width - 17) / 4;
    EXPECT_EQ(modules->width, 17 + 4 * version);
    EXPECT_GE(version, 3);
    EXPECT_LE(version, 5);
    // The three finder patterns: a dark ring of 7, a light ring of 5, a dark square of 3.
    for (const auto& [cx, cy] : {std::pair{0, 0}, std::pair{modules->width - 7, 0}, std::pair{0, modules->width - 7}})
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x) {
                // Distance from the pattern's centre, counted in square rings: 3 is the outer dark
                // ring, 2 the light one, 1 and 0 the dark square. At x = 1, y = 4 it is max(2, 1)
                // = 2, so light.
                const int ring = std::max(std::abs(x - 3), std::abs(y - 3));
                EXPECT_EQ(modules->At(cx + x, cy + y), ring != 2) << cx << "," << cy << " " << x << "," << y;
            }

    const int module = 6;
    const QImage image = LinkQrImage(url, module);
    // The quiet zone lies on both sides, hence twice. The image must be square, as the next loop
    // uses its width for rows and columns alike.
    ASSERT_EQ(image.width(), (modules->width + 2 * QrQuietZone) * module);
    ASSERT_EQ(image.height(), image.width());
    for (int i = 0; i < image.width(); ++i)
        for (int q = 0; q < QrQuietZone * module; ++q) {
            // Palette index 0 is light and 1 is dark. The four checks cover the left, right, top
            // and bottom margins.
            ASSERT_EQ(image.pixelIndex(i, q), 0);
            ASSERT_EQ(image.pixelIndex(q, i), 0);
            ASSERT_EQ(image.pixelIndex(i, image.height() - 1 - q), 0);
            ASSERT_EQ(image.pixelIndex(image.width() - 1 - q, i), 0);
        }
    for (int y = 0; y < modules->width; ++y)
        for (int x = 0; x < modules->width; ++x)
            ASSERT_EQ(image.pixelIndex((x + QrQuietZone) * module + module / 2, (y + QrQuietZone) * module + module / 2),
                      modules->At(x, y) ? 1 : 0);

    // Read back by a decoder, where Debian's zbar-tools is installed.
    if (!QFile::exists(QStringLiteral("/usr/bin/zbarimg")))
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed: the code is not read back";
    // Deleted with its contents when the test ends, also after a failed assertion.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("link.png"));
    ASSERT_TRUE(image.save(file));
    QProcess zbar;
    // With --raw the decoder prints the content without a prefix naming the code type; -q
    // suppresses its status messages.
    zbar.start(QStringLiteral("/usr/bin/zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    // Trimmed because the decoder ends its output with a newline.
    EXPECT_EQ(zbar.readAllStandardOutput().trimmed(), url);
}

TEST(LinkQr, TextTooLongForACodeGivesNone)
{
    // The largest QR code holds just under 3000 bytes, so 8000 cannot fit at any version. The
    // encoder then returns no value and the image function a null image, which callers can test
    // for.
    EXPECT_FALSE(EncodeQr(QByteArray(8000, 'a')));
    EXPECT_TRUE(LinkQrImage(QByteArray(8000, 'a')).isNull());
}
