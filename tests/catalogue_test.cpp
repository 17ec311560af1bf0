/*
 * Tests the built-in text catalogue, the code that reads and checks its sources, and the plural
 * forms of counts. The catalogue tests walk the whole table for layout, key set, fingerprint and
 * lookup. The others feed small inputs to textrules, textsource and claims and look for the
 * expected text or for part of an expected message, so these tests also bind the wording of those
 * messages. Catalogue texts are cp1251 bytes and are decoded before they are compared with a
 * QString.
 */
#include "texts/Claims.h"
#include "texts/Plural.h"
#include "texts/Text.h"
#include "texts/TextRules.h"
#include "texts/TextSource.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include "texts/Cp1251.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

QList<QByteArray> CatalogueKeys()
{
    QList<QByteArray> keys;
    for (int i = 0; i < TextCatalogueSize; ++i)
        keys.append(TextCatalogue[i].key);
    return keys;
}

TEST(Catalogue, EveryEntryFollowsTheLayoutOfItsTableInBothRenderings)
{
    // Counts the entries whose two renderings differ; with 484 entries at least 243 must.
    int differing = 0;
    for (int i = 0; i < TextCatalogueSize; ++i) {
        // Each fault is a non-fatal failure, so one run lists the faults of the whole table.
        for (const char* text : {TextCatalogue[i].text, TextCatalogue[i].feminine})
            for (const QString& p : textrules::CheckText(TextCatalogue[i].key, text))
                ADD_FAILURE() << TextCatalogue[i].key << (text == TextCatalogue[i].text ? "" : " (feminine)") << ": " << p.toStdString();
        differing += std::strcmp(TextCatalogue[i].text, TextCatalogue[i].feminine) != 0;
        // Compares addresses, not characters: FindText has to hand back the table's own string.
        EXPECT_EQ(FindText(TextCatalogue[i].key, TextGender::Feminine), TextCatalogue[i].feminine);
        EXPECT_EQ(FindText(TextCatalogue[i].key), TextCatalogue[i].text) << "masculine unless asked";
    }
    EXPECT_GT(differing, TextCatalogueSize / 2) << "most texts speak of the subject";
}

TEST(Catalogue, HoldsExactlyTheKeysOfEveryTableGroupedByTable)
{
    const QList<QByteArray> keys = CatalogueKeys();
    for (const QString& p : textrules::CheckKeySet(keys, {6, 7, 8, 9, 10, 11, 12, 13, 14}))
        ADD_FAILURE() << p.toStdString();
    EXPECT_EQ(TextCatalogueSize, 484);
    // Tables are compared as numbers, since as text "10|" would sort before "6|"; the order of
    // keys inside one table is not looked at.
    for (int i = 1; i < keys.size(); ++i)
        EXPECT_LE(textrules::TableOfKey(keys[i - 1]), textrules::TableOfKey(keys[i])) << keys[i].constData();
}

// The version written when the table was generated is the fingerprint of the table the
// program holds: every key and its two renderings in order, each with its terminating zero.
TEST(Catalogue, ItsVersionIsTheFingerprintOfTheTableItWasBuiltWith)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int i = 0; i < TextCatalogueSize; ++i) {
        // The extra byte is the terminating zero, which marks where a string ends: without it "ab"
        // then "c" would hash like "a" then "bc".
        hash.addData(QByteArrayView(TextCatalogue[i].key, qsizetype(std::strlen(TextCatalogue[i].key)) + 1));
        hash.addData(QByteArrayView(TextCatalogue[i].text, qsizetype(std::strlen(TextCatalogue[i].text)) + 1));
        hash.addData(QByteArrayView(TextCatalogue[i].feminine, qsizetype(std::strlen(TextCatalogue[i].feminine)) + 1));
    }
    EXPECT_EQ(QByteArray(TextCatalogueVersion), hash.result().toHex().left(16));
}

TEST(FindText, MatchesWholeKeysByteForByte)
{
    const char* found = FindText("6|+3+4");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::strncmp(found, "\xCD\xEEp\xEC-\xF4\xE0\xEA\xF2\xEEp : 0\n", 16), 0);

    // Near misses of real keys: cut short ("6|+3+"), with a trailing blank or line feed, with a
    // small b in place of B, and empty. Matching by prefix, or after trimming, would find some of
    // them.
    for (const char* missing : {"6|+3", "7|3", "8|3", "9|-3", "10|+2-2", "11|+2+2-1", "12|1111", "12|4012",
                                "14|+2+1", "13|b0123", "6|+3+4 ", "6|+3+", "", "13|B012", "6|+3+4\n"})
        EXPECT_EQ(FindText(missing), nullptr) << "'" << missing << "'";
    EXPECT_EQ(FindText(nullptr), nullptr);
    for (const char* present : {"11|+2+4-0", "12|1302", "13|B1302", "13|G1302", "13|R1302", "13|Y1302", "11|+2+0-1"})
        EXPECT_NE(FindText(present), nullptr) << present;
}

