// reportreader: composes the reports of a fixed sample of answer sets through the real
// core and reads their texts as a whole report is read (see texts/README.md, "Reading
// whole reports").
//
//   reportreader                 every report's findings, the ranking, the spelling pass, the totals
//   reportreader --totals        only the totals
//   reportreader --report ID     one report in full, then its findings
//   reportreader --groups        the structure texts that print together, one group per mark pattern
//   reportreader --json          any of these as JSON
//   reportreader --check         exit 1 when a hard rule fails
//   reportreader --search        write the sample the search finds (how the checked-in one was made)

#include "tools/reportreader/ClaimsCount.h"
#include "tools/reportreader/Feminine.h"
#include "tools/reportreader/Measures.h"
#include "tools/reportreader/Reading.h"
#include "tools/reportreader/Sample.h"
#include "tools/reportreader/Spelling.h"

#include "report/ReportFile.h"
#include "texts/Text.h"
#include "texts/TextRules.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace reader;

namespace {

// All that is known of one sample report of a masculine subject. The loop in main fills the fields
// from top to bottom, each from those before it: the answers are composed, the texts taken from
// the chapters, and the findings and measures from the texts.
struct Report {
    int id = 0; // line of the answer set among the sample's answer sets, from 1
    AnswerSet answers;
    SampleReport composed;
    QList<PrintedText> texts;
    Findings findings;
    ProseMeasures prose;
};

// Whole reports: fewer than one sentence in so many turns on ", а". Over all the reports
// composed (the sample, and the random sets apart) this is a hard rule; a single report
// over it is counted, not refused, since one report prints few sentences.
constexpr int AShareLimit = 7;

// qPrintable converts to the locale's 8-bit encoding. The newline is added here, so callers pass
// text without a final one.
void Out(const QString& s) { std::fputs(qPrintable(s + u'\n'), stdout); }
// Returns the exit status for a run that could not be completed, so main can write `return
// Fail(...)`. It differs from 1, which --check gives for a broken rule.
int Fail(const QString& s)
{
    std::fputs(qPrintable(QStringLiteral("reportreader: ") + s + u'\n'), stderr);
    return 2;
}

QString Keys(const QList<QByteArray>& keys)
{
    QStringList list;
    for (const QByteArray& k : keys)
        list.append(QString::fromLatin1(k));
    return list.join(u' ');
}

QJsonArray JsonKeys(const QList<QByteArray>& keys)
{
    QJsonArray a;
    for (const QByteArray& k : keys)
        a.append(QString::fromLatin1(k));
    return a;
}

QJsonArray JsonStems(const QList<StemUse>& stems)
{
    QJsonArray a;
    for (const StemUse& s : stems)
        a.append(QJsonObject{{"stem", s.stem}, {"chapters", s.chapters}, {"keys", JsonKeys(s.keys)}});
    return a;
}

// "3 in 20" as "1 in 6.7"; "-" for none.
QString Share(int part, int whole)
{
    // 3 of 20 gives "one in 6.7". A zero part yields the word "none" and never reaches the
    // division.
    return part ? QStringLiteral("one in %1").arg(double(whole) / part, 0, 'f', 1) : QStringLiteral("none");
}

// The numbers fill the placeholders by position, so a changed wording must keep the order of the
// arguments.
QString Counts(const Findings& f)
{
    return QStringLiteral("человек %1, по-видимому %2, сейчас %3, здесь %4, он/его opening a text %5, "
                          "claim colons %6 in %7 sentences")
        .arg(f.person).arg(f.probably).arg(f.now).arg(f.here).arg(f.heOpens).arg(f.claimColons).arg(f.sentences);
}

// Prints the findings of one report from gravest to mildest: hard rules first, then warnings, then
// the stems that several chapters share, which are listed for information under neither label.
void PrintFindings(const Report& r)
{
    const Findings& f = r.findings;
    Out(QStringLiteral("report %1  [%2]  score %3  answers %4")
            .arg(r.id).arg(r.composed.marks).arg(f.Score()).arg(FormatAnswerSet(r.answers)));
    Out(QStringLiteral("  counts: ") + Counts(f));
    Out(QStringLiteral("  prose: %1 of %2 sentences turn on \", а\" (%3), \"скорее\" %4")
            .arg(r.prose.aTurns).arg(r.prose.sentences).arg(Share(r.prose.aTurns, r.prose.sentences)).arg(r.prose.rather));
    for (const StemUse& s : f.table13Stems)
        Out(QStringLiteral("  HARD stem in %1 shade texts: %2: %3").arg(s.keys.size()).arg(s.stem, Keys(s.keys)));
    for (const PronounStart& p : f.pronounStarts)
        Out(QStringLiteral("  HARD pronoun before the person is named: %1: %2").arg(QString::fromLatin1(p.key), p.sentence));
    for (const UnknownWord& u : f.unknownWords)
        Out(QStringLiteral("  HARD unknown word: %1: %2").arg(QString::fromLatin1(u.key), u.word));
    for (const QString& w : f.Warnings())
        Out(QStringLiteral("  warning: ") + w);
    QStringList shared;
    for (const StemUse& s : f.sharedStems)
        shared.append(QStringLiteral("%1 (%2)").arg(s.stem, Keys(s.keys)));
    Out(QStringLiteral("  stems in more than one chapter (%1): %2").arg(shared.size()).arg(shared.join(QStringLiteral("; "))));
}

// Tables are taken from the sentence counts; one without turns or "скорее" gets 0 through value().
// JSON object keys are strings, so the table number is written as text and ByTable turns it back.
QJsonObject ProseJson(const ProseMeasures& m)
{
    QJsonObject byTable;
    for (auto it = m.sentencesByTable.begin(); it != m.sentencesByTable.end(); ++it)
        byTable[QString::number(it.key())] = QJsonObject{{"sentences", it.value()}, {"aTurns", m.aTurnsByTable.value(it.key())},
                                                          {"rather", m.ratherByTable.value(it.key())}};
    return {{"sentences", m.sentences}, {"aTurns", m.aTurns}, {"rather", m.rather}, {"byTable", byTable}};
}

// The JSON counterpart of PrintFindings, with the keys of the printed texts added. The report's
// own text is not included; main adds it for --report.
QJsonObject ReportJson(const Report& r)
{
    const Findings& f = r.findings;
    QJsonArray pronouns, unknown;
    for (const PronounStart& p : f.pronounStarts)
        pronouns.append(QJsonObject{{"key", QString::fromLatin1(p.key)}, {"sentence", p.sentence}});
    for (const UnknownWord& u : f.unknownWords)
        unknown.append(QJsonObject{{"key", QString::fromLatin1(u.key)}, {"word", u.word}});
    QList<QByteArray> keys;
    for (const PrintedText& t : r.texts)
        keys.append(t.key);
    return {{"id", r.id},
            {"answers", FormatAnswerSet(r.answers)},
            {"marks", r.composed.marks},
            {"keys", JsonKeys(keys)},
            {"score", f.Score()},
            {"counts", QJsonObject{{"человек", f.person}, {"по-видимому", f.probably}, {"сейчас", f.now},
                                   {"здесь", f.here}, {"heOpens", f.heOpens}, {"claimColons", f.claimColons},
                                   {"sentences", f.sentences}}},
            {"prose", ProseJson(r.prose)},
            {"sharedStems", JsonStems(f.sharedStems)},
            {"table13Stems", JsonStems(f.table13Stems)},
            {"pronounStarts", pronouns},
            {"unknownWords", unknown},
            {"warnings", QJsonArray::fromStringList(f.Warnings())}};
}

// The prose measures of whole reports: the sample, `random` answer sets drawn at random (a
// fixed seed) and the catalogue, with the digit-0 closes that vouch.
QJsonObject ProseTotals(const QList<Report>& reports, const ProseMeasures& random, int randomCount, int randomOver,
                        const ProseMeasures& catalogue, const QList<VouchingClose>& vouching)
{
    ProseMeasures sample;
    int over = 0, most = 0;
    for (const Report& r : reports) {
        sample.Add(r.prose);
        // The limit in whole numbers: turns x 7 >= sentences. One turn in 7 sentences counts as
        // over (7 >= 7), one in 8 does not (7 >= 8). Without the second test a report with no
        // sentences would count too, as 0 >= 0.
        over += r.prose.aTurns * AShareLimit >= r.prose.sentences && r.prose.aTurns > 0;
        most = std::max(most, r.prose.rather);
    }
    QJsonArray closes;
    for (const VouchingClose& v : vouching)
        closes.append(QJsonObject{{"key", QString::fromLatin1(v.key)}, {"phrase", v.phrase}, {"sentence", v.sentence}});
    // PrintProse also reads "sampleReports", which main adds to this object afterwards.
    return {{"sample", ProseJson(sample)}, {"sampleReportsAtOrOverLimit", over}, {"sampleMostRatherInAReport", most},
            {"random", ProseJson(random)}, {"randomReports", randomCount}, {"randomReportsAtOrOverLimit", randomOver},
            {"catalogue", ProseJson(catalogue)}, {"vouchingCloses", closes}};
}

// `field` names one of the counters that ProseJson writes for each table, such as "aTurns". Tables
// where it is zero are left out, and "none" stands for an empty list.
QString ByTable(const QJsonObject& m, const char* field)
{
    QStringList parts;
    const QJsonObject byTable = m["byTable"].toObject();
    QList<int> tables;
    for (const QString& t : byTable.keys())
        tables.append(t.toInt());
    // Sorted as numbers, because as strings table 10 would come before table 9.
    std::sort(tables.begin(), tables.end());
    for (int t : tables) {
        const QJsonObject o = byTable[QString::number(t)].toObject();
        const int n = o[QString::fromLatin1(field)].toInt();
        if (n)
            parts.append(QStringLiteral("%1: %2").arg(t).arg(n));
    }
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

// Takes its numbers from the object that --json prints, so the two outputs cannot disagree. A
// counter renamed in ProseTotals or ProseJson must be renamed here as well: a key that is not
// found reads as 0 without any error.
void PrintProse(const QJsonObject& p)
{
    // One block for a body of reports: the share over all its sentences, which the hard rule
    // judges, beside the number of reports that reach the limit taken alone, which does not fail
    // the check.
    auto line = [](const QString& what, const QJsonObject& m, int reports, int over) {
        const int a = m["aTurns"].toInt(), n = m["sentences"].toInt();
        Out(QStringLiteral("  HARD \", а\" turns (%1): %2 of %3 sentences, %4 (limit: under one in %5 over all reports); %6 of %7 reports at or over it alone")
                .arg(what).arg(a).arg(n).arg(Share(a, n)).arg(AShareLimit).arg(over).arg(reports));
        Out(QStringLiteral("      by table: %1").arg(ByTable(m, "aTurns")));
    };
    const QJsonObject sample = p["sample"].toObject();
    line(QStringLiteral("the sample"), sample, p["sampleReports"].toInt(), p["sampleReportsAtOrOverLimit"].toInt());
    // With --random 0 there are no random reports, and their lines are left out.
    if (p["randomReports"].toInt())
        line(QStringLiteral("random answer sets"), p["random"].toObject(), p["randomReports"].toInt(), p["randomReportsAtOrOverLimit"].toInt());
    const QJsonObject catalogue = p["catalogue"].toObject();
    Out(QStringLiteral("  \"скорее\": %1 in the catalogue (by table: %2); %3 in the sample's reports, at most %4 in one")
            .arg(catalogue["rather"].toInt()).arg(ByTable(catalogue, "rather")).arg(sample["rather"].toInt())
            .arg(p["sampleMostRatherInAReport"].toInt()));
    Out(QStringLiteral("      \", а\" in the catalogue: %1 of %2 sentences (by table: %3)")
            .arg(catalogue["aTurns"].toInt()).arg(catalogue["sentences"].toInt()).arg(ByTable(catalogue, "aTurns")));
    const QJsonArray closes = p["vouchingCloses"].toArray();
    Out(QStringLiteral("  digit-0 closes that vouch (texts/reader-vouch.txt): %1").arg(closes.size()));
    for (const QJsonValue& v : closes)
        Out(QStringLiteral("      %1 [%2]: %3").arg(v["key"].toString(), v["phrase"].toString(), v["sentence"].toString()));
}

// The reports ordered worst first: by score, then by id.
QList<const Report*> Ranked(const QList<Report>& reports)
{
    // The pointers lead into `reports`, so the result may be used only while that list lives and
    // stays unchanged.
    QList<const Report*> ranked;
    for (const Report& r : reports)
        ranked.append(&r);
    // Only the score is compared. The sort is stable and main builds the list with rising ids, so
    // reports of equal score stay in id order.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Report* a, const Report* b) { return a->findings.Score() > b->findings.Score(); });
    return ranked;
}

// Adds up the findings of all reports into one JSON object, which is printed as it is or laid out
// by PrintTotals. `unknown` covers the whole catalogue, while `masculine` pairs each leftover form
// with the id of the report it was found in.
QJsonObject Totals(const QList<Report>& reports, const QList<UnknownWord>& unknown, const QList<QPair<int, MasculineLeft>>& masculine)
{
    // Ties a JSON name to a counter in Findings, through a pointer to member, and to that
    // counter's limit for one report. A further row needs its name in the list in PrintTotals too,
    // or the text output will not show it.
    struct Count {
        const char* name;
        int Findings::*field;
        int limit;
    };
    const Count counts[] = {{"человек", &Findings::person, Limits::Person},
                            {"по-видимому", &Findings::probably, Limits::Probably},
                            {"сейчас", &Findings::now, Limits::Now},
                            {"здесь", &Findings::here, Limits::Here},
                            {"heOpens", &Findings::heOpens, Limits::HeOpens}};
    QJsonObject totals{{"reports", int(reports.size())}};
    for (const Count& c : counts) {
        int sum = 0, most = 0, over = 0;
        for (const Report& r : reports) {
            const int v = r.findings.*c.field;
            sum += v;
            most = std::max(most, v);
            // The comparison adds 0 or 1; a report exactly at the limit is not over it.
            over += v > c.limit;
        }
        totals[QString::fromUtf8(c.name)] = QJsonObject{{"total", sum}, {"mostInAReport", most}, {"reportsOverLimit", over}, {"limit", c.limit}};
    }
    int colons = 0, sentences = 0, colonReports = 0, shared = 0, wide = 0, wideReports = 0;
    QMap<QString, QSet<int>> shadeStems;
    QSet<int> shadeReports;
    int shadeFindings = 0, pronouns = 0, pronounReports = 0;
    for (const Report& r : reports) {
        const Findings& f = r.findings;
        colons += f.claimColons;
        sentences += f.sentences;
        // Whole-number division rounds the allowance down, and a report must exceed it to count. A
        // report with fewer sentences than Limits::ColonEvery has an allowance of zero, so a
        // single colon puts it over.
        colonReports += f.claimColons > f.sentences / Limits::ColonEvery;
        shared += int(f.sharedStems.size());
        wide += f.WideStems();
        wideReports += f.WideStems() > Limits::WideStems;
        for (const StemUse& s : f.table13Stems) {
            // Sets of ids, so a stem found twice in one report still counts as one report for that
            // stem, and a report with several stems counts once in shadeReports. shadeFindings
            // counts every finding.
            shadeStems[s.stem].insert(r.id);
            shadeReports.insert(r.id);
        }
        shadeFindings += int(f.table13Stems.size());
        pronouns += int(f.pronounStarts.size());
        pronounReports += !f.pronounStarts.isEmpty();
    }
    totals["claimColons"] = QJsonObject{{"total", colons}, {"sentences", sentences}, {"reportsOverLimit", colonReports}};
    totals["sharedStems"] = QJsonObject{{"total", shared}, {"inFourOrMoreChapters", wide}, {"reportsOverLimit", wideReports}};
    QJsonObject stems;
    for (auto it = shadeStems.begin(); it != shadeStems.end(); ++it)
        stems[it.key()] = int(it.value().size());
    totals["table13Stems"] = QJsonObject{{"findings", shadeFindings}, {"reports", int(shadeReports.size())}, {"reportsByStem", stems}};
    totals["pronounStarts"] = QJsonObject{{"sentences", pronouns}, {"reports", pronounReports}};
    QMap<QString, QStringList> words;
    // Lower case merges a word's spellings at the start and in the middle of a sentence. The list
    // holds one key for each occurrence, so a key can appear more than once.
    for (const UnknownWord& u : unknown)
        words[u.word.toLower()].append(QString::fromLatin1(u.key));
    QJsonObject unknownJson;
    for (auto it = words.begin(); it != words.end(); ++it)
        unknownJson[it.key()] = QJsonArray::fromStringList(it.value());
    totals["unknownWords"] = unknownJson;
    QJsonArray left;
    QSet<int> leftReports;
    // `forms` counts every leftover word, `reports` the different reports that hold one.
    for (const auto& [id, m] : masculine) {
        left.append(QJsonObject{{"report", id}, {"key", QString::fromLatin1(m.key)}, {"word", m.word}});
        leftReports.insert(id);
    }
    totals["masculineInFemale"] = QJsonObject{{"forms", int(masculine.size())}, {"reports", int(leftReports.size())}, {"list", left}};
    QJsonArray worst;
    // With fewer than 20 reports mid() returns them all.
    for (const Report* r : Ranked(reports).mid(0, 20))
        worst.append(r->id);
    totals["worst20"] = worst;
    return totals;
}

// Lays out the object built by Totals and computes only the averages itself. Keys are looked up by
// name, so they must match the ones written there.
void PrintTotals(const QJsonObject& t)
{
    Out(QStringLiteral("Totals over %1 reports:").arg(t["reports"].toInt()));
    // These are the names in the `counts` table of Totals. They serve as labels too, save for
    // "heOpens", which is replaced by a readable phrase; the width -22 pads on the right to keep
    // the columns straight.
    for (const char* name : {"человек", "по-видимому", "сейчас", "здесь", "heOpens"}) {
        const QJsonObject c = t[QString::fromUtf8(name)].toObject();
        Out(QStringLiteral("  %1 %2 in all, at most %3 in a report, %4 reports over %5")
                .arg(QString::fromUtf8(std::strcmp(name, "heOpens") ? name : "он/его opening a text"), -22)
                .arg(c["total"].toInt()).arg(c["mostInAReport"].toInt()).arg(c["reportsOverLimit"].toInt()).arg(c["limit"].toInt()));
    }
    const QJsonObject colons = t["claimColons"].toObject();
    // With no colons the ratio is shown as "-" instead of dividing by zero.
    Out(QStringLiteral("  claim colons           %1 in %2 sentences (one in %3), %4 reports over one in %5")
            .arg(colons["total"].toInt()).arg(colons["sentences"].toInt())
            .arg(colons["total"].toInt() ? QString::number(colons["sentences"].toDouble() / colons["total"].toInt(), 'f', 1) : QStringLiteral("-"))
            .arg(colons["reportsOverLimit"].toInt()).arg(Limits::ColonEvery));
    const QJsonObject shared = t["sharedStems"].toObject();
    // The divisor is the number of reports, at least one because ReadSample refuses an empty
    // sample.
    Out(QStringLiteral("  stems in 2+ chapters   %1 in all (%2 a report), in 4+ chapters %3, %4 reports over %5")
            .arg(shared["total"].toInt()).arg(shared["total"].toDouble() / t["reports"].toInt(), 0, 'f', 1)
            .arg(shared["inFourOrMoreChapters"].toInt()).arg(shared["reportsOverLimit"].toInt()).arg(Limits::WideStems));
    const QJsonObject shades = t["table13Stems"].toObject();
    QStringList stems;
    const QJsonObject byStem = shades["reportsByStem"].toObject();
    for (auto it = byStem.begin(); it != byStem.end(); ++it)
        stems.append(QStringLiteral("%1 (%2)").arg(it.key()).arg(it.value().toInt()));
    Out(QStringLiteral("  HARD stems in 3-4 shade texts: %1 findings in %2 reports; stem (reports): %3")
            .arg(shades["findings"].toInt()).arg(shades["reports"].toInt()).arg(stems.join(QStringLiteral(", "))));
    const QJsonObject pronouns = t["pronounStarts"].toObject();
    Out(QStringLiteral("  HARD pronoun before the person is named: %1 sentences in %2 reports")
            .arg(pronouns["sentences"].toInt()).arg(pronouns["reports"].toInt()));
    const QJsonObject unknown = t["unknownWords"].toObject();
    QStringList words;
    // Walking the JSON object gives the words in sorted order, each with the keys of the texts
    // that hold it.
    for (auto it = unknown.begin(); it != unknown.end(); ++it) {
        QStringList keys;
        for (const QJsonValue& k : it.value().toArray())
            keys.append(k.toString());
        words.append(QStringLiteral("%1 (%2)").arg(it.key(), keys.join(QStringLiteral(", "))));
    }
    Out(QStringLiteral("  HARD unknown words (whole catalogue, both renderings): %1: %2").arg(words.size()).arg(words.join(QStringLiteral(", "))));
    const QJsonObject masculine = t["masculineInFemale"].toObject();
    QStringList forms;
    for (const QJsonValue& v : masculine["list"].toArray())
        forms.append(QStringLiteral("%1 %2 (%3)").arg(v["key"].toString(), v["word"].toString()).arg(v["report"].toInt()));
    Out(QStringLiteral("  HARD masculine forms in the same reports of a female subject: %1 in %2 reports%3")
            .arg(masculine["forms"].toInt()).arg(masculine["reports"].toInt())
            .arg(forms.isEmpty() ? QString() : QStringLiteral(": ") + forms.join(QStringLiteral(", "))));
    QStringList worst;
    for (const QJsonValue& id : t["worst20"].toArray())
        worst.append(QString::number(id.toInt()));
    Out(QStringLiteral("  worst 20 reports: ") + worst.join(u' '));
    // Totals does not write this key; main adds it once the random answer sets have been measured.
    if (t.contains(QStringLiteral("prose")))
        PrintProse(t["prose"].toObject());
}

// The structure chapter of one report per mark pattern that prints any text.
void PrintGroups(const QList<Report>& reports, bool json)
{
    // The first report with a pattern stands for it, and the map then yields the patterns in
    // sorted order. As in Ranked, the pointers are good only while `reports` is unchanged.
    QMap<QString, const Report*> byMarks;
    for (const Report& r : reports)
        if (!byMarks.contains(r.composed.marks))
            byMarks.insert(r.composed.marks, &r);
    QJsonArray groups;
    for (const Report* r : byMarks) {
        // The structure chapter is the last one. last() needs a non-empty list, which holds here
        // because main stops at the first report that Compose could not finish.
        const QList<QByteArray>& keys = r->composed.chapters.last().keys;
        if (keys.isEmpty())
            continue;
        QJsonArray texts;
        QString block = QStringLiteral("== [%1] report %2: %3\n").arg(r->composed.marks).arg(r->id).arg(Keys(keys));
        for (const QByteArray& key : keys) {
            const QString text = FromCp1251(FindText(key.constData()));
            texts.append(text);
            block += text + u'\n';
        }
        // Text is printed group by group, while JSON is gathered and written once at the end, so
        // that the output is a single array.
        if (json)
            groups.append(QJsonObject{{"marks", r->composed.marks}, {"report", r->id}, {"keys", JsonKeys(keys)}, {"texts", texts}});
        else
            Out(block);
    }
    if (json)
        Out(QString::fromUtf8(QJsonDocument(groups).toJson()));
}

// Puts a claim in one phrase: dimension and sign, its scope, and the ledger's wording for that
// pole in brackets. The brackets stay empty when the ledger does not hold the dimension.
QString ClaimText(const claims::Ledger& ledger, const claims::Claim& c)
{
    const claims::Dimension* d = ledger.Find(c.dimension);
    const QString scope = c.scope == claims::Scope::Person   ? QStringLiteral("person")
                          : c.scope == claims::Scope::Sphere ? QStringLiteral("sphere")
                                                             : QStringLiteral("when ") + c.situation;
    return QStringLiteral("%1%2 %3 (%4)").arg(c.dimension, c.pole > 0 ? QStringLiteral("+") : QStringLiteral("-"), scope,
                                              d ? (c.pole > 0 ? d->plus : d->minus) : QString());
}

// The ledger over the sample and `randomCount` answer sets drawn at random (a fixed seed):
// per report the pairs of texts whose claims meet, the worst reports, the totals and the
// texts in most pairs. Returns whether a contradiction was found.
bool ClaimsPass(const QList<AnswerSet>& sample, int randomCount, const QString& textsDir, int worst, QString* error)
{
    claims::Ledger ledger;
    const std::optional<QMap<QByteArray, KeyClaims>> claims = ClaimsOfSources(textsDir, &ledger, error);
    if (!claims)
        return false;
    struct Counted {
        QString id;
        QList<ClaimPair> pairs;
        int hard = 0;
    };
    QList<Counted> reports;
    std::mt19937 random(20270101);
    // Sample sets come first, then the random ones. The generator is drawn from only for the
    // latter, so the random sets do not depend on the size of the sample.
    for (int n = 0; n < sample.size() + randomCount; ++n) {
        const bool fromSample = n < sample.size();
        const AnswerSet set = fromSample ? sample[n] : RandomAnswerSet(random);
        const SampleReport composed = Compose(set);
        if (!composed.error.isEmpty()) {
            *error = composed.error;
            return false;
        }
        QList<QByteArray> keys;
        for (const ChapterKeys& chapter : composed.chapters)
            for (const QByteArray& key : chapter.keys)
                if (textrules::TableOfKey(key) > 0)
                    keys.append(key);
        // Sample reports are named by their place from 1. Random ones begin with "r" and count
        // from 1 as well, with their answers added so that the case can be composed again: after
        // 165 sample sets, n = 165 becomes r1.
        Counted c{fromSample ? QString::number(n + 1) : QStringLiteral("r%1 (%2)").arg(n + 1 - sample.size()).arg(FormatAnswerSet(set)),
                  PairsOf(keys, *claims), 0};
        for (const ClaimPair& p : c.pairs)
            c.hard += p.hard;
        reports.append(c);
    }
    int keysWithLine = 0;
    for (const KeyClaims& k : *claims)
        keysWithLine += k.hasLine;
    QStringList covered;
    for (int t : ledger.covered)
        covered.append(QString::number(t));
    Out(QStringLiteral("Claims ledger: %1 dimensions, %2 of %3 texts with their line, tables covered: %4")
            .arg(ledger.dimensions.size()).arg(keysWithLine).arg(claims->size()).arg(covered.isEmpty() ? QStringLiteral("none") : covered.join(u' ')));

    // Contradictions decide first and the number of pairs second, so a report with one
    // contradiction comes before one with many ambivalences and none. From here on the list is no
    // longer in composing order.
    std::stable_sort(reports.begin(), reports.end(), [](const Counted& a, const Counted& b) {
        return a.hard != b.hard ? a.hard > b.hard : a.pairs.size() > b.pairs.size();
    });
    Out(QStringLiteral("\nWorst reports (contradictions, then ambivalences):"));
    for (const Counted& r : reports.mid(0, worst)) {
        // A report without pairs sorts behind every report with one, so nothing after it is worth
        // printing.
        if (r.pairs.isEmpty())
            break;
        Out(QStringLiteral("report %1: %2 contradictions, %3 ambivalences").arg(r.id).arg(r.hard).arg(r.pairs.size() - r.hard));
        for (const ClaimPair& p : r.pairs) {
            Out(QStringLiteral("  %1 %2").arg(p.hard ? QStringLiteral("CONTRADICTION") : QStringLiteral("ambivalence"), p.a.dimension));
            // Each side shows its key, the claim, and the sentence in which the claim's cue
            // stands, so that a pair can be judged without opening the sources.
            Out(QStringLiteral("    %1 %2: %3").arg(QString::fromLatin1(p.keyA), ClaimText(ledger, p.a), SentenceOf(claims->value(p.keyA).prose, p.a.cue)));
            Out(QStringLiteral("    %1 %2: %3").arg(QString::fromLatin1(p.keyB), ClaimText(ledger, p.b), SentenceOf(claims->value(p.keyB).prose, p.b.cue)));
        }
    }
    // After the sort a report's position no longer tells where it came from, so the two groups are
    // told apart by the "r" at the start of the id. A `from` of zero selects the sample, anything
    // else the random sets.
    auto totals = [&](qsizetype from, qsizetype to, const QString& what) {
        int hard = 0, soft = 0, hardReports = 0, softReports = 0, count = 0;
        for (const Counted& r : reports) {
            const bool inSample = !r.id.startsWith(u'r');
            if (inSample != (from == 0))
                continue;
            ++count;
            hard += r.hard;
            soft += int(r.pairs.size()) - r.hard;
            hardReports += r.hard > 0;
            softReports += int(r.pairs.size()) > r.hard;
        }
        Q_UNUSED(to);
        Out(QStringLiteral("  %1: %2 reports; HARD contradictions %3 in %4 reports; ambivalences across spheres %5 in %6 reports")
                .arg(what).arg(count).arg(hard).arg(hardReports).arg(soft).arg(softReports));
    };
    Out(QStringLiteral("\nTotals:"));
    totals(0, sample.size(), QStringLiteral("the sample"));
    totals(sample.size(), sample.size() + randomCount, QStringLiteral("random answer sets"));
    QMap<QByteArray, std::pair<int, int>> byKey; // contradictions, ambivalences
    // A pair is credited to both of its texts, so the sums over the keys come to twice the number
    // of pairs.
    for (const Counted& r : reports)
        for (const ClaimPair& p : r.pairs)
            for (const QByteArray& k : {p.keyA, p.keyB})
                (p.hard ? byKey[k].first : byKey[k].second) += 1;
    QList<QByteArray> keys = byKey.keys();
    // std::pair compares its first member first: a text with one contradiction and no ambivalence
    // (1, 0) ranks above one with fifty ambivalences (0, 50). Ties keep the key order of the map.
    std::stable_sort(keys.begin(), keys.end(), [&](const QByteArray& a, const QByteArray& b) {
        return byKey[a] > byKey[b];
    });
    QStringList most;
    for (const QByteArray& k : keys.mid(0, 20))
        most.append(QStringLiteral("%1 (%2/%3)").arg(QString::fromLatin1(k)).arg(byKey[k].first).arg(byKey[k].second));
    Out(QStringLiteral("  texts in most pairs (contradictions/ambivalences): ") + (most.isEmpty() ? QStringLiteral("none") : most.join(QStringLiteral(", "))));
    return std::any_of(reports.begin(), reports.end(), [](const Counted& r) { return r.hard > 0; });
}

} // namespace

// Chooses the mode in a fixed order: --search needs no sample, --claims needs the sample but no
// dictionary, and the rest first compose and read every report of the sample. Among those --report
// wins over --groups, and --groups over the totals. The exit status is 0 for success, 1 for a hard
// finding under --check and 2 for a run that failed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reads the interpretation texts as whole reports print them."));
    parser.addHelpOption();
    // Set when the program is built, so the default paths lead into the source tree whatever the
    // working directory is.
    const QString source = QStringLiteral(TINTORAL_SOURCE_DIR);
    QCommandLineOption sample("sample", "The answer sets to compose.", "FILE", source + "/tools/reportreader/sample.txt");
    QCommandLineOption stop("stop", "Stems to pass over.", "FILE", source + "/texts/reader-stop.txt");
    QCommandLineOption allow("allow", "Words the dictionary lacks.", "FILE", source + "/texts/spelling-allow.txt");
    QCommandLineOption dictionary("dictionary", "The hunspell dictionary, less .aff/.dic.", "PATH", "/usr/share/hunspell/ru_RU");
    QCommandLineOption report("report", "Print this report in full with its findings.", "ID");
    QCommandLineOption totals("totals", "Print only the totals.");
    QCommandLineOption groups("groups", "Print the structure texts that print together, one group per mark pattern.");
    QCommandLineOption json("json", "Print JSON.");
    QCommandLineOption check("check", "Exit 1 when a hard rule fails.");
    QCommandLineOption feminine("feminine", "With --report: print the report of a female subject.");
    QCommandLineOption texts("texts", "The folder of the text sources.", "DIR", source + "/texts");
    QCommandLineOption claimsOption("claims", "Count the claims that meet in each report, over the sample and --random answer sets.");
    QCommandLineOption randomOption("random", "Answer sets drawn at random: for --claims, and for the prose measures of the totals (default 10000).", "N", "10000");
    QCommandLineOption worstOption("worst", "With --claims: how many of the worst reports to print (default 10).", "N", "10");
    QCommandLineOption vouch("vouch", "Phrases that make a digit-0 close vouch.", "FILE", source + "/texts/reader-vouch.txt");
    QCommandLineOption search("search", "Write the sample the search finds to FILE ('-': standard output).", "FILE");
    parser.addOptions({sample, stop, allow, dictionary, report, totals, groups, json, check, search, feminine, texts, claimsOption, randomOption, worstOption, vouch});
    parser.process(app);

