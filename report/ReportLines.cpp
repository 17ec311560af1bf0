#include "report/ReportLines.h"

#include "texts/Cp1251.h"
#include "texts/Text.h"


// "*** Пpотивоpечивые pезультаты! ***" in windows-1251; the Latin p's are the original's.
const char* const ContradictionLine = "*** \xCFp\xEE\xF2\xE8\xE2\xEEp\xE5\xF7\xE8\xE2\xFB\xE5 p\xE5\xE7\xF3\xEB\xFC\xF2\xE0\xF2\xFB! ***\n";

QList<QByteArray> SplitLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

void AppendText(ReportLines& report, const char* key, TextGender gender)
{
    report.NoteKey(key);
    const char* found = FindText(key, gender);
    // The whole list is joined and split again, so a line added directly that holds a
    // line end becomes separate lines here.
    QByteArray joined;
    for (const QByteArray& line : report.Lines())
        joined += line + "\r\n";
    joined += found ? found : ContradictionLine;
    report.Lines() = SplitLines(joined);
    report.Add(QByteArray());
}

QByteArray ToCp1251(const QString& text)
{
    return cp1251::Encode(text);
}

QString FromCp1251(const QByteArray& bytes)
{
    return cp1251::Decode(bytes);
}
