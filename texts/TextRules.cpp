/*
 * Holds the rules that a text must meet for its key, and the fixed lines that can be worked out
 * from the key alone. TableOfKey is the gate: the functions that build or check a text by its key
 * call it first, and the digits are used as table indexes only after it has accepted the key.
 * CheckText tests the bytes, then the size, then the layout through a Checker that adds to the
 * same error list. AllKeys enumerates the grammar so that CheckKeySet can name absent keys.
 * ProseParagraphs goes the other way, dropping the fixed lines and undoing the line breaks and
 * padding.
 */
#include "texts/TextRules.h"

#include "texts/Cp1251.h"

#include <algorithm>
#include <array>

namespace textrules {
namespace {

// Norm-factor digit of tables 6 to 10: row = the colour the key prints first, column =
// the one it prints second; '-' marks the diagonal, 'n' the one line that has no digit.
constexpr std::array<std::array<const char*, 8>, 5> NormDigits = {{
    {"-1112123", "1-000013", "10-00012", "100-0012", "2111-123", "10001-12", "210121-3", "3222323-"},
    {"-0010021", "0-000000", "00-000n0", "000-0002", "0001-001", "00010-00", "100000-1", "2111112-"},
    {"-0010000", "1-333111", "00-00000", "111-1112", "0001-000", "00010-00", "000100-0", "0001000-"},
    {"-2222000", "1-333111", "23-33110", "233-3211", "1333-110", "01120-00", "011210-0", "0112100-"},
    {"-2222000", "0-111000", "01-11000", "011-1100", "0222-000", "01111-00", "011110-0", "1122211-"},
}};

// Tendency names of the grey table by grey and place. The names keep the Latin p of the
// original headings; grey 2 as second choice and grey 3 left over have two names.
struct GreyNames {
    const char* first;
    // Null for grey 2, whose name here depends on the first grey; GreyHeadings must pick one of
    // the two constants below instead of reading it.
    const char* second;
    const char* leftOver;
};
// Indexed by the grey's digit, 0 to 4. Headings are compared letter for letter, so an entry
// retyped with a Cyrillic р would no longer match the texts.
constexpr std::array<GreyNames, 5> GreyName = {{
    {"Тенденция к стабилизации", "потpебность в удовлетвоpении", "жажда пеpемен"},
    {"Регpессия", "зависимость от чувств", "недовеpие"},
    {"Оппозиционность", nullptr, "самоутвеpждение"},
    {"Готовность к пеpеживаниям", "возбудимость", "пеpеpаздpажение"},
    {"Понуждение", "позыв", "концентpация"},
}};
constexpr const char* GreyTwoAfterLow = "пpинуждение";   // after first grey 0 or 1
constexpr const char* GreyTwoAfterHigh = "вынужденность"; // after first grey 3 or 4
// A second accepted name beside GreyName[3].leftOver; a text may use either.
constexpr const char* GreyThreeLeftOverAlt = "чpезмеpное pаздpажение";

struct TitleEntry {
    const char* key;
    const char* title;
};
// One title for each key of table 14: six pairs of digits from 1 to 4, times four combinations of
// signs. A new key form needs its title here, or StructureTitle returns an empty string for it.
constexpr std::array<TitleEntry, 24> StructureTitles = {{
    {"14|+1+2", "Затронутое честолюбие."},
    {"14|+1-2", "Уход в идиллию."},
    {"14|-1+2", "Командование сердечной чувственностью."},
    {"14|-1-2", "Торможение сердечной чувственности."},
    {"14|+1+3", "Потребность в эротической идентификации."},
    {"14|+1-3", "Глубокие переживания из-за неудачной любви."},
    {"14|-1+3", "Форсированная агрессия."},
    {"14|-1-3", "Замкнутость."},
    {"14|+1+4", "Инфантильность."},
    {"14|+1-4", "Стремление к изнеженности и жалость к себе."},
    {"14|-1+4", "Безудержное честолюбие."},
    {"14|-1-4", "Поиск опоры в неудавшейся любви."},
    {"14|+2+3", "Борьба за своеволие в выборе переживаний."},
    {"14|+2-3", "Твердолобое стремление к самоутверждению."},
    {"14|-2+3", "Эмоциональная нестабильность."},
    {"14|-2-3", "Беспомощность."},
    {"14|+2+4", "Честолюбивые сверхпритязания."},
    {"14|+2-4", "Защита с целью самоутверждения."},
    {"14|-2+4", "Фантаст."},
    {"14|-2-4", "Загнанность."},
    {"14|+3+4", "Экспансивное стремление к новым переживаниям."},
    {"14|+3-4", "Крайняя нетерпимость к ограничениям и препятствиям."},
    {"14|-3+4", "Бегство от трудностей в \"религию\"."},
    {"14|-3-4", "Истерическая реакция на нарушение стремления к переживаниям."},
}};

// These lines are compared whole, so the leading blanks and the blank before a colon count.
constexpr const char* NormFactorPrefix = "Ноpм-фактоp :";
constexpr const char* PhysiologyHeading = "   Физиологическая интерпретация:";
constexpr const char* PsychologyHeading = "   Психологическая интерпретация:";
// Only the start of a line, unlike the headings above: the summary's own prose follows it, so it
// is searched for as a prefix.
constexpr const char* SummaryStart = "   Коротко:";

struct SizeRange {
    int minLines, maxLines, minBytes, maxBytes;
};

// Both ends of each range are allowed. Bytes are counted in windows-1251, one per character, with
// the line feeds included; for table 9 the closing empty line counts as a line.
SizeRange SizeOfTable(int table)
{
    switch (table) {
    case 9: return {9, 27, 464, 1770};
    case 11: return {3, 6, 148, 384};
    case 12: return {2, 4, 119, 293};
    case 13: return {2, 7, 92, 466};
    case 14: return {6, 11, 399, 591};
    default: return {3, 8, 100, 538};
    }
}

bool IsDigitIn(char c, char lo, char hi) { return c >= lo && c <= hi; }

// The digits of a key's tail, in order.
QList<int> DigitsOf(const QByteArray& key)
{
    QList<int> digits;
    // Starts after the bar so that the table number's own digits stay out, and skips signs and
    // letters: "14|+1-2" gives 1 and 2.
    for (char c : key.mid(key.indexOf('|') + 1))
        if (c >= '0' && c <= '9')
            digits.append(c - '0');
    return digits;
}

bool IsPermutationOf0123(const QByteArray& d)
{
    if (d.size() != 4)
        return false;
    // With four characters in all and each of the four digits found once, there is no room for
    // anything else.
    for (char want = '0'; want <= '3'; ++want)
        if (d.count(want) != 1)
            return false;
    return true;
}

// Blank, digits, the Cyrillic letters А to я, Ё and ё, and a short list of punctuation. Latin
// letters are refused, which catches one that merely looks like its Cyrillic twin.
bool IsAllowedProseChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u == u' ' || (u >= u'0' && u <= u'9'))
        return true;
    if ((u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451)
        return true;
    return QStringLiteral(",.-:\";'?()/").contains(c);
}

// Collects layout faults for one text. It keeps references to both lists, so they must outlive it,
// and it goes on after a fault so that one pass can report several.
class Checker {
public:
    Checker(QStringList& errors, const QStringList& lines) : m_errors(errors), m_lines(lines) {}

