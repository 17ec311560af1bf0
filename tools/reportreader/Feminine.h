// The reports of a female subject: every form that agrees with the subject must read in the
// feminine. The forms of the agreeing list that a source marks {=…} agree with something
// else ("его" of a thing, "склонен" after "человек") and may stay.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace reader {

// The forms each entry of the text sources in `dir` (table*.txt) marks {=…}, by key.
std::optional<QMap<QByteArray, QStringList>> FixedFormsOfSources(const QString& dir, QString* error);

// An agreeing form left in the masculine in a text of a female subject's report.
struct MasculineLeft {
    QByteArray key;
    QString word;
};

// The agreeing forms the feminine text of `key` prints beyond those its source keeps on
// purpose (`fixed`, counted: two "его" and one {=его} leave one).
QList<MasculineLeft> MasculineFormsLeft(const QByteArray& key, const QStringList& paragraphs, const QStringList& fixed);

} // namespace reader
