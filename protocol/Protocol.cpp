#include "protocol/Protocol.h"

#include "protocol/ProtocolDocument.h"
#include "report/ReportFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>

#include <algorithm>

namespace {

// Gathers the PDF writer's many small writes and passes them on in large ones, and is the
// device the writer closes when it ends, which a QSaveFile must not be (only its commit
// finishes it). The first failure of the device below is kept and ends the passing on.
class PassOn : public QIODevice {
public:
    explicit PassOn(QIODevice& target) : m_target(target) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

    // Passes on what is gathered; the reason of a failure so far, else empty.
    QString Flush()
    {
        if (m_failure.isEmpty() && !m_gathered.isEmpty())
            m_failure = WriteEveryByte(m_target, m_gathered);
        m_gathered.clear();
        return m_failure;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        m_gathered.append(data, size);
        if (m_gathered.size() >= 256 * 1024)
            Flush();
        return size;
    }

private:
    QIODevice& m_target;
    QByteArray m_gathered;
    QString m_failure;
};

QString WritePdf(QIODevice& out, qsizetype count, const ProtocolFeed& feed, const ProtocolOptions& options)
{
    PassOn device(out);
    QPdfWriter writer(&device);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Millimeter));
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("Tintoral %1").arg(QStringLiteral(TINTORAL_VERSION)));
    QPainter painter;
    for (qsizetype k = 0; k < count; ++k) {
        QString why;
        const std::optional<ProtocolInput> input = feed(k, &why);
        if (!input)
            return why.isEmpty() ? QStringLiteral("no test for protocol %1").arg(k + 1) : why;
        if (k == 0) {
            writer.setTitle(count == 1 ? QStringLiteral("Протокол: %1").arg(RunningHeader(*input).replace(u'\t', u' '))
                                       : QStringLiteral("Протоколы обследования"));
            if (!painter.begin(&writer))
                return QStringLiteral("the PDF could not be started");
        } else if (!writer.newPage()) {
            return QStringLiteral("the PDF could not take another page");
        }
        // One protocol's document at a time: it goes once its pages are drawn.
        QTextDocument document;
        QTextCursor cursor(&document);
        AppendProtocol(cursor, *input, options, false);
        const int pages = PaginateProtocol(document, &writer);
        const QString heading = RunningHeader(*input);
        for (int page = 0; page < pages; ++page) {
            if (page > 0 && !writer.newPage())
                return QStringLiteral("the PDF could not take another page");
            PaintProtocolPage(painter, document, page, pages, heading);
        }
        // A full disk shows here: the rest is not drawn for nothing.
        if (const QString failure = device.Flush(); !failure.isEmpty())
            return failure;
    }
    if (!painter.end())
        return QStringLiteral("the PDF could not be finished");
    return device.Flush();
}

QString WriteOdt(QIODevice& out, qsizetype count, const ProtocolFeed& feed, const ProtocolOptions& options)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    for (qsizetype k = 0; k < count; ++k) {
        QString why;
        const std::optional<ProtocolInput> input = feed(k, &why);
        if (!input)
            return why.isEmpty() ? QStringLiteral("no test for protocol %1").arg(k + 1) : why;
        AppendProtocol(cursor, *input, options, k > 0, int(k));
    }
    // Made in memory first: the writer closes the device it is given, which a QSaveFile
    // must not be.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QTextDocumentWriter writer(&buffer, "odf");
    if (!writer.write(&document))
        return QStringLiteral("the ODT document could not be made");
    return WriteEveryByte(out, buffer.data());
}

ProtocolFeed FeedOf(const QList<ProtocolInput>& protocols)
{
    return [&protocols](qsizetype k, QString*) -> std::optional<ProtocolInput> { return protocols.value(k); };
}

} // namespace

std::optional<ProtocolFormat> ProtocolFormatOfName(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        return ProtocolFormat::Pdf;
    if (suffix.compare(QLatin1String("odt"), Qt::CaseInsensitive) == 0)
        return ProtocolFormat::Odt;
    return std::nullopt;
}