    // Takes a line index from 0 and prints it from 1; a negative index means that the fault
    // belongs to no single line.
    void Fail(int line, const QString& rule)
    {
        m_errors.append(line >= 0 ? QStringLiteral("line %1: %2").arg(line + 1).arg(rule) : rule);
    }

    void Literal(int i, const QString& expected, const char* what)
    {
        if (i >= m_lines.size())
            Fail(-1, QStringLiteral("%1 missing").arg(QLatin1String(what)));
        else if (m_lines[i] != expected)
            Fail(i, QStringLiteral("%1 must read \"%2\", found \"%3\"")
                        .arg(QLatin1String(what), expected, m_lines[i]));
    }

    // One paragraph on lines [from, to): indent on the first line, justified to the full
    // width on all lines but the last, which stays ragged.
    void Paragraph(int from, int to, int indent, bool checkChars = true)
    {
        // The callers pass bounds they found by searching, so an empty range is possible: two
        // headings in a row leave nothing between them.
        if (from >= to) {
            Fail(from, QStringLiteral("paragraph missing"));
            return;
        }
        for (int i = from; i < to; ++i) {
            const QString& l = m_lines[i];
            const int want = i == from ? indent : 0;
            int lead = 0;
            while (lead < l.size() && l[lead] == u' ')
                ++lead;
            if (lead == l.size())
                Fail(i, QStringLiteral("empty line inside a paragraph"));
            else if (lead != want)
                Fail(i, QStringLiteral("line starts with %1 blanks, the layout wants %2").arg(lead).arg(want));
            if (l.endsWith(u' '))
                Fail(i, QStringLiteral("trailing blank"));
            if (l.size() > LineWidth)
                Fail(i, QStringLiteral("%1 characters, more than %2").arg(l.size()).arg(LineWidth));
            const QString body = l.mid(lead);
            if (i + 1 < to) {
                // A line with no blank in its body has no gap to stretch, so it may stay short.
                // Longer lines are caught by the width test above.
                if (l.size() != LineWidth && body.contains(u' '))
                    Fail(i, QStringLiteral("not justified: %1 characters, not %2").arg(l.size()).arg(LineWidth));
            } else if (body.contains(QStringLiteral("  "))) {
                // Wide gaps are expected in justified lines, so double blanks are a fault only in
                // the ragged last one.
                Fail(i, QStringLiteral("double blank in the last line of a paragraph"));
            }
            if (checkChars)
                Characters(i, body);
        }
    }

