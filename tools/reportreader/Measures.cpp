/*
 * Counts stylistic habits in printed texts and picks out closing sentences that contain given
 * phrases. Texts are cut into paragraphs, sentences and words by the shared reading helpers, and
 * the counts are kept both overall and by table number. Measures of several reports can be summed
 * into one. The whole catalogue can be put in the same form as a report's texts, so the same
 * functions run on either.
 */
#include "tools/reportreader/Measures.h"

#include "report/ReportLines.h"
#include "texts/Text.h"
#include "texts/TextRules.h"

namespace reader {

bool TurnsOnA(const QString& sentence)
{
    // Line breaks and repeated blanks become single blanks, so a comma and "а" parted by them
    // still match.
    const QString s = sentence.simplified();
    for (qsizetype i = s.indexOf(QStringLiteral(", а")); i >= 0; i = s.indexOf(QStringLiteral(", а"), i + 1)) {
        // The pattern is three characters long, so this is the character after "а". In ", а не" it
        // is a blank and the sentence counts; in ", активен" it is a letter and the search goes
        // on.
        const qsizetype after = i + 3;
        if (after == s.size() || !s[after].isLetter())
            return true;
    }
    return false;
}

int RatherCount(const QString& text)
{
    int count = 0;
    for (const QString& word : Words(text))
        count += Folded(word) == u"скорее";
    return count;
}

int NormDigit(const QByteArray& key)
{
    const QString line = textrules::NormFactorLine(key);
    return !line.isEmpty() && line.back().isDigit() ? line.back().digitValue() : -1;
}

void ProseMeasures::Add(const ProseMeasures& other)
{
    sentences += other.sentences;
    aTurns += other.aTurns;
    rather += other.rather;
    // Indexing creates a missing table at zero, so tables seen in just one of the two operands are
    // summed correctly.
    for (auto it = other.sentencesByTable.begin(); it != other.sentencesByTable.end(); ++it)
        sentencesByTable[it.key()] += it.value();
    for (auto it = other.aTurnsByTable.begin(); it != other.aTurnsByTable.end(); ++it)
        aTurnsByTable[it.key()] += it.value();
    for (auto it = other.ratherByTable.begin(); it != other.ratherByTable.end(); ++it)
        ratherByTable[it.key()] += it.value();
}

ProseMeasures MeasuresOf(const QList<PrintedText>& texts)
{
    ProseMeasures m;
    for (const PrintedText& text : texts) {
        const int table = textrules::TableOfKey(text.key);
        for (const QString& paragraph : text.paragraphs) {
            const int rather = RatherCount(paragraph);
            m.rather += rather;
            // Tables without a hit get no entry, so the map lists only those where the word
            // occurs.
            if (rather)
                m.ratherByTable[table] += rather;
            for (const QString& sentence : Sentences(paragraph)) {
                // A fragment of digits or marks alone would raise the sentence count and lower the
                // share of turns.
                if (Words(sentence).isEmpty())
                    continue;
                ++m.sentences;
                ++m.sentencesByTable[table];
                if (TurnsOnA(sentence)) {
                    ++m.aTurns;
                    ++m.aTurnsByTable[table];
                }
            }
        }
    }
    return m;
}

QList<VouchingClose> VouchingCloses(const QList<PrintedText>& texts, const QStringList& phrases)
{
    QList<VouchingClose> closes;
    for (const PrintedText& text : texts) {
        // This also passes over the texts for which the digit is -1.
        if (NormDigit(text.key) != 0)
            continue;
        for (const QString& paragraph : text.paragraphs) {
            const QStringList sentences = Sentences(paragraph);
            if (sentences.isEmpty())
                continue;
            const QString last = Folded(sentences.last().simplified());
            for (const QString& phrase : phrases)
                if (last.contains(Folded(phrase))) {
                    closes.append({text.key, sentences.last(), phrase});
                    // A paragraph gives at most one close, under the first phrase of the list that
                    // matches.
                    break;
                }
        }
    }
    return closes;
}

QList<PrintedText> CatalogueTexts()
{
    QList<PrintedText> texts;
    for (int i = 0; i < TextCatalogueSize; ++i)
        texts.append(TextOf(TextCatalogue[i].key, 0));
    return texts;
}

} // namespace reader
