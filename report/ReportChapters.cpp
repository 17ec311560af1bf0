/*
 * Reads stored report lines back in one forward pass. A line together with the one after it
 * decides where a chapter starts; within a chapter, the line's first byte and its length decide
 * where paragraphs split. ChapterTexts builds on that result, joining paragraphs into passages by
 * the flags the pass left on them.
 */
#include "report/ReportChapters.h"

#include "report/Lookalikes.h"
#include "report/ReportLines.h"
#include "texts/TextRules.h"

namespace {

// An underline: only "=" or only "-", as long as the heading above it.
bool IsUnderline(const QByteArray& line, const QByteArray& above)
{
    // The sizes compare as bytes, which works because windows-1251 holds each letter in one byte.
    // The empty checks come first so that line[0] exists.
    if (line.isEmpty() || above.isEmpty() || line.size() != above.size() || (line[0] != '=' && line[0] != '-'))
        return false;
    return line.count(line[0]) == line.size();
}

} // namespace

ReportContents ReadReportContents(const QList<QByteArray>& lines, ReportLetters letters)
{
    const auto read = [letters](const QByteArray& line) {
        const QString text = FromCp1251(line);
        return letters == ReportLetters::Readable ? ReadableCyrillic(text) : text;
    };
    ReportContents contents;
    ReportChapter* chapter = nullptr;
    ReportParagraph open;
    bool inParagraph = false;
    bool sectionStart = true; // after a heading or an empty line
    auto close = [&] {
        if (inParagraph && chapter)
            chapter->paragraphs.append(open);
        inParagraph = false;
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (i + 1 < lines.size() && IsUnderline(lines[i + 1], line)) {
            // The open paragraph belongs to the previous chapter, so it must be stored before the
            // pointer moves on; emplace_back may also relocate the chapters and leave the old
            // pointer dangling.
            close();
            ReportChapter& added = contents.chapters.emplace_back();
            added.heading = read(line);
            added.main = lines[i + 1][0] == '=';
            chapter = &added;
            sectionStart = true;
            // Steps over the underline, which would otherwise be read as the chapter's first
            // paragraph.
            ++i;
            continue;
        }
        if (!chapter)
            continue; // the time stamp above the first chapter
        if (line.startsWith('|')) {
            // Must precede clearing the pointer, since close drops a paragraph that has no
            // chapter.
            close();
            chapter = nullptr;
            for (; i < lines.size(); ++i)
                if (lines[i].startsWith('|'))
                    contents.footer.append(read(lines[i].mid(1)).trimmed());
            break;
        }
        const QString text = read(line).simplified();
        if (text.isEmpty()) {
            close();
            sectionStart = true;
            continue;
        }
        // Taken from the raw line, because simplified() has already removed the indent from text.
        const bool indented = line.startsWith(' ') || line.startsWith('\t');
        if (indented || !inParagraph) {
            close();
            open = ReportParagraph{text, indented, sectionStart, 1};
            inParagraph = true;
            sectionStart = false;
        } else {
            open.text += u' ' + text;
            ++open.lines;
        }
        // The last line of a filled paragraph is the one left short of the width.
        if (line.size() < textrules::LineWidth)
            close();
    }
    close();
    return contents;
}

QStringList ChapterTexts(const QList<QByteArray>& lines)
{
    QStringList chapters;
    for (const ReportChapter& chapter : ReadReportContents(lines, ReportLetters::AsStored).chapters) {
        QStringList passages;
        for (const ReportParagraph& paragraph : chapter.paragraphs) {
            if (passages.isEmpty() || paragraph.opensSection || paragraph.indented)
                passages.append(paragraph.text);
            else
                passages.last() += u' ' + paragraph.text;
        }
        // A chapter without paragraphs still adds an empty string, so positions keep matching the
        // headings.
        chapters.append(passages.join(u'\n'));
    }
    return chapters;
}