    // Indented paragraphs on [from, to): each begins at a line with the indent.
    int IndentedParagraphs(int from, int to)
    {
        int count = 0;
        int start = from;
        for (int i = from + 1; i <= to; ++i) {
            if (i == to || m_lines[i].startsWith(QStringLiteral("   "))) {
                Paragraph(start, i, 3);
                ++count;
                start = i;
            }
        }
        return count;
    }

    void Characters(int i, const QString& s)
    {
        for (QChar c : s) {
            if (!IsAllowedProseChar(c)) {
                Fail(i, QStringLiteral("character '%1' (U+%2) is not allowed")
                            .arg(c)
                            .arg(c.unicode(), 4, 16, QLatin1Char('0')));
                // One message per line is enough; a line in the wrong alphabet would otherwise
                // give one for each letter.
                return;
            }
        }
    }

    int Find(int from, const QString& line) const
    {
        for (int i = from; i < m_lines.size(); ++i)
            if (m_lines[i] == line)
                return i;
        return -1;
    }

    int FindPrefix(int from, const QString& prefix) const
    {
        for (int i = from; i < m_lines.size(); ++i)
            if (m_lines[i].startsWith(prefix))
                return i;
        return -1;
    }

private:
    QStringList& m_errors;
    const QStringList& m_lines;
};

} // namespace

namespace {

// How many lines the grey heading of a table-11 text takes, or -1 when it has none.
int GreyHeadingLines(const QByteArray& key, const QStringList& lines)
{
    const QStringList headings = GreyHeadings(key);
    if (headings.isEmpty())
        return -1;
    QString collected;
    // The heading may be wrapped and padded, so lines are joined and their blanks collapsed until
    // the result equals an accepted heading. The heading must therefore finish at the end of a
    // line. The search gives up once 40 characters more than the first heading are gathered, which
    // leaves room for a longer alternative.
    for (int i = 0; i < lines.size() && collected.size() < headings[0].size() + 40; ++i) {
        collected = (collected + u' ' + lines[i]).simplified();
        if (headings.contains(collected))
            return i + 1;
    }
    return -1;
}

} // namespace

