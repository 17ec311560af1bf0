/*
 * Checks prose analysis on short Russian texts whose expected counts can be worked out by hand,
 * then the composing of reports from lines of answers. Texts go in as keyed paragraphs and come
 * back as findings: repeated stems, early pronouns, overused words, closing sentences. The answer
 * tests parse a line, compose its report and compare keys and marks. The tests share no state and
 * can run in any order, but some need an installed Russian dictionary or files from the source
 * tree. An ASSERT stands where later lines would index or dereference a result that might be
 * empty.
 */
#include "tools/reportreader/Feminine.h"
#include "tools/reportreader/Measures.h"
#include "tools/reportreader/Reading.h"
#include "tools/reportreader/Sample.h"
#include "tools/reportreader/Spelling.h"

#include <gtest/gtest.h>

using namespace reader;

namespace {

// Builds a text of a single paragraph. The last member is a list of paragraphs, so a case that
// needs two has to fill the struct itself.
PrintedText Text(const char* key, int chapter, const char* prose)
{
    return {key, chapter, {QString::fromUtf8(prose)}};
}

// Reduces the uses to their stems in the order found, so a comparison with a list checks the order
// as well as the contents.
QStringList Stems(const QList<StemUse>& uses)
{
    QStringList stems;
    for (const StemUse& u : uses)
        stems.append(u.stem);
    return stems;
}

TEST(ReportReader, FindsAStemInThreeShadeTextsButNotInTwo)
{
    // The stem "надежн" stands in the blue, green and yellow shade texts but not in the red one,
    // which gives three keys. "спокой" stands in only two shade texts, B and R, but with the
    // chapter 0 text it reaches three chapters. The green text has the stem twice and must still
    // give its key once.
    const QList<PrintedText> texts = {
        Text("11|+0+1-2", 0, "Человек ищет надёжности и спокойствия."),
        Text("13|B3210", 8, "Надёжная привязанность важна, спокойствие тоже."),
        Text("13|G3210", 9, "Ценит надежность своей позиции; надёжность важнее всего."),
        Text("13|R3210", 10, "Возбуждение сдержано, спокойствие ближе."),
        Text("13|Y3210", 11, "Ожидания скромны, а надёжного он ищет в людях."),
    };
    const Findings f = Read(texts, StopList({QStringLiteral("спокой")}));
    ASSERT_EQ(f.table13Stems.size(), 1);
    EXPECT_EQ(f.table13Stems[0].stem, QStringLiteral("надежн")); // "ё" read as "е"
    EXPECT_EQ(f.table13Stems[0].keys, (QList<QByteArray>{"13|B3210", "13|G3210", "13|Y3210"}));
    // Across chapters "надежн" stands in five texts, each counted once; the stop list keeps
    // "спокой" out, and "привязанность" stands in one chapter only.
    EXPECT_EQ(Stems(f.sharedStems), QStringList{QStringLiteral("надежн")});
    // Chapters 0, 8, 9 and 11 hold the stem; chapter 10 does not.
    EXPECT_EQ(f.sharedStems[0].chapters, 4);
    EXPECT_EQ(f.WideStems(), 1);
    EXPECT_TRUE(f.pronounStarts.isEmpty());
}

TEST(ReportReader, ShadeTextsMeetOnShortWordsTooWhichOtherChaptersPassOver)
{
    // Without a lemmatizer each word stands for its dictionary form.
    const QList<PrintedText> texts = {
        Text("7|12", 3, "Покой и мир дороже всего."),
        Text("13|B3210", 8, "Нужен покой и мир."),
        Text("13|G3210", 9, "Мир с собой, и покой."),
        Text("13|R3210", 10, "Покой, мир, ровность."),
        Text("13|Y3210", 11, "Мир и лад, только потом новое."),
    };
    // "покой" stands in B, G and R, which is enough for the shade table. It also stands in chapter
    // 3, so four chapters hold it, and only its length keeps it out of the shared stems.
    const Findings f = Read(texts, StopList({QStringLiteral("только")}));
    ASSERT_EQ(f.table13Stems.size(), 1); // "мир" has three letters; "только" is stopped
    EXPECT_EQ(f.table13Stems[0].stem, QStringLiteral("покой"));
    EXPECT_EQ(f.table13Stems[0].keys, (QList<QByteArray>{"13|B3210", "13|G3210", "13|R3210"}));
    EXPECT_TRUE(f.sharedStems.isEmpty()); // across chapters a word of five letters does not count
}

TEST(ReportReader, FlagsPronounsBeforeThePersonIsNamed)
{
    struct Case {
        QList<const char*> texts; // printed one after another, the first in chapter 0
        QStringList flagged;      // the sentences found
    };
    // The scan runs across texts: a person named in the first text covers a pronoun in the second.
    // Within a sentence the order decides, so "человеку: он" passes while "Он, как человек" is
    // flagged. A flagged sentence does not count as naming the person, so two in a row are both
    // found. "из него", "Они" and "ей" are not flagged.
    const Case cases[] = {
        {{"Он спокоен."}, {"Он спокоен."}},
        {{"Покой важен: он ищет тишины. Он осторожен."}, {"Покой важен: он ищет тишины.", "Он осторожен."}},
        {{"Шум утомляет его."}, {"Шум утомляет его."}},
        {{"Людей он сторонится."}, {"Людей он сторонится."}},
        {{"Он, как человек осторожный, ждёт."}, {"Он, как человек осторожный, ждёт."}},
        {{"Тишина важна.", "Ему нужен отдых."}, {"Ему нужен отдых."}},
        {{"Человек спокоен. Он тих."}, {}},
        {{"Ровный уклад нужен человеку: он бережёт силы."}, {}},
        {{"Испытуемый ждёт.", "Он тих."}, {}},
        {{"Покой важен.", "Обследуемого тревожит шум, и он устаёт."}, {}},
        {{"Положение тяготит, порывы вырваться из него сильны."}, {}},
        {{"Чувства глубоки. Они обращены к близким, и ей это важно."}, {}},
    };
    for (const Case& c : cases) {
        QList<PrintedText> texts;
        // The key and the chapter are worked out from the list before the new text joins it, so
        // the first text gets chapter 0 and the second chapter 1.
        for (const char* t : c.texts)
            texts.append(Text(texts.isEmpty() ? "11|+0+1-2" : "6|+3+4", int(texts.size()), t));
        QStringList found;
        // The loop reads a data member of a temporary, which keeps the whole result alive until
        // the loop ends. A getter that returned a reference would not do so before C++23.
        for (const PronounStart& p : Read(texts, {}).pronounStarts)
            found.append(p.sentence);
        EXPECT_EQ(found, c.flagged) << c.texts.first();
    }
}

TEST(ReportReader, CountsClaimColonsButNotLabels)
{
    struct Case {
        const char* sentence;
        int colons;
    };
    // A colon counts when at least two words lead up to it and something follows. "Нужно одно:
    // покой." is the shortest lead that counts, and one sentence can hold several such colons.
    const Case cases[] = {
        {"Покой важен: он ищет тишины.", 1},
        {"Коротко: усталость велика.", 0},          // a label, one word before the colon
        {"Нужно одно: покой.", 1},
        {"Выбор ясен: покой; и дальше: тишина.", 2},
        {"Сказано так:", 0},                        // nothing follows in the sentence
        {"Покой, тишина и отдых.", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClaimColons(QString::fromUtf8(c.sentence)), c.colons) << c.sentence;
}

TEST(ReportReader, SplitsWordsSentencesAndStems)
{
    // A hyphen inside a word belongs to it, while one standing between blanks is dropped, as are
    // quotes and commas. Capitals are kept.
    EXPECT_EQ(Words(QStringLiteral("Он, по-видимому, устал - и кое-где \"я\" ждёт.")),
              (QStringList{"Он", "по-видимому", "устал", "и", "кое-где", "я", "ждёт"}));
    // The end mark stays with its sentence, and a last sentence without one is still returned.
    EXPECT_EQ(Sentences(QStringLiteral("Чего он ждёт? Перемен. Покоя")),
              (QStringList{"Чего он ждёт?", "Перемен.", "Покоя"}));
    // The word is put in lower case, "ё" becomes "е", and the first six letters are kept. A word
    // must be longer than six letters to have a stem; otherwise the result is an empty string.
    EXPECT_EQ(StemOf(QStringLiteral("Надёжность")), QStringLiteral("надежн"));
    EXPECT_EQ(StemOf(QStringLiteral("покоем")), QString());          // six letters
    EXPECT_EQ(StemOf(QStringLiteral("по-видимому")), QString());     // hyphenated
}

TEST(ReportReader, CountsOverusedWordsAndTextsOpeningWithHe)
{
    const QList<PrintedText> texts = {
        Text("11|+0+1-2", 0, "Человек, по-видимому, устал. Сейчас человека тянет к покою, здесь и сейчас."),
        Text("6|+3+4", 2, "Его тянет к людям. Он, по-видимому, открыт."),
        Text("7|34", 3, "Он ждёт перемен, а человеку с ним легко."),
    };
    const Findings f = Read(texts, {});
    // Inflected forms count too: "Человек", "человека" and "человеку" make three.
    EXPECT_EQ(f.person, 3);
    EXPECT_EQ(f.probably, 2);
    EXPECT_EQ(f.now, 2);
    EXPECT_EQ(f.here, 1);
    // Only the first word of a text matters, and "Его" counts like "Он". The second text therefore
    // adds one, although its second sentence also starts with "Он".
    EXPECT_EQ(f.heOpens, 2);
    EXPECT_EQ(f.sentences, 5);
}

TEST(ProseMeasures, CountsSentencesThatTurnOnAAndTheHedgeByTable)
{
    struct Case {
        const char* sentence;
        bool turns;
    };
    // The turn is a comma, blanks and then "а" as a whole word. A semicolon before it, or an "А"
    // that opens the sentence, does not count.
    const Case cases[] = {
        {"Покой важен, а перемены пугают.", true},
        {"Это ответ на досаду, а не удовольствие.", true},
        {"Покой важен,  а  перемены пугают.", true},        // blanks folded
        {"Ищет признания, авторитета и веса.", false},       // a word that starts with "а"
        {"Покой важен; а перемены пугают.", false},
        {"А перемены пугают.", false},
        {"Сил немного, и всё же хочется действовать.", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TurnsOnA(QString::fromUtf8(c.sentence)), c.turns) << c.sentence;

    const QList<PrintedText> texts = {
        Text("8|01", 4, "Покой подождёт, а близость тем более. Скорее всего, позже. Отдых нужен поскорее."),
        Text("14|+1+2", 12, "В кругу близких тепло, а вне его тревожно."),
        Text("14|-1-2", 12, "Когда нужно отстоять своё, усилие скорее упорное."),
    };
    // The table is the number before the bar in the key, so the two "14|" texts share one entry.
    // The sentences add up as 3 + 1 + 1, and "скорее" is found once in table 8 and once in table
    // 14, whatever its capital.
    const ProseMeasures m = MeasuresOf(texts);
    EXPECT_EQ(m.sentences, 5);
    EXPECT_EQ(m.aTurns, 2);
    EXPECT_EQ(m.aTurnsByTable.value(8), 1);
    EXPECT_EQ(m.aTurnsByTable.value(14), 1);
    EXPECT_EQ(m.rather, 2); // "поскорее" is another word
    EXPECT_EQ(m.ratherByTable.value(14), 1);
}

TEST(ProseMeasures, ListsTheClosesOfDigitZeroTextsThatVouch)
{
    // These digits decide which texts below can be reported: 0 is examined, while 2 and -1 (no
    // digit) are passed over even when their last sentence holds a phrase.
    ASSERT_EQ(NormDigit("8|01"), 0);
    ASSERT_EQ(NormDigit("9|-0-1"), 2);
    ASSERT_EQ(NormDigit("11|+0+1-2"), -1);
    // Phrases are matched as pieces of text, so the cut-off "не вызыва" finds both "не вызывает"
    // and "не вызывают".
    const QStringList phrases{QStringLiteral("без бунта"), QStringLiteral("не вызыва")};
    QList<PrintedText> texts = {
        Text("8|01", 4, "Несогласие отложено. Высказано оно будет, вероятно, без бунта."),        // vouches
        Text("9|-0-1", 5, "Напряжение заметно. Уступает, вероятно, без бунта."),                 // digit 2: may say so
        Text("11|+0+1-2", 0, "Человек спокоен. Перемены не вызывают тревоги."),                   // no digit
    };
    // The first paragraph holds the phrase too, but not in its last sentence, so it must not add a
    // third result.
    texts.append({"9|-0-5", 5, {QString::fromUtf8("Перемены не вызывают тревоги. Силы расходуются ровно."),
                               QString::fromUtf8("Коротко: покой не вызывает сомнений.")}});     // the second paragraph's close
    const QList<VouchingClose> closes = VouchingCloses(texts, phrases);
    ASSERT_EQ(closes.size(), 2);
    EXPECT_EQ(closes[0].key, "8|01");
    EXPECT_EQ(closes[0].phrase, QStringLiteral("без бунта"));
    EXPECT_EQ(closes[1].key, "9|-0-5");
    EXPECT_EQ(closes[1].sentence, QStringLiteral("Коротко: покой не вызывает сомнений."));
}

TEST(Spelling, KnowsDictionaryWordsTheAllowListAndYoFormsAndFindsTheRest)
{
    // The path has no extension because a Hunspell dictionary is a pair of files, .aff and .dic,
    // with one base name. Without it every word check below would be meaningless, hence the
    // ASSERT.
    Speller plain(QStringLiteral("/usr/share/hunspell/ru_RU"), {});
    ASSERT_TRUE(plain.Error().isEmpty()) << plain.Error().toStdString();
    for (const char* known : {"надёжный", "Сейчас", "ещё", "по-видимому", "кое-где", "что-то", "по-своему", "по-русски",
                              "сосредоточённость" /* the dictionary has it with "е" only */})
        EXPECT_TRUE(plain.Knows(QString::fromUtf8(known))) << known;
    // A known start such as "по-" is not enough: "по-своему" passes above, but "по-синий" and
    // "по-этому" do not.
    for (const char* unknown : {"самоприятие", "самопринятие", "по-видимаму", "кое-гди", "по-этому", "по-тому", "по-синий", "надёжниый"})
        EXPECT_FALSE(plain.Knows(QString::fromUtf8(unknown))) << unknown;

    // The allow list adds to the dictionary. Its entries match whatever the capital and with "е"
    // for "ё", but a near miss such as "самоприятие" stays unknown.
    Speller allowing(QStringLiteral("/usr/share/hunspell/ru_RU"), {QStringLiteral("самопринятие"), QStringLiteral("включённость")});
    EXPECT_TRUE(allowing.Knows(QStringLiteral("Самопринятие")));
    EXPECT_TRUE(allowing.Knows(QStringLiteral("включенность")));
    EXPECT_FALSE(allowing.Knows(QStringLiteral("самоприятие")));

    // A dictionary that cannot be loaded is reported through Error(), so a caller has to ask for
    // it before relying on Knows().
    EXPECT_FALSE(Speller(QStringLiteral("/nonexistent/ru_RU"), {}).Error().isEmpty());

    // Stems are read from the dictionary form, so a short form meets its full one.
    const Lemmatizer lemma = [&](const QString& w) { return plain.Lemma(w); };
    // The lemma comes first and the cut second: "надёжен" becomes "надёжный" and then "надежн".
    // Cutting the short form directly would give "надеже", which would not meet the full form.
    EXPECT_EQ(StemOf(QStringLiteral("надёжен"), lemma), QStringLiteral("надежн"));
    EXPECT_EQ(StemOf(QStringLiteral("Надёжная"), lemma), QStringLiteral("надежн"));
    EXPECT_EQ(StemOf(QStringLiteral("надеждам"), lemma), QStringLiteral("надежд")); // another word
    EXPECT_EQ(StemOf(QStringLiteral("покоем"), lemma), QString());                 // "покой": too short
    EXPECT_EQ(StemOf(QStringLiteral("переменам"), lemma), QStringLiteral("переме"));
    EXPECT_EQ(StemOf(QStringLiteral("самоприятие"), lemma), QStringLiteral("самопр")); // unknown: the word itself
    // The shade variant accepts the five letters of "покой" that StemOf refuses above, but still
    // cuts longer words to six.
    EXPECT_EQ(ShadeStemOf(QStringLiteral("покоем"), lemma), QStringLiteral("покой"));
    EXPECT_EQ(ShadeStemOf(QStringLiteral("Новых"), lemma), QStringLiteral("новый"));
    EXPECT_EQ(ShadeStemOf(QStringLiteral("переменам"), lemma), QStringLiteral("переме"));
    EXPECT_EQ(ShadeStemOf(QStringLiteral("миром"), lemma), QString()); // "мир": too short even here
}

TEST(ReportSample, ComposesTheReportOfItsAnswersThroughTheSequencer)
{
    QString error;
    // The groups are orders of digits: one of 0 to 4, one of 0 to 7, then five of 0 to 3.
    const std::optional<AnswerSet> set = ParseAnswerSet(QStringLiteral("01234 34251607 0123 3210 0123 3012 2301"), &error);
    ASSERT_TRUE(set) << error.toStdString();
    const SampleReport report = Compose(*set);
    ASSERT_TRUE(report.error.isEmpty()) << report.error.toStdString();
    QList<QByteArray> keys;
    for (const ChapterKeys& c : report.chapters.mid(0, 12))
        keys += c.keys;
    // The second group, 34251607, feeds several keys: its pairs 34, 25, 16 and 07 give "6|+3+4",
    // "7|25", "8|16" and "9|-0-7", and its first and last digits give "10|+3-7". The first group
    // gives "11|+0+1-4" from its first two digits and its last. The last four groups become the B,
    // G, R and Y keys in that order.
    EXPECT_EQ(keys, (QList<QByteArray>{"11|+0+1-4", "3 4 2 5 1 6 0 7", "6|+3+4", "7|25", "8|16", "9|-0-7", "10|+3-7",
                                       "12|0123", "13|B3210", "13|G0123", "13|R3012", "13|Y2301"}));
    EXPECT_EQ(report.marks, StructureMarks(set->tallies));
    // Formatting must give back the line that was parsed.
    EXPECT_EQ(FormatAnswerSet(*set), QStringLiteral("01234 34251607 0123 3210 0123 3012 2301"));
}

TEST(ReportSample, RefusesLinesThatAreNotAnswerSets)
{
    // In turn: nothing at all, a group missing, a digit repeated, a group one digit short, a
    // repeat in a shade row, a digit out of range, and a letter.
    for (const char* bad : {"", "01234 34251607 0123 3210 0123 3012", "01134 34251607 0123 3210 0123 3012 2301",
                            "01234 3425160 0123 3210 0123 3012 2301", "01234 34251607 0123 3211 0123 3012 2301",
                            "01234 34251608 0123 3210 0123 3012 2301", "0123x 34251607 0123 3210 0123 3012 2301"}) {
        QString error;
        EXPECT_FALSE(ParseAnswerSet(QString::fromLatin1(bad), &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

TEST(ReportSample, TheCheckedInSampleHoldsEveryKeyMarkPatternAndShapeInAsFewReportsAsCan)
{
    QString error;
    // The path is built from the source folder given at compile time, so the test does not depend
    // on the working directory.
    const std::optional<QList<AnswerSet>> sample = ReadSample(QStringLiteral(TINTORAL_SOURCE_DIR "/tools/reportreader/sample.txt"), &error);
    ASSERT_TRUE(sample) << error.toStdString();
    const QStringList reachable = ReachableMarks();
    EXPECT_EQ(reachable.size(), 159);
    EXPECT_TRUE(reachable.contains(QStringLiteral("####")));
    QList<SampleReport> reports;
    QStringList marks;
    for (const AnswerSet& set : *sample) {
        reports.append(Compose(set));
        EXPECT_TRUE(reports.last().error.isEmpty());
        marks.append(reports.last().marks);
    }
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print what
    // is missing.
    EXPECT_EQ(MissingFromSample(reports), QStringList());
    // The 24 reports with one order on all four shade rows fall on 18 mark patterns; every
    // other report brings a pattern of its own: no smaller sample holds them all.
    EXPECT_EQ(sample->size(), 24 + reachable.size() - 18);
    // This relies on the 24 one-order reports standing first in the file. With 159 patterns, 141
    // reports follow them, and 141 different marks mean that none repeats.
    EXPECT_EQ(QSet<QString>(marks.begin() + 24, marks.end()).size(), reachable.size() - 18);
    // Duplicates go only after the slice above, which counts on each mark standing at its report's
    // position.
    marks.removeDuplicates();
    EXPECT_EQ(marks.size(), reachable.size());
    // The search is deterministic: it writes the sample again as it is checked in.
    EXPECT_EQ(SearchSample(), *sample);
}

} // namespace

namespace {

// A form of the agreeing list counts in a female subject's text unless its source keeps that
// very form on purpose, as often as it does.
TEST(FemaleReport, CountsTheMasculineFormsItsSourceDoesNotKeep)
{
    const QStringList prose = {QStringLiteral("Она склонна ждать, и его покой ей дорог. Его ценят, он устал.")};
    const QList<MasculineLeft> left = MasculineFormsLeft("12|0123", prose, {QStringLiteral("его")});
    QStringList words;
    for (const MasculineLeft& m : left)
        words.append(m.word);
    EXPECT_EQ(words, (QStringList{QStringLiteral("Его"), QStringLiteral("он")})) << "one 'его' kept, the second and 'он' are not";
    // Each kept entry excuses one occurrence, so three entries cover all three forms in the prose.
    EXPECT_TRUE(MasculineFormsLeft("12|0123", prose, {QStringLiteral("его"), QStringLiteral("Его"), QStringLiteral("он")}).isEmpty());
}

TEST(FemaleReport, ReadsTheKeptFormsFromTheSources)
{
    QString error;
    const std::optional<QMap<QByteArray, QStringList>> fixed = FixedFormsOfSources(QStringLiteral(TINTORAL_SOURCE_DIR "/texts"), &error);
    ASSERT_TRUE(fixed) << error.toStdString();
    EXPECT_EQ(fixed->size(), 484);
    // value() gives an empty list for an absent key, so this also fails if the key itself is
    // missing.
    EXPECT_TRUE(fixed->value("13|B0123").contains(QStringLiteral("ним"))) << "the other person of the blue shades";
    // A missing folder yields no value and fills in the error, rather than passing for a set of
    // sources with no kept forms.
    EXPECT_FALSE(FixedFormsOfSources(QStringLiteral("/nonexistent"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no text sources"))) << error.toStdString();
}

} // namespace
