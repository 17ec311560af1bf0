/*
 * Loads the claims ledger and the claims of each text entry, then finds where the texts of a
 * report claim different poles of one dimension. The ledger is parsed first because the claims
 * lines of the tables are parsed against it. The resulting map, keyed by text key, is what the
 * pairing step looks the report's keys up in. Two independent helpers pick the sentence to quote
 * for a cue and draw random answers.
 */
#include "tools/reportreader/ClaimsCount.h"

#include "texts/TextRules.h"
#include "texts/TextSource.h"
#include "tools/reportreader/Reading.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <numeric>

namespace reader {

std::optional<QMap<QByteArray, KeyClaims>> ClaimsOfSources(const QString& dir, claims::Ledger* ledger, QString* error)
{
    QFile ledgerFile(QDir(dir).filePath(QStringLiteral("claims.txt")));
    if (!ledgerFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: cannot read: %2").arg(ledgerFile.fileName(), ledgerFile.errorString());
        return std::nullopt;
    }
    QStringList errors;
    const std::optional<claims::Ledger> parsed = claims::ParseLedger(QString::fromUtf8(ledgerFile.readAll()), ledgerFile.fileName(), &errors);
    // A failed parse reports its first message; value(0) gives an empty string instead of failing
    // if the list is empty.
    if (!parsed) {
        *error = errors.value(0);
        return std::nullopt;
    }
    *ledger = *parsed;
    QMap<QByteArray, KeyClaims> result;
    // Sorting by name fixes the reading order, and with it which fault is reported first.
    const QStringList files = QDir(dir).entryList({QStringLiteral("table*.txt")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile f(QDir(dir).filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: cannot read: %2").arg(f.fileName(), f.errorString());
            return std::nullopt;
        }
        const textsource::ParseResult source = textsource::ParseSource(QString::fromUtf8(f.readAll()), f.fileName());
        for (const textsource::SourceEntry& e : source.entries) {
            KeyClaims k;
            // An entry without a claims line still enters the map with no claims, so a caller can
            // tell it from a key that is absent.
            k.hasLine = e.claimsLine > 0;
            if (k.hasLine)
                k.claims = claims::ParseClaims(e.claims, *ledger, &errors);
            k.prose = textrules::ProseParagraphs(e.key, e.text).join(u' ');
            result.insert(e.key, k);
        }
        // The faults are looked at once per file, after its entries. A fault of the source format
        // is reported ahead of a fault in a claim.
        if (!errors.isEmpty() || !source.errors.isEmpty()) {
            *error = !source.errors.isEmpty() ? source.errors.first() : errors.first();
            return std::nullopt;
        }
    }
    return result;
}

QList<ClaimPair> PairsOf(const QList<QByteArray>& keys, const QMap<QByteArray, KeyClaims>& claims)
{
    QList<ClaimPair> pairs;
    for (qsizetype i = 0; i < keys.size(); ++i)
        for (qsizetype j = i + 1; j < keys.size(); ++j) {
            // A text printed twice is not compared with itself.
            if (keys[i] == keys[j])
                continue;
            // A key missing from the map yields an empty claim list and so no pairs.
            const QList<claims::Claim> a = claims.value(keys[i]).claims, b = claims.value(keys[j]).claims;
            for (const claims::Claim& ca : a)
                for (const claims::Claim& cb : b)
                    if (ca.dimension == cb.dimension && ca.pole != cb.pole)
                        pairs.append({keys[i], keys[j], ca, cb, claims::Contradict(ca, cb)});
        }
    return pairs;
}

QString SentenceOf(const QString& prose, const QString& cue)
{
    const QStringList sentences = Sentences(prose);
    // An empty cue would be found in any string, so it is ruled out here and falls through to the
    // first sentence. Empty prose gives an empty string.
    for (const QString& s : sentences)
        if (!cue.isEmpty() && s.contains(cue))
            return s;
    return sentences.value(0);
}

AnswerSet RandomAnswerSet(std::mt19937& random)
{
    AnswerSet set;
    // Filling with 0, 1, 2… and then shuffling gives a permutation, so no value is repeated or
    // left out.
    std::iota(set.greys.begin(), set.greys.end(), 0);
    std::shuffle(set.greys.begin(), set.greys.end(), random);
    std::iota(set.ranking.begin(), set.ranking.end(), 0);
    std::shuffle(set.ranking.begin(), set.ranking.end(), random);
    for (auto& row : set.tallies) {
        std::iota(row.begin(), row.end(), 0);
        std::shuffle(row.begin(), row.end(), random);
    }
    return set;
}

} // namespace reader