// Returns the table number, or -1 for a key that breaks the grammar in any way. An accepted key
// has digits within the range of its table, and other functions here index arrays with them
// unchecked.
int TableOfKey(const QByteArray& key)
{
    const int bar = key.indexOf('|');
    if (bar < 1)
        return -1;
    bool ok = false;
    const int table = key.left(bar).toInt(&ok);
    // Writing the number back refuses spellings that toInt accepts: "06" parses as 6 but is not
    // "6".
    if (!ok || key.left(bar) != QByteArray::number(table) || table < 6 || table > 14)
        return -1;
    const QByteArray t = key.mid(bar + 1);
    auto colours = [](char a, char b) { return IsDigitIn(a, '0', '7') && IsDigitIn(b, '0', '7') && a != b; };
    switch (table) {
    case 6:
        return t.size() == 4 && t[0] == '+' && t[2] == '+' && colours(t[1], t[3]) ? table : -1;
    case 7:
    case 8:
        return t.size() == 2 && colours(t[0], t[1]) ? table : -1;
    case 9:
        return t.size() == 4 && t[0] == '-' && t[2] == '-' && colours(t[1], t[3]) ? table : -1;
    case 10:
        return t.size() == 4 && t[0] == '+' && t[2] == '-' && colours(t[1], t[3]) ? table : -1;
    case 11: {
        if (t.size() != 6 || t[0] != '+' || t[2] != '+' || t[4] != '-')
            return -1;
        const char a = t[1], b = t[3], c = t[5];
        // Greys run from 0 to 4, and all three must differ.
        const bool greys = IsDigitIn(a, '0', '4') && IsDigitIn(b, '0', '4') && IsDigitIn(c, '0', '4');
        return greys && a != b && a != c && b != c ? table : -1;
    }
    case 12:
        return IsPermutationOf0123(t) ? table : -1;
    case 13:
        return t.size() == 5 && QByteArray("BGRY").contains(t[0]) && IsPermutationOf0123(t.mid(1)) ? table : -1;
    case 14: {
        if (t.size() != 4 || (t[0] != '+' && t[0] != '-') || (t[2] != '+' && t[2] != '-'))
            return -1;
        // The smaller digit comes first, so each pair has one spelling: "14|+1-2" is a key and
        // "14|-2+1" is not.
        return IsDigitIn(t[1], '1', '4') && IsDigitIn(t[3], '1', '4') && t[1] < t[3] ? table : -1;
    }
    default:
        return -1;
    }
}

// Must produce the same keys that TableOfKey accepts, since CheckKeySet reports what is absent by
// this list. That is 56 for each of tables 6 to 10, 60 for 11, 24 for 12, 96 for 13 and 24 for 14:
// 484 in all.
QList<QByteArray> AllKeys()
{
    QList<QByteArray> keys;
    const char* pairFormats[] = {"6|+%1+%2", "7|%1%2", "8|%1%2", "9|-%1-%2", "10|+%1-%2"};
    for (const char* format : pairFormats)
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b)
                if (a != b)
                    keys.append(QString::fromLatin1(format).arg(a).arg(b).toLatin1());
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
            for (int c = 0; c < 5; ++c)
                if (a != b && a != c && b != c)
                    keys.append(QStringLiteral("11|+%1+%2-%3").arg(a).arg(b).arg(c).toLatin1());
    QList<QByteArray> orders;
    // next_permutation stops after the last order in sorting sequence, so it has to start from the
    // sorted one to visit all 24.
    QByteArray d = "0123";
    do
        orders.append(d);
    while (std::next_permutation(d.begin(), d.end()));
    for (const QByteArray& o : orders)
        keys.append("12|" + o);
    // The same 24 orders follow each letter. The prefix below has to be a QByteArray, because a
    // plain literal plus a char would be pointer arithmetic.
    for (char letter : QByteArray("BGRY"))
        for (const QByteArray& o : orders)
            keys.append(QByteArray("13|") + letter + o);
    for (int a = 1; a <= 3; ++a)
        for (int b = a + 1; b <= 4; ++b)
            for (const char* signs : {"++", "+-", "-+", "--"})
                keys.append(QStringLiteral("14|%1%2%3%4").arg(QChar(signs[0])).arg(a).arg(QChar(signs[1])).arg(b).toLatin1());
    return keys;
}

// Empty for tables that have no such line.
QString NormFactorLine(const QByteArray& key)
{
    const int table = TableOfKey(key);
    if (table < 6 || table > 10)
        return {};
    const QList<int> d = DigitsOf(key);
    // "6|+3+4" reads row 3, "100-0012", at column 4 and gets '0'. The diagonal is never reached,
    // since TableOfKey refuses two equal colours.
    const char digit = NormDigits[table - 6][d[0]][d[1]];
    const QString prefix = QString::fromUtf8(NormFactorPrefix);
    // "7|26" is the key marked 'n': its line is the bare prefix, with no blank after it.
    return digit == 'n' ? prefix : prefix + u' ' + QChar(digit);
}

