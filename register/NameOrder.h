// The order of subjects' names as the register lists them, as bytes the database can keep
// and index: comparing two keys byte by byte gives the order of Russian collation for
// Cyrillic and Latin names, case aside (Cyrillic before Latin, digits and punctuation
// before both, е before ё only where the names are otherwise alike). The program computes
// the key itself, so the order does not change with the ICU on a machine.
#pragma once

#include <QByteArray>
#include <QStringView>

QByteArray NameOrderKey(QStringView name);
