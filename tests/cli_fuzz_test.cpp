// Generated command lines for RunCli: valid ones played through a stand-in host first,
// and malformed ones made from them by mutations that each make the line bad. A bad
// line must end in exit code 2, nothing on stdout and one line on stderr that starts
// with "tintoral-cli: "; a valid one in exit code 0 and the state the play reached.
//
// TINTORAL_FUZZ_SEED=<n> fixes the generator's seed (printed by every run).
#include "session/Sequencer.h"
#include "scoring/Lusher.h"
#include "tests/support/TestHosts.h"
#include "texts/Text.h"
#include "tools/cli/CliRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

// A command line as groups of arguments that belong together ({"--time", "5"}), so
// mutations can move or replace whole options.
using Group = QStringList;
using Line = QList<Group>;

// Drops the group boundaries. Mutations work on groups so that an option and its value stay
// together; RunCli gets the flat list.
QStringList Flatten(const Line& line)
{
    QStringList args;
    for (const Group& g : line)
        args += g;
    return args;
}

// The arguments quoted, with control and invisible characters spelled out, for failure messages.
std::string Shown(const QStringList& args)
{
    QString s;
    for (const QString& a : args) {
        s += u'\'';
        for (QChar c : a)
            s += c.isPrint() && (c == u' ' || !c.isSpace()) ? QString(c) : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        s += QStringLiteral("' ");
    }
    return s.toStdString();
}

// Keeps a broken message readable in the failure text: a stray line feed shows as \x0a, while
// UTF-8 text passes through unchanged.
std::string Escaped(const QByteArray& bytes)
{
    std::string s;
    for (char c : bytes) {
        // Without the cast, UTF-8 bytes would be negative where char is signed and would be taken
        // for control characters.
        if ((unsigned char)c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(c));
            s += hex;
        } else {
            s += c;
        }
    }
    return s;
}

// Empty when the result is a bad-input rejection as every front end expects it.
std::string RejectionProblem(const CliResult& r)
{
    // The exit code comes first because a wrong one says most about the failure, and stderr is
    // quoted with it. Only the first problem found is returned.
    if (r.exitCode != 2)
        return "exit code " + std::to_string(r.exitCode) + ", stderr: " + Escaped(r.err);
    if (!r.out.isEmpty())
        return "stdout holds " + std::to_string(r.out.size()) + " bytes";
    // The prefix is 14 characters long, so a message of exactly 14 has nothing after it and also
    // counts as a problem.
    if (!r.err.startsWith("tintoral-cli: ") || r.err.size() <= 14)
        return "stderr does not start with the tool's name: " + Escaped(r.err);
    // Exactly one line feed, at the very end. Carriage return, vertical tab and form feed are
    // refused too, since they can also break a line on a terminal.
    if (!r.err.endsWith('\n') || r.err.count('\n') != 1 || r.err.contains('\r') || r.err.contains('\v')
        || r.err.contains('\f'))
        return "stderr is not one line: " + Escaped(r.err);
    // Calling the decoder only returns a lazy proxy; converting that to QString does the decoding.
    // Without the conversion hasError() would have nothing to report.
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(r.err));
    if (utf8.hasError())
        return "stderr is not UTF-8";
    return {};
}

// A run played through RecordingHost: the clicks, the answers and what it ended in.
struct Play {
    // Goes both into the host and into --time, so RunCli can repeat the play from the same
    // starting value.
    std::uint32_t seconds = 0;
    QStringList answers;
    QStringList clicks;
    // Runs parallel to clicks: entry i is the state just before token i, also when that token is
    // F2 or F3. The hidden-card mutation indexes both lists with one position.
    std::vector<QList<int>> hiddenBefore; // slots without a card before each click token
    QString state;                         // running, idle or report
    // In ascending order, which the comparison with the JSON cards relies on.
    QList<int> visible;                    // slots showing at the end
};

