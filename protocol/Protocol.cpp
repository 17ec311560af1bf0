/*
 * Turns stored tests into finished documents, for a file, a byte array or a paged device. A feed
 * yields one protocol at a time by index, so reading from the register and drawing interleave. PDF
 * and printing share one page loop, which lays each protocol out on the target device before
 * painting it; ODT collects all protocols into a single text document and finishes its package in
 * memory. Failures travel up as a non-empty string, and the file-saving functions put the path in
 * front of the reason. The register functions at the end assemble a protocol's input and supply it
 * through the same feed.
 */
#include "protocol/Protocol.h"

#include "protocol/OdtPackage.h"
#include "protocol/ProtocolDocument.h"
#include "register/PgAddress.h"
#include "report/ReportFile.h"
#include "version/Version.h"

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
#include <functional>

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
        // Once a failure is kept, later bytes are dropped rather than written after a gap.
        // Clearing the gathered bytes in that case too keeps memory from growing while the writer
        // goes on.
        if (m_failure.isEmpty() && !m_gathered.isEmpty())
            m_failure = WriteEveryByte(m_target, m_gathered);
        m_gathered.clear();
        return m_failure;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Reports full success even after the target has failed, so the PDF writer never learns of it:
    // the reason comes out only through Flush, which the caller must ask for.
    qint64 writeData(const char* data, qint64 size) override
    {
        m_gathered.append(data, size);
        // Tested after the append, so a single write larger than 262144 bytes is passed on whole,
        // and up to 262143 bytes may wait for the next Flush.
        if (m_gathered.size() >= 256 * 1024)
            Flush();
        return size;
    }

private:
    QIODevice& m_target;
    QByteArray m_gathered;
    QString m_failure;
};

// Draws the protocols page by page on a paged device whose painter's origin is the
// paper's top left (A4, no margins of its own); `started` is told of the first protocol
// before the painter begins, `drawn` after each protocol, and may stop the drawing with a
// reason.
QString DrawProtocols(QPagedPaintDevice& device, qsizetype count, const ProtocolFeed& feed,
                      const ProtocolOptions& options, const std::function<void(const ProtocolInput&)>& started,
                      const std::function<QString()>& drawn)
{
    QPainter painter;
    for (qsizetype k = 0; k < count; ++k) {
        QString why;
        const std::optional<ProtocolInput> input = feed(k, &why);
        if (!input)
            return why.isEmpty() ? QStringLiteral("no test for protocol %1").arg(k + 1) : why;
        // The painter begins only once the first protocol has been read, so a feed that fails at
        // once leaves the device unstarted. Beginning also opens the first page, hence newPage
        // only from the second protocol on.
        if (k == 0) {
            if (started)
                started(*input);
            if (!painter.begin(&device))
                return QStringLiteral("the document could not be started");
        } else if (!device.newPage()) {
            return QStringLiteral("the document could not take another page");
        }
        // One protocol's document at a time: it goes once its pages are drawn.
        QTextDocument document;
        QTextCursor cursor(&document);
        // No page break is asked of the document: the device has already turned to a new page, and
        // each protocol has a document of its own.
        AppendProtocol(cursor, *input, options, false);
        // The layout depends on the device's resolution, so it must be made for the device that is
        // painted on. It also has to be complete before the first page is painted, since every
        // page states the total; numbering restarts with each protocol.
        const int pages = PaginateProtocol(document, &device);
        const QString heading = RunningHeader(*input);
        // Page 0 goes on the page already open. Protocols of 3 and 2 pages take one page from
        // begin, two from this loop, one between the protocols and one more here: five in all.
        for (int page = 0; page < pages; ++page) {
            if (page > 0 && !device.newPage())
                return QStringLiteral("the document could not take another page");
            PaintProtocolPage(painter, document, page, pages, heading);
        }
        if (drawn)
            if (const QString failure = drawn(); !failure.isEmpty())
                return failure;
    }
    if (!painter.end())
        return QStringLiteral("the document could not be finished");
    return {};
}