TEST(FindText, GreyHeadingsNameTheKeysOwnGreys)
{
    struct Case {
        const char* key;
        const char* names[3];
    };
    // The words depend on more than the digit: 0 has one name in first place and another in
    // second, and 2 in second place is named differently after +3 than after +1.
    const Case cases[] = {
        {"11|+2+0-1", {"Оппозиционность", "потpебность в удовлетвоpении", "недовеpие"}},
        {"11|+2+4-1", {"Оппозиционность", "позыв", "недовеpие"}},
        {"11|+0+4-1", {"Тенденция к стабилизации", "позыв", "недовеpие"}},
        {"11|+3+2-0", {"Готовность к пеpеживаниям", "вынужденность", "жажда пеpемен"}},
        {"11|+1+2-4", {"Регpессия", "пpинуждение", "концентpация"}},
    };
    for (const Case& c : cases) {
        // simplified() folds line breaks and the extra blanks of justified lines into single
        // blanks, so the heading matches even where it wraps.
        const QString text = cp1251::Decode(FindText(c.key)).simplified();
        const QString heading = QString::fromUtf8(c.names[0]) + QStringLiteral(" - ") + QString::fromUtf8(c.names[1])
                                + QStringLiteral(" - ") + QString::fromUtf8(c.names[2]) + u'.';
        EXPECT_TRUE(text.startsWith(heading)) << c.key;
    }
}

TEST(FindText, StructureTextsOpenWithTheirTitle)
{
    const char* text = FindText("14|+1+2");
    ASSERT_NE(text, nullptr);
    // Not simplified here: the three blanks in front and the line feed after the title are part of
    // what is checked.
    EXPECT_TRUE(cp1251::Decode(text).startsWith(QStringLiteral("   Затронутое честолюбие.\n")));
}