// Source of every random choice in these tests, drawn from one engine. The seed therefore fixes
// the whole sequence, and adding, removing or reordering a draw changes everything generated after
// it.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : m_rng(seed) {}

    // Gives 0 to n - 1. n must be positive, since n = 0 would be a division by zero; for the same
    // reason Pick needs a non-empty list.
    int Below(int n) { return int(m_rng() % std::uint32_t(n)); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }
    template <class T>
    T Pick(const std::vector<T>& items) { return items[Below(int(items.size()))]; }

    // A run of random length; a player with a fixed liking for colours (and some noise)
    // gets through whole tests, a noisy one meets contradictions and repeated sections.
    Play MakePlay()
    {
        Play play;
        // Uses the full 32-bit range, so valid lines also carry times close to 4294967295.
        play.seconds = m_rng();
        const int answerCount = Below(4);
        for (int i = 0; i < answerCount; ++i)
            play.answers.append(QString::number(Below(4)));

        // Seconds and answers are set before StartTest, so the whole play, from its first card on,
        // runs under the values the command line will carry.
        RecordingHost host;
        host.seconds = play.seconds;
        for (const QString& a : play.answers)
            host.answers.append(ContradictionAnswer(a.toInt()));
        StartTest(host);

        // The salt differs between plays, but within one play the rank of a colour depends on
        // nothing else. The same pair of colours therefore gets the same choice each time unless
        // noise flips it.
        const std::uint32_t salt = m_rng();
        // Zero is listed twice, so about half of the plays are fully consistent.
        const double noise = Pick<double>({0.0, 0.0, 0.1, 0.5});
        auto liking = [&](TColor c) { return (c * 2654435761u) ^ salt; };
        // Half of the plays are short, 0 to 19 clicks, and tend to stop midway. The others may
        // take 40 to 199, which leaves room to reach a report.
        const int length = Chance(0.5) ? Below(20) : 40 + Below(160);
        // Stops at the first report, because a further token would make the line bad; that case
        // belongs to the "click after the report" mutation.
        for (int n = 0; n < length && host.reports == 0; ++n) {
            QList<int> hidden;
            for (int k = 0; k < 5; ++k)
                if (!host.visible[k])
                    hidden.append(k);
            // Must be recorded before the action, and once per token, to keep hiddenBefore in step
            // with clicks. Both branches below append exactly one token.
            play.hiddenBefore.push_back(hidden);
            const int showing = host.VisibleCount();
            // With no card showing, only F2 or F3 can follow, and the search for a visible slot
            // below would not end. The 1% chance puts restarts and idling into the middle of a
            // test as well.
            if (showing == 0 || Chance(0.01)) {
                const bool restart = showing == 0 ? Chance(0.7) : Chance(0.5);
                play.clicks.append(restart ? QStringLiteral("F2") : QStringLiteral("F3"));
                if (restart)
                    StartTest(host);
                else
                    host.ShowIdle();
                continue;
            }
            int slot;
            // Cards in slots 0 and 1 alone are treated as a pair to compare, and the preferred
            // colour wins. In other positions a random visible card is clicked.
            if (showing == 2 && host.visible[0] && host.visible[1]) {
                slot = liking(host.colour[0]) > liking(host.colour[1]) ? 0 : 1;
                if (Chance(noise))
                    slot = 1 - slot;
            } else {
                do
                    slot = Below(5);
                while (!host.visible[slot]);
            }
            play.clicks.append(QString::number(slot));
            host.Click(slot);
        }
        // A report takes precedence over idle. The strings must match the "state" field of the
        // JSON output, with which they are compared.
        play.state = host.reports > 0 ? QStringLiteral("report") : host.idle ? QStringLiteral("idle") : QStringLiteral("running");
        for (int k = 0; k < 5; ++k)
            if (host.visible[k])
                play.visible.append(k);
        return play;
    }

    // A valid 'run' line for the play, its options in random order and spelling.
    Line RunLine(const Play& play, const QString& format)
    {
        // The play decides which options must be there; chance adds optional ones and picks the
        // spelling. --time is put on every line, which other code here counts on.
        Line line;
        // Covers both spellings: "--time=5" as one argument in about 30% of cases, otherwise
        // "--time" and "5" as two arguments in one group.
        auto option = [&](const QString& name, const QString& value) {
            line.append(Chance(0.3) ? Group{QStringLiteral("--%1=%2").arg(name, value)} : Group{QStringLiteral("--") + name, value});
        };
        QString time = QString::number(play.seconds);
        if (Chance(0.1))
            time.prepend(QString(1 + Below(3), u'0')); // leading zeros are still a number
        option(QStringLiteral("time"), time);
        // A play without clicks sometimes still gets --clicks with an empty value, which has to be
        // accepted as an empty list. The same goes for --answers.
        if (!play.clicks.isEmpty() || Chance(0.3))
            option(QStringLiteral("clicks"), play.clicks.join(u','));
        if (!play.answers.isEmpty() || Chance(0.1))
            option(QStringLiteral("answers"), play.answers.join(u','));
        // json is the default, so it is mostly left out and only now and then spelled out.
        if (format != QLatin1String("json") || Chance(0.2))
            option(QStringLiteral("format"), format);
        // Shuffled by groups, so a value stays behind its option. "run" goes in afterwards at any
        // place, since options may also stand before the command.
        std::shuffle(line.begin(), line.end(), m_rng);
        line.insert(Below(int(line.size()) + 1), Group{QStringLiteral("run")});
        // A closing "--" with nothing after it has to be harmless. It is added last, so no valid
        // option ends up behind it.
        if (Chance(0.05))
            line.append(Group{QStringLiteral("--")});
        return line;
    }

    // Pools of tokens that are never valid where they are put.
    QString BadNumber()
    {
        // Cases 4 and 5 share the default branch, so one draw in three is a number with a foreign
        // character.
        switch (Below(6)) {
        case 0: return Pick<QString>({"-1", "", "+5", " 5", "5 ", "0x10", "1e3", "1.5", "5,", "abc", "NaN", "∞",
                                      "٣", "１２", "4294967296", "18446744073709551616", "-0"});
        case 1: { // more than 32 bits
            // One digit from 1 to 9 and then 10 to 39 more. The smallest result, 10000000000, is
            // already above 4294967295.
            QString digits = QString::number(1 + Below(9));
            for (int n = 10 + Below(30); n > 0; --n)
                digits += QChar(u'0' + Below(10));
            return digits;
        }
        // Yields 4294967296 to 8589934591, just beyond 32 bits. The ull suffix keeps the sum in 64
        // bits; in 32 bits it would wrap back to a valid number.
        case 2: return QString::number(4294967296ull + m_rng());
        case 3: return QStringLiteral("-") + QString::number(m_rng());
        default: { // a number with one foreign character in it
            // The character may land at either end or inside: 123 can become " 123", "1e23" or
            // "123,".
            QString n = QString::number(m_rng());
            n.insert(Below(int(n.size()) + 1), Pick<QChar>({u' ', u'+', u'-', u'.', u',', u'e', u'x', u'a', u'é', QChar(0x0663),
                                                            QChar(0xFF11), QChar(0x00A0), QChar(0x200B), QChar(0xFEFF)}));
            return n;
        }
        }
    }
    QString BadClick()
    {
        if (Chance(0.3))
            return BadNumber();
        // Gives 5 to 99: plain numbers, but past the last slot, 4.
        if (Chance(0.2))
            return QString::number(5 + Below(95));
        // Stricter than --time: "00" and "01" are bad here, although leading zeros are accepted in
        // a time. Function keys need the capital F and plain ASCII digits.
        return Pick<QString>({"5", "9", "-1", "00", "01", " 0", "0 ", "a", "f2", "f3", "F4", "F0", "F", "F22", "F2 ", " F3",
                              "１", "０", "٠", "१", "é", "", "10", "+1", "2.0", "ф2", "Ｆ2", "F２"});
    }
    QString BadAnswer()
    {
        // Valid answers are the single digits 0 to 3, so "4" is the nearest value out of range and
        // "01" fails for its spelling.
        if (Chance(0.3))
            return BadNumber();
        return Pick<QString>({"4", "9", "10", "-1", "", " 1", "1 ", "01", "x", "١", "１", "F2", "00", "+2", "3.0", "ё"});
    }
    QString Foreign()
    {
        // Through QStringView: QString's UTF-8 and UTF-16 conversions drop a leading byte order mark.
        return QStringView(Pick<const char16_t*>({u"запуск", u"ключи", u"текст", u"é", u"日本", u"😀", u"a\u0301",
                                                         u"\u200B", u"\u00A0", u"\uFEFF", u"עברית"}))
            .toString();
    }
    QString UnknownOption()
    {
        // Only the random names below are checked against this list. Their letters can spell
        // "time" or "h", for example, which would make the line valid or bad for another reason,
        // so a new option belongs here too.
        static const QStringList known = {"time", "clicks", "answers", "format", "output", "utf8", "help", "help-all", "h"};
        switch (Below(5)) {
        case 0: {
            QString name;
            do {
                name.clear();
                for (int n = 1 + Below(10); n > 0; --n)
                    name += QChar(Pick<char16_t>({u'a', u'e', u'h', u'i', u'k', u'l', u'm', u's', u't', u'u', u'8', u'-'}));
            } while (known.contains(name));
            return QStringLiteral("--") + name;
        }
        case 1: // single-dash letters, never the help's -h
            return QStringLiteral("-") + Pick<QString>({"t", "c", "a", "f", "o", "u", "x", "tc", "time", "clicks", "v", "V"});
        case 2: return Pick<QString>({"--Time", "--CLICKS", "---time", "--time-", "--clicks_", "--utf-8", "--answer", "--formats",
                                      "--output2", "--help-me", "--время", "--ütf8", "-é", "-日"});
        case 3: return QStringLiteral("--bogus=") + QString::number(Below(100));
        default: return QStringLiteral("--") + Foreign();
        }
    }
    QString UnknownCommand()
    {
        // Neither pool holds a real command at present; the loop keeps that true if words are
        // added. Names in another case or with a space at either end must count as unknown.
        QString c;
        do
            c = Chance(0.5) ? Pick<QString>({"Run", "RUN", "ru", "runs", "key", "KEYS", "Text", "txt", "", " run", "run ", "help"})
                            : Foreign();
        while (c == QLatin1String("run") || c == QLatin1String("keys") || c == QLatin1String("text"));
        return c;
    }
    QString StrayWord()
    {
        // Real command names and click tokens are included on purpose: well formed as they are,
        // they have no place as an extra argument. An empty argument counts as one too.
        return Pick<QString>({"extra", "", "-", "0", "F2", "keys", "text", "6|+3+4"}) + (Chance(0.2) ? Foreign() : QString());
    }

    // Lets the tests shuffle and draw raw numbers from the same engine, so the one seed covers
    // those draws as well.
    std::mt19937& Rng() { return m_rng; }

