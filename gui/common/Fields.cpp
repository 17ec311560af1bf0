/*
 * Builds a line edit owned by its parent and ties it to a label that the caller has already
 * created.
 */
#include "gui/common/Fields.h"

#include <QLabel>
#include <QLineEdit>

QLineEdit* NewClearableLine(const QString& objectName, const QString& hint, QLabel* label, QWidget* parent)
{
    auto* line = new QLineEdit(parent);
    line->setObjectName(objectName);
    line->setPlaceholderText(hint);
    line->setClearButtonEnabled(true);
    label->setBuddy(line);
    return line;
}
