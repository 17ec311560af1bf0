/*
 * Joins an opening phrase to the Russian sentence for a failure; a bare reason is first wrapped as
 * facts without codes.
 */
#include "gui/register/RegisterMessages.h"

#include "register/RussianReasons.h"

QString RegisterMessage(const QString& what, const QString& reason, const QString& location)
{
    FailureFacts facts;
    facts.text = reason;
    return RegisterMessage(what, facts, location);
}

QString RegisterMessage(const QString& what, const FailureFacts& failure, const QString& location)
{
    const QString sentence = RussianReason(failure, location);
    if (what.isEmpty())
        return sentence;
    // The sentence goes on after the colon, so its first letter is lowered.
    return QStringLiteral("%1: %2").arg(what, sentence.left(1).toLower() + sentence.mid(1));
}
