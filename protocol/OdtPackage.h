// The protocol's OpenDocument text as LibreOffice and Word lay it out: Qt's OpenDocument
// writer makes the content; this rewrites its package (with libzip) to add what the writer
// leaves out. Qt Core only.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The page and bands of the document, as the PDF's.
struct OdtPage {
    QString headerLeft;  // the running header's left part (the name), elided by nobody
    QString headerRight; // its right part (the moment)
    double textWidthMm;  // the width between the side margins
    double leftMm, topMm, rightMm, bottomMm;
};

// The package `qtOdt` (as QTextDocumentWriter wrote it) rewritten: a styles.xml with A4 and
// the margins of `page`, the running header on top and "стр. N из M" below on every page;
// every table column as wide as the document asked (Qt writes pixels as points), a column
// left free taking the rest of the text width, each table as wide as its columns; a cell's
// fill (which Qt writes only on its text) as the cell's background, the text without it;
// no table row split over two pages, no small table either; a paragraph kept together (a
// heading, a label) kept with the next one, and two lines of a paragraph on each page. The mimetype first and
// uncompressed, as OpenDocument asks. Nullopt with the reason when the package cannot be
// read or written.
std::optional<QByteArray> FinishOdtPackage(const QByteArray& qtOdt, const OdtPage& page, QString* error);
