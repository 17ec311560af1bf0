// textc: turns the UTF-8 text sources into the constant windows-1251 catalogue table.
//
//   textc --output catalogue_data.cpp FILE...   write the table (entries ordered by table)
//   textc --check FILE...                       lay out and judge every entry, print verdicts
//   --claims LEDGER                             with either: check each entry's claims line
//                                               against the ledger (texts/claims.txt)
//
// Entries that still hold the TODO placeholder of a skeleton are left out of the table.

#include "texts/Claims.h"
#include "texts/Cp1251.h"
#include "texts/TextRules.h"
#include "texts/TextSource.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <utility>
#include <cstdio>

namespace {

struct Compiled {
    textsource::SourceEntry entry;
    QByteArray bytes;    // the masculine rendering in windows-1251
    QByteArray feminine; // the feminine rendering in windows-1251
};

QByteArray CLiteral(const QByteArray& bytes)
{
    QByteArray out = "\"";
    for (unsigned char c : bytes) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += QByteArray("\\") + char(c);
        else if (c >= 0x20 && c < 0x7F)
            out += char(c);
        else
            out += QByteArray("\\") + QByteArray::number(c, 8).rightJustified(3, '0');
    }
    return out + "\"";
}

void Print(const QString& s) { std::fputs(qPrintable(s + u'\n'), stdout); }
void PrintError(const QString& s) { std::fputs(qPrintable(s + u'\n'), stderr); }

// Every entry of the source files in windows-1251, with what stood in the way.
struct Compilation {
    QList<Compiled> compiled;
    QStringList errors;
    int unwritten = 0; // entries still holding the TODO placeholder
};

Compilation Compile(const QStringList& files)
{
    Compilation result;
    for (const QString& name : files) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) {
            result.errors.append(QStringLiteral("%1: cannot read: %2").arg(name, f.errorString()));
            continue;
        }
        const textsource::ParseResult parsed = textsource::ParseSource(QString::fromUtf8(f.readAll()), name);
        result.errors += parsed.errors;
        for (const textsource::SourceEntry& e : parsed.entries) {
            if (e.unwritten) {
                ++result.unwritten;
                continue;
            }
            Compiled c{e, {}, {}};
            for (auto [text, bytes] : {std::pair{&e.text, &c.bytes}, std::pair{&e.feminine, &c.feminine}}) {
                bool ok = false;
                *bytes = cp1251::Encode(*text, &ok);
                if (!ok)
                    result.errors.append(QStringLiteral("%1:%2: %3: a character cannot be written in windows-1251")
                                             .arg(e.file).arg(e.line).arg(QString::fromLatin1(e.key)));
            }
            result.compiled.append(c);
        }
    }
    QList<QByteArray> keys;
    for (const Compiled& c : result.compiled) {
        if (keys.contains(c.entry.key))
            result.errors.append(QStringLiteral("%1:%2: %3: key appears twice").arg(c.entry.file).arg(c.entry.line).arg(QString::fromLatin1(c.entry.key)));
        keys.append(c.entry.key);
    }
    return result;
}

// Checks each entry's claims line against the ledger: the claims name its dimensions and
// situations, a cue stands in the text, and every entry of a covered table has its line.
void CheckClaims(Compilation& c, const QString& ledgerFile)
{
    QFile f(ledgerFile);
    if (!f.open(QIODevice::ReadOnly)) {
        c.errors.append(QStringLiteral("%1: cannot read: %2").arg(ledgerFile, f.errorString()));
        return;
    }
    const std::optional<claims::Ledger> ledger = claims::ParseLedger(QString::fromUtf8(f.readAll()), ledgerFile, &c.errors);
    if (!ledger)
        return;
    for (const Compiled& entry : c.compiled) {
        const textsource::SourceEntry& e = entry.entry;
        const QString where = QStringLiteral("%1:%2: %3: ").arg(e.file).arg(e.claimsLine ? e.claimsLine : e.line).arg(QString::fromLatin1(e.key));
        if (!e.claimsLine) {
            if (ledger->covered.contains(textrules::TableOfKey(e.key)))
                c.errors.append(where + QStringLiteral("table %1 is covered by the claims ledger: the entry needs its '@' line")
                                            .arg(textrules::TableOfKey(e.key)));
            continue;
        }
        QStringList problems;
        const QString prose = e.text.simplified();
        for (const claims::Claim& claim : claims::ParseClaims(e.claims, *ledger, &problems))
            if (!claim.cue.isEmpty() && !prose.contains(claim.cue))
                problems.append(QStringLiteral("the cue \"%1\" does not stand in the text").arg(claim.cue));
        for (const QString& p : problems)
            c.errors.append(where + p);
    }
}