private:
    std::mt19937 m_rng;
};

std::uint32_t SeedFromEnvironment()
{
    // An empty variable counts as unset. Text without a leading number gives seed 0, because
    // strtoul returns 0 for it, not a random seed.
    if (const char* s = std::getenv("TINTORAL_FUZZ_SEED"); s != nullptr && *s != '\0')
        return std::uint32_t(std::strtoul(s, nullptr, 10));
    return std::random_device{}();
}

// Replaces the value of the option (either spelling) in place; false when absent.
bool ReplaceValue(Line& line, const QString& name, const QString& value)
{
    // Changes only the first match and keeps its spelling: "--time=5" becomes "--time=abc". An
    // option inside a merged group of more than two arguments is not found, and the result is then
    // false.
    for (Group& g : line) {
        if (g.size() == 2 && g[0] == QStringLiteral("--") + name) {
            g[1] = value;
            return true;
        }
        if (g.size() == 1 && g[0].startsWith(QStringLiteral("--%1=").arg(name))) {
            g[0] = QStringLiteral("--%1=%2").arg(name, value);
            return true;
        }
    }
    return false;
}

// Each mutation makes a valid line bad and names itself; it may use the play the line
// was made from.
struct Mutation {
    // Shown in failure messages, joined by " + " when several were applied, and in the check that
    // each mutation was used.
    const char* name;
    // On false the line must be left as it was, because the caller goes on with the same line. The
    // play describes the original valid line, not changes made by earlier mutations.
    std::function<bool(Generator&, Line&, const Play&)> apply; // false: does not fit this line
    bool last = false; // must stay the line's last argument, so no later mutation may follow
};

