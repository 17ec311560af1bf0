#include "report/ReportFile.h"

#include "report/Diag.h"

#include <QFileInfo>
#include <QSaveFile>

QString SaveReport(const QString& fileName, const QList<QByteArray>& lines)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot create file %1: %2").arg(path, file.errorString());
    const QByteArray bytes = ReportFileBytes(lines);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("Cannot write file %1: %2").arg(path, reason);
    }
    return {};
}