QStringList GreyHeadings(const QByteArray& key)
{
    if (TableOfKey(key) != 11)
        return {};
    const QList<int> g = DigitsOf(key);
    // "11|+0+2-3" takes GreyTwoAfterLow and "11|+3+2-0" takes GreyTwoAfterHigh. The first grey
    // cannot itself be 2 here, as the three greys differ.
    const char* second = g[1] != 2 ? GreyName[g[1]].second : (g[0] <= 1 ? GreyTwoAfterLow : GreyTwoAfterHigh);
    const QString stem = QString::fromUtf8(GreyName[g[0]].first) + QStringLiteral(" - ") + QString::fromUtf8(second)
                         + QStringLiteral(" - ");
    // The first element is always the main name; GreyHeadingLines measures its search by it.
    QStringList headings{stem + QString::fromUtf8(GreyName[g[2]].leftOver) + u'.'};
    if (g[2] == 3)
        headings.append(stem + QString::fromUtf8(GreyThreeLeftOverAlt) + u'.');
    return headings;
}

QString StructureTitle(const QByteArray& key)
{
    for (const TitleEntry& e : StructureTitles)
        if (key == e.key)
            return QString::fromUtf8(e.title);
    return {};
}

// An empty list means that the text keeps the rules. A broken key or wrong control bytes and line
// ends return early, because the layout checks rely on the table and on clean line splitting.
QStringList CheckText(const QByteArray& key, const QByteArray& text)
{
    QStringList errors;
    const int table = TableOfKey(key);
    if (table < 0)
        return {QStringLiteral("key breaks the grammar")};
    for (char c : text) {
        if (c == '\0' || c == '\r' || c == '\t') {
            errors.append(QStringLiteral("holds a NUL, CR or tab byte"));
            break;
        }
    }
    const QString decoded = cp1251::Decode(text);
    // Table 9 closes with an empty line, so its text has one more line feed at the end than the
    // others.
    if (table == 9) {
        if (!text.endsWith("\n\n") || text.endsWith("\n\n\n"))
            errors.append(QStringLiteral("must end with exactly two line feeds (a final empty line)"));
    } else if (!text.endsWith('\n') || text.endsWith("\n\n")) {
        errors.append(QStringLiteral("must end with exactly one line feed"));
    }
    if (!errors.isEmpty())
        return errors;

    const SizeRange size = SizeOfTable(table);
    const int lineCount = int(text.count('\n'));
    if (lineCount < size.minLines || lineCount > size.maxLines)
        errors.append(QStringLiteral("%1 lines, the table allows %2 to %3").arg(lineCount).arg(size.minLines).arg(size.maxLines));
    if (text.size() < size.minBytes || text.size() > size.maxBytes)
        errors.append(QStringLiteral("%1 bytes, the table allows %2 to %3").arg(text.size()).arg(size.minBytes).arg(size.maxBytes));

    QStringList lines = decoded.split(u'\n');
    // Splitting leaves an empty string after the final line feed. "a\nb\n\n" gives four parts;
    // dropping the last leaves three, as many as there are line feeds.
    lines.removeLast(); // the final line feed ends the last line
    const int n = int(lines.size());
    Checker check(errors, lines);

    switch (table) {
    case 6:
    case 7:
    case 8:
    case 10:
        check.Literal(0, NormFactorLine(key), "norm-factor line");
        if (check.IndentedParagraphs(1, n) != 1)
            check.Fail(-1, QStringLiteral("one indented paragraph expected after the norm-factor line"));
        break;
    case 9: {
        check.Literal(0, NormFactorLine(key), "norm-factor line");
        check.Literal(1, QString::fromUtf8(PhysiologyHeading), "physiological sub-heading");
        const int psych = check.Find(2, QString::fromUtf8(PsychologyHeading));
        // Searched for only after the psychological heading, so an earlier line with the same
        // start is not taken for the summary.
        const int summary = psych < 0 ? -1 : check.FindPrefix(psych + 1, QString::fromUtf8(SummaryStart));
        if (psych < 0 || summary < 0) {
            check.Fail(-1, QStringLiteral("needs the psychological sub-heading and a summary paragraph starting \"%1\"")
                               .arg(QString::fromUtf8(SummaryStart)));
            break;
        }
        check.Paragraph(2, psych, 0);
        check.Paragraph(psych + 1, summary, 0);
        // The range stops at n - 1 to leave out the closing empty line, which would otherwise be
        // reported as a gap in the paragraph.
        check.Paragraph(summary, n - 1, 3);
        if (!lines.last().isEmpty())
            check.Fail(n - 1, QStringLiteral("the text must close with an empty line"));
        break;
    }
    case 11: {
        const int end = GreyHeadingLines(key, lines);
        // Where the body begins is known only from the heading, so without one the paragraphs are
        // not checked.
        if (end < 0) {
            const QStringList headings = GreyHeadings(key);
            check.Fail(0, QStringLiteral("heading must be \"%1\"").arg(headings.join(QStringLiteral("\" or \""))));
            break;
        }
        // The heading is laid out like a paragraph, but its names hold a Latin p that the prose
        // alphabet refuses, so its characters are not checked. The body after it starts without an
        // indent.
        check.Paragraph(0, end, 3, false);
        check.Paragraph(end, n, 0);
        break;
    }
    case 12:
    case 13:
        check.Paragraph(0, n, 3);
        break;
    case 14:
        check.Literal(0, QStringLiteral("   ") + StructureTitle(key), "title");
        if (check.IndentedParagraphs(1, n) != 3)
            check.Fail(-1, QStringLiteral("three indented paragraphs expected after the title"));
        break;
    }
    return errors;
}