// Whatever a mutation does, the line must be bad by that alone, also on top of other mutations. A
// new entry needs no registration elsewhere, but it must fit often enough to be drawn at least
// once per run.
std::vector<Mutation> Mutations()
{
    // Inserts between groups, so the new argument cannot slip in behind an option and be taken for
    // its value. The lambdas that use it capture by copy, since they outlive this function.
    auto insertAnywhere = [](Generator& g, Line& line, const Group& group) {
        line.insert(g.Below(int(line.size()) + 1), group);
    };
    return {
        {"unknown option",
         [=](Generator& g, Line& line, const Play&) {
             insertAnywhere(g, line, {g.UnknownOption()});
             return true;
         }},
        {"unknown option between an option and its value",
         [](Generator& g, Line& line, const Play&) {
             // Works only on the two-argument spelling; with "--time=5" there is no gap to insert
             // into, and the mutation does not fit.
             QStringList flat = Flatten(line);
             const qsizetype at = flat.indexOf(QStringLiteral("--time"));
             if (at < 0)
                 return false;
             // Lands directly behind --time or behind its value: "--time 5" becomes "--time
             // --bogus=7 5" or "--time 5 --bogus=7". In the first form the option takes the place
             // of the number.
             flat.insert(at + 1 + g.Below(2), g.UnknownOption());
             // The line is now one group. Later mutations that look for "run" or for an option to
             // replace no longer fit; those that insert still do.
             line = {flat};
             return true;
         }},
        {"bad --time",
         [](Generator& g, Line& line, const Play&) { return ReplaceValue(line, QStringLiteral("time"), g.BadNumber()); }},
        {"bad click token",
         [](Generator& g, Line& line, const Play& play) {
             // A play with clicks had --clicks written on its line, so there is a value to
             // replace.
             if (play.clicks.isEmpty())
                 return false;
             QStringList clicks = play.clicks;
             clicks[g.Below(int(clicks.size()))] = g.BadClick();
             if (clicks.join(u',').isEmpty())
                 clicks.append(QStringLiteral("0")); // "" alone is an empty list, so ",0"
             return ReplaceValue(line, QStringLiteral("clicks"), clicks.join(u','));
         }},
        {"empty click token",
         [](Generator& g, Line& line, const Play& play) {
             QStringList clicks = play.clicks;
             // Clicks 0,1 become ",0,1", "0,,1" or "0,1,". If the play had no clicks, this fits
             // only when the line carries an empty --clicks.
             clicks.insert(g.Below(int(clicks.size()) + 1), QString());
             if (clicks.size() == 1)
                 clicks.append(QStringLiteral("0")); // "" alone is an empty list, so ",0"
             return ReplaceValue(line, QStringLiteral("clicks"), clicks.join(u','));
         }},
        {"click on a hidden card",
         [](Generator& g, Line& line, const Play& play) {
             // Collects the tokens before which at least one slot was empty; a token typed while
             // five cards showed offers nothing to hit.
             std::vector<int> candidates;
             for (int i = 0; i < int(play.hiddenBefore.size()); ++i)
                 if (!play.hiddenBefore[i].isEmpty())
                     candidates.push_back(i);
             if (candidates.empty())
                 return false;
             // The tokens before this one stay unchanged, so RunCli reaches the same cards as the
             // play did. If slots 1 and 4 were empty there, the token becomes 1 or 4.
             const int at = g.Pick(candidates);
             QStringList clicks = play.clicks.mid(0, at);
             const QList<int>& hidden = play.hiddenBefore[at];
             clicks.append(QString::number(hidden[g.Below(int(hidden.size()))]));
             clicks += play.clicks.mid(at + 1);
             return ReplaceValue(line, QStringLiteral("clicks"), clicks.join(u','));
         }},
        {"click after the report",
         [](Generator& g, Line& line, const Play& play) {
             if (play.state != QLatin1String("report"))
                 return false;
             // Mostly tokens that are well formed and would be fine earlier. After the report even
             // F2 and F3 must be refused.
             const QString extra = g.Chance(0.8) ? g.Pick<QString>({"0", "1", "2", "3", "4", "F2", "F3"}) : g.BadClick();
             return ReplaceValue(line, QStringLiteral("clicks"), play.clicks.join(u',') + u',' + extra);
         }},
        {"bad answer token",
         [=](Generator& g, Line& line, const Play& play) {
             // Inserted, not substituted, so it also works for a play without answers: 2,0 may
             // become 2,x,0. The token must be refused even if the play never gets as far as using
             // it.
             QStringList answers = play.answers;
             answers.insert(g.Below(int(answers.size()) + 1), g.BadAnswer());
             if (answers.size() == 1 && answers[0].isEmpty())
                 answers.append(QStringLiteral("1"));
             // Without an --answers value to replace, a new option is added. If the old one sits
             // in a merged group the line then holds two, which is bad as well.
             if (!ReplaceValue(line, QStringLiteral("answers"), answers.join(u',')))
                 insertAnywhere(g, line, {QStringLiteral("--answers"), answers.join(u',')});
             return true;
         }},
        {"bad --format",
         [=](Generator& g, Line& line, const Play&) {
             const QString bad = g.Pick<QString>({"JSON", "Json", "xml", "", "json ", " text", "txt", "report,text", "тест", "html",
                                                  "jsonn", "rep"});
             // Most json lines leave --format out, so the bad value often has to come with an
             // option of its own.
             if (!ReplaceValue(line, QStringLiteral("format"), bad))
                 insertAnywhere(g, line, {QStringLiteral("--format"), bad});
             return true;
         }},
        {"option without its value",
         [](Generator& g, Line& line, const Play&) {
             // Has to be the last argument: anything placed behind it would be read as the missing
             // value.
             line.append(Group{QStringLiteral("--") + g.Pick<QString>({"time", "clicks", "answers", "format", "output"})});
             return true;
         },
         true},
        {"option of another command",
         [=](Generator& g, Line& line, const Play&) {
             // --utf8 belongs to the text command; here it stands on a run line.
             insertAnywhere(g, line, {QStringLiteral("--utf8")});
             return true;
         }},
        {"argument after run",
         [=](Generator& g, Line& line, const Play&) {
             // It can also land before "run". With "keys" in front the command changes, but the
             // line stays bad, since keys takes neither a further argument nor --time.
             insertAnywhere(g, line, {g.StrayWord()});
             return true;
         }},
        {"unknown command",
         [](Generator& g, Line& line, const Play&) {
             // Finds the command by its whole group, so a value that happens to read "run" would
             // not be touched. No match means an earlier mutation has removed, renamed or merged
             // it.
             for (Group& group : line)
                 if (group == Group{QStringLiteral("run")}) {
                     group[0] = g.UnknownCommand();
                     return true;
                 }
             return false;
         }},
        {"no command",
         [](Generator&, Line& line, const Play&) {
             return line.removeAll(Group{QStringLiteral("run")}) > 0;
         }},
    };
}

