/*
 * Turns the source text of a file into entries whose paragraphs are already filled and justified.
 * ParseSource goes line by line and sends the text lines of an entry through RenderLine, which
 * yields a masculine and a feminine rendering. Two Builders collect these separately and pass each
 * finished paragraph to Justify. Problems are gathered as messages and parsing goes on, so one run
 * can report many of them.
 */
#include "texts/TextSource.h"

#include "texts/SubjectForms.h"
#include "texts/TextRules.h"

namespace textsource {

// Works in two passes: the first decides which words share a row, the second pads the rows. A word
// longer than the width is not split but gets a row of its own, and a paragraph without words
// gives no lines.
QStringList Justify(const QString& paragraph, int indent, int width)
{
    const QStringList words = paragraph.split(u' ', Qt::SkipEmptyParts);
    QList<QStringList> rows;
    QStringList row;
    int used = indent;
    for (const QString& word : words) {
        const int needed = row.isEmpty() ? int(word.size()) : int(word.size()) + 1;
        if (!row.isEmpty() && used + needed > width) {
            rows.append(row);
            row.clear();
            used = 0;
        }
        // The cost is worked out again because the row may just have been cleared, and a word that
        // opens a row needs no blank before it.
        used += row.isEmpty() ? int(word.size()) : int(word.size()) + 1;
        row.append(word);
    }
    if (!row.isEmpty())
        rows.append(row);

    QStringList lines;
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList& w = rows[r];
        const QString lead(r == 0 ? indent : 0, u' ');
        // A row of one word has no gap to widen and would divide by zero below, so like the last
        // row it keeps its natural length.
        if (r + 1 == rows.size() || w.size() == 1) {
            lines.append(lead + w.join(u' '));
            continue;
        }
        // Spread the missing blanks evenly over the gaps, the extra ones from the right,
        // so that the left edge of the text stays calm.
        int letters = int(lead.size());
        for (const QString& word : w)
            letters += int(word.size());
        const int gaps = int(w.size()) - 1;
        const int blanks = width - letters;
        QString line = lead + w[0];
        for (int g = 0; g < gaps; ++g) {
            // With 5 blanks for 3 gaps, each gap gets 5 / 3 = 1 and the last 5 % 3 = 2 gaps one
            // more: 1, 2, 2.
            const int extra = (g >= gaps - blanks % gaps) ? 1 : 0;
            line += QString(blanks / gaps + extra, u' ') + w[g + 1];
        }
        lines.append(line);
    }
    return lines;
}

namespace {

struct Builder {
    QStringList lines;
    QString paragraph;
    int indent = 0;
    bool inParagraph = false;

    // Adds nothing when no paragraph is open, so it may be called repeatedly.
    void Close()
    {
        if (inParagraph)
            lines += Justify(paragraph, indent, textrules::LineWidth);
        inParagraph = false;
        paragraph.clear();
    }

    void Take(const QString& l)
    {
        // A line marked '>' is copied as it stands, without filling or a width check. A lone '>'
        // is the way to get an empty line, since a blank source line just ends the paragraph.
        if (l.startsWith(u'>')) {
            Close();
            lines.append(l.mid(1));
        } else if (l.trimmed().isEmpty()) {
            Close();
        } else if (!inParagraph) {
            inParagraph = true;
            // The indent must be counted before simplified() strips the leading blanks. Later
            // lines of the paragraph lose theirs.
            indent = 0;
            while (indent < l.size() && l[indent] == u' ')
                ++indent;
            paragraph = l.simplified();
        } else {
            paragraph += u' ' + l.simplified();
        }
    }

    QString Text()
    {
        Close();
        return lines.join(u'\n') + u'\n';
    }
};

} // namespace

ParseResult ParseSource(const QString& source, const QString& fileName)
{
    ParseResult result;
    QStringList src = source.split(u'\n');
    // A final line feed leaves an empty last element, which is not a source line.
    if (!src.isEmpty() && src.last().isEmpty())
        src.removeLast();

    SourceEntry current;
    Builder body, feminine; // the two renderings, each laid out on its own
    bool open = false;
    // An entry is stored only here, when the next marker or the end of the source is reached.
    auto finish = [&]() {
        if (!open)
            return;
        current.text = body.Text();
        current.feminine = feminine.Text();
        result.entries.append(current);
        open = false;
    };

    for (int i = 0; i < src.size(); ++i) {
        const QString& l = src[i];
        const QString where = QStringLiteral("%1:%2: ").arg(fileName).arg(i + 1);
        if (l.startsWith(u'\r') || l.endsWith(u'\r')) {
            result.errors.append(where + QStringLiteral("carriage return in the source"));
            continue;
        }
        // Skipped before the Builders see it, so a '#' line inside a paragraph does not break it
        // in two.
        if (l.startsWith(u'#'))
            continue;
        if (l.startsWith(QStringLiteral("== "))) {
            finish();
            current = SourceEntry{};
            current.key = l.mid(3).trimmed().toLatin1();
            current.file = fileName;
            current.line = i + 1;
            // The entry is opened even under a bad key, so that its lines are still checked and
            // not reported as text outside an entry.
            if (textrules::TableOfKey(current.key) < 0)
                result.errors.append(where + QStringLiteral("'%1' is not a catalogue key").arg(l.mid(3).trimmed()));
            body = Builder{};
            feminine = Builder{};
            open = true;
            continue;
        }
        if (!open) {
            if (!l.trimmed().isEmpty())
                result.errors.append(where + QStringLiteral("text outside an entry (an entry starts with '== KEY')"));
            continue;
        }
        if (l.contains(QStringLiteral("TODO")))
            current.unwritten = true;
        if (l.startsWith(QStringLiteral("@ ")) || l == u'@') {
            // The claims the text makes (texts/claims.txt): read by textc and the report
            // reader, never part of the text.
            if (current.claimsLine)
                result.errors.append(where + QString::fromLatin1(current.key) + QStringLiteral(": a second claims line (the first is line %1)").arg(current.claimsLine));
            current.claims = l.mid(2);
            current.claimsLine = i + 1;
            continue;
        }
        const subjectforms::Rendered rendered = subjectforms::RenderLine(l);
        for (const QString& e : rendered.errors)
            result.errors.append(where + QString::fromLatin1(current.key) + QStringLiteral(": ") + e);
        current.fixedForms += rendered.fixed;
        body.Take(rendered.masculine);
        feminine.Take(rendered.feminine);
    }
    finish();
    return result;
}

} // namespace textsource