TEST(TextRules, ProseLeavesOutEveryFixedLiteralAndKeepsEachParagraph)
{
    for (int i = 0; i < TextCatalogueSize; ++i) {
        const QByteArray key = TextCatalogue[i].key;
        const int table = textrules::TableOfKey(key);
        const QStringList prose = textrules::ProseParagraphs(key, cp1251::Decode(TextCatalogue[i].text));
        // Only the fixed literals hold Latin letters, colons at a line's end and the titles.
        for (const QString& p : prose) {
            EXPECT_FALSE(p.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << key.constData();
            EXPECT_FALSE(p.contains(QStringLiteral("интерпретация:"))) << key.constData();
            EXPECT_EQ(p, p.simplified()) << key.constData();
        }
        if (table == 14) {
            EXPECT_FALSE(prose.join(u' ').contains(textrules::StructureTitle(key))) << key.constData();
        }
        // Tables 9 and 14 yield three paragraphs for each text, the other tables one; a paragraph
        // lost or two run together shows here.
        const qsizetype paragraphs = table == 9 || table == 14 ? 3 : 1;
        EXPECT_EQ(prose.size(), paragraphs) << key.constData();
    }
}

TEST(TextRules, NormFactorLinesKeepTheirDigitsAndLatinLetters)
{
    EXPECT_EQ(textrules::NormFactorLine("6|+7+4"), QStringLiteral("Ноpм-фактоp : 3"));
    EXPECT_EQ(textrules::NormFactorLine("7|26"), QStringLiteral("Ноpм-фактоp :"));
    EXPECT_EQ(textrules::NormFactorLine("10|+7-2"), QStringLiteral("Ноpм-фактоp : 2"));
    // The p here is the Latin letter, which looks the same as the Cyrillic one but is another
    // character.
    EXPECT_TRUE(textrules::NormFactorLine("6|+0+1").contains(u'p'));
}

TEST(TextRules, CatchesTheFaultsAnAuthorMakes)
{
    auto cp = [](const QString& s) {
        return cp1251::Encode(s);
    };
    const QString paragraph = QStringLiteral(
        "Краткий текст таблицы двенадцать, в котором испытуемый описывает свои стремления так, как сам их "
        "понимает и объясняет себе самому, без оглядки на других.");
    auto laidOut = [&](int width) { return textsource::Justify(paragraph, 3, width).join(u'\n') + u'\n'; };
    // The flawless sample: three blanks of indent, full width and one final line feed. It has to
    // pass first, so that each fault below stems from its single change.
    const QString good = laidOut(textrules::LineWidth);
    EXPECT_TRUE(textrules::CheckText("12|0123", cp(good)).isEmpty())
        << textrules::CheckText("12|0123", cp(good)).join(u'\n').toStdString();

    struct Fault {
        QString text;
        const char* rule;
    };
    // Each case breaks one thing in the good text; laidOut(70) justifies to another width than
    // LineWidth, and the added blanks make the indent five instead of three. A missing and a
    // doubled final line feed draw the same message.
    const Fault faults[] = {
        {QString(good).replace(u'К', QChar(0x004B)), "not allowed"},       // a Latin letter in prose
        {laidOut(70), "not justified"},
        {QString(good).chopped(1), "exactly one line feed"},
        {QString(good) + u'\n', "exactly one line feed"},
        {QStringLiteral("  ") + good, "blanks"},
        {QString(good).replace(u',', u'!'), "not allowed"},
    };
    for (const Fault& f : faults) {
        const QString all = textrules::CheckText("12|0123", cp(f.text)).join(u'\n');
        EXPECT_TRUE(all.contains(QLatin1String(f.rule))) << f.rule << " in: " << all.toStdString();
    }
    // The text is the good one, so the fault has to come from the key, which holds the digit 1
    // twice.
    EXPECT_FALSE(textrules::CheckText("12|1123", cp(good)).isEmpty());
}

TEST(TextSource, JustifiesToTheFullWidthAndLeavesTheLastLineRagged)
{
    const QString words = QStringLiteral("один два три четыре пять шесть семь восемь девять десять одиннадцать двенадцать");
    const QStringList lines = textsource::Justify(words, 3, 30);
    // The words take 79 characters with single blanks and the indent 3 more; two lines of 30
    // cannot hold that, so there is at least one full line between the first and the last.
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("   один")));
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 30) << lines[i].toStdString();
    EXPECT_FALSE(lines.last().contains(QStringLiteral("  ")));
    EXPECT_EQ(lines.join(u' ').simplified(), words);
    // A word longer than the width stands alone rather than being split.
    EXPECT_EQ(textsource::Justify(QString(40, u'ж') + QStringLiteral(" а"), 0, 30), (QStringList{QString(40, u'ж'), QStringLiteral("а")}));
}

TEST(TextSource, KeepsTheClaimsLineOutOfTheText)
{
    const textsource::ParseResult r = textsource::ParseSource(
        QStringLiteral("== 12|0123\n@ rest+ sphere\n   Покой нужен.\n== 12|0132\n@ none\n@ none\nТекст.\n"), QStringLiteral("f.txt"));
    ASSERT_EQ(r.entries.size(), 2);
    EXPECT_EQ(r.entries[0].text, QStringLiteral("   Покой нужен.\n"));
    EXPECT_EQ(r.entries[0].claims, QStringLiteral("rest+ sphere"));
    EXPECT_EQ(r.entries[0].claimsLine, 2);
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(r.errors[0].contains(QStringLiteral("a second claims line"))) << r.errors[0].toStdString();
}

TEST(TextSource, ReadsEntriesVerbatimLinesAndParagraphs)
{
    const textsource::ParseResult r = textsource::ParseSource(
        QStringLiteral("# comment\n== 9|-1-2\n>first line\n   para one\ncontinues\n\nsecond\n>\n== bad|key\nx\n"), QStringLiteral("f.txt"));
    ASSERT_EQ(r.entries.size(), 2);
    EXPECT_EQ(r.entries[0].key, "9|-1-2");
    // A line after '>' is taken as it is, and a lone '>' gives an empty line. Lines without it are
    // joined into a paragraph with one blank, keeping the indent of the first; the empty source
    // line only ends the paragraph.
    EXPECT_EQ(r.entries[0].text, QStringLiteral("first line\n   para one continues\nsecond\n\n"));
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(r.errors[0].startsWith(QStringLiteral("f.txt:9: "))) << r.errors[0].toStdString();
}