// Bad lines of the two other commands, which take no play.
QStringList BadCatalogueLine(Generator& g)
{
    // A real key, so that the line is refused for the fault added below and not for an unknown
    // key.
    const QString key = QString::fromLatin1(TextCatalogue[g.Below(TextCatalogueSize)].key);
    const QStringList runOptions = {"--time", "--clicks", "--answers", "--format", "--output"};
    const QString value = g.Pick<QString>({"1", "0", "json", "x", "", "0,1"});
    // In order: a run option given to keys, --utf8 or a stray word after keys, a run option given
    // to text, text without a key, text with a second argument, and an unknown option on either
    // command. The value may well be valid for run; the option is wrong here regardless.
    switch (g.Below(6)) {
    case 0: return {QStringLiteral("keys"), g.Pick(std::vector<QString>(runOptions.begin(), runOptions.end())), value};
    case 1: return {QStringLiteral("keys"), g.Chance(0.5) ? QStringLiteral("--utf8") : g.StrayWord()};
    case 2: return {QStringLiteral("text"), key, g.Pick(std::vector<QString>(runOptions.begin(), runOptions.end())), value};
    case 3: return {QStringLiteral("text")};
    case 4: return {QStringLiteral("text"), key, g.Chance(0.5) ? key : g.StrayWord()};
    default: return {g.Chance(0.5) ? QStringLiteral("keys") : QStringLiteral("text"), key, g.UnknownOption()};
    }
}