QString WriteProtocols(QIODevice& out, ProtocolFormat format, qsizetype count, const ProtocolFeed& feed,
                       const ProtocolOptions& options)
{
    if (count <= 0)
        return QStringLiteral("no test to make a protocol of");
    return format == ProtocolFormat::Pdf ? WritePdf(out, count, feed, options) : WriteOdt(out, count, feed, options);
}

QString SaveProtocols(const QString& path, ProtocolFormat format, qsizetype count, const ProtocolFeed& feed,
                      const ProtocolOptions& options)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (count <= 0)
        return QStringLiteral("Cannot write file %1: no test to make a protocol of").arg(absolute);
    QSaveFile file(absolute);
    if (!OpenPrivately(file, QIODevice::Unbuffered))
        return QStringLiteral("Cannot create file %1: %2").arg(absolute, file.errorString());
    QString failure = WriteProtocols(file, format, count, feed, options);
    if (failure.isEmpty())
        failure = CommitPrivately(file);
    if (!failure.isEmpty()) {
        const QString reason = failure;
        file.cancelWriting();
        return QStringLiteral("Cannot write file %1: %2").arg(absolute, reason);
    }
    return {};
}

QString SaveProtocols(const QString& path, ProtocolFormat format, const QList<ProtocolInput>& protocols,
                      const ProtocolOptions& options)
{
    return SaveProtocols(path, format, protocols.size(), FeedOf(protocols), options);
}

std::optional<QByteArray> ProtocolBytes(ProtocolFormat format, const QList<ProtocolInput>& protocols,
                                        const ProtocolOptions& options, QString* error)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const QString failure = WriteProtocols(buffer, format, protocols.size(), FeedOf(protocols), options);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return std::nullopt;
    }
    return buffer.data();
}

std::optional<ProtocolInput> ReadProtocolInput(Register& reg, const QUuid& id, bool withHistory, QString* error)
{
    std::optional<StoredTest> test = reg.Find(id);
    if (!test) {
        *error = reg.LastError().isEmpty() ? QStringLiteral("not found: %1").arg(id.toString(QUuid::WithoutBraces))
                                           : reg.LastError();
        return std::nullopt;
    }
    ProtocolInput input;
    input.test = std::move(*test);
    if (!input.test.subjectId)
        return input;
    input.subject = reg.FindSubject(*input.test.subjectId);
    if (!input.subject) {
        if (!reg.LastError().isEmpty()) {
            *error = reg.LastError();
            return std::nullopt;
        }
        // Read between a change of the register: the name the test was read with.
        Subject named;
        named.id = *input.test.subjectId;
        named.name = input.test.subjectName;
        input.subject = named;
    }
    if (!withHistory)
        return input;
    TestSelection which;
    which.subject = SubjectChoice::Of(*input.test.subjectId);
    const bool read = reg.ForEachTest(which, TestParts::Summary, [&](const StoredTest& earlier) {
        if (earlier.moment <= input.test.moment) {
            HistoryPoint point{earlier.LocalMoment(), {}};
            for (int k = 0; k < 8; ++k)
                point.ranking[size_t(k)] = earlier.ranking[k].colour;
            input.history.append(point);
        }
        return true;
    });
    if (!read) {
        *error = reg.LastError();
        return std::nullopt;
    }
    std::reverse(input.history.begin(), input.history.end()); // the register gives the newest first
    return input;
}

QString SaveRegisterProtocols(Register& reg, const QList<QUuid>& ids, const QString& path, ProtocolFormat format,
                              const ProtocolOptions& options)
{
    if (reg.IsOwnFile(path))
        return QStringLiteral("cannot write %1: it is the register itself").arg(path);
    return SaveProtocols(
        path, format, ids.size(),
        [&](qsizetype k, QString* error) { return ReadProtocolInput(reg, ids[k], options.dynamics, error); }, options);
}
