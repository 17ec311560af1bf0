// The lines of one report while it is composed, and the one way a text enters them.
#pragma once

#include "texts/Text.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Lines are windows-1251 bytes without line ends (a line added directly may hold some;
// the next AppendText splits it).
class ReportLines {
public:
    void Add(const QByteArray& line) { m_lines.append(line); }
    const QList<QByteArray>& Lines() const { return m_lines; }
    QList<QByteArray>& Lines() { return m_lines; }
    // Every key handed to AppendText, in order.
    const QList<QByteArray>& Keys() const { return m_keys; }
    void NoteKey(const QByteArray& key) { m_keys.append(key); }

private:
    QList<QByteArray> m_lines;
    QList<QByteArray> m_keys;
};

// Stands in for a text the catalogue lacks.
extern const char* const ContradictionLine;

// Appends the text stored under the key in the given rendering (or the contradiction line)
// and one empty line.
void AppendText(ReportLines& report, const char* key, TextGender gender = TextGender::Masculine);

// Splits at CR, LF or CR LF; a line end that closes the text adds no further line.
QList<QByteArray> SplitLines(const QByteArray& text);

// UTF-8 text to windows-1251 bytes, and back.
QByteArray ToCp1251(const QString& text);
QString FromCp1251(const QByteArray& bytes);