// RunCli takes the program's name as the first argument. The list is passed by value, so the
// caller's copy stays without the name for failure messages.
CliResult Cli(QStringList args)
{
    args.prepend(QStringLiteral("tintoral-cli"));
    return RunCli(args);
}

// Collects failures and reports the first few in full.
class Failures {
public:
    void Add(const QStringList& args, const std::string& kind, const std::string& problem)
    {
        // Counts every failure but prints ten. ADD_FAILURE does not end the test, so the remaining
        // cases still run.
        if (++m_count <= 10)
            ADD_FAILURE() << kind << ": " << Shown(args) << "\n  " << problem;
    }
    void Summarise(int cases) const
    {
        // To be called after the last Add. With ten failures or fewer each one has been shown
        // already, and nothing is added.
        if (m_count > 10)
            ADD_FAILURE() << m_count << " of " << cases << " cases failed; the first 10 are shown";
    }

private:
    int m_count = 0;
};

class CliFuzz : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before each test. With the variable set the tests start from the same seed;
        // otherwise each draws its own. It is printed and flushed before the first case, so it is
        // known even if the run crashes.
        seed = SeedFromEnvironment();
        std::cout << "fuzz seed " << seed << " (TINTORAL_FUZZ_SEED=" << seed << " repeats this run)" << std::endl;
        RecordProperty("fuzz_seed", std::to_string(seed));
    }
    std::uint32_t seed = 0;
};

