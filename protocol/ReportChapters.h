// A stored report read back as chapters and paragraphs, for a document set in a proportional
// font: the report file fills its paragraphs to a fixed width and justifies them with runs
// of blanks, which a typeset page does itself.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct ReportParagraph {
    QString text;          // its lines joined, each run of blanks one blank
    bool indented = false; // its first line was indented
    bool opensSection = false; // first after the chapter's heading or an empty line
    int lines = 0;             // the report's lines it was joined from
};

struct ReportChapter {
    QString heading;       // with Cyrillic letters only (ReadableCyrillic)
    bool main = false;     // one of the three main headings (underlined with "=")
    QList<ReportParagraph> paragraphs;
};

struct ReportContents {
    QList<ReportChapter> chapters;
    QStringList footer; // the closing lines, without their "|" and indent
};

// The chapters of a report's lines (windows-1251, as stored): each heading is the line above
// an underline of "=" or "-" as long as itself. A paragraph ends at an empty line, before an
// indented line and after a line shorter than the report's fill width; its words and marks
// are the report's, with the look-alike Latin letters of Cyrillic words made Cyrillic.
ReportContents ReadReportContents(const QList<QByteArray>& lines);
