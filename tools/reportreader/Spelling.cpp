/*
 * Checks words against a hunspell dictionary and an allow-list, finds their dictionary forms, and
 * runs the check over both renderings of every catalogue text. A Speller is used only after
 * Error() is found empty. Knows and Lemma remember each answer by the exact spelling asked for, so
 * the many repeats across reports cost one dictionary lookup.
 */
#include "tools/reportreader/Spelling.h"

#include "report/ReportLines.h"
#include "texts/Text.h"
#include "texts/TextRules.h"

#include <QFile>
#include <QFileInfo>

#include <hunspell/hunspell.hxx>

namespace reader {

// An unreadable file ends the construction early with m_hunspell null and the allow-list empty. A
// wrong encoding also sets the error, but leaves both filled.
Speller::Speller(const QString& dictionary, const QStringList& allowed)
{
    const QString aff = dictionary + QStringLiteral(".aff"), dic = dictionary + QStringLiteral(".dic");
    for (const QString& file : {aff, dic})
        if (!QFileInfo(file).isReadable()) {
            m_error = QStringLiteral("%1: cannot read the dictionary (Debian: apt-get install hunspell-ru)").arg(file);
            return;
        }
    m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
    // Words are handed to hunspell as toStdString gives them, in UTF-8, so another encoding would
    // make the lookups meaningless.
    if (m_hunspell->get_dict_encoding() != "UTF-8")
        m_error = QStringLiteral("%1: the dictionary is in %2, not UTF-8").arg(aff, QString::fromStdString(m_hunspell->get_dict_encoding()));
    for (const QString& word : allowed)
        m_allowed.insert(Folded(word));
}

// Defined here, where Hunspell is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
Speller::~Speller() = default;

// Needs m_hunspell, which Knows tests first.
bool Speller::KnowsPart(const QString& part)
{
    if (m_allowed.contains(Folded(part)))
        return true;
    if (m_hunspell->spell(part.toStdString()))
        return true;
    return part.contains(u'ё') || part.contains(u'Ё')
           ? m_hunspell->spell(QString(part).replace(u'ё', u'е').replace(u'Ё', u'Е').toStdString())
           : false;
}

bool Speller::Knows(const QString& word)
{
    const auto cached = m_known.constFind(word);
    if (cached != m_known.constEnd())
        return *cached;
    // The whole word is tried on the allow-list first, so a listed hyphenated word skips the tests
    // of its parts.
    bool known = m_allowed.contains(Folded(word));
    if (!known && m_hunspell) {
        const QStringList parts = word.split(u'-');
        known = std::all_of(parts.begin(), parts.end(), [&](const QString& p) { return KnowsPart(p); });
        // "по-русски" passes, since "русски" ends in "ски"; "по-этому" has a fitting ending too,
        // but is refused as a pronoun.
        if (known && parts.size() == 2 && Folded(parts[0]) == u"по") {
            // "поэтому", "потому", "почему" are written solid, "по всему", "по кому" apart.
            static const QStringList endings{"ому", "ему", "ски", "цки", "ьи"};
            static const QStringList pronouns{"этому", "тому", "чему", "всему", "кому", "нему"};
            const QString second = Folded(parts[1]);
            known = !pronouns.contains(second)
                    && std::any_of(endings.begin(), endings.end(), [&](const QString& e) { return second.endsWith(e); });
        }
    }
    m_known.insert(word, known);
    return known;
}

QString Speller::Lemma(const QString& word)
{
    const auto cached = m_lemmas.constFind(word);
    if (cached != m_lemmas.constEnd())
        return *cached;
    QString lemma = word;
    if (m_hunspell) {
        // The spelling as given goes first; "е" for "ё" is tried only when that finds no stem.
        for (const QString& form : {word, QString(word).replace(u'ё', u'е').replace(u'Ё', u'Е')}) {
            const std::vector<std::string> stems = m_hunspell->stem(form.toStdString());
            if (!stems.empty()) {
                lemma = QString::fromStdString(stems.front());
                break;
            }
        }
    }
    m_lemmas.insert(word, lemma);
    return lemma;
}

QList<UnknownWord> UnknownWordsOfCatalogue(Speller& speller)
{
    QList<UnknownWord> unknown;
    for (int i = 0; i < TextCatalogueSize; ++i) {
        const QByteArray key = TextCatalogue[i].key;
        const QStringList masculine = textrules::ProseParagraphs(key, FromCp1251(TextCatalogue[i].text));
        // Kept so that a word common to both renderings is not reported a second time for the
        // feminine one. A word repeated within the masculine text is reported at each occurrence.
        QStringList masculineWords;
        for (const QString& paragraph : masculine)
            for (const QString& word : Words(paragraph)) {
                masculineWords.append(word);
                if (!speller.Knows(word))
                    unknown.append({word, key});
            }
        // The feminine rendering: the words it holds that the masculine does not.
        for (const QString& paragraph : textrules::ProseParagraphs(key, FromCp1251(TextCatalogue[i].feminine)))
            for (const QString& word : Words(paragraph))
                if (!masculineWords.contains(word) && !speller.Knows(word))
                    unknown.append({word, key});
    }
    return unknown;
}

} // namespace reader
