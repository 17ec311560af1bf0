// Where documents go and what they are called: the names a save dialog suggests, the folder
// it opens in, and the examiner's name that every protocol prints. Qt Core only.
#pragma once

#include "settings/Settings.h"

#include <QDate>
#include <QSettings>
#include <QString>

// "<name> <YYYY-MM-DD>.<suffix>", or "<name> <YYYY-MM-DD> <kind>.<suffix>" where a kind of
// document is named ("протокол": ProtocolWord), "Без имени" when the name is empty. Characters that a file
// system refuses or that Windows and macOS reserve (/ \ : * ? " < > | and control
// characters) become "_", blanks around the name and dots at its end go, and a long name is
// cut (at a character, never inside one) so that the whole name stays within 255 bytes of
// UTF-8, the limit of common file systems.
QString SuggestedFileName(const QString& name, const QDate& date, const QString& suffix, const QString& kind = {});

// The word a protocol's suggested name carries, so that the report and the protocol of one
// test saved side by side as PDF do not take each other's name.
inline QString ProtocolWord() { return QStringLiteral("протокол"); }

// The folder a save dialog opens in: the last folder saved to while it still exists, else
// the user's Documents folder, else the home folder (Settings::SaveFolder, or the export's).
QString SaveFolder(const QSettings& settings, const Setting<QString>& folder = Settings::SaveFolder);
// Remembers the folder of a file just saved, for the next save.
void RememberSaveFolder(QSettings& settings, const QString& savedFile,
                        const Setting<QString>& folder = Settings::SaveFolder);

// The examiner printed on every protocol; empty when none is set.
QString ExaminerName(const QSettings& settings);
void SetExaminerName(QSettings& settings, const QString& name);