TEST_F(CliFuzz, MalformedLinesAreRejectedOnOneLineAndValidOnesRun)
{
    Generator g(seed);
    const std::vector<Mutation> mutations = Mutations();
    Failures failures;
    int cases = 0;
    // Indexed like the mutations, so it must have at least as many places as the table has
    // entries.
    int perMutation[64] = {};

    // Each round makes one valid line and four bad ones, 3000 in all. The catalogue loop adds 600,
    // so a full run reports 3600 command lines.
    for (int n = 0; n < 600; ++n) {
        const Play play = g.MakePlay();
        const bool reported = play.state == QLatin1String("report");
        // The other two formats are drawn only for a play that ended in a report; an unfinished
        // one is checked through json.
        const QString format = reported ? g.Pick<QString>({"json", "report", "text"}) : QStringLiteral("json");
        const Line valid = g.RunLine(play, format);

        // The valid line itself.
        const QStringList args = Flatten(valid);
        const CliResult r = Cli(args);
        ++cases;
        if (r.exitCode != 0 || !r.err.isEmpty() || r.out.isEmpty()) {
            failures.Add(args, "valid line", "exit code " + std::to_string(r.exitCode) + ", stderr: " + Escaped(r.err));
        } else if (format == QLatin1String("json")) {
            // Compares where RunCli ended with where the host did. The slot lists must agree in
            // order too, so the cards have to be listed by ascending slot.
            const QJsonObject j = QJsonDocument::fromJson(r.out).object();
            QList<int> shownSlots;
            for (const QJsonValue& card : j[QStringLiteral("cards")].toArray())
                shownSlots.append(card.toObject()[QStringLiteral("slot")].toInt());
            if (j[QStringLiteral("state")].toString() != play.state || shownSlots != play.visible)
                failures.Add(args, "valid line", "state " + j[QStringLiteral("state")].toString().toStdString() + " with "
                                                     + std::to_string(shownSlots.size()) + " cards, the play ended "
                                                     + play.state.toStdString() + " with " + std::to_string(play.visible.size()));
        }

        // Malformed lines made from it: one to three mutations each.
        for (int m = 0; m < 4; ++m) {
            Line bad = valid;
            std::string kind;
            bool closed = false; // a mutation that must come last was applied
            // Four lines in five want one mutation, the rest one to three. A mutation that does
            // not fit is not counted and another is drawn; the loop ends because some, such as the
            // unknown option, fit every line.
            for (int applied = 0, want = 1 + (g.Chance(0.2) ? g.Below(3) : 0); applied < want && !closed;) {
                const int which = g.Below(int(mutations.size()));
                if (!mutations[which].apply(g, bad, play))
                    continue;
                closed = mutations[which].last;
                ++perMutation[which];
                kind += (kind.empty() ? "" : " + ") + std::string(mutations[which].name);
                ++applied;
            }
            const QStringList badArgs = Flatten(bad);
            const std::string problem = RejectionProblem(Cli(badArgs));
            ++cases;
            if (!problem.empty())
                failures.Add(badArgs, kind, problem);
        }
    }

    // Valid and bad lines of the catalogue commands.
    for (int n = 0; n < 300; ++n) {
        const QString key = QString::fromLatin1(TextCatalogue[g.Below(TextCatalogueSize)].key);
        QStringList valid = {QStringLiteral("text"), key};
        // Position 0, 1 or 2: before the command, between it and the key, or at the end. Each must
        // be accepted.
        if (g.Chance(0.5))
            valid.insert(g.Below(3), QStringLiteral("--utf8"));
        // Every tenth line, 30 of 300, is a plain keys command instead.
        if (n % 10 == 0)
            valid = {QStringLiteral("keys")};
        const CliResult r = Cli(valid);
        ++cases;
        if (r.exitCode != 0 || r.out.isEmpty() || !r.err.isEmpty())
            failures.Add(valid, "valid catalogue line", "exit code " + std::to_string(r.exitCode));

        const QStringList bad = BadCatalogueLine(g);
        const std::string problem = RejectionProblem(Cli(bad));
        ++cases;
        if (!problem.empty())
            failures.Add(bad, "bad catalogue line", problem);
    }
    failures.Summarise(cases);

    // Guards the test itself: a mutation whose condition no longer matches the generated lines
    // would otherwise drop out unnoticed.
    for (std::size_t i = 0; i < mutations.size(); ++i)
        EXPECT_GT(perMutation[i], 0) << "mutation never applied: " << mutations[i].name;
    std::cout << cases << " command lines" << std::endl;
}

