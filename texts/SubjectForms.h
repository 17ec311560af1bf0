// The forms of a text that agree with the subject's grammatical gender, and how the sources
// mark them (texts/README.md): "{он|она}" the masculine and the feminine form, "{=его}" a
// form from the list below that agrees with something else and stays as it is.
#pragma once

#include <QString>
#include <QStringList>

namespace subjectforms {

// The masculine forms that may agree with the subject: pronouns, сам, the names of the
// subject, short adjectives and participles, the instrumental of predicative adjectives,
// past-tense verbs and a few role nouns, in lower case. Every one of them stands marked in
// the sources.
const QStringList& AgreeingForms();
bool IsAgreeingForm(const QString& word); // any case

struct Rendered {
    QString masculine;
    QString feminine;
    QStringList fixed;  // the forms marked {=…}, in order
    QStringList errors; // the notation broken or a form left unmarked, one message each
};

// One source line with its marks resolved into both renderings, and what is wrong with it.
Rendered RenderLine(const QString& line);

} // namespace subjectforms
