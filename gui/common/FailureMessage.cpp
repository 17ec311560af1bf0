/*
 * Turns one failure into two texts: a technical line for the log and a Russian sentence for the
 * window. ShowFailure builds on FailureMessage, so showing a failure also logs it.
 */
#include "gui/common/FailureMessage.h"

#include "gui/common/Application.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(FailureLog, "tintoral.failure")

} // namespace

QString FailureMessage(const QString& what, const FailureFacts& failure, const QString& where, FailurePlace place)
{
    // One line: what failed where, the English reason, and the codes it came with.
    const QString code = failure.sqlError.nativeErrorCode();
    QString line = (what.isEmpty() ? QString() : what + QStringLiteral(" — ")) + where + QStringLiteral(": ") + failure.text;
    if (!code.isEmpty())
        line += QStringLiteral(" [%1 %2]").arg(failure.driver, code);
    if (failure.errnoValue)
        line += QStringLiteral(" [errno %1]").arg(failure.errnoValue);
    // Passed through "%s" so that a percent sign in a path or reason is not read as a format.
    qCWarning(FailureLog, "%s", qUtf8Printable(line));
    const QString sentence = RussianReason(failure, where, place);
    if (what.isEmpty())
        return sentence;
    // The reason now continues after a colon, so its first letter is lowered: "Файл занят" becomes
    // "…: файл занят".
    return QStringLiteral("%1: %2").arg(what, sentence.left(1).toLower() + sentence.mid(1));
}

void ShowFailure(const QString& what, const FailureFacts& failure, const QString& where, FailurePlace place,
                 const QString& more)
{
    const QString text = FailureMessage(what, failure, where, place);
    ShowErrorBox(more.isEmpty() ? text : text + u' ' + more);
}