QString DocumentTitle(qsizetype count, const ProtocolInput& first)
{
    // The running header separates name and moment with a tab, which becomes a space in the title.
    return count == 1 ? QStringLiteral("Протокол: %1").arg(RunningHeader(first).replace(u'\t', u' '))
                      : QStringLiteral("Протоколы обследования");
}

QString WritePdf(QIODevice& out, qsizetype count, const ProtocolFeed& feed, const ProtocolOptions& options)
{
    // Declared before the writer so that it outlives it: the writer still holds this device when
    // it is destroyed.
    PassOn device(out);
    QPdfWriter writer(&device);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Millimeter));
    // Pagination and painting take their scale from this figure: 1200 / 25.4 is about 47.2 device
    // units to a millimetre, and a first line's indent is multiplied by 1200 / 96 = 12.5.
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("Tintoral %1").arg(QStringLiteral(TINTORAL_VERSION)));
    const QString failure = DrawProtocols(
        writer, count, feed, options, [&](const ProtocolInput& first) { writer.setTitle(DocumentTitle(count, first)); },
        // A full disk shows after each protocol: the rest is not drawn for nothing.
        [&] { return device.Flush(); });
    // The last flush carries what stayed below the threshold and what the writer added when the
    // painter ended. After a failure the gathered rest is not passed on, but the target may
    // already hold part of a PDF.
    return failure.isEmpty() ? device.Flush() : failure;
}

QString WriteOdt(QIODevice& out, qsizetype count, const ProtocolFeed& feed, const ProtocolOptions& options)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    using namespace protocolpage;
    // The header belongs to the whole ODT, not to one protocol, so with several protocols it keeps
    // this general wording.
    OdtPage page{QStringLiteral("Протоколы обследования"), QStringLiteral("Полный цветовой тест Люшера"),
                 PageMillimetres.width() - MarginMillimetres.left() - MarginMillimetres.right(),
                 MarginMillimetres.left(), MarginMillimetres.top(), MarginMillimetres.right(), MarginMillimetres.bottom()};
    for (qsizetype k = 0; k < count; ++k) {
        QString why;
        const std::optional<ProtocolInput> input = feed(k, &why);
        if (!input)
            return why.isEmpty() ? QStringLiteral("no test for protocol %1").arg(k + 1) : why;
        if (count == 1) {
            // One protocol: its running header names whose and when, as the PDF's later pages.
            const QString heading = RunningHeader(*input);
            // The name is what stands before the first tab; the second section runs to the end of
            // the string.
            page.headerLeft = heading.section(u'\t', 0, 0);
            page.headerRight = heading.section(u'\t', 1);
        }
        // The index goes into the name of the dynamics picture (tintoral-dynamics-0.png, then -1).
        // In one shared document, equal names would make a later picture replace an earlier one.
        AppendProtocol(cursor, *input, options, k > 0, int(k));
    }
    // Made in memory first: the writer closes the device it is given, which a QSaveFile
    // must not be.
    MarkKeptForOdt(document);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to tell it from.
    QTextDocumentWriter writer(&buffer, "odf");
    if (!writer.write(&document))
        return QStringLiteral("the ODT document could not be made");
    QString why;
    const std::optional<QByteArray> finished = FinishOdtPackage(buffer.data(), page, &why);
    if (!finished)
        return why;
    // The target gets its first byte only here, so a failure in any earlier step leaves it
    // untouched, unlike with a PDF.
    return WriteEveryByte(out, *finished);
}

ProtocolFeed FeedOf(const QList<ProtocolInput>& protocols)
{
    // The list is captured by reference and must outlive the feed. An index out of range would
    // give a default protocol instead of a failure, so callers pass the list's own size as the
    // count.
    return [&protocols](qsizetype k, QString*) -> std::optional<ProtocolInput> { return protocols.value(k); };
}

} // namespace

std::optional<ProtocolFormat> ProtocolFormatOfName(const QString& fileName)
{
    // Only the part after the last dot counts: "a.pdf.odt" is an ODT, and a name without a dot
    // gives nullopt.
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
    // Without this a PDF would end a painter that never began, and an ODT would come out with no
    // protocol in it.
    if (count <= 0)
        return QStringLiteral("no test to make a protocol of");
    return format == ProtocolFormat::Pdf ? WritePdf(out, count, feed, options) : WriteOdt(out, count, feed, options);
}