// The ledger the build checks claims against, as the source keeps it, and the rule the
// report reader counts by.
TEST(ClaimsLedger, ReadsTheLedgerAndTheClaimsOfAnEntry)
{
    QStringList errors;
    const std::optional<claims::Ledger> ledger = claims::ParseLedger(
        QStringLiteral("# c\n== rest\nПокой.\n+ ищет покоя\n- пренебрегает отдыхом\nsituation obstacle: перед препятствием\ncovered: 12\n"),
        QStringLiteral("l.txt"), &errors);
    ASSERT_TRUE(ledger) << errors.join(u'\n').toStdString();
    EXPECT_EQ(ledger->covered, QList<int>{12});
    // Claims are separated by semicolons; the ledger has to know the dimension and the situation
    // named, and the quoted words become the cue.
    const QList<claims::Claim> c = claims::ParseClaims(QStringLiteral("rest+ sphere; rest- when obstacle \"не отдыхает\""), *ledger, &errors);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ASSERT_EQ(c.size(), 2);
    EXPECT_EQ(c[1].scope, claims::Scope::Situation);
    EXPECT_EQ(c[1].cue, QStringLiteral("не отдыхает"));
    // Having no claims must be stated as 'none'; an empty line is an error, as the first case
    // below shows.
    EXPECT_TRUE(claims::ParseClaims(QStringLiteral("none"), *ledger, &errors).isEmpty());

    struct Bad {
        const char* line;
        const char* error;
    };
    for (const Bad& b : {Bad{"", "write 'none'"}, Bad{"sleep+ sphere", "no dimension 'sleep'"}, Bad{"rest+ when storm", "no situation 'storm'"},
                         Bad{"rest sphere", "does not read"}, Bad{"rest+ person; rest- person", "twice"}}) {
        QStringList found;
        claims::ParseClaims(QString::fromUtf8(b.line), *ledger, &found);
        EXPECT_TRUE(found.join(u'\n').contains(QString::fromUtf8(b.error))) << b.line << ": " << found.join(u'\n').toStdString();
    }
    EXPECT_FALSE(claims::ParseLedger(QStringLiteral("== rest\n+ ищет покоя\n"), QStringLiteral("l.txt"), &errors)) << "a pole and no meaning";
    EXPECT_TRUE(errors.last().startsWith(QStringLiteral("l.txt:1: "))) << errors.last().toStdString();
}

