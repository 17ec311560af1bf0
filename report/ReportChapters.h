// A stored report read back as chapters and paragraphs. The report file fills its
// paragraphs to a fixed width and justifies them with runs of blanks; the protocol sets them
// again in a proportional font and the comparison window sets them side by side, and both
// read the chapters here.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct ReportParagraph {
    QString text;              // its lines joined, each run of blanks one blank
    bool indented = false;     // its first line was indented
    bool opensSection = false; // first after the chapter's heading or an empty line
    int lines = 0;             // the report's lines it was joined from
};

struct ReportChapter {
    QString heading;
    bool main = false; // one of the three main headings (underlined with "=")
    QList<ReportParagraph> paragraphs;
};

struct ReportContents {
    QList<ReportChapter> chapters;
    QStringList footer; // the closing lines, without their "|" and indent
};

// The letters of the texts read: as the report stores them (with the Latin look-alikes of
// some Cyrillic letters, as the screen shows them), or with those made Cyrillic
// (ReadableCyrillic), for documents that people search and spell-check.
enum class ReportLetters { AsStored, Readable };

// The chapters of a report's lines (windows-1251, as stored): each heading is the line above
// an underline of "=" or "-" as long as itself; the lines above the first heading (the time
// stamp) belong to none, and the footer starts at the first line that begins with "|". A
// paragraph ends at an empty line, before an indented line and after a line shorter than
// the report's fill width; its words and marks are the report's.
ReportContents ReadReportContents(const QList<QByteArray>& lines, ReportLetters letters);

// The text of each chapter as one string, in the order of its headings, one line a passage:
// a passage starts after the heading or an empty line or at an indented line, and takes in
// every paragraph that follows it without either (the lines of a list, a paragraph left
// short of the width). The letters are the report's own, as the screen shows them.
QStringList ChapterTexts(const QList<QByteArray>& lines);
