/*
 * Reads the two notations of the claims ledger and compares the claims they yield. ParseLedger
 * walks the ledger file line by line and builds the Ledger against which ParseClaims checks
 * dimension and situation names. Both append messages to the caller's list and read on after a
 * fault, so one run can report several. They end differently: ParseLedger withholds a ledger that
 * had new faults, while ParseClaims returns the claims it could read. Contradict and Ambivalent
 * sort a pair with opposite poles into two cases that exclude each other.
 */
#include "texts/Claims.h"

#include <QRegularExpression>

namespace claims {

// The result points into `dimensions`, so it holds only until that list changes; an unknown id
// gives nullptr.
const Dimension* Ledger::Find(const QString& id) const
{
    for (const Dimension& d : dimensions)
        if (d.id == id)
            return &d;
    return nullptr;
}

// The ledger file:
//   # comment
//   == rest
//   Потребность в покое и отдыхе.
//   + ищет покоя, передышки, восстановления сил
//   - пренебрегает отдыхом, не даёт себе передышки
//   situation obstacle: перед препятствием
//   covered: 12 14
std::optional<Ledger> ParseLedger(const QString& text, const QString& fileName, QStringList* errors)
{
    Ledger ledger;
    const QStringList lines = text.split(u'\n');
    // The dimension that the following lines fill in. It points into ledger.dimensions, whose
    // elements an append may move, so it is taken afresh after each append and not used across
    // one.
    Dimension* open = nullptr;
    int openLine = 0;
    // The caller's list may already hold messages; only those added from here on make the ledger
    // fail.
    const int before = int(errors->size());
    auto fail = [&](int line, const QString& message) { errors->append(QStringLiteral("%1:%2: %3").arg(fileName).arg(line).arg(message)); };
    // A dimension can be judged complete only when another section or the end of the file closes
    // it, so the message names the line it opened on.
    auto close = [&] {
        if (open && (open->meaning.isEmpty() || open->plus.isEmpty() || open->minus.isEmpty()))
            fail(openLine, QStringLiteral("dimension '%1' needs its meaning and both poles ('+ …' and '- …')").arg(open->id));
        open = nullptr;
    };
    static const QRegularExpression idPattern(QStringLiteral("^[a-z]+$"));
    for (int i = 0; i < lines.size(); ++i) {
        const QString l = lines[i].trimmed();
        const int n = i + 1;
        if (l.isEmpty() || l.startsWith(u'#'))
            continue;
        if (l.startsWith(QStringLiteral("== "))) {
            close();
            const QString id = l.mid(3).trimmed();
            if (!idPattern.match(id).hasMatch())
                fail(n, QStringLiteral("'%1' is not a dimension id (lower-case Latin letters)").arg(id));
            else if (ledger.Find(id))
                fail(n, QStringLiteral("dimension '%1' appears twice").arg(id));
            // Appended even when its id is faulty, so that the lines below it are not each
            // reported as text outside a dimension.
            ledger.dimensions.append({id, {}, {}, {}});
            open = &ledger.dimensions.last();
            openLine = n;
        } else if (l.startsWith(QStringLiteral("situation "))) {
            close();
            const qsizetype colon = l.indexOf(u':');
            // Ten is the length of "situation ". Without a colon the id cut here is meaningless,
            // and the test below refuses the line before using it.
            const QString id = l.mid(10, colon - 10).trimmed();
            if (colon < 0 || !idPattern.match(id).hasMatch() || l.mid(colon + 1).trimmed().isEmpty())
                fail(n, QStringLiteral("a situation reads 'situation ID: its Russian name'"));
            else
                ledger.situations.insert(id, l.mid(colon + 1).trimmed());
        } else if (l.startsWith(QStringLiteral("covered:"))) {
            close();
            for (const QString& t : l.mid(8).split(u' ', Qt::SkipEmptyParts)) {
                bool ok = false;
                const int table = t.toInt(&ok);
                if (!ok || table < 6 || table > 14)
                    fail(n, QStringLiteral("'%1' is not a table 6 to 14").arg(t));
                else
                    ledger.covered.append(table);
            }
        } else if (!open) {
            fail(n, QStringLiteral("text outside a dimension"));
        } else if (l.startsWith(QStringLiteral("+ "))) {
            open->plus = l.mid(2).trimmed();
        } else if (l.startsWith(QStringLiteral("- "))) {
            open->minus = l.mid(2).trimmed();
        } else if (open->meaning.isEmpty()) {
            open->meaning = l;
        } else {
            fail(n, QStringLiteral("dimension '%1' has its meaning already").arg(open->id));
        }
    }
    close();
    if (errors->size() > before)
        return std::nullopt;
    return ledger;
}

QList<Claim> ParseClaims(const QString& line, const Ledger& ledger, QStringList* errors)
{
    QList<Claim> claims;
    const QString trimmed = line.trimmed();
    if (trimmed == QLatin1String("none"))
        return claims;
    if (trimmed.isEmpty()) {
        errors->append(QStringLiteral("an empty claims line: write 'none' for a text that claims nothing"));
        return claims;
    }
    // Groups: 1 the dimension, 2 the sign, 3 the whole scope, 4 the situation after "when", 5 the
    // cue without its quotes.
    static const QRegularExpression pattern(QStringLiteral(
        R"re(^([a-z]+)([+-])\s+(person|sphere|when\s+([a-z]+))(?:\s+"([^"]+)")?$)re"));
    // The line is split before quotes are looked at, so a cue cannot hold a ';', and a ';' at the
    // end leaves an empty part that is reported.
    for (const QString& part : trimmed.split(u';')) {
        const QString p = part.trimmed();
        const QRegularExpressionMatch m = pattern.match(p);
        if (!m.hasMatch()) {
            errors->append(QStringLiteral("claim '%1' does not read 'DIMENSION+ person|sphere|when SITUATION [\"cue\"]'").arg(p));
            continue;
        }
        Claim c;
        c.dimension = m.captured(1);
        c.pole = m.captured(2) == u'+' ? 1 : -1;
        c.cue = m.captured(5);
        if (m.captured(3) == QLatin1String("person")) {
            c.scope = Scope::Person;
        } else if (m.captured(3) == QLatin1String("sphere")) {
            c.scope = Scope::Sphere;
        } else {
            c.scope = Scope::Situation;
            c.situation = m.captured(4);
            if (!ledger.situations.contains(c.situation))
                errors->append(QStringLiteral("claim '%1': no situation '%2' in the ledger").arg(p, c.situation));
        }
        if (!ledger.Find(c.dimension))
            errors->append(QStringLiteral("claim '%1': no dimension '%2' in the ledger").arg(p, c.dimension));
        // The pole is not compared, so "rest+ person; rest- person" is reported just as a plain
        // repeat is. `situation` stays empty in the other scopes and then compares equal.
        for (const Claim& other : claims)
            if (other.dimension == c.dimension && other.scope == c.scope && other.situation == c.situation)
                errors->append(QStringLiteral("claim '%1': the line names that dimension in that scope twice").arg(p));
        claims.append(c);
    }
    return claims;
}

bool Contradict(const Claim& a, const Claim& b)
{
    if (a.dimension != b.dimension || a.pole == b.pole)
        return false;
    // rest+ person against rest- sphere gives true. rest+ sphere against rest- sphere gives false,
    // as does a sphere against a situation; such pairs are left to Ambivalent.
    return a.scope == Scope::Person || b.scope == Scope::Person
           || (a.scope == Scope::Situation && b.scope == Scope::Situation && a.situation == b.situation);
}

bool Ambivalent(const Claim& a, const Claim& b)
{
    return a.dimension == b.dimension && a.pole != b.pole && !Contradict(a, b);
}

} // namespace claims
