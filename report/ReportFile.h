// Saving a report as a text file: the one save path of every front end.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Writes the lines as windows-1251 bytes, each followed by CR LF. The file is replaced
// only once the whole report is on disk, so a failed save leaves an existing file as it
// was. Returns an empty string on success, else the reason, e.g. "Cannot create file /x/y".
QString SaveReport(const QString& fileName, const QList<QByteArray>& lines);
