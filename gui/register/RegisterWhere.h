// How the link dialogs' messages name the register they act on.
#pragma once

#include <QString>

class Register;

// «/path/file.sqlite», or "на сервере HOST:PORT (база DB)".
QString RegisterWhere(const Register& reg);
