#include "report/ReportFile.h"

#include "report/Diag.h"

#include <QFileInfo>
#include <QSaveFile>

QString SaveReport(const QString& fileName, const QList<QByteArray>& lines)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    QSaveFile file(path);
    // Unbuffered, so that every write reaches the file at once and its failure is seen
    // here rather than lost in a flush at commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QStringLiteral("Cannot create file %1: %2").arg(path, file.errorString());
    const QByteArray bytes = ReportFileBytes(lines);
    // A short write sets no error; writing the rest makes the device say why it stopped.
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            break;
        written += n;
    }
    if (written != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("Cannot write file %1: %2").arg(path, reason);
    }
    return {};
}
