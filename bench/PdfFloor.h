// The floor a protocol's PDF is measured against: the same pages' text in the same faces at
// the same places, written with QPdfWriter and a painter's drawText alone (no text document,
// no layout, no page breaking). protocol_bench takes the lines from a protocol laid out as
// the program lays it out; pdf_floor writes them as a process of its own.
#pragma once

#include <QDataStream>
#include <QFont>
#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointF>
#include <QString>

struct FloorLine {
    QFont font;
    QPointF at; // the baseline's start, in the device's pixels from the paper's top left
    QString text;
};
using FloorPage = QList<FloorLine>;

inline QDataStream& operator<<(QDataStream& out, const FloorLine& line) { return out << line.font << line.at << line.text; }
inline QDataStream& operator>>(QDataStream& in, FloorLine& line) { return in >> line.font >> line.at >> line.text; }

// Writes the pages as the program's PDF is set up (A4, no margins, 1200 per inch).
inline bool WriteFloorPdf(QIODevice& out, const QList<FloorPage>& pages)
{
    QPdfWriter writer(&out);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Millimeter));
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("Tintoral floor"));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        if (p > 0 && !writer.newPage())
            return false;
        for (const FloorLine& line : pages[p]) {
            painter.setFont(line.font);
            painter.drawText(line.at, line.text);
        }
    }
    return painter.end();
}
