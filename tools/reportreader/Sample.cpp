/*
 * Plays prepared answers through a headless test session to get reports, reads and writes those
 * answers as text lines, and searches for answer sets that together cover the catalogue. An answer
 * set goes from ParseAnswerSet or SearchSample to Compose, where Play clicks through the test and
 * FinishTest builds the report; MissingFromSample then looks over all the composed reports at
 * once. Orders of 0-3 travel as indices into RowOrders, so ShadeRowsByMarks and the search both
 * depend on its sequence. The search seeds its generator and Compose fixes the moment, so results
 * can be reproduced.
 */
#include "tools/reportreader/Sample.h"

#include "session/HeadlessHost.h"
#include "register/FinishedTest.h"
#include "scoring/Structure.h"
#include "texts/TextRules.h"

#include <QFile>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <random>

namespace reader {
namespace {

// `count` may be at most 8, the size of `seen`. The range tests stand before the lookup, so -1
// from a character that is no digit is refused without indexing. `count` values in range with no
// repeat must be a permutation.
bool IsPermutation(const int* values, int count)
{
    std::array<bool, 8> seen{};
    for (int i = 0; i < count; ++i) {
        if (values[i] < 0 || values[i] >= count || seen[values[i]])
            return false;
        seen[values[i]] = true;
    }
    return true;
}

// The 24 orders of 0-3, in lexicographic order.
QList<std::array<int, 4>> RowOrders()
{
    QList<std::array<int, 4>> orders;
    std::array<int, 4> order{0, 1, 2, 3};
    // The body runs before the first step, so 0123 itself is kept as index 0; next_permutation
    // returns false once it wraps round after 3210, index 23.
    do
        orders.append(order);
    while (std::next_permutation(order.begin(), order.end()));
    return orders;
}

// For each mark pattern, the shade rows (indices into RowOrders for blue, green, red,
// yellow) that give it.
QMap<QString, QList<std::array<int, 4>>> ShadeRowsByMarks()
{
    const QList<std::array<int, 4>> orders = RowOrders();
    QMap<QString, QList<std::array<int, 4>>> byMarks;
    Tallies tallies{};
    // 24^4 = 331776 combinations, each filed under its marks. The basic row stays zero because
    // StructureMarks does not read it. The loop order fixes the order within each list, which the
    // seeded search relies on to pick the same rows again.
    for (int b = 0; b < 24; ++b)
        for (int g = 0; g < 24; ++g)
            for (int r = 0; r < 24; ++r)
                for (int y = 0; y < 24; ++y) {
                    tallies[BlueRow] = orders[b];
                    tallies[GreenRow] = orders[g];
                    tallies[RedRow] = orders[r];
                    tallies[YellowRow] = orders[y];
                    byMarks[StructureMarks(tallies)].append({b, g, r, y});
                }
    return byMarks;
}

// Plays one whole test for the answer set; the host then holds the report.
void Play(HeadlessHost& host, const AnswerSet& set)
{
    // Position in the ranking: a lower number means better liked.
    auto place = [&](int colour) { return int(std::find(set.ranking.begin(), set.ranking.end(), colour) - set.ranking.begin()); };
    StartTest(host);
    // The guard ends the loop after 200 clicks if the session keeps running; Compose then finds
    // the host outside the Report state and returns an error.
    for (int guard = 0; host.state == HeadlessHost::State::Running && guard < 200; ++guard) {
        const TestSession& session = host.Session;
        const int section = SectionOfStep(host.Step);
        int slot = 0;
        if (section == 1) {
            slot = set.greys[host.Step - 1]; // grey k is shown in slot k
        } else if (section == 2) {
            // The better placed colour of the pair is clicked. Places in a permutation are
            // distinct, so the answers cannot tie or form a circle.
            const TPairItem& pair = session.TestResults.Pairs[session.TestResults.PairPos];
            slot = place(pair.first) < place(pair.second) ? 0 : 1;
        } else {
            // Sections from 3 on use the tally rows in turn: section 3 is row 0, section 4 row 1.
            const int row = section - 3;
            // A card's palette index is first turned into its position among the row's four
            // colours, and the tally at that position says how many pairs it should win. With the
            // row 3210 the first colour beats the other three, and the last beats none. A row
            // without repeats leaves no tie.
            auto wins = [&](int paletteIndex) {
                const int* indices = FourColourPalette[row];
                return set.tallies[row][std::find(indices, indices + 4, paletteIndex) - indices];
            };
            slot = wins(session.ShownCards[0]) > wins(session.ShownCards[1]) ? 0 : 1;
        }
        host.Click(slot);
    }
}

} // namespace

QString FormatAnswerSet(const AnswerSet& set)
{
    // One character a value, so values must stay within 0-9 for the line to be read back.
    auto digits = [](const auto& values) {
        QString s;
        for (int v : values)
            s += QChar(u'0' + v);
        return s;
    };
    QStringList parts{digits(set.greys), digits(set.ranking)};
    for (const auto& row : set.tallies)
        parts.append(digits(row));
    return parts.join(u' ');
}

std::optional<AnswerSet> ParseAnswerSet(const QString& line, QString* error)
{
    // Runs of spaces count as one separator. FormatAnswerSet writes the same seven fields: greys,
    // ranking and five rows.
    const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (parts.size() != 7)
        return fail(QStringLiteral("expected 7 fields (greys, ranking, five rows), found %1").arg(parts.size()));
    // The length is compared before anything is stored, so a long field cannot run past the array.
    // A failed read may leave the array partly filled, but the set is then dropped.
    auto read = [](const QString& field, int* into, int count) {
        if (field.size() != count)
            return false;
        for (int i = 0; i < count; ++i)
            into[i] = field[i].digitValue();
        return IsPermutation(into, count);
    };
    AnswerSet set;
    if (!read(parts[0], set.greys.data(), 5))
        return fail(QStringLiteral("greys \"%1\" are not an order of 0-4").arg(parts[0]));
    if (!read(parts[1], set.ranking.data(), 8))
        return fail(QStringLiteral("ranking \"%1\" is not an order of 0-7").arg(parts[1]));
    for (int row = 0; row < 5; ++row)
        if (!read(parts[2 + row], set.tallies[row].data(), 4))
            return fail(QStringLiteral("row \"%1\" is not an order of 0-3").arg(parts[2 + row]));
    return set;
}

// All or nothing: the first bad line ends the reading with path, line number and reason. `error`
// must point to a string here, unlike in ParseAnswerSet, which accepts null.
std::optional<QList<AnswerSet>> ReadSample(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("%1: cannot read: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QList<AnswerSet> sample;
    int number = 0;
    while (!file.atEnd()) {
        // Counted before the skip, so the number in a message is the line's place in the file,
        // comments and blanks included.
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        QString why;
        const std::optional<AnswerSet> set = ParseAnswerSet(line, &why);
        if (!set) {
            *error = QStringLiteral("%1:%2: %3").arg(path).arg(number).arg(why);
            return std::nullopt;
        }
        sample.append(*set);
    }
    // A returned list thus holds at least one set, and the averages over reports printed by the
    // tool have a divisor.
    if (sample.isEmpty()) {
        *error = QStringLiteral("%1: no answer sets").arg(path);
        return std::nullopt;
    }
    return sample;
}

QString StructureMarks(const Tallies& tallies)
{
    // Zeroed first, since only the four shade rows are copied in; the basic row takes no part in
    // the marks.
    TTestResults results{};
    for (int row = BlueRow; row <= YellowRow; ++row)
        std::copy(tallies[row].begin(), tallies[row].end(), results.FourTally[row]);
    TStructure structure;
    SumColumns(results, structure);
    SortColumns(results, structure);
    MarkBySums(structure);
    return QString::fromLatin1(structure.StructureMarks, 4);
}

// QMap returns its keys sorted. Each call repeats the whole enumeration of shade rows.
QStringList ReachableMarks() { return ShadeRowsByMarks().keys(); }

SampleReport Compose(const AnswerSet& set, TextGender gender)
{
    HeadlessHost host;
    host.seconds = 1735732800; // the pairs' shuffle and the report's moment: 2025-01-01 12:00 UTC
    host.moment = QDateTime::fromSecsSinceEpoch(host.seconds, Qt::UTC);
    host.locale = QLocale(QLocale::Russian, QLocale::Russia);
    Play(host, set);

    SampleReport report;
    // A session that stopped anywhere else has no finished result to compose, so this stands
    // before FinishTest.
    if (host.state != HeadlessHost::State::Report) {
        report.error = QStringLiteral("the answers %1 did not finish the test").arg(FormatAnswerSet(set));
        return report;
    }
    const FinishedTest finished = FinishTest(host.Session, host.ReportMoment(), host.locale, gender);
    report.lines = finished.report.Lines();
    report.marks = QString::fromLatin1(finished.structure.StructureMarks, 4);
    // The session worked out its ranking and grey order from the clicks; both must equal what was
    // put in, or the report belongs to other answers. On a mismatch the lines and marks are filled
    // but the chapters stay empty.
    if (!std::equal(set.ranking.begin(), set.ranking.end(), finished.ranking.begin())
        || !std::equal(set.greys.begin(), set.greys.end(), host.Session.TestResults.GreyOrder)) {
        report.error = QStringLiteral("the answers %1 did not give their own report").arg(FormatAnswerSet(set));
        return report;
    }
    report.chapters = finished.chapters;
    return report;
}

QStringList MissingFromSample(const QList<SampleReport>& reports)
{
    QSet<QByteArray> keys, alike;
    QSet<QString> marks;
    for (const SampleReport& report : reports) {
        marks.insert(report.marks);
        for (const ChapterKeys& chapter : report.chapters)
            for (const QByteArray& key : chapter.keys)
                keys.insert(key);
        // The orders in this report's table-13 keys, without the letter: "13|B3210" gives "3210".
        // Equal orders merge, so a size of one means that all the shade texts printed here share
        // one order; zero means that none was printed.
        QSet<QByteArray> shadeOrders;
        for (const ChapterKeys& chapter : report.chapters)
            for (const QByteArray& key : chapter.keys)
                if (key.startsWith("13|"))
                    shadeOrders.insert(key.mid(4));
        if (shadeOrders.size() == 1)
            alike.unite(shadeOrders);
    }
    QStringList missing;
    for (const QByteArray& key : textrules::AllKeys())
        if (!keys.contains(key))
            missing.append(QStringLiteral("key %1").arg(QString::fromLatin1(key)));
    for (const QString& m : ReachableMarks())
        if (!marks.contains(m))
            missing.append(QStringLiteral("mark pattern [%1]").arg(m));
    for (const std::array<int, 4>& order : RowOrders()) {
        const QByteArray digits = QByteArray::number(order[0]) + QByteArray::number(order[1]) + QByteArray::number(order[2])
                                  + QByteArray::number(order[3]);
        if (!alike.contains(digits))
            missing.append(QStringLiteral("order %1 on all four shade rows").arg(QString::fromLatin1(digits)));
    }
    return missing;
}

QList<AnswerSet> SearchSample()
{
    // Every draw comes from this one generator through the two helpers below, because the standard
    // leaves the results of std::shuffle and its distributions to each library. Adding, dropping
    // or moving a draw changes all the choices after it.
    std::mt19937 random(20250101); // mt19937's sequence is fixed by the standard
    auto below = [&](int n) { return int(random() % std::uint32_t(n)); };
    // Fisher-Yates from the end: each place swaps with one at or before it, itself included.
    auto shuffle = [&](auto& list) {
        for (int i = int(list.size()) - 1; i > 0; --i)
            std::swap(list[i], list[below(i + 1)]);
    };
    const QList<std::array<int, 4>> orders = RowOrders();
    const QMap<QString, QList<std::array<int, 4>>> byMarks = ShadeRowsByMarks();

    // Shade rows: first each order on all four rows at once, then one report for each mark
    // pattern not met yet, each time the rows that bring the most table-13 keys not yet seen
    // (letter x order), looked for from a random start.
    QList<AnswerSet> sample;
    QSet<QString> marks;
    for (const std::array<int, 4>& order : orders) {
        AnswerSet set;
        for (int row = BlueRow; row <= YellowRow; ++row)
            set.tallies[row] = order;
        marks.insert(StructureMarks(set.tallies));
        sample.append(set);
    }
    // Indexed by letter (blue, green, red, yellow) and RowOrders index. The 24 sets above give
    // each letter every order, so all entries begin as true.
    bool seen13[4][24] = {};
    for (int k = 0; k < 24; ++k)
        for (auto& letter : seen13)
            letter[k] = true;
    for (auto it = byMarks.begin(); it != byMarks.end(); ++it) {
        if (marks.contains(it.key()))
            continue;
        const QList<std::array<int, 4>>& rows = it.value();
        // Scanning from a random start with wrap-around looks at each candidate once. Only a
        // strictly higher count replaces the best, so a tie goes to the row met first after the
        // start.
        const int start = below(int(rows.size()));
        int best = start, bestNew = -1;
        for (int n = 0; n < rows.size(); ++n) {
            const std::array<int, 4>& r = rows[(start + n) % rows.size()];
            const int fresh = !seen13[0][r[0]] + !seen13[1][r[1]] + !seen13[2][r[2]] + !seen13[3][r[3]];
            if (fresh > bestNew) {
                bestNew = fresh;
                best = (start + n) % int(rows.size());
            }
        }
        AnswerSet set;
        for (int letter = 0; letter < 4; ++letter) {
            seen13[letter][rows[best][letter]] = true;
            // ShadeRowsByMarks stores its indices as blue, green, red, yellow, the sequence of the
            // tally rows from BlueRow on.
            set.tallies[BlueRow + letter] = orders[rows[best][letter]];
        }
        sample.append(set);
    }

    // Greys: the 60 (first, second, left over) triples in turn; the basic row: the 24 orders in turn.
    QList<std::array<int, 3>> triples;
    // 5 x 4 x 3 = 60 triples of different greys.
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
            for (int c = 0; c < 5; ++c)
                if (a != b && b != c && a != c)
                    triples.append({a, b, c});
    shuffle(triples);
    QList<int> basic(24);
    std::iota(basic.begin(), basic.end(), 0);
    shuffle(basic);

    // Rankings: of a few hundred random ones, the one whose keys of tables 6-10 are most
    // often new, else least used so far.
    const int places[5][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 7}};
    int used[5][8][8] = {};
    for (int i = 0; i < sample.size(); ++i) {
        AnswerSet& set = sample[i];
        std::array<int, 8> best{}, candidate{0, 1, 2, 3, 4, 5, 6, 7};
        long bestScore = -1;
        for (int n = 0; n < 400; ++n) {
            shuffle(candidate);
            long score = 0;
            for (int t = 0; t < 5; ++t) {
                const int uses = used[t][candidate[places[t][0]]][candidate[places[t][1]]];
                // A pair not used yet scores 1100, one used three times 97, so a new pair
                // outweighs several rarely used ones.
                score += (uses == 0 ? 1000 : 0) + 100 - uses;
            }
            if (score > bestScore) {
                bestScore = score;
                best = candidate;
            }
        }
        // Counted only for the winner, so that the next set is steered towards pairs still unused.
        for (int t = 0; t < 5; ++t)
            ++used[t][best[places[t][0]]][best[places[t][1]]];
        set.ranking = best;

        const std::array<int, 3>& t = triples[i % triples.size()];
        QList<int> middle;
        for (int g = 0; g < 5; ++g)
            if (g != t[0] && g != t[1] && g != t[2])
                middle.append(g);
        // After 60 sets the triples repeat, so the two middle greys change places: triple 0, 1, 4
        // gives 01234 on the first pass and 01324 later.
        if (i >= triples.size())
            std::swap(middle[0], middle[1]);
        set.greys = {t[0], t[1], middle[0], middle[1], t[2]};
        set.tallies[BasicRow] = orders[basic[i % 24]];
    }
    return sample;
}

} // namespace reader
