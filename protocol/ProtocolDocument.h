// The protocol as a text document and its pages: what the PDF and the ODT writers share, and
// what a test or a preview draws a page with.
#pragma once

#include "protocol/ProtocolInput.h"

#include <QImage>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

class QPainter;
class QPaintDevice;
class QTextCursor;
class QTextDocument;

// The page: A4 with margins of at least 20 mm on every side; inside them a band on top (the
// running header) and one below (the page number), with the text between.
namespace protocolpage {
inline constexpr QSizeF PageMillimetres{210, 297};
inline constexpr QMarginsF MarginMillimetres{25, 20, 20, 20}; // left, top, right, bottom
inline constexpr qreal HeaderBandMillimetres = 11;
inline constexpr qreal FooterBandMillimetres = 9;
} // namespace protocolpage

// Appends the protocol of one test at the cursor (the end of the document), starting on a
// new page when `newPage`. Lengths are in pixels of 96 per inch, which the layout scales to
// its device and the ODT writer turns into points; `index` keeps the resources (the
// dynamics picture) of several protocols in one document apart.
void AppendProtocol(QTextCursor& cursor, const ProtocolInput& input, const ProtocolOptions& options, bool newPage,
                    int index = 0);

// Marks every block kept with the next one as a paragraph kept together, which Qt's
// OpenDocument writer writes and the ODT's package turns into "kept with the next" too. For
// the ODT's document only: Qt's own layout would no longer wrap those blocks' lines.
void MarkKeptForOdt(QTextDocument& document);

// The text of the running header of a protocol's later pages: the name and the moment.
QString RunningHeader(const ProtocolInput& input);

// Lays the document out in pages for `device` and moves every heading that would end a page,
// or stand at its foot without the first two lines of its text, to the next page. Returns
// the number of pages.
int PaginateProtocol(QTextDocument& document, QPaintDevice* device);

// Paints page `page` (0-based) of a paginated protocol: the bands and the text. The painter
// draws on the device the document was paginated for, the page's top left at its origin.
void PaintProtocolPage(QPainter& painter, QTextDocument& document, int page, int pages, const QString& runningHeader);

// The picture of the colour places over the subject's tests, `width` × `height` pixels.
QImage DynamicsPicture(const QList<HistoryPoint>& history, int width, int height);
