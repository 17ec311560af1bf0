// The claims ledger over whole reports: in each report, the pairs of texts that claim
// opposite poles of one dimension, as contradictions (either speaks of the person as a
// whole, or both of the same situation: a hard rule) or as ambivalences (different
// spheres or situations: listed for reading).
#pragma once

#include "texts/Claims.h"
#include "tools/reportreader/Sample.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <random>

namespace reader {

// What the text sources say of each key: its claims and its prose (masculine, one line).
struct KeyClaims {
    QList<claims::Claim> claims;
    bool hasLine = false; // the entry carries a claims line
    QString prose;
};

// The ledger and the claims of every entry of the sources in `dir`; nullopt with the first
// fault in `error`.
std::optional<QMap<QByteArray, KeyClaims>> ClaimsOfSources(const QString& dir, claims::Ledger* ledger, QString* error);

struct ClaimPair {
    QByteArray keyA, keyB;
    claims::Claim a, b;
    bool hard = false; // a contradiction; else an ambivalence
};

// The pairs of texts of one report (its keys in print order) whose claims meet.
QList<ClaimPair> PairsOf(const QList<QByteArray>& keys, const QMap<QByteArray, KeyClaims>& claims);

// The sentence of `prose` that holds the cue, else its first sentence.
QString SentenceOf(const QString& prose, const QString& cue);

// An answer set drawn at random: greys, ranking and each shade row a random order.
AnswerSet RandomAnswerSet(std::mt19937& random);

} // namespace reader