    if (parser.isSet(search)) {
        // Both header lines begin with '#', which ReadSample skips, so the written file can be
        // read back as it is.
        QStringList lines{QStringLiteral("# The report reader's sample, written by reportreader --search: greys (the one left over last),"),
                          QStringLiteral("# ranking, then the rows basic, blue, green, red, yellow (wins per tally index).")};
        for (const AnswerSet& set : SearchSample())
            lines.append(FormatAnswerSet(set));
        const QByteArray bytes = lines.join(u'\n').toUtf8() + '\n';
        if (parser.value(search) == u"-") {
            // Written as bytes, past Out and its conversion to the locale, so standard output gets
            // the same content as a file would.
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
            return 0;
        }
        QSaveFile file(parser.value(search));
        // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
        // failed write leaves the earlier sample as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return Fail(QStringLiteral("%1: cannot write: %2").arg(file.fileName(), file.errorString()));
        return 0;
    }

    QString error;
    const std::optional<QList<AnswerSet>> answers = ReadSample(parser.value(sample), &error);
    if (!answers)
        return Fail(error);
    if (parser.isSet(claimsOption)) {
        bool ok = false, okWorst = false;
        const int count = parser.value(randomOption).toInt(&ok);
        const int worst = parser.value(worstOption).toInt(&okWorst);
        // toInt gives 0 for text that is no number, which would pass as a count, so the flags are
        // tested as well as the sign.
        if (!ok || count < 0 || !okWorst || worst < 0)
            return Fail(QStringLiteral("--random and --worst take a count"));
        const bool contradiction = ClaimsPass(*answers, count, parser.value(texts), worst, &error);
        // Must come before the result is used: ClaimsPass returns false both for a failure and for
        // finding no contradiction.
        if (!error.isEmpty())
            return Fail(error);
        return parser.isSet(check) && contradiction ? 1 : 0;
    }
    const QStringList vouchPhrases = ReadList(parser.value(vouch), &error);
    const StopList stops(ReadList(parser.value(stop), &error));
    const QStringList allowed = ReadList(parser.value(allow), &error);
    if (!error.isEmpty())
        return Fail(error);
    Speller speller(parser.value(dictionary), allowed);
    if (!speller.Error().isEmpty())
        return Fail(speller.Error());
    // The catalogue is spelled once here, and the loop below hands each unknown word to the
    // reports that print its text, so no report has to be spelled by itself.
    const QList<UnknownWord> unknown = UnknownWordsOfCatalogue(speller);

