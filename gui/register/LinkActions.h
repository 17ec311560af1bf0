// Tests by link in the register window: "Пригласить по ссылке…" and "Ссылки испытуемого…"
// for the selected subject, and what the two link dialogs share.
#pragma once

#include <QString>

class QDialog;
class QMenu;
class QWidget;
class Register;
class RegisterWindow;
class ScreenFit;

// Adds the two actions to `menu` (object names InviteByLink and SubjectLinks); they follow
// the window's subject list and are disabled while no subject is selected.
void AddLinkActions(RegisterWindow& window, QMenu* menu);

// How a message names the register: «/path/file.sqlite», or "на сервере HOST:PORT (база DB)".
QString RegisterWhere(const Register& reg);

// A link dialog's place: centred over its parent at its designed size, kept inside the
// screen by the placement rule; its size is remembered under `key`.
ScreenFit* PlaceLinkDialog(QDialog* dialog, const QString& key);
