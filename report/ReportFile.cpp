#include "report/ReportFile.h"

#include "report/Lookalikes.h"
#include "report/ReportLines.h"

#include "platform/PrivateFile.h"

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
    qsizetype size = 0;
    for (const QByteArray& line : lines)
        size += line.size() + 2;
    QByteArray out;
    out.reserve(size);
    for (const QByteArray& line : lines) {
        out += line;
        out += "\r\n";
    }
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
    if (type != ReportFileType::Utf8)
        return ReportFileBytes(lines);
    return ReadableCyrillic(QString::fromUtf8(ReportAsUtf8(lines))).toUtf8();
}

QString SaveReport(const QString& fileName, const QList<QByteArray>& lines)
{
    return SaveFileBytes(fileName, ReportFileBytes(lines));
}

bool OpenPrivately(QSaveFile& file, QIODevice::OpenMode extra)
{
    if (!file.open(QIODevice::WriteOnly | extra))
        return false;
    // The new file replaces the old one by rename: what the temporary file is, the saved
    // file becomes, also over an older file that others could read.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    return true;
}

QString CommitPrivately(QSaveFile& file)
{
    if (!file.commit())
        return file.errorString();
    QString reason;
    if (!platform::RestrictToOwner(file.fileName(), &reason))
        return reason;
    return {};
}

QString SaveFileBytes(const QString& fileName, const QByteArray& bytes)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    QSaveFile file(path);
    // Unbuffered, so that every write reaches the file at once and its failure is seen
    // here rather than lost in a flush at commit.
    if (!OpenPrivately(file, QIODevice::Unbuffered))
        return QStringLiteral("Cannot create file %1: %2").arg(path, file.errorString());
    QString reason = WriteEveryByte(file, bytes);
    if (reason.isEmpty())
        reason = CommitPrivately(file);
    if (!reason.isEmpty()) {
        file.cancelWriting();
        return QStringLiteral("Cannot write file %1: %2").arg(path, reason);
    }
    return {};
}

QString WriteEveryByte(QIODevice& out, QByteArrayView bytes)
{
    // A short write sets no error; writing the rest makes the device say why it stopped.
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = out.write(bytes.data() + written, bytes.size() - written);
        if (n <= 0)
            return out.errorString();
        written += n;
    }
    return {};
}
