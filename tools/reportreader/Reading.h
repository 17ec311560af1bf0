// What the report reader looks for in the texts a report prints together: words repeated
// across chapters, stems shared by the four shade texts, words a report overuses, the
// "claim: explanation" colon and pronouns before the person is named. The limits are the
// ones texts/README.md gives beside the house voice.
#pragma once

#include "report/ReportComposer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace reader {

// The soft limits of one report; going over one is a warning.
struct Limits {
    static constexpr int Person = 5;       // "человек" in any case
    static constexpr int Probably = 5;     // "по-видимому"
    static constexpr int Now = 2;          // "сейчас"
    static constexpr int Here = 2;         // "здесь"
    static constexpr int HeOpens = 2;      // texts whose first word is "он" or "его"
    static constexpr int ColonEvery = 8;   // at most one claim colon in so many sentences
    static constexpr int WideChapters = 4; // a stem in so many chapters or more is wide
    static constexpr int WideStems = 2;    // wide stems
};

// One text as a report prints it.
struct PrintedText {
    QByteArray key;
    int chapter = 0;        // the report's chapter, 0-12
    QStringList paragraphs; // its prose, fixed literals left out (textrules::ProseParagraphs)
};

// The catalogue's text under `key` in the given rendering, as printed in `chapter`.
PrintedText TextOf(const QByteArray& key, int chapter, TextGender gender = TextGender::Masculine);
// Every text of a composed report, in print order.
QList<PrintedText> TextsOf(const QList<ChapterKeys>& chapters, TextGender gender = TextGender::Masculine);

// Words: runs of letters, a hyphen between two letters kept inside ("по-видимому").
QStringList Words(const QString& text);
// Sentences: a paragraph split after '.' or '?' that a blank or the end follows.
QStringList Sentences(const QString& paragraph);
// Lower case with "ё" as "е", for comparing words.
QString Folded(const QString& word);
// The dictionary form of a word ("надёжен" -> "надёжный"), or the word itself when none is
// known; the spelling pass gives hunspell's.
using Lemmatizer = std::function<QString(const QString&)>;
// The first six letters of the word's dictionary form when that has seven letters or more,
// folded; empty for a shorter word and for a hyphenated one (adverbs and particles such as
// "по-видимому", "что-то"). Without a lemmatizer the word stands for its dictionary form.
QString StemOf(const QString& word, const Lemmatizer& lemma = {});
// The stem the four shade texts of one report are compared on: StemOf, and for a dictionary
// form of five or six letters that form itself, folded ("покоем" -> "покой", "новых" ->
// "новый"), since the shade texts are short and a short content word repeated in three of
// them reads as much as a long one. Empty for a form of four letters or fewer and for a
// hyphenated word.
QString ShadeStemOf(const QString& word, const Lemmatizer& lemma = {});
// Colons of a sentence that join a claim and its explanation: at least two words before
// the colon and at least one after it in the same sentence. A label such as "Коротко:"
// (one word before the colon) is not one; fixed lines never reach here.
int ClaimColons(const QString& sentence);
// The pronouns that stand for the person: "он", "его", "ему". The forms with н- ("него",
// "нему", "нём", "ним") follow a preposition and there as often stand for a thing ("вырваться
// из него"), "им" as often for "они"; feminine and plural forms stand for a noun in these
// texts, which call the person "он". So none of those counts.
bool IsPersonPronoun(const QString& word);
// Nouns that name the person tested: "человек" (singular), "испытуемый", "обследуемый",
// "тестируемый" in every case.
bool NamesPerson(const QString& word);

// The entries of a list file (the stop list, the spelling allow-list): one a line, '#'
// starts a comment, blanks around an entry dropped. An unreadable file sets `error`.
QStringList ReadList(const QString& path, QString* error);

// Stems (see StemOf) to pass over: each entry is a prefix.
class StopList {
public:
    StopList() = default;
    explicit StopList(const QStringList& prefixes);
    bool Stops(const QString& stem) const;

private:
    QStringList m_prefixes;
};

// A stem and where it stands: the keys of the texts that hold it, and in how many of the
// report's chapters they print.
struct StemUse {
    QString stem;
    QList<QByteArray> keys;
    int chapters = 0;
};

// A sentence that calls the person by a pronoun (IsPersonPronoun) before the report has named
// them: no word of an earlier text, and no earlier word of the sentence, names the person
// (NamesPerson).
struct PronounStart {
    QByteArray key;
    QString sentence;
};

// An unknown word of the spelling pass and the key of the text that holds it.
struct UnknownWord {
    QString word;
    QByteArray key;
};

struct Findings {
    int person = 0, probably = 0, now = 0, here = 0, heOpens = 0;
    int sentences = 0, claimColons = 0;
    QList<StemUse> sharedStems;   // in two or more chapters
    QList<StemUse> table13Stems;  // in three or four of the shade texts: a hard rule
    QList<PronounStart> pronounStarts; // a hard rule
    QList<UnknownWord> unknownWords;   // a hard rule, filled in by the spelling pass

    int WideStems() const; // shared stems in Limits::WideChapters chapters or more
    int HardCount() const { return int(table13Stems.size() + pronounStarts.size() + unknownWords.size()); }
    // The soft limits gone over, each as "what: count > limit".
    QStringList Warnings() const;
    // Ten for each hard finding, plus by how much each soft limit is exceeded.
    int Score() const;
};

// Reads the texts of one report in print order.
Findings Read(const QList<PrintedText>& texts, const StopList& stop, const Lemmatizer& lemma = {});

} // namespace reader
