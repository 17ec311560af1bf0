// Every message the windows show about a register, its server or a file of the user's goes
// through FailureMessage: the failure's facts (its reason and the codes behind it: SQLite's
// result code, PostgreSQL's SQLSTATE, errno) become the Russian sentence of RussianReason,
// which names the user's own file or server, says the cause in words and what to do. The
// English reason goes to the log (the category "tintoral.failure"), never into the window.
#pragma once

#include "register/RussianReasons.h"

#include <QString>

// `what` opens the sentence ("Картотека недоступна", "Тест не сохранён в картотеке"), or is
// empty; `where` the register the user chose (a file path or a postgresql:// address) or the
// file they chose to write, named in place of any temporary file.
QString FailureMessage(const QString& what, const FailureFacts& failure, const QString& where,
                       FailurePlace place = FailurePlace::Register);

// The same in the application's error box, `more` (a sentence of what became of the work)
// after it.
void ShowFailure(const QString& what, const FailureFacts& failure, const QString& where,
                 FailurePlace place = FailurePlace::Register, const QString& more = {});

