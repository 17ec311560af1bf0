// The spelling pass: every word of the catalogue's prose against Debian's Russian hunspell
// dictionary and a short allow-list of real words the dictionary lacks.
#pragma once

#include "tools/reportreader/Reading.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>

class Hunspell;

namespace reader {

class Speller {
public:
    // `dictionary` names the pair DICTIONARY.aff and DICTIONARY.dic (UTF-8, as hunspell-ru
    // ships them); `allowed` holds words known besides it, in any case, "ё" or "е".
    Speller(const QString& dictionary, const QStringList& allowed);
    ~Speller();
    // Empty when the dictionary was read, else why not.
    QString Error() const { return m_error; }

    // A word is known when it is on the allow-list or in the dictionary; a word with "ё"
    // also when its "е" spelling is (the dictionary has many words only so). A hyphenated
    // word is known when each part is, and a "по-" adverb also needs its second part to end
    // as such adverbs do (-ому, -ему, -ски, -цки, -ьи) and not to be a pronoun written apart
    // or solid with "по" ("по-этому" is "поэтому").
    bool Knows(const QString& word);

    // The word's dictionary form as hunspell finds it (the first, when there are several;
    // "ё" tried as "е" too), else the word itself. A Lemmatizer for Read.
    QString Lemma(const QString& word);

private:
    bool KnowsPart(const QString& part);

    std::unique_ptr<Hunspell> m_hunspell;
    QSet<QString> m_allowed; // folded (see Folded)
    QHash<QString, bool> m_known;
    QHash<QString, QString> m_lemmas;
    QString m_error;
};

// Every unknown word of the catalogue's prose (fixed literals left out), text by text in
// catalogue order.
QList<UnknownWord> UnknownWordsOfCatalogue(Speller& speller);

} // namespace reader
