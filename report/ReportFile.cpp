#include "report/ReportFile.h"

#include "report/ReportLines.h"

#include <QFileInfo>
#include <QSaveFile>

const ReportFileTypeInfo& FileTypeInfo(ReportFileType type)
{
    for (const ReportFileTypeInfo& info : ReportFileTypes)
        if (info.type == type)
            return info;
    return ReportFileTypes[0];
}

ReportFileType ChooseReportFileType(const QString& nameFilter, const QString& fileName)
{
    const ReportFileTypeInfo* chosen = &ReportFileTypes[0];
    for (const ReportFileTypeInfo& info : ReportFileTypes)
        if (nameFilter == QString::fromUtf8(info.nameFilter))
            chosen = &info;
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.compare(QLatin1String(chosen->suffix), Qt::CaseInsensitive) == 0)
        return chosen->type;
    for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive})
        for (const ReportFileTypeInfo& info : ReportFileTypes)
            if (suffix.compare(QLatin1String(info.suffix), cs) == 0)
                return info.type;
    return chosen->type;
}

QByteArray ReportFileBytes(const QList<QByteArray>& lines)
{
    QByteArray out;
    for (const QByteArray& line : lines)
        out += line + "\r\n";
    return out;
}

QByteArray ReportAsUtf8(const QList<QByteArray>& lines)
{
    QByteArray out;
    for (const QByteArray& line : lines)
        out += FromCp1251(line).toUtf8() + '\n';
    return out;
}

QByteArray ReportTextBytes(ReportFileType type, const QList<QByteArray>& lines)
{
    return type == ReportFileType::Utf8 ? ReportAsUtf8(lines) : ReportFileBytes(lines);
}

QString SaveReport(const QString& fileName, const QList<QByteArray>& lines)
{
    return SaveFileBytes(fileName, ReportFileBytes(lines));
}

QString SaveFileBytes(const QString& fileName, const QByteArray& bytes)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    QSaveFile file(path);
    // Unbuffered, so that every write reaches the file at once and its failure is seen
    // here rather than lost in a flush at commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QStringLiteral("Cannot create file %1: %2").arg(path, file.errorString());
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
