/*
 * Splits report texts into sentences and words and gathers the findings of one report: overused
 * words, repeated stems, claim colons and early pronouns. Composed chapters become printed texts,
 * which the main reading goes through twice, once sentence by sentence and once by stem. Words are
 * compared folded throughout, and the stop list is folded to match. Print order matters, because
 * whether the person has been named carries over from one text to the next.
 */
#include "tools/reportreader/Reading.h"

#include "report/ReportLines.h"
#include "texts/Text.h"
#include "texts/TextRules.h"

#include <QFile>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <iterator>

namespace reader {
namespace {

using StemFunction = QString (*)(const QString&, const Lemmatizer&);

// Keys of the texts that hold each stem, in print order, each key once.
QMap<QString, QList<QByteArray>> StemPlaces(const QList<PrintedText>& texts, const StopList& stop, const Lemmatizer& lemma,
                                            StemFunction stemOf = StemOf)
{
    QMap<QString, QList<QByteArray>> places;
    for (const PrintedText& text : texts)
        for (const QString& paragraph : text.paragraphs)
            for (const QString& word : Words(paragraph)) {
                const QString stem = stemOf(word, lemma);
                if (stem.isEmpty() || stop.Stops(stem))
                    continue;
                QList<QByteArray>& keys = places[stem];
                // A stem repeated within one text must count that text once, as the number of keys
                // is later compared with a limit.
                if (!keys.contains(text.key))
                    keys.append(text.key);
            }
    return places;
}

} // namespace

PrintedText TextOf(const QByteArray& key, int chapter, TextGender gender)
{
    // A key the catalogue does not know gives a text with no paragraphs, not an error.
    const char* text = FindText(key.constData(), gender);
    return {key, chapter, text ? textrules::ProseParagraphs(key, FromCp1251(text)) : QStringList()};
}

QList<PrintedText> TextsOf(const QList<ChapterKeys>& chapters, TextGender gender)
{
    QList<PrintedText> texts;
    for (int c = 0; c < chapters.size(); ++c)
        for (const QByteArray& key : chapters[c].keys)
            if (textrules::TableOfKey(key) > 0) // the colour-order chapter has no text
                texts.append(TextOf(key, c, gender));
    return texts;
}

QStringList Words(const QString& text)
{
    QStringList words;
    QString word;
    // The loop goes one step past the end and reads a blank there, which closes a word that ends
    // the text.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const QChar c = i < text.size() ? text[i] : QChar(u' ');
        // The hyphen needs a word already begun and a letter after it: "что-то" stays one word,
        // while a dash between blanks or a hyphen at the end is dropped.
        const bool innerHyphen = c == u'-' && !word.isEmpty() && i + 1 < text.size() && text[i + 1].isLetter();
        if (c.isLetter() || innerHyphen) {
            word += c;
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    return words;
}

QStringList Sentences(const QString& paragraph)
{
    QStringList sentences;
    qsizetype start = 0;
    for (qsizetype i = 0; i < paragraph.size(); ++i) {
        const bool end = paragraph[i] == u'.' || paragraph[i] == u'?';
        // A dot inside "3.5" does not split. In "Так... да" only the third dot is followed by a
        // blank, so the sentence is "Так...".
        if (end && (i + 1 == paragraph.size() || paragraph[i + 1] == u' ')) {
            sentences.append(paragraph.mid(start, i + 1 - start).trimmed());
            start = i + 1;
        }
    }
    // Text after the last mark still counts as a sentence, so a paragraph with no final mark is
    // not lost.
    const QString rest = paragraph.mid(start).trimmed();
    if (!rest.isEmpty())
        sentences.append(rest);
    return sentences;
}

QString Folded(const QString& word) { return word.toLower().replace(u'ё', u'е'); }

QString StemOf(const QString& word, const Lemmatizer& lemma)
{
    if (word.contains(u'-'))
        return {};
    const QString form = lemma ? lemma(word) : word;
    // The length is tested on the dictionary form, not on the printed word. The eight letters of
    // "человеку" without a lemmatizer give "челове"; a six-letter form gives nothing.
    return form.size() < 7 ? QString() : Folded(form.left(6));
}

QString ShadeStemOf(const QString& word, const Lemmatizer& lemma)
{
    const QString stem = StemOf(word, lemma);
    // An empty stem means either a hyphen or a short form; only the short form goes on to the
    // looser rule.
    if (!stem.isEmpty() || word.contains(u'-'))
        return stem;
    const QString form = lemma ? lemma(word) : word;
    return form.size() < 5 ? QString() : Folded(form);
}

int ClaimColons(const QString& sentence)
{
    int count = 0;
    // Each colon is judged against the whole sentence on both sides. "Он спокоен: отдыхает" counts
    // one, "Коротко: он спокоен" none, since a single word precedes the colon.
    for (qsizetype i = sentence.indexOf(u':'); i >= 0; i = sentence.indexOf(u':', i + 1))
        if (Words(sentence.left(i)).size() >= 2 && !Words(sentence.mid(i + 1)).isEmpty())
            ++count;
    return count;
}

bool IsPersonPronoun(const QString& word)
{
    const QString w = Folded(word);
    return w == u"он" || w == u"его" || w == u"ему";
}

bool NamesPerson(const QString& word)
{
    // The forms are listed in full because a shared prefix would also take in words such as
    // "человеческий". The three nouns below are safe to match by prefix, which covers their case
    // endings.
    static const QSet<QString> person{QStringLiteral("человек"), QStringLiteral("человека"), QStringLiteral("человеку"),
                                      QStringLiteral("человеком"), QStringLiteral("человеке")};
    const QString w = Folded(word);
    return person.contains(w) || w.startsWith(QStringLiteral("испытуем")) || w.startsWith(QStringLiteral("обследуем"))
           || w.startsWith(QStringLiteral("тестируем"));
}

StopList::StopList(const QStringList& prefixes)
{
    // Stems arrive folded, so an entry with a capital or "ё" would never match unless folded too.
    for (const QString& p : prefixes)
        m_prefixes.append(Folded(p));
}

QStringList ReadList(const QString& path, QString* error)
{
    QFile file(path);
    // An unreadable file and an empty one both return an empty list; only `error` tells them
    // apart.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("%1: cannot read: %2").arg(path, file.errorString());
        return {};
    }
    QStringList entries;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // Everything from the first '#' is cut before trimming, so a line that is only a comment
        // becomes empty and is dropped.
        const QString entry = line.section(u'#', 0, 0).trimmed();
        if (!entry.isEmpty())
            entries.append(entry);
    }
    return entries;
}

