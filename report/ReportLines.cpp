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
    // As if the whole list were joined with CR LF and split again: a line added directly
    // that holds a line end becomes separate lines, every other line stays as it is (a line
    // and its CR LF split apart from the rest), and the text's lines follow.
    QList<QByteArray>& lines = report.Lines();
    for (qsizetype k = 0; k < lines.size(); ++k) {
        if (!lines[k].contains('\r') && !lines[k].contains('\n'))
            continue;
        const QList<QByteArray> parts = SplitLines(lines[k] + "\r\n");
        lines.remove(k);
        for (qsizetype p = 0; p < parts.size(); ++p)
            lines.insert(k + p, parts[p]);
        k += parts.size() - 1;
    }
    lines.append(SplitLines(QByteArray(found ? found : ContradictionLine)));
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
