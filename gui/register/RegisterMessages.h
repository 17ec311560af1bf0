// Every message the register's windows show about a register, its server or a file saved
// from it goes through RegisterMessage: the register's and the driver's one-line reasons
// (English, as the log and tintoral-cli keep them) become the Russian sentence of
// RussianReason, which names the user's own file or server, says the cause in words and
// what to do.
#pragma once

#include <QString>

struct FailureFacts; // register/RussianReasons.h

// `what` opens the sentence ("Картотека недоступна", "Тест не сохранён в картотеке"), or is
// empty; `reason` is the register's or driver's reason; `location` the register the user
// chose (a file path or a postgresql:// address), named in place of any temporary file.
QString RegisterMessage(const QString& what, const QString& reason, const QString& location);
// The same for a failure whose codes are known (the register's or the driver's), which
// tell its cause.
QString RegisterMessage(const QString& what, const FailureFacts& failure, const QString& location);
