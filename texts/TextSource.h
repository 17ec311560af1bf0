// Reading the UTF-8 source files of the interpretation texts (format in texts/README.md)
// and laying their paragraphs out as the catalogue stores them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace textsource {

struct SourceEntry {
    QByteArray key;
    QString text;     // laid out: justified lines, each ending with a line feed (masculine)
    QString feminine; // the same for a female subject, laid out on its own
    QStringList fixedForms; // the agreeing forms marked {=…}: they agree with something else
    QString claims;         // the claims line ("@ …", without the "@ "), not part of the text
    int claimsLine = 0;     // its line; 0: the entry has none
    QString file;
    int line = 0;          // line of the "== KEY" marker
    bool unwritten = false; // still holds the TODO placeholder of an empty skeleton
};

struct ParseResult {
    QList<SourceEntry> entries;
    QStringList errors; // "file:line: message"
};

// Greedy fill into lines of at most `width` characters, the first line opened by
// `indent` blanks; every line but the last is widened to exactly `width`.
QStringList Justify(const QString& paragraph, int indent, int width);

ParseResult ParseSource(const QString& source, const QString& fileName);

} // namespace textsource