    QList<Report> reports;
    QList<SampleReport> composed;
    for (const AnswerSet& set : *answers) {
        Report r;
        // Taken before the append, so ids run from 1 without gaps and reports[id - 1] is the
        // report with that id. The --report lookup relies on this.
        r.id = int(reports.size()) + 1;
        r.answers = set;
        r.composed = Compose(set);
        if (!r.composed.error.isEmpty())
            return Fail(QStringLiteral("report %1: %2").arg(r.id).arg(r.composed.error));
        r.texts = TextsOf(r.composed.chapters);
        // The lambda passes words to the speller, whose store of lemmas is shared by all the
        // reports.
        r.findings = Read(r.texts, stops, [&](const QString& word) { return speller.Lemma(word); });
        r.prose = MeasuresOf(r.texts);
        // Matched by key: a report carries the unknown words of each text it prints, even those
        // that occur only in the feminine rendering.
        for (const UnknownWord& u : unknown)
            if (std::any_of(r.texts.begin(), r.texts.end(), [&](const PrintedText& t) { return t.key == u.key; }))
                r.findings.unknownWords.append(u);
        composed.append(r.composed);
        reports.append(r);
    }
    // The same answers of a female subject: no form agreeing with her may stay masculine.
    const std::optional<QMap<QByteArray, QStringList>> fixed = FixedFormsOfSources(parser.value(texts), &error);
    if (!fixed)
        return Fail(error);
    QList<QPair<int, MasculineLeft>> masculine;
    QList<SampleReport> female;
    for (const Report& r : reports) {
        // Appended in the order of `reports`, so female[id - 1] belongs to the same answers.
        female.append(Compose(r.answers, TextGender::Feminine));
        if (!female.last().error.isEmpty())
            return Fail(QStringLiteral("report %1 of a female subject: %2").arg(r.id).arg(female.last().error));
        // The texts are taken in their feminine rendering. A key with no entry among the fixed
        // forms gets an empty list, so nothing in its text is excused.
        for (const PrintedText& t : TextsOf(female.last().chapters, TextGender::Feminine))
            for (const MasculineLeft& m : MasculineFormsLeft(t.key, t.paragraphs, fixed->value(t.key)))
                masculine.append({r.id, m});
    }
    // Stands before every kind of output: findings from a sample that leaves out keys, patterns or
    // orders would not speak for the whole catalogue. A text added to the catalogue can stop the
    // tool here until the sample is made anew.
    const QStringList missing = MissingFromSample(composed);
    if (!missing.isEmpty())
        return Fail(QStringLiteral("the sample lacks %1 (regenerate it with --search): %2").arg(missing.size()).arg(missing.join(QStringLiteral(", "))));

