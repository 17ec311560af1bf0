// The claims ledger: the dimensions a text may make a claim on (texts/claims.txt), and the
// line of each source entry that names its claims ("@ rest- sphere; ground+ when obstacle").
// The compiler leaves the line out of the text; textc checks it against the ledger, and the
// report reader counts the reports whose texts claim opposite poles of one dimension.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace claims {

struct Dimension {
    QString id;      // "rest"
    QString meaning; // Russian: what the dimension is
    QString plus;    // Russian: the + pole
    QString minus;   // Russian: the - pole
};

struct Ledger {
    QList<Dimension> dimensions;
    QMap<QString, QString> situations; // id -> Russian name ("obstacle" -> "перед препятствием")
    QList<int> covered;                // the tables whose every entry carries its claims line

    const Dimension* Find(const QString& id) const;
};

// The ledger file, or nullopt with every fault in `errors` ("claims.txt:LINE: message").
std::optional<Ledger> ParseLedger(const QString& text, const QString& fileName, QStringList* errors);

enum class Scope {
    Sphere,    // the chapter's own sphere (what is sought, the present, the reserve, …)
    Situation, // a named situation that calls the behaviour out
    Person,    // the person as a whole
};

struct Claim {
    QString dimension;
    int pole = 0; // +1 or -1
    Scope scope = Scope::Sphere;
    QString situation; // Scope::Situation
    QString cue;       // optional: words of the sentence that makes the claim, as the text has them
};

// The claims of one entry's line (the text after "@ "), each "DIM+ SCOPE" or "DIM- SCOPE",
// separated by ';', SCOPE being "person", "sphere" or "when SITUATION", optionally followed by
// a cue in double quotes; "none" for a text that claims nothing. Faults go to `errors`.
QList<Claim> ParseClaims(const QString& line, const Ledger& ledger, QStringList* errors);

// Two claims that cannot stand in one report: opposite poles of one dimension where either
// speaks of the person as a whole, or both of the same situation.
bool Contradict(const Claim& a, const Claim& b);
// Opposite poles of one dimension in different spheres or situations: an ambivalence the
// reader lists, not a fault.
bool Ambivalent(const Claim& a, const Claim& b);

} // namespace claims