bool StopList::Stops(const QString& stem) const
{
    // An entry must be no longer than the stem to match; against six-letter stems, a seven-letter
    // entry stops nothing. An empty entry would stop every stem.
    return std::any_of(m_prefixes.begin(), m_prefixes.end(), [&](const QString& p) { return stem.startsWith(p); });
}

int Findings::WideStems() const
{
    return int(std::count_if(sharedStems.begin(), sharedStems.end(), [](const StemUse& use) { return use.chapters >= Limits::WideChapters; }));
}

QStringList Findings::Warnings() const
{
    QStringList warnings;
    auto over = [&](const char* what, int count, int limit) {
        // A count equal to its limit gives no warning.
        if (count > limit)
            warnings.append(QStringLiteral("%1: %2 > %3").arg(QString::fromUtf8(what)).arg(count).arg(limit));
    };
    over("человек", person, Limits::Person);
    over("по-видимому", probably, Limits::Probably);
    over("сейчас", now, Limits::Now);
    over("здесь", here, Limits::Here);
    over("он/его opening a text", heOpens, Limits::HeOpens);
    // The division drops the remainder: 20 sentences allow 2 colons and the third warns, while
    // fewer than 8 sentences allow none.
    over("claim colons", claimColons, sentences / Limits::ColonEvery);
    over("stems in four or more chapters", WideStems(), Limits::WideStems);
    return warnings;
}

int Findings::Score() const
{
    // Slack under one limit must not pay for excess over another, so each part stops at zero. One
    // hard finding with "человек" 7 times against 5 scores 10 + 2 = 12.
    auto excess = [](int count, int limit) { return std::max(0, count - limit); };
    return 10 * HardCount() + excess(person, Limits::Person) + excess(probably, Limits::Probably)
           + excess(now, Limits::Now) + excess(here, Limits::Here) + excess(heOpens, Limits::HeOpens)
           + excess(claimColons, sentences / Limits::ColonEvery) + excess(WideStems(), Limits::WideStems);
}

Findings Read(const QList<PrintedText>& texts, const StopList& stop, const Lemmatizer& lemma)
{
    Findings f;
    // Once set, this stays set for the rest of the report, so pronouns are checked only up to the
    // first noun that names the person.
    bool named = false;
    for (const PrintedText& text : texts) {
        for (int p = 0; p < text.paragraphs.size(); ++p) {
            const QStringList sentences = Sentences(text.paragraphs[p]);
            for (int s = 0; s < sentences.size(); ++s) {
                const QStringList words = Words(sentences[s]);
                if (words.isEmpty())
                    continue;
                const QString first = Folded(words.first());
                if (p == 0 && s == 0 && (first == u"он" || first == u"его"))
                    ++f.heOpens;
                ++f.sentences;
                f.claimColons += ClaimColons(sentences[s]);
                // A sentence is listed once, however many early pronouns it holds.
                bool flagged = false;
                for (const QString& word : words) {
                    const QString w = Folded(word);
                    // Words are taken in order, so a pronoun that precedes the noun in the same
                    // sentence is still reported.
                    named = named || NamesPerson(w);
                    if (!named && !flagged && IsPersonPronoun(w)) {
                        f.pronounStarts.append({text.key, sentences[s]});
                        flagged = true;
                    }
                    // NamesPerson also accepts the other nouns, so the prefix narrows this count
                    // to "человек".
                    f.person += w.startsWith(QStringLiteral("человек")) && NamesPerson(w);
                    f.probably += w == u"по-видимому";
                    f.now += w == u"сейчас";
                    f.here += w == u"здесь";
                }
            }
        }
    }

    const QMap<QString, QList<QByteArray>> places = StemPlaces(texts, stop, lemma);
    for (auto it = places.begin(); it != places.end(); ++it) {
        QSet<int> chapters;
        for (const QByteArray& key : it.value()) {
            // The search cannot fail, since the keys were collected from these same texts; that is
            // why the result is used without a check.
            const auto text = std::find_if(texts.begin(), texts.end(), [&](const PrintedText& t) { return t.key == key; });
            chapters.insert(text->chapter);
        }
        if (chapters.size() >= 2)
            f.sharedStems.append({it.key(), it.value(), int(chapters.size())});
    }
    QList<PrintedText> shadeTexts;
    // The bar after the number keeps the match to table 13 alone.
    std::copy_if(texts.begin(), texts.end(), std::back_inserter(shadeTexts), [](const PrintedText& t) { return t.key.startsWith("13|"); });
    const QMap<QString, QList<QByteArray>> shadePlaces = StemPlaces(shadeTexts, stop, lemma, ShadeStemOf);
    // Here the last field of the entry holds the number of texts with the stem, not of chapters.
    for (auto it = shadePlaces.begin(); it != shadePlaces.end(); ++it)
        if (it.value().size() >= 3)
            f.table13Stems.append({it.key(), it.value(), int(it.value().size())});
    return f;
}

} // namespace reader