// Naming an option twice leaves it unclear which value counts, so the line is refused
// rather than one of the two taken silently.
TEST_F(CliFuzz, DuplicatedOptionIsRejected)
{
    Generator g(seed);
    Failures failures;
    int cases = 0;
    for (int n = 0; n < 200; ++n) {
        QStringList args;
        if (n % 5 == 0) {
            const QString key = QString::fromLatin1(TextCatalogue[g.Below(TextCatalogueSize)].key);
            args = {QStringLiteral("text"), key, QStringLiteral("--utf8"), QStringLiteral("--utf8")};
            // The command stays first; the key and the two --utf8 are mixed behind it.
            std::shuffle(args.begin() + 1, args.end(), g.Rng());
        } else {
            const Play play = g.MakePlay();
            Line line = g.RunLine(play, QStringLiteral("json"));
            // Repeat one option of the line, same value or another valid one.
            QList<Group> options;
            // Leaves out the command and the closing "--". The list cannot be empty, because
            // RunLine writes --time on every line.
            for (const Group& group : line)
                if (group[0].startsWith(QStringLiteral("--")) && group[0] != QLatin1String("--"))
                    options.append(group);
            Group again = options[g.Below(int(options.size()))];
            // The prefix matches both spellings. The new time is valid in itself, so only the
            // repetition can be the reason for the refusal; other options are repeated word for
            // word.
            if (g.Chance(0.5) && again[0].startsWith(QStringLiteral("--time")))
                again = {QStringLiteral("--time"), QString::number(g.Rng()())};
            line.insert(g.Below(int(line.size()) + 1), again);
            // What follows "--" is by convention no longer an option, so a repeat inserted behind
            // it would test a stray argument, not a duplicate.
            if (line.contains(Group{QStringLiteral("--")}))
                line.removeAll(Group{QStringLiteral("--")});
            args = Flatten(line);
        }
        ++cases;
        const std::string problem = RejectionProblem(Cli(args));
        if (!problem.empty())
            failures.Add(args, "duplicated option", problem);
    }
    failures.Summarise(cases);
}

// Whatever a bad argument holds, the message stays one line: a line break in a token
// that the message quotes must not split it.
TEST_F(CliFuzz, ControlCharactersInABadArgumentKeepTheMessageOnOneLine)
{
    Generator g(seed);
    Failures failures;
    int cases = 0;
    // The same four characters RejectionProblem looks for in the message.
    const QList<QChar> breaks = {u'\n', u'\r', u'\v', u'\f'};
    for (int n = 0; n < 300; ++n) {
        // May also insert at either end, so "1" can become "1" with a line feed after it. Such a
        // value must be refused, not trimmed and accepted.
        auto spoil = [&](QString s) {
            s.insert(g.Below(int(s.size()) + 1), breaks[g.Below(int(breaks.size()))]);
            return s;
        };
        QStringList args;
        // Fifty lines of each kind: the values of four options, an unknown option and the command
        // itself, since each may be quoted by a different message.
        switch (n % 6) {
        case 0: args = {QStringLiteral("run"), QStringLiteral("--clicks"), QStringLiteral("0,") + spoil(QStringLiteral("1"))}; break;
        case 1: args = {QStringLiteral("run"), QStringLiteral("--time"), spoil(QString::number(g.Rng()()))}; break;
        case 2: args = {QStringLiteral("run"), QStringLiteral("--answers"), spoil(QStringLiteral("2"))}; break;
        case 3: args = {QStringLiteral("run"), QStringLiteral("--format"), spoil(QStringLiteral("json"))}; break;
        case 4: args = {QStringLiteral("run"), spoil(QStringLiteral("--bogus"))}; break;
        default: args = {spoil(QStringLiteral("run"))}; break;
        }
        ++cases;
        const std::string problem = RejectionProblem(Cli(args));
        if (!problem.empty())
            failures.Add(args, "control character", problem);
    }
    failures.Summarise(cases);
}

} // namespace