TEST(ClaimsLedger, OppositePolesContradictOnlyForTheWholePersonOrOneSituation)
{
    using claims::Scope;
    // Fixes the dimension to rest and leaves the cue empty, so that the cases differ in pole,
    // scope and situation only.
    const auto claim = [](int pole, Scope scope, const char* situation = "") {
        return claims::Claim{QStringLiteral("rest"), pole, scope, QString::fromLatin1(situation), {}};
    };
    struct Case {
        claims::Claim a, b;
        bool contradict, ambivalent;
    };
    // Opposite poles give one result or the other: a claim on the whole person clashes even with
    // one on a sphere, while two spheres or two different situations can stand side by side as
    // ambivalence. Equal poles give neither.
    const Case cases[] = {
        {claim(1, Scope::Person), claim(-1, Scope::Sphere), true, false},
        {claim(1, Scope::Sphere), claim(-1, Scope::Sphere), false, true},
        {claim(1, Scope::Situation, "obstacle"), claim(-1, Scope::Situation, "obstacle"), true, false},
        {claim(1, Scope::Situation, "obstacle"), claim(-1, Scope::Situation, "closeness"), false, true},
        {claim(1, Scope::Person), claim(1, Scope::Person), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(claims::Contradict(c.a, c.b), c.contradict);
        EXPECT_EQ(claims::Contradict(c.b, c.a), c.contradict);
        EXPECT_EQ(claims::Ambivalent(c.a, c.b), c.ambivalent);
    }
    claims::Claim other = claim(-1, Scope::Person);
    // Opposite poles for the whole person, yet about different dimensions, so there is nothing to
    // contradict.
    other.dimension = QStringLiteral("activity");
    EXPECT_FALSE(claims::Contradict(claim(1, Scope::Person), other));
}

// The sources mark every form that agrees with the subject: {masculine|feminine}, or {=form}
// for a form of the list that agrees with something else.
TEST(TextSource, RendersEachMarkedFormInBothGenders)
{
    const textsource::ParseResult r = textsource::ParseSource(
        QStringLiteral("== 12|0123\n   {Он|Она} {склонен|склонна} беречь {=его} покой, и {ему|ей} это удаётся.\n"), QStringLiteral("f.txt"));
    ASSERT_TRUE(r.errors.isEmpty()) << r.errors.join(u'\n').toStdString();
    ASSERT_EQ(r.entries.size(), 1);
    EXPECT_EQ(r.entries[0].text, QStringLiteral("   Он склонен беречь его покой, и ему это удаётся.\n"));
    EXPECT_EQ(r.entries[0].feminine, QStringLiteral("   Она склонна беречь его покой, и ей это удаётся.\n"));
    // A form marked with = reads the same in both renderings and is listed without its braces.
    EXPECT_EQ(r.entries[0].fixedForms, QStringList{QStringLiteral("его")});
}

TEST(TextSource, LaysOutTheFeminineOnItsOwn)
{
    // 74 characters in the masculine: one line; the feminine's extra letter pushes the last
    // word to a second line, and the first is justified to the full width.
    QStringList letters;
    // 36 letters and 35 blanks make 71 characters; " он" brings them to 74 and " она" to 75. The
    // modulus starts again at а after the 32 letters from а to я.
    for (int i = 0; i < 36; ++i)
        letters.append(QString(QChar(u'а' + i % 32)));
    const QString words = letters.join(u' ');
    const QString source = QStringLiteral("== 12|0123\n") + words + QStringLiteral(" {он|она}\n");
    const textsource::ParseResult r = textsource::ParseSource(source, QStringLiteral("f.txt"));
    ASSERT_TRUE(r.errors.isEmpty());
    ASSERT_EQ(r.entries[0].text.count(u'\n'), 1);
    const QStringList feminine = r.entries[0].feminine.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(feminine.size(), 2);
    EXPECT_EQ(feminine[0].size(), textrules::LineWidth);
    EXPECT_EQ(feminine[1], QStringLiteral("она"));
}

TEST(TextSource, RefusesAnUnmarkedAgreeingFormAndEveryBrokenMark)
{
    struct Case {
        const char* line;
        const char* error; // part of the one message expected
    };
    // First come words that agree without a mark, then marks with a missing, extra, equal or
    // swapped side, a fixed form outside the list, and braces left open, unopened or stuck to the
    // word before.
    const Case cases[] = {
        {"Покой ему дорог.", "'ему' may agree with the subject"},
        {"Испытуемый устал.", "'Испытуемый' may agree"},
        {"Быть задетым тяжело.", "'задетым' may agree"},
        {"Отдых {он} ценит.", "needs both sides"},
        {"Отдых {он|} ценит.", "needs both sides"},
        {"Отдых {он|она|оно} ценит.", "needs both sides"},
        {"Отдых {он|он} ценит.", "both sides are the same"},
        {"Отдых {она|он} ценит.", "the feminine side holds the masculine form 'он'"},
        {"Отдых {=покой} ценит.", "'покой' is not an agreeing form"},
        {"Отдых {он|она ценит.", "not closed"},
        {"Отдых он|она} ценит.", "outside a mark"},
        {"Отдых{он|она} ценит.", "glued"},
    };
    for (const Case& c : cases) {
        // The heading in front makes the tested line number 2, which the prefix checked below
        // relies on.
        const textsource::ParseResult r = textsource::ParseSource(QStringLiteral("== 12|0123\n") + QString::fromUtf8(c.line) + u'\n',
                                                                  QStringLiteral("f.txt"));
        ASSERT_FALSE(r.errors.isEmpty()) << c.line;
        EXPECT_TRUE(r.errors.join(u'\n').contains(QString::fromUtf8(c.error))) << c.line << ": " << r.errors.join(u'\n').toStdString();
        EXPECT_TRUE(r.errors[0].startsWith(QStringLiteral("f.txt:2: 12|0123: "))) << r.errors[0].toStdString();
    }
}

// The teens take the many-form whatever their last digit; past a hundred the rule starts over.
TEST(CountOf, TakesTheFormOfTheLastDigitsAndTheManyFormForTheTeens)
{
    // 111 ends in 1, but its last two digits are 11, so it takes the many-form; 101 ends in 01 and
    // takes the one-form, 123 the few-form of 3. Zero counts as many.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 лет"},     {1, "1 год"},     {2, "2 года"},     {4, "4 года"},     {5, "5 лет"},
        {11, "11 лет"},   {12, "12 лет"},   {14, "14 лет"},    {21, "21 год"},    {22, "22 года"},
        {25, "25 лет"},   {101, "101 год"}, {111, "111 лет"},  {112, "112 лет"},  {123, "123 года"},
    };
    for (const auto& [n, expected] : cases)
        EXPECT_EQ(CountOf(n, QStringLiteral("год"), QStringLiteral("года"), QStringLiteral("лет")).toStdString(), expected)
            << n;
}

} // namespace
