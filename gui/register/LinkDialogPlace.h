// What the two link dialogs share: how a message names the register, and their place.
#pragma once

#include <QString>

class QDialog;
class Register;
class ScreenFit;

// How a message names the register: «/path/file.sqlite», or "на сервере HOST:PORT (база DB)".
QString RegisterWhere(const Register& reg);

// A link dialog's place: centred over its parent at its designed size, kept inside the
// screen by the placement rule; its size is remembered under `key`.
ScreenFit* PlaceLinkDialog(QDialog* dialog, const QString& key);
