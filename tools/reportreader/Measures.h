// Measures of the prose of whole reports: how many sentences turn on ", а", how often the
// hedge "скорее" stands, and which closes of a digit-0 text vouch that nothing is wrong.
#pragma once

#include "tools/reportreader/Reading.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace reader {

// A sentence that turns on the conjunction "а" after a comma (", а", ", а не…").
bool TurnsOnA(const QString& sentence);
// How many times "скорее" stands in the text as a word.
int RatherCount(const QString& text);
// The digit of the norm-factor line of a text of tables 6 to 10; -1 for other tables and
// a line without a digit.
int NormDigit(const QByteArray& key);

// Sentences, ", а" turns and "скорее" of the texts a report prints, overall and by table.
struct ProseMeasures {
    int sentences = 0, aTurns = 0, rather = 0;
    QMap<int, int> sentencesByTable, aTurnsByTable, ratherByTable;

    void Add(const ProseMeasures& other);
    // ", а" turns per sentence, 0 when there are no sentences.
    double AShare() const { return sentences ? double(aTurns) / sentences : 0.0; }
};
ProseMeasures MeasuresOf(const QList<PrintedText>& texts);

// The close of a digit-0 text that vouches for the subject: the last sentence of one of its
// paragraphs holds a phrase of the list (compared folded, as a part of the sentence).
struct VouchingClose {
    QByteArray key;
    QString sentence;
    QString phrase;
};
QList<VouchingClose> VouchingCloses(const QList<PrintedText>& texts, const QStringList& phrases);
// Every text of the catalogue (masculine rendering) as PrintedText, chapter 0.
QList<PrintedText> CatalogueTexts();

} // namespace reader