// Judges every entry against the layout rules and prints a verdict for each.
int Check(const Compilation& c)
{
    int bad = 0;
    for (const Compiled& entry : c.compiled) {
        QStringList problems = textrules::CheckText(entry.entry.key, entry.bytes);
        for (const QString& p : textrules::CheckText(entry.entry.key, entry.feminine))
            problems.append(QStringLiteral("feminine: ") + p);
        Print(QStringLiteral("%1  %2 lines  %3 bytes  %4")
                  .arg(QString::fromLatin1(entry.entry.key), -10)
                  .arg(entry.bytes.count('\n'), 2)
                  .arg(entry.bytes.size(), 4)
                  .arg(problems.isEmpty() ? QStringLiteral("ok") : QStringLiteral("FAILED")));
        for (const QString& p : problems)
            Print(QStringLiteral("    %1:%2: %3: %4").arg(entry.entry.file).arg(entry.entry.line).arg(QString::fromLatin1(entry.entry.key), p));
        if (!problems.isEmpty()) {
            ++bad;
            QTextStream(stdout) << "    laid out as:\n";
            for (const QString& l : entry.entry.text.split(u'\n'))
                Print(QStringLiteral("    |") + l);
            if (entry.feminine != entry.bytes) {
                QTextStream(stdout) << "    feminine:\n";
                for (const QString& l : entry.entry.feminine.split(u'\n'))
                    Print(QStringLiteral("    |") + l);
            }
        }
    }
    for (const QString& e : c.errors)
        Print(e);
    Print(QStringLiteral("%1 entries written, %2 failed, %3 still TODO, %4 source errors")
              .arg(c.compiled.size()).arg(bad).arg(c.unwritten).arg(c.errors.size()));
    return bad == 0 && c.errors.isEmpty() ? 0 : 1;
}

// Writes the constant table, entries ordered by table.
int Write(Compilation c, const QString& output)
{
    if (!c.errors.isEmpty()) {
        for (const QString& e : c.errors)
            PrintError(e);
        return 1;
    }
    std::stable_sort(c.compiled.begin(), c.compiled.end(), [](const Compiled& a, const Compiled& b) {
        return textrules::TableOfKey(a.entry.key) < textrules::TableOfKey(b.entry.key);
    });
    QByteArray out = "// Generated by textc from the sources in texts/. Do not edit.\n"
                     "#include \"texts/Text.h\"\n\n"
                     "const TTextEntry TextCatalogue[] = {\n";
    for (const Compiled& entry : c.compiled)
        out += "    {" + CLiteral(entry.entry.key) + ",\n     " + CLiteral(entry.bytes) + ",\n     "
               + CLiteral(entry.feminine) + "},\n";
    if (c.compiled.isEmpty())
        out += "    {\"\", \"\", \"\"},\n";
    out += "};\n\nconst int TextCatalogueSize = " + QByteArray::number(c.compiled.size()) + ";\n";
    // The catalogue's version, which every stored test carries: the first 16 hex digits of
    // SHA-256 over each key and its two renderings in the table's order, each with its
    // terminating zero (which keeps "ab"+"c" apart from "a"+"bc").
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const Compiled& entry : c.compiled) {
        hash.addData(QByteArrayView(entry.entry.key.constData(), entry.entry.key.size() + 1));
        hash.addData(QByteArrayView(entry.bytes.constData(), entry.bytes.size() + 1));
        // The feminine rendering is a text of the catalogue as well.
        hash.addData(QByteArrayView(entry.feminine.constData(), entry.feminine.size() + 1));
    }
    out += "\nconst char TextCatalogueVersion[] = \"" + hash.result().toHex().left(16) + "\";\n";

    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        PrintError(QStringLiteral("%1: cannot write: %2").arg(file.fileName(), file.errorString()));
        return 1;
    }
    if (c.unwritten > 0)
        Print(QStringLiteral("textc: %1 entries left out, still TODO").arg(c.unwritten));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Compiles or checks the interpretation text sources."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("output"), QStringLiteral("Write the catalogue table to <file>."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("check"), QStringLiteral("Judge every entry against the layout rules.")});
    parser.addOption({QStringLiteral("claims"), QStringLiteral("Check the claims lines against this ledger."), QStringLiteral("ledger")});
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Text source files."));
    parser.process(app);

    Compilation compilation = Compile(parser.positionalArguments());
    if (parser.isSet(QStringLiteral("claims")))
        CheckClaims(compilation, parser.value(QStringLiteral("claims")));
    if (parser.isSet(QStringLiteral("check")))
        return Check(compilation);
    return Write(compilation, parser.value(QStringLiteral("output")));
}
