/*
 * Finds masculine forms that remain in texts meant for a female subject. The sources are read
 * first for the forms each entry keeps on purpose; the list of one key is then set against the
 * printed paragraphs of that key.
 */
#include "tools/reportreader/Feminine.h"

#include "texts/SubjectForms.h"
#include "texts/TextSource.h"
#include "tools/reportreader/Reading.h"

#include <QDir>
#include <QFile>

namespace reader {

std::optional<QMap<QByteArray, QStringList>> FixedFormsOfSources(const QString& dir, QString* error)
{
    const QStringList files = QDir(dir).entryList({QStringLiteral("table*.txt")}, QDir::Files, QDir::Name);
    // Without this check a wrong directory would give an empty map, and forms kept on purpose
    // would later be reported as left over.
    if (files.isEmpty()) {
        *error = QStringLiteral("%1: no text sources (table*.txt)").arg(dir);
        return std::nullopt;
    }
    QMap<QByteArray, QStringList> fixed;
    for (const QString& name : files) {
        QFile f(QDir(dir).filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: cannot read: %2").arg(f.fileName(), f.errorString());
            return std::nullopt;
        }
        const textsource::ParseResult parsed = textsource::ParseSource(QString::fromUtf8(f.readAll()), f.fileName());
        if (!parsed.errors.isEmpty()) {
            *error = parsed.errors.first();
            return std::nullopt;
        }
        for (const textsource::SourceEntry& e : parsed.entries)
            fixed.insert(e.key, e.fixedForms);
    }
    return fixed;
}

QList<MasculineLeft> MasculineFormsLeft(const QByteArray& key, const QStringList& paragraphs, const QStringList& fixed)
{
    QStringList allowed;
    for (const QString& f : fixed)
        allowed.append(f.toLower());
    QList<MasculineLeft> left;
    for (const QString& paragraph : paragraphs)
        for (const QString& word : Words(paragraph)) {
            if (!subjectforms::IsAgreeingForm(word))
                continue;
            // Each kept form excuses one occurrence over all the paragraphs together: with "его"
            // kept once, the first "его" uses it up and a later "Его" is reported as printed.
            if (!allowed.removeOne(word.toLower()))
                left.append({key, word});
        }
    return left;
}

} // namespace reader