// Keys of any table are checked for grammar and repeats, but absent ones are reported only for the
// tables listed: with {12}, a missing "13|B0123" goes unmentioned.
QStringList CheckKeySet(const QList<QByteArray>& keys, const QList<int>& tables)
{
    QStringList errors;
    QList<QByteArray> seen;
    for (const QByteArray& key : keys) {
        const int table = TableOfKey(key);
        if (table < 0)
            errors.append(QStringLiteral("%1: key breaks the grammar").arg(QString::fromLatin1(key)));
        else if (seen.contains(key))
            errors.append(QStringLiteral("%1: key appears twice").arg(QString::fromLatin1(key)));
        seen.append(key);
    }
    for (const QByteArray& key : AllKeys())
        if (tables.contains(TableOfKey(key)) && !seen.contains(key))
            errors.append(QStringLiteral("%1: key missing").arg(QString::fromLatin1(key)));
    return errors;
}

// Expects decoded text and returns each paragraph as one line with single blanks. The fixed lines
// are left out, but the summary of table 9 keeps its opening word, as that belongs to the prose.
QStringList ProseParagraphs(const QByteArray& key, const QString& text)
{
    const int table = TableOfKey(key);
    const QStringList lines = text.split(u'\n');
    QStringList fixed;
    if (table >= 6 && table <= 10)
        fixed.append(NormFactorLine(key));
    if (table == 9)
        fixed << QString::fromUtf8(PhysiologyHeading) << QString::fromUtf8(PsychologyHeading);
    if (table == 14)
        fixed.append(QStringLiteral("   ") + StructureTitle(key));
    // The heading can span several lines, so it is skipped by count and not by comparison. If it
    // is not recognised, the -1 becomes 0 and its lines are returned as prose.
    const int from = table == 11 ? std::max(0, GreyHeadingLines(key, lines)) : 0;

    QStringList paragraphs;
    QString current;
    auto close = [&] {
        if (!current.isEmpty())
            paragraphs.append(current.simplified());
        current.clear();
    };
    for (int i = from; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // A fixed line also ends the paragraph before it; this separates the unindented paragraphs
        // of table 9.
        if (line.isEmpty() || fixed.contains(line)) {
            close();
            continue;
        }
        if (line.startsWith(QStringLiteral("   ")))
            close();
        current += u' ' + line;
    }
    // The last paragraph may have no empty line after it to close it.
    close();
    return paragraphs;
}

} // namespace textrules
