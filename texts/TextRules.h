// Rules that every catalogue text obeys: the key grammar, the full key set and the
// layout of each table's texts. Shared by the build-time text compiler (textc --check)
// and the catalogue test, so an author and the build see the same verdicts.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace textrules {

constexpr int LineWidth = 74;

// Table number 6 to 14 of a well-formed key, or -1 when the key breaks the grammar.
int TableOfKey(const QByteArray& key);

// Every key the grammar allows, table by table in catalogue order (484 keys).
QList<QByteArray> AllKeys();

// The norm-factor line a text of tables 6 to 10 opens with, as UTF-8 text.
QString NormFactorLine(const QByteArray& key);

// The grey-table heading names allowed for a table-11 key (one or two variants).
QStringList GreyHeadings(const QByteArray& key);

// The title that opens a table-14 text.
QString StructureTitle(const QByteArray& key);

// Everything wrong with one stored text (windows-1251 bytes), each message naming the rule.
QStringList CheckText(const QByteArray& key, const QByteArray& text);

// The prose of one text (UTF-8, as laid out), paragraph by paragraph, each joined into one
// line of single blanks: the fixed literals (norm-factor line, table-9 sub-headings, the
// grey heading, the table-14 title) and empty lines left out.
QStringList ProseParagraphs(const QByteArray& key, const QString& text);

// Keys missing from, doubled in or foreign to the given list, for the given tables.
QStringList CheckKeySet(const QList<QByteArray>& keys, const QList<int>& tables);

} // namespace textrules