QString SaveProtocols(const QString& path, ProtocolFormat format, qsizetype count, const ProtocolFeed& feed,
                      const ProtocolOptions& options)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Checked before the file is opened, so that an empty request creates nothing on disk.
    if (count <= 0)
        return QStringLiteral("Cannot write file %1: no test to make a protocol of").arg(absolute);
    QSaveFile file(absolute);
    if (!OpenPrivately(file, QIODevice::Unbuffered))
        return QStringLiteral("Cannot create file %1: %2").arg(absolute, file.errorString());
    QString failure = WriteProtocols(file, format, count, feed, options);
    // Committed only after every byte was written; a failed commit is handled like a failed write.
    if (failure.isEmpty())
        failure = CommitPrivately(file);
    if (!failure.isEmpty()) {
        const QString reason = failure;
        file.cancelWriting();
        return QStringLiteral("Cannot write file %1: %2").arg(absolute, reason);
    }
    return {};
}

QString PrintProtocols(QPagedPaintDevice& device, const QList<ProtocolInput>& protocols, const ProtocolOptions& options)
{
    if (protocols.isEmpty())
        return QStringLiteral("no test to make a protocol of");
    // Nothing is gathered or flushed here, so neither callback is needed; the page loop skips
    // empty ones.
    return DrawProtocols(device, protocols.size(), FeedOf(protocols), options, nullptr, nullptr);
}

QPageLayout ProtocolPageLayout()
{
    // Must stay equal to the layout WritePdf sets: the page painter adds the margins itself, and
    // margins here would shift everything by their width.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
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

QString ProtocolServerName(const Register* reg)
{
    // A null register and a location that does not parse as a server address both end as an empty
    // name.
    const std::optional<PgAddress> address = reg ? PgAddress::Parse(reg->Location(), nullptr) : std::nullopt;
    return address ? address->host : QString();
}

std::optional<ProtocolInput> ReadProtocolInput(Register& reg, const QUuid& id, bool withHistory, QString* error)
{
    std::optional<StoredTest> test = reg.Find(id);
    // `error` must not be null in this function. An empty LastError tells a test that does not
    // exist from a register that could not be read.
    if (!test) {
        *error = reg.LastError().isEmpty() ? QStringLiteral("not found: %1").arg(id.toString(QUuid::WithoutBraces))
                                           : reg.LastError();
        return std::nullopt;
    }
    ProtocolInput input;
    input.test = std::move(*test);
    // A test without a subject has no history to look up, even when one was asked for.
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
        // Only the id and name are known, so the protocol shows the birth date and sex as not
        // given. The history is still read by the id.
        named.id = *input.test.subjectId;
        named.name = input.test.subjectName;
        input.subject = named;
    }
    if (!withHistory)
        return input;
    TestSelection which;
    which.subject = SubjectChoice::Of(*input.test.subjectId);
    const bool read = reg.ForEachTest(which, TestParts::Summary, [&](const StoredTest& earlier) {
        // The test itself is included, later ones are not. For the second of three tests the
        // register gives 3, 2, 1; this keeps 2, 1, and the reversal below makes 1, 2, the
        // left-to-right order of the chart.
        if (earlier.moment <= input.test.moment) {
            input.history.append(HistoryPoint{earlier.LocalMoment(), earlier.Ranking()});
        }
        return true;
    });
    // A history cut short by an error is not used: the whole protocol fails rather than show an
    // incomplete chart.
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
    // Checked first because saving replaces whatever file stands at the path, which here would be
    // the register being read.
    if (reg.IsOwnFile(path))
        return QStringLiteral("cannot write %1: it is the register itself").arg(path);
    return SaveProtocols(
        path, format, ids.size(),
        [&](qsizetype k, QString* error) { return ReadProtocolInput(reg, ids[k], options.dynamics, error); }, options);
}
