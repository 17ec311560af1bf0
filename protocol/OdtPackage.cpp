/*
 * Turns the ODT package that Qt's writer made into the finished document, wholly in memory.
 * FinishOdtPackage loads libzip through Zip(), unpacks the entries with ReadPackage, passes
 * content.xml through Rewrite, puts its own styles.xml in place and packs the result with
 * WritePackage. Rewrite goes over the content twice: Read first gathers fills and column widths,
 * then the second pass changes the elements with those facts at hand. Cells are matched between
 * the passes by their running number alone, so both must count them the same way. The only shared
 * state is the table of library functions, filled once.
 */
#include "protocol/OdtPackage.h"

#ifdef TINTORAL_NO_LIBZIP

// A build without libzip (Windows, for now) keeps the package Qt's writer made.
std::optional<QByteArray> FinishOdtPackage(const QByteArray& qtOdt, const OdtPage&, QString*) { return qtOdt; }

#else

#include <QHash>
#include <QLibrary>
#include <QList>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zip.h>

#include <memory>

namespace {

// Elements and attributes are compared by namespace address, not by prefix, since a prefix is only
// a document's local choice.
const QString OfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString StyleNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QString TableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString TextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString FoNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");

// Every table row is pointed at this one style, which Rewrite adds to the automatic styles under
// the same name.
const QString RowStyle = QStringLiteral("TintoralRow");

// The package library (and libcrypto and libbz2 behind it) is loaded when the first ODT is
// written, not when the program starts: most runs never write one.
#define TINTORAL_ZIP_FUNCTIONS(X) \
    X(zip_error_init) \
    X(zip_error_strerror) \
    X(zip_source_buffer_create) \
    X(zip_open_from_source) \
    X(zip_source_free) \
    X(zip_get_num_entries) \
    X(zip_stat_index) \
    X(zip_strerror) \
    X(zip_fopen_index) \
    X(zip_fread) \
    X(zip_fclose) \
    X(zip_discard) \
    X(zip_source_keep) \
    X(zip_source_buffer) \
    X(zip_file_add) \
    X(zip_set_file_compression) \
    X(zip_close) \
    X(zip_source_open) \
    X(zip_source_read) \
    X(zip_source_close)

// One pointer for each function in the list above, under the function's own name, so a call reads
// Zip().zip_close(...). A function used anywhere below must be in that list.
struct ZipLibrary {
// The type comes from the declaration in zip.h; decltype does not evaluate its operand, so this
// creates no link-time need for the library.
#define TINTORAL_ZIP_POINTER(f) decltype(&::f) f = nullptr;
    TINTORAL_ZIP_FUNCTIONS(TINTORAL_ZIP_POINTER)
#undef TINTORAL_ZIP_POINTER
    QString error; // empty once every function is found
};

// The first call loads the library and later ones return the same table, a failed load included:
// it is not tried again in this run. Initialising a local static is thread-safe in C++.
const ZipLibrary& Zip()
{
    static const ZipLibrary loaded = [] {
        ZipLibrary lib;
        // Stays loaded when the QLibrary object goes: its functions are kept.
        QLibrary library(QStringLiteral(TINTORAL_LIBZIP_SONAME));
        if (!library.load()) {
            lib.error = QStringLiteral("cannot load the package library: %1").arg(library.errorString());
            return lib;
        }
// Returns at the first function not found, which leaves the later pointers null. So `error` has to
// be checked before any function is called, as FinishOdtPackage does.
#define TINTORAL_ZIP_RESOLVE(f)                                                                                \
    lib.f = reinterpret_cast<decltype(lib.f)>(library.resolve(#f));                                           \
    if (!lib.f) {                                                                                            \
        lib.error = QStringLiteral("the package library %1 has no %2").arg(library.fileName(), QStringLiteral(#f)); \
        return lib;                                                                                          \
    }
        TINTORAL_ZIP_FUNCTIONS(TINTORAL_ZIP_RESOLVE)
#undef TINTORAL_ZIP_RESOLVE
        return lib;
    }();
    return loaded;
}

QString Why(zip_error_t* error) { return QString::fromUtf8(Zip().zip_error_strerror(error)); }

// Discarding closes an archive without writing anything, which suits one opened only for reading.
struct ZipCloser {
    void operator()(zip_t* archive) const { Zip().zip_discard(archive); }
};

// Every entry of a package, by name, in its order.
std::optional<QList<std::pair<QString, QByteArray>>> ReadPackage(const QByteArray& bytes, QString* error)
{
    zip_error_t why;
    Zip().zip_error_init(&why);
    // The 0 tells libzip not to free the data: it reads straight from `bytes`, which must stay
    // alive and unchanged while the archive is open.
    zip_source_t* source = Zip().zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &why);
    if (!source) {
        *error = Why(&why);
        return std::nullopt;
    }
    // Once opened, the archive owns the source and releases it itself; after a failed open the
    // source is still ours, hence the free below.
    std::unique_ptr<zip_t, ZipCloser> archive(Zip().zip_open_from_source(source, ZIP_RDONLY, &why));
    if (!archive) {
        Zip().zip_source_free(source);
        *error = Why(&why);
        return std::nullopt;
    }
    QList<std::pair<QString, QByteArray>> entries;
    const zip_int64_t count = Zip().zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t k = 0; k < count; ++k) {
        zip_stat_t stat;
        // The size must be known, as the buffer below is made from it.
        if (Zip().zip_stat_index(archive.get(), zip_uint64_t(k), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
            *error = QString::fromUtf8(Zip().zip_strerror(archive.get()));
            return std::nullopt;
        }
        // Left uninitialised because the read below either fills all of it or the function gives
        // up.
        QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
        zip_file_t* file = Zip().zip_fopen_index(archive.get(), zip_uint64_t(k), 0);
        const zip_int64_t read = file ? Zip().zip_fread(file, data.data(), stat.size) : -1;
        if (file)
            Zip().zip_fclose(file);
        // A short read fails the whole package, as does an entry that could not be opened, which
        // counts as -1.
        if (read != zip_int64_t(stat.size)) {
            *error = QString::fromUtf8(Zip().zip_strerror(archive.get()));
            return std::nullopt;
        }
        entries.append({QString::fromUtf8(stat.name), data});
    }
    return entries;
}

// The entries as a package in memory: the mimetype first and stored, the rest deflated.
std::optional<QByteArray> WritePackage(const QList<std::pair<QString, QByteArray>>& entries, QString* error)
{
    zip_error_t why;
    Zip().zip_error_init(&why);
    zip_source_t* target = Zip().zip_source_buffer_create(nullptr, 0, 0, &why);
    if (!target) {
        *error = Why(&why);
        return std::nullopt;
    }
    zip_t* archive = Zip().zip_open_from_source(target, ZIP_TRUNCATE, &why);
    if (!archive) {
        // As in ReadPackage, a failed open leaves the source to the caller.
        Zip().zip_source_free(target);
        *error = Why(&why);
        return std::nullopt;
    }
    Zip().zip_source_keep(target); // read back after the archive is closed
    // For failures while the archive is still open: the discard drops the archive's hold on
    // `target`, the free drops the extra one taken by zip_source_keep. Both are needed.
    auto fail = [&](const QString& reason) -> std::optional<QByteArray> {
        *error = reason;
        Zip().zip_discard(archive);
        Zip().zip_source_free(target);
        return std::nullopt;
    };
    for (const auto& [name, data] : entries) {
        // The data stays with `entries` until the archive is closed.
        zip_source_t* source = Zip().zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        // A successful add hands the source over to the archive; after a failed one it must be
        // freed here, unless it was never made.
        const zip_int64_t index = source ? Zip().zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (source)
                Zip().zip_source_free(source);
            return fail(QString::fromUtf8(Zip().zip_strerror(archive)));
        }
        // OpenDocument wants the mimetype uncompressed at the front, so that a program can tell
        // the file's type from its first bytes without unpacking.
        const bool stored = name == QLatin1String("mimetype");
        if (Zip().zip_set_file_compression(archive, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0)
            return fail(QString::fromUtf8(Zip().zip_strerror(archive)));
    }
    // The entries are compressed and written only here, so most errors in the data show up at this
    // call. A failed close leaves the archive open, and it still has to be discarded.
    if (Zip().zip_close(archive) != 0) {
        const QString reason = QString::fromUtf8(Zip().zip_strerror(archive));
        Zip().zip_discard(archive);
        Zip().zip_source_free(target);
        *error = reason;
        return std::nullopt;
    }
    QByteArray bytes;
    // The archive is gone by now; `target` lives on through the extra hold and contains the
    // finished package.
    if (Zip().zip_source_open(target) != 0) {
        Zip().zip_source_free(target);
        *error = QStringLiteral("the package written cannot be read back");
        return std::nullopt;
    }
    char chunk[65536];
    for (zip_int64_t n; (n = Zip().zip_source_read(target, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, qsizetype(n));
    Zip().zip_source_close(target);
    Zip().zip_source_free(target);
    return bytes;
}

// "102.047pt" as Qt writes a column of 102.047 pixels of 96 per inch, in millimetres.
std::optional<double> PixelsAsMm(const QString& width)
{
    // Anything but a number followed by "pt" gives no value, and Rewrite then treats the column as
    // one without a fixed width.
    if (!width.endsWith(QLatin1String("pt")))
        return std::nullopt;
    bool ok = false;
    // The number is taken as pixels despite its unit: 102.047 * 25.4 / 96 gives 27.00 mm.
    const double pixels = width.chopped(2).toDouble(&ok);
    return ok ? std::optional<double>(pixels * 25.4 / 96.0) : std::nullopt;
}

QString Mm(double mm) { return QString::number(mm, 'f', 2) + QStringLiteral("mm"); }

// What the content's styles say, read before it is rewritten.
struct ContentFacts {
    QHash<QString, QString> textFill;                       // text style -> its background colour
    QHash<QString, QXmlStreamAttributes> cellProperties;    // cell style -> its cell properties
    QHash<QString, QList<std::pair<QString, std::optional<double>>>> columns; // table style -> its columns
    QList<std::pair<QString, QString>> cellFills;           // each cell in order: its style, the fill of its text
};

// Collects the facts in one pass. It relies on the automatic styles standing before the body, as
// they do in OpenDocument content: a span's fill is looked up the moment the span is met.
// Malformed XML just ends the loop here; Rewrite meets the same error in the same bytes and
// reports it.
ContentFacts Read(const QByteArray& content)
{
    ContentFacts facts;
    QXmlStreamReader xml(content);
    QString style, family;
    int cell = -1; // the open cell's index in cellFills
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto attributes = xml.attributes();
            if (xml.name() == QLatin1String("style") && xml.namespaceUri() == StyleNs) {
                // The property elements inside a style do not carry its name, so the name and
                // family last seen are kept for them.
                style = attributes.value(StyleNs, QStringLiteral("name")).toString();
                family = attributes.value(StyleNs, QStringLiteral("family")).toString();
            } else if (xml.name() == QLatin1String("text-properties") && family == QLatin1String("text")
                       && attributes.hasAttribute(FoNs, QStringLiteral("background-color"))) {
                facts.textFill.insert(style, attributes.value(FoNs, QStringLiteral("background-color")).toString());
            } else if (xml.name() == QLatin1String("table-cell-properties")) {
                facts.cellProperties.insert(style, attributes);
            } else if (xml.name() == QLatin1String("table-column-properties")) {
                // A column style is filed under the part of its name before the first dot:
                // "Table1.A" belongs to "Table1". Rewrite looks up the table's own style by that
                // same part.
                const QString table = style.section(u'.', 0, 0);
                facts.columns[table].append({style, PixelsAsMm(attributes.value(StyleNs, QStringLiteral("column-width")).toString())});
            } else if (xml.name() == QLatin1String("table-cell") && xml.namespaceUri() == TableNs) {
                // Every cell gets an entry, filled or not, because its position in the list is the
                // number Rewrite finds it by.
                facts.cellFills.append({attributes.value(TableNs, QStringLiteral("style-name")).toString(), QString()});
                cell = int(facts.cellFills.size()) - 1;
            } else if (xml.name() == QLatin1String("span") && cell >= 0 && facts.cellFills[cell].second.isEmpty()) {
                // The first span with a background decides the cell's fill; spans without one
                // leave it empty, so the next span is tried.
                facts.cellFills[cell].second = facts.textFill.value(attributes.value(TextNs, QStringLiteral("style-name")).toString());
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("table-cell")) {
            // Spans outside a cell must not colour the last one.
            cell = -1;
        }
    }
    return facts;
}

// Copies the content token by token and changes only what word processors need told differently:
// column and table widths, page breaks, and fills moved from the text to its cell. Returns
// nothing, with *error set, if the XML is malformed.
std::optional<QByteArray> Rewrite(const QByteArray& content, const OdtPage& page, QString* error)
{
    const ContentFacts facts = Read(content);
    // Each column's width: as asked, or a share of what the fixed ones leave.
    QHash<QString, double> columnWidth, tableWidth;
    for (auto it = facts.columns.cbegin(); it != facts.columns.cend(); ++it) {
        double fixed = 0;
        int free = 0;
        for (const auto& [name, width] : it.value()) {
            fixed += width.value_or(0);
            free += !width;
        }
        // The columns without a width share the rest equally. With 170 mm of text and fixed
        // columns of 27 and 40, two free ones get (170 - 67) / 2 = 51.5 mm each. None gets less
        // than 10 mm, even where the fixed ones leave less.
        const double rest = free > 0 ? std::max(10.0, (page.textWidthMm - fixed) / free) : 0;
        for (const auto& [name, width] : it.value())
            columnWidth.insert(name, width.value_or(rest));
        // The sum of the columns as just settled, so that the table's width agrees with them: 67 +
        // 51.5 * 2 = 170 mm. Without free columns it is the fixed sum alone.
        tableWidth.insert(it.key(), fixed + rest * free);
    }

    QByteArray out;
    QXmlStreamReader xml(content);
    QXmlStreamWriter writer(&out);
    // The number of the last cell started, counted from 0 under the same test as in Read. Unlike
    // there it is not reset at a cell's end, as that would restart the numbering.
    int cell = -1;
    QString style;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            QXmlStreamAttributes attributes = xml.attributes();
            const auto name = xml.name();
            bool changed = false;
            if (name == QLatin1String("style") && xml.namespaceUri() == StyleNs)
                style = attributes.value(StyleNs, QStringLiteral("name")).toString();
            // Gives the current element one attribute, replacing a value it already has: the old
            // one is left out before the new is appended, since an attribute given twice is not
            // well-formed XML.
            auto set = [&](const QString& ns, const QString& local, const QString& value) {
                QXmlStreamAttributes kept;
                for (const QXmlStreamAttribute& a : attributes)
                    if (!(a.namespaceUri() == ns && a.name() == local))
                        kept.append(a);
                kept.append(ns, local, value);
                attributes = kept;
                changed = true;
            };
            // The background goes from every text style that has one; for text in a cell it comes
            // back as the fill of the whole cell, through the style chosen below.
            if (name == QLatin1String("text-properties") && attributes.hasAttribute(FoNs, QStringLiteral("background-color"))) {
                QXmlStreamAttributes kept;
                for (const QXmlStreamAttribute& a : attributes)
                    if (!(a.namespaceUri() == FoNs && a.name() == QLatin1String("background-color")))
                        kept.append(a);
                attributes = kept;
                changed = true;
            } else if (name == QLatin1String("paragraph-properties")
                       && attributes.hasAttribute(FoNs, QStringLiteral("keep-together"))
                       && attributes.value(FoNs, QStringLiteral("keep-together")) != QLatin1String("auto")) {
                // Qt writes "true", which OpenDocument spells "always".
                set(FoNs, QStringLiteral("keep-together"), QStringLiteral("always"));
                set(FoNs, QStringLiteral("keep-with-next"), QStringLiteral("always"));
            } else if (name == QLatin1String("table-column-properties") && columnWidth.contains(style)) {
                set(StyleNs, QStringLiteral("column-width"), Mm(columnWidth.value(style)));
            } else if (name == QLatin1String("table-properties") && tableWidth.contains(style)) {
                set(StyleNs, QStringLiteral("width"), Mm(tableWidth.value(style)));
                set(StyleNs, QStringLiteral("may-break-between-rows"), QStringLiteral("false"));
            } else if (name == QLatin1String("table-row") && xml.namespaceUri() == TableNs) {
                set(TableNs, QStringLiteral("style-name"), RowStyle);
            } else if (name == QLatin1String("table-cell") && xml.namespaceUri() == TableNs) {
                ++cell;
                // Only a cell with a fill changes its style; the others keep the one Qt gave them.
                if (!facts.cellFills.value(cell).second.isEmpty())
                    set(TableNs, QStringLiteral("style-name"), QStringLiteral("TintoralFill%1").arg(cell));
            }
            if (!changed) {
                // Untouched elements pass through as they were read.
                writer.writeCurrentToken(xml);
                continue;
            }
            // A changed element is written anew, its namespace declarations included, because the
            // prefixes used inside it depend on them. Its end tag comes later, when the loop
            // copies the matching end token.
            writer.writeStartElement(xml.namespaceUri().toString(), name.toString());
            for (const QXmlStreamNamespaceDeclaration& ns : xml.namespaceDeclarations())
                writer.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
            writer.writeAttributes(attributes);
            continue;
        }
        // Just before the automatic styles close is the place to add new ones: the existing styles
        // are already written and the section is still open.
        if (xml.isEndElement() && xml.name() == QLatin1String("automatic-styles") && xml.namespaceUri() == OfficeNs) {
            // A row never splits over two pages; a filled cell takes its text's fill.
            writer.writeStartElement(StyleNs, QStringLiteral("style"));
            writer.writeAttribute(StyleNs, QStringLiteral("name"), RowStyle);
            writer.writeAttribute(StyleNs, QStringLiteral("family"), QStringLiteral("table-row"));
            // Attributes written after an empty element still belong to it; the end element below
            // closes the style around it.
            writer.writeEmptyElement(StyleNs, QStringLiteral("table-row-properties"));
            writer.writeAttribute(FoNs, QStringLiteral("keep-together"), QStringLiteral("always"));
            writer.writeEndElement();
            // One style for each filled cell, named by the cell's number: the fourth cell, k = 3,
            // refers to TintoralFill3, and that is the name made here.
            for (int k = 0; k < facts.cellFills.size(); ++k) {
                const auto& [cellStyle, fill] = facts.cellFills[k];
                if (fill.isEmpty())
                    continue;
                writer.writeStartElement(StyleNs, QStringLiteral("style"));
                writer.writeAttribute(StyleNs, QStringLiteral("name"), QStringLiteral("TintoralFill%1").arg(k));
                writer.writeAttribute(StyleNs, QStringLiteral("family"), QStringLiteral("table-cell"));
                writer.writeEmptyElement(StyleNs, QStringLiteral("table-cell-properties"));
                // The new style takes the place of the cell's old one, so the other properties are
                // carried over. Background and border are left out because they are written below,
                // and twice would be malformed.
                for (const QXmlStreamAttribute& a : facts.cellProperties.value(cellStyle))
                    if (!(a.namespaceUri() == FoNs && (a.name() == QLatin1String("background-color") || a.name() == QLatin1String("border"))))
                        writer.writeAttribute(a);
                writer.writeAttribute(FoNs, QStringLiteral("background-color"), fill);
                writer.writeAttribute(FoNs, QStringLiteral("border"), QStringLiteral("none"));
                writer.writeEndElement();
            }
        }
        writer.writeCurrentToken(xml);
    }
    // The reader also counts as at its end after an error, so the loop stops either way and only
    // this test tells the two apart. The partial output is dropped.
    if (xml.hasError()) {
        *error = QStringLiteral("the ODT content cannot be read: %1").arg(xml.errorString());
        return std::nullopt;
    }
    return out;
}

// Builds a whole styles.xml for an A4 portrait page with the given margins, a header line and a
// footer with page numbers. The master page is called "Standard", the name word processors use by
// default.
QByteArray Styles(const OdtPage& page)
{
    // Escaped because the two texts go straight into XML, where a bare "&" or "<" would break it.
    // The tab between them leads to the right-aligned stop at the text's full width, so the second
    // text ends at the right margin.
    const QString header = page.headerLeft.toHtmlEscaped() + QStringLiteral("<text:tab/>") + page.headerRight.toHtmlEscaped();
    const QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-styles xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2">
 <office:styles>
  <style:default-style style:family="paragraph">
   <style:paragraph-properties fo:widows="2" fo:orphans="2"/>
   <style:text-properties fo:font-family="Liberation Serif" fo:font-size="11pt" fo:language="ru" fo:country="RU"/>
  </style:default-style>
  <style:style style:name="Header" style:family="paragraph">
   <style:paragraph-properties fo:border-bottom="0.25mm solid #c5ccd6" fo:padding-bottom="1.5mm">
    <style:tab-stops><style:tab-stop style:position="%2" style:type="right"/></style:tab-stops>
   </style:paragraph-properties>
   <style:text-properties fo:font-family="Liberation Sans" fo:font-size="8pt" fo:color="#5f6b7a"/>
  </style:style>
  <style:style style:name="Footer" style:family="paragraph">
   <style:paragraph-properties fo:text-align="center"/>
   <style:text-properties fo:font-family="Liberation Sans" fo:font-size="8pt" fo:color="#5f6b7a"/>
  </style:style>
 </office:styles>
 <office:automatic-styles>
  <style:page-layout style:name="TintoralPage">
   <style:page-layout-properties fo:page-width="210mm" fo:page-height="297mm" style:print-orientation="portrait" fo:margin-left="%3" fo:margin-top="%4" fo:margin-right="%5" fo:margin-bottom="%6"/>
   <style:header-style><style:header-footer-properties fo:min-height="0mm" fo:margin-bottom="5mm"/></style:header-style>
   <style:footer-style><style:header-footer-properties fo:min-height="0mm" fo:margin-top="5mm"/></style:footer-style>
  </style:page-layout>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Standard" style:page-layout-name="TintoralPage">
   <style:header><text:p text:style-name="Header">%1</text:p></style:header>
   <style:footer><text:p text:style-name="Footer">стр. <text:page-number text:select-page="current">1</text:page-number> из <text:page-count>1</text:page-count></text:p></style:footer>
  </style:master-page>
 </office:master-styles>
</office:document-styles>
)")
                            .arg(header, Mm(page.textWidthMm), Mm(page.leftMm), Mm(page.topMm), Mm(page.rightMm), Mm(page.bottomMm));
    // The encoding must match the one declared in the first line of the XML.
    return xml.toUtf8();
}

} // namespace

// On failure *error, which must not be null, holds the whole sentence and nothing is returned; no
// partly finished package comes out.
std::optional<QByteArray> FinishOdtPackage(const QByteArray& qtOdt, const OdtPage& page, QString* error)
{
    // Has to come first: with the library or one of its functions missing, the calls below would
    // go through null pointers.
    if (!Zip().error.isEmpty()) {
        *error = QStringLiteral("the ODT package cannot be written: %1").arg(Zip().error);
        return std::nullopt;
    }
    QString why;
    std::optional<QList<std::pair<QString, QByteArray>>> entries = ReadPackage(qtOdt, &why);
    if (!entries) {
        *error = QStringLiteral("the ODT package cannot be read: %1").arg(why);
        return std::nullopt;
    }
    QList<std::pair<QString, QByteArray>> finished;
    // WritePackage keeps the order of its list, so the mimetype is put in before everything else,
    // wherever it stood in Qt's package.
    for (const auto& [name, data] : *entries)
        if (name == QLatin1String("mimetype"))
            finished.append({name, data});
    for (auto& [name, data] : *entries) {
        // The mimetype is already in the list, and any existing styles.xml gives way to the one
        // appended at the end; copying either would put the same name in twice.
        if (name == QLatin1String("mimetype") || name == QLatin1String("styles.xml"))
            continue;
        if (name == QLatin1String("content.xml")) {
            // Rewrite words its own message, so `error` is passed on directly instead of `why`
            // with a prefix.
            const std::optional<QByteArray> content = Rewrite(data, page, error);
            if (!content)
                return std::nullopt;
            finished.append({name, *content});
        } else if (name == QLatin1String("META-INF/manifest.xml")) {
            QByteArray manifest = data;
            // An OpenDocument manifest lists the files of its package. The entry is added only if
            // the name does not occur yet, in front of the closing tag.
            if (!manifest.contains("styles.xml"))
                manifest.replace("</manifest:manifest>",
                                 " <manifest:file-entry manifest:media-type=\"text/xml\" manifest:full-path=\"styles.xml\"/>\n"
                                 "</manifest:manifest>");
            finished.append({name, manifest});
        } else {
            finished.append({name, data});
        }
    }
    finished.append({QStringLiteral("styles.xml"), Styles(page)});
    // `finished` holds the bytes libzip reads from, and it outlives this call.
    std::optional<QByteArray> bytes = WritePackage(finished, &why);
    if (!bytes)
        *error = QStringLiteral("the ODT package cannot be written: %1").arg(why);
    return bytes;
}

#endif // TINTORAL_NO_LIBZIP