    const bool asJson = parser.isSet(json);
    QJsonObject totalsJson = Totals(reports, unknown, masculine);
    bool proseOver = false;
    // Thousands of random reports are composed here, so the modes that do not print totals skip
    // it. For them proseOver stays false, and --check does not judge the share of ", а" turns.
    if (!parser.isSet(report) && !parser.isSet(groups)) {
        bool ok = false;
        const int randomCount = parser.value(randomOption).toInt(&ok);
        if (!ok || randomCount < 0)
            return Fail(QStringLiteral("--random takes a count"));
        ProseMeasures random;
        int randomOver = 0;
        std::mt19937 draw(20270101); // the seed of the claims pass: the same answer sets
        for (int n = 0; n < randomCount; ++n) {
            const SampleReport composed = Compose(RandomAnswerSet(draw));
            if (!composed.error.isEmpty())
                return Fail(QStringLiteral("random answer set %1: %2").arg(n + 1).arg(composed.error));
            // Only the measures are kept; each random report is dropped after it has been counted,
            // so memory does not grow with --random.
            const ProseMeasures m = MeasuresOf(TextsOf(composed.chapters));
            // The same test for a single report as in ProseTotals, where it is applied to the
            // sample.
            randomOver += m.aTurns > 0 && m.aTurns * AShareLimit >= m.sentences;
            random.Add(m);
        }
        const QList<PrintedText> catalogue = CatalogueTexts();
        QJsonObject prose = ProseTotals(reports, random, randomCount, randomOver, MeasuresOf(catalogue), VouchingCloses(catalogue, vouchPhrases));
        // Added here for PrintProse, which prints it as the number of reports behind the sample's
        // share.
        prose["sampleReports"] = int(reports.size());
        ProseMeasures sampleProse;
        for (const Report& r : reports)
            sampleProse.Add(r.prose);
        // Judged on the sums and not report by report: 285 turns in 2000 sentences pass (1995 <
        // 2000), 286 do not (2002). The sample and the random sets are tested apart, so neither
        // can hide the other. With no random sets the second test is left out, as 0 >= 0 would
        // fail it.
        proseOver = sampleProse.aTurns * AShareLimit >= sampleProse.sentences
                    || (randomCount > 0 && random.aTurns * AShareLimit >= random.sentences);
        totalsJson["prose"] = prose;
    }
    if (parser.isSet(report)) {
        bool ok = false;
        const int id = parser.value(report).toInt(&ok);
        // Ids start at 1, so the range is checked before reports[id - 1] is taken.
        if (!ok || id < 1 || id > reports.size())
            return Fail(QStringLiteral("no report %1: the sample has reports 1 to %2").arg(parser.value(report)).arg(reports.size()));
        const Report& r = reports[id - 1];
        // --feminine changes the printed text only; the findings that follow are those of the
        // masculine report.
        const QList<QByteArray>& lines = parser.isSet(feminine) ? female[id - 1].lines : r.composed.lines;
        if (asJson) {
            QJsonObject o = ReportJson(r);
            o["text"] = QString::fromUtf8(ReportAsUtf8(lines));
            Out(QString::fromUtf8(QJsonDocument(o).toJson()));
        } else {
            // The report goes out as UTF-8 bytes without passing through Out, while the findings
            // after it are converted to the locale's encoding.
            std::fputs(ReportAsUtf8(lines).constData(), stdout);
            PrintFindings(r);
        }
    } else if (parser.isSet(groups)) {
        PrintGroups(reports, asJson);
    } else if (asJson) {
        QJsonObject all{{"totals", totalsJson}};
        // --totals drops the reports and their ranking from the JSON and keeps the object itself,
        // so a reader finds "totals" in the same place either way.
        if (!parser.isSet(totals)) {
            QJsonArray list, ranking;
            for (const Report& r : reports)
                list.append(ReportJson(r));
            for (const Report* r : Ranked(reports))
                ranking.append(r->id);
            all["reports"] = list;
            all["ranking"] = ranking;
        }
        Out(QString::fromUtf8(QJsonDocument(all).toJson()));
    } else {
        if (!parser.isSet(totals)) {
            for (const Report& r : reports)
                PrintFindings(r);
            Out(QStringLiteral("\nWorst first (id: score, hard findings, warnings):"));
            // The same order as "worst20" in the totals, but for every report, with the reasons
            // beside the score.
            for (const Report* r : Ranked(reports))
                Out(QStringLiteral("  %1: %2, %3, %4").arg(r->id, 3).arg(r->findings.Score(), 3).arg(r->findings.HardCount(), 2)
                        .arg(r->findings.Warnings().join(QStringLiteral("; "))));
            Out(QString());
        }
        PrintTotals(totalsJson);
    }
    // Unknown words are tested on the whole catalogue, so one in a text or rendering that no
    // report shows still counts. Warnings alone do not make the run fail.
    const bool hard = proseOver || !unknown.isEmpty() || !masculine.isEmpty() || std::any_of(reports.begin(), reports.end(), [](const Report& r) { return r.findings.HardCount() > 0; });
    // Without --check the findings are only printed and the status stays 0.
    return parser.isSet(check) && hard ? 1 : 0;
}
