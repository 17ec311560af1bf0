#include "register/XlsxExport.h"

#include "platform/FileReplace.h"
#include "platform/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <locale.h>

namespace {

// The workbook library (and with it libcrypto and minizip) is loaded when the first workbook is
// written, not when the program starts: most runs of the application never write one.
#define TINTORAL_XLSX_FUNCTIONS(X) \
    X(workbook_new_opt) \
    X(workbook_add_worksheet) \
    X(workbook_add_format) \
    X(workbook_close) \
    X(lxw_workbook_free) \
    X(format_set_bold) \
    X(format_set_text_wrap) \
    X(format_set_align) \
    X(format_set_bottom) \
    X(format_set_num_format) \
    X(worksheet_set_row) \
    X(worksheet_write_string) \
    X(worksheet_write_number) \
    X(worksheet_write_datetime) \
    X(worksheet_set_column) \
    X(worksheet_freeze_panes) \
    X(worksheet_autofilter) \
    X(worksheet_ignore_errors) \
    X(lxw_rowcol_to_range) \
    X(lxw_strerror)

struct XlsxLibrary {
#define TINTORAL_XLSX_POINTER(f) decltype(&::f) f = nullptr;
    TINTORAL_XLSX_FUNCTIONS(TINTORAL_XLSX_POINTER)
#undef TINTORAL_XLSX_POINTER
    QString error; // empty once every function is found
};

const XlsxLibrary& Xlsx()
{
    static const XlsxLibrary loaded = [] {
        XlsxLibrary lib;
#ifdef TINTORAL_XLSXWRITER_LINKED
        // Linked into the program (the Windows build, where it is a static library).
#define TINTORAL_XLSX_TAKE(f) lib.f = &::f;
        TINTORAL_XLSX_FUNCTIONS(TINTORAL_XLSX_TAKE)
#undef TINTORAL_XLSX_TAKE
        return lib;
#else
        // Stays loaded when the QLibrary object goes: its functions are kept.
        QLibrary library(QStringLiteral(TINTORAL_XLSXWRITER_SONAME));
        if (!library.load()) {
            lib.error = QStringLiteral("cannot load the workbook library: %1").arg(library.errorString());
            return lib;
        }
#define TINTORAL_XLSX_RESOLVE(f)                                                                              \
    lib.f = reinterpret_cast<decltype(lib.f)>(library.resolve(#f));                                         \
    if (!lib.f) {                                                                                          \
        lib.error = QStringLiteral("the workbook library %1 has no %2").arg(library.fileName(), QStringLiteral(#f)); \
        return lib;                                                                                        \
    }
        TINTORAL_XLSX_FUNCTIONS(TINTORAL_XLSX_RESOLVE)
#undef TINTORAL_XLSX_RESOLVE
        return lib;
#endif
    }();
    return loaded;
}

// Widths in the sheet's units (about one digit of the default font).
constexpr int NarrowestColumn = 8;
constexpr int WidestColumn = 60;
// A header wraps onto at most this many lines; its row is as tall as the most any takes.
constexpr int HeaderLines = 3;
// In points: a header of three lines makes a row 45 points tall.
constexpr double LineHeight = 15.0;

QString Why(lxw_error error) { return QString::fromUtf8(Xlsx().lxw_strerror(error)); }

// The workbook's name as libxlsxwriter opens it: UTF-8 on Windows, where it converts the name
// for the system's wide calls itself; the system's own encoding elsewhere. (Its folder for the
// rows keeps the system's encoding: a folder it cannot open there it replaces with TEMP.)
QByteArray LibraryFileName(const QString& path)
{
#ifdef _WIN32
    return QDir::toNativeSeparators(path).toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

// The longest line of a value, in characters.
int DisplayWidth(const QString& text)
{
    // Counts UTF-16 units: "ab\ncde" gives 3, an empty text 0.
    int widest = 0;
    for (const QStringView line : QStringView(text).split(u'\n'))
        widest = std::max(widest, int(line.size()));
    return widest;
}

// A header's width in the sheet's units, in its bold face: a unit is about one digit, a
// capital or a wide letter takes more, a blank less. Generous, so that a line never wraps
// again in a spreadsheet whose face runs a little wider.
double HeaderUnits(QStringView text)
{
    static const QString wide = QStringLiteral("жшщюмыфЖШЩЮМЫФmwMW");
    double units = 0;
    for (const QChar ch : text)
        units += ch == u' ' ? 0.55 : (ch.isUpper() || wide.contains(ch)) ? 1.35 : 1.1;
    return units;
}

// How wide a column's values are known to be before any is written: the moment's fixed
// form, the test's id; 0 when it depends on the values.
int KnownWidth(const ExportColumn& column)
{
    if (column.kind == ExportKind::Moment)
        return 19 + 2; // dd.mm.yyyy hh:mm:ss
    if (column.name == QLatin1String("id"))
        return 36 + 2; // a UUID without braces
    return 0;
}

struct WrappedHeader {
    QString text; // its lines, broken only between words
    int width;    // the column width its widest line needs
};

// The header in at most HeaderLines lines, broken between words only (a word never splits),
// as narrow as that allows; where the column is wider anyway (its known width, or the
// narrowest column), in as few lines as fit that width.
WrappedHeader WrapHeader(const QString& header, int knownWidth)
{
    const QStringList words = header.split(u' ', Qt::SkipEmptyParts);
    struct Layout {
        QStringList lines;
        double widest = 0;
    };
    QList<Layout> layouts;
    // Every way of breaking the words into one to HeaderLines lines (headers hold a few words).
    std::function<void(qsizetype, Layout)> place = [&](qsizetype from, Layout layout) {
        if (from == words.size()) {
            layouts.append(layout);
            return;
        }
        if (layout.lines.size() == HeaderLines)
            return;
        for (qsizetype to = from + 1; to <= words.size(); ++to) {
            Layout longer = layout;
            longer.lines.append(words.mid(from, to - from).join(u' '));
            longer.widest = std::max(longer.widest, HeaderUnits(longer.lines.last()));
            place(to, longer);
        }
    };
    place(0, {});
    if (layouts.isEmpty()) // more words than lines can take one by one: never in practice
        return {header, int(std::ceil(HeaderUnits(header))) + 2};
    double narrowest = layouts.first().widest;
    for (const Layout& layout : layouts)
        narrowest = std::min(narrowest, layout.widest);
    const double room = std::max({narrowest, double(NarrowestColumn - 2), double(knownWidth - 2)});
    const Layout* best = nullptr;
    for (const Layout& layout : layouts)
        if (layout.widest <= room
            && (!best || layout.lines.size() < best->lines.size()
                || (layout.lines.size() == best->lines.size() && layout.widest < best->widest)))
            best = &layout;
    return {best->lines.join(u'\n'), int(std::ceil(best->widest)) + 2};
}

// The C library's numbers as C writes them, on this thread only, while the object lives.
// The library prints every number of the workbook (cells, widths, heights) with printf,
// which follows LC_NUMERIC, and Qt sets the process's locale from the environment: under
// ru_RU a cell would read "46388,92367207176", which no spreadsheet takes for a number.
// Only this thread is changed, so the windows and other threads go on as they were.
#ifdef _WIN32
// Windows' C library has no uselocale: a locale of the thread's own, set to C for numbers.
class CNumbersOnThisThread {
public:
    CNumbersOnThisThread() : m_mode(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE))
    {
        if (m_mode == -1)
            return;
        if (const char* current = setlocale(LC_NUMERIC, nullptr))
            m_previous = current;
        m_ok = setlocale(LC_NUMERIC, "C") != nullptr;
    }
    // Where the thread cannot have its own, the process's numbers may already be C's.
    bool Ok() const { return m_ok || std::strcmp(localeconv()->decimal_point, ".") == 0; }
    ~CNumbersOnThisThread()
    {
        if (m_mode == -1)
            return;
        if (!m_previous.empty())
            setlocale(LC_NUMERIC, m_previous.c_str());
        _configthreadlocale(m_mode);
    }
    CNumbersOnThisThread(const CNumbersOnThisThread&) = delete;
    CNumbersOnThisThread& operator=(const CNumbersOnThisThread&) = delete;

private:
    int m_mode;
    std::string m_previous;
    bool m_ok = false;
};
#else
class CNumbersOnThisThread {
public:
    CNumbersOnThisThread()
    {
        // newlocale takes the copy over when it succeeds.
        if (const locale_t current = duplocale(uselocale(locale_t(nullptr)))) {
            m_c = newlocale(LC_NUMERIC_MASK, "C", current);
            if (!m_c)
                freelocale(current);
        }
        if (m_c)
            m_previous = uselocale(m_c);
    }
    ~CNumbersOnThisThread()
    {
        if (!m_c)
            return;
        uselocale(m_previous);
        freelocale(m_c);
    }
    CNumbersOnThisThread(const CNumbersOnThisThread&) = delete;
    CNumbersOnThisThread& operator=(const CNumbersOnThisThread&) = delete;

    bool Ok() const { return m_c != locale_t(nullptr); }

private:
    locale_t m_c = locale_t(nullptr);
    locale_t m_previous = locale_t(nullptr);
};
#endif

// A workbook of one sheet, written row by row.
class XlsxWriter {
public:
    XlsxWriter(const QString& file, const QString& scratchFolder)
    {
        if (!m_numbers.Ok())
            return; // Started() says why
        m_scratch = QFile::encodeName(QDir::toNativeSeparators(scratchFolder));
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        // The rows wait on the disk the workbook goes to, not in a /tmp that may be memory.
        options.tmpdir = m_scratch.data();
        m_book = Xlsx().workbook_new_opt(LibraryFileName(file).constData(), &options);
        if (!m_book)
            return;
        m_sheet = Xlsx().workbook_add_worksheet(m_book, "Тесты");
        m_header = Xlsx().workbook_add_format(m_book);
        Xlsx().format_set_bold(m_header);
        Xlsx().format_set_text_wrap(m_header);
        Xlsx().format_set_align(m_header, LXW_ALIGN_VERTICAL_TOP);
        Xlsx().format_set_bottom(m_header, LXW_BORDER_THIN);
        m_text = Xlsx().workbook_add_format(m_book);
        Xlsx().format_set_num_format(m_text, "@");
        m_long = Xlsx().workbook_add_format(m_book);
        Xlsx().format_set_text_wrap(m_long);
        Xlsx().format_set_align(m_long, LXW_ALIGN_VERTICAL_TOP);
        m_date = Xlsx().workbook_add_format(m_book);
        Xlsx().format_set_num_format(m_date, "dd.mm.yyyy hh:mm:ss");
        m_oneDecimal = Xlsx().workbook_add_format(m_book);
        Xlsx().format_set_num_format(m_oneDecimal, "0.0");
        m_twoDecimals = Xlsx().workbook_add_format(m_book);
        Xlsx().format_set_num_format(m_twoDecimals, "0.00");
    }

    ~XlsxWriter()
    {
        if (m_book) // not closed: nothing is written to the file
            Xlsx().lxw_workbook_free(m_book);
    }

    bool Started(QString* error) const
    {
        if (m_book && m_sheet)
            return true;
        if (!m_numbers.Ok()) {
            *error = QStringLiteral("cannot set the C locale's numbers for the workbook (%1)")
                         .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        *error = QStringLiteral("cannot start a workbook (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }

    bool WriteHeader(QString* error)
    {
        const QList<ExportColumn>& columns = ExportColumnList();
        m_widths.assign(size_t(columns.size()), NarrowestColumn);
        m_decimals.assign(size_t(columns.size()), 0);
        const QList<int> order = XlsxColumnOrder();
        m_place.assign(size_t(columns.size()), 0);
        for (int p = 0; p < order.size(); ++p)
            m_place[size_t(order[p])] = p;
        QStringList headers;
        int lines = 1;
        for (int c = 0; c < columns.size(); ++c) {
            const WrappedHeader header = WrapHeader(columns[c].russian, KnownWidth(columns[c]));
            headers.append(header.text);
            lines = std::max(lines, int(header.text.count(u'\n')) + 1);
            m_widths[size_t(c)] = std::clamp(header.width, NarrowestColumn, WidestColumn);
        }
        if (const lxw_error e = Xlsx().worksheet_set_row(m_sheet, 0, LineHeight * lines, m_header); e != LXW_NO_ERROR)
            return Fail(e, error);
        for (int p = 0; p < order.size(); ++p)
            if (const lxw_error e = Xlsx().worksheet_write_string(m_sheet, 0, lxw_col_t(p), headers[order[p]].toUtf8().constData(), m_header);
                e != LXW_NO_ERROR)
                return Fail(e, error);
        return true;
    }

    bool WriteTest(const StoredTest& test, const Subject* subject, const ValidityLimits& limits, QString* error)
    {
        if (m_rows >= XlsxMaxTests) {
            *error = QStringLiteral("more than %1 tests, the most one worksheet holds: export fewer (a subject or a time span)")
                         .arg(XlsxMaxTests);
            return false;
        }
        const lxw_row_t row = lxw_row_t(++m_rows);
        const ExportRow values = ExportRowOf(test, subject, limits);
        const QList<ExportColumn>& columns = ExportColumnList();
        for (int c = 0; c < columns.size(); ++c) {
            const lxw_col_t col = lxw_col_t(m_place[size_t(c)]);
            const QString& text = values.text[c];
            lxw_error e = LXW_NO_ERROR;
            int width = DisplayWidth(text);
            switch (columns[c].kind) {
            case ExportKind::Integer:
            case ExportKind::Decimal:
                if (!values.json[c].isDouble() && !values.json[c].isBool())
                    continue;
                if (columns[c].kind == ExportKind::Decimal) {
                    const qsizetype point = text.indexOf(u'.');
                    m_decimals[size_t(c)] = point < 0 ? 0 : int(text.size() - point - 1);
                }
                e = Xlsx().worksheet_write_number(m_sheet, row, col,
                                           values.json[c].isBool() ? double(values.json[c].toBool()) : values.json[c].toDouble(),
                                           NumberFormat(c));
                break;
            case ExportKind::Moment: {
                const QDate day = values.localMoment.date();
                const QTime time = values.localMoment.time();
                lxw_datetime moment{day.year(), day.month(), day.day(), time.hour(), time.minute(),
                                    time.second() + time.msec() / 1000.0};
                e = Xlsx().worksheet_write_datetime(m_sheet, row, col, &moment, m_date);
                width = 19; // dd.mm.yyyy hh:mm:ss
                break;
            }
            case ExportKind::Digits:
            case ExportKind::Text:
            case ExportKind::LongText:
                if (text.isEmpty())
                    continue;
                // The library takes a C string, which would end at a NUL: that character is
                // written as XML spells what it cannot hold (its other control characters
                // the library spells so itself).
                e = Xlsx().worksheet_write_string(m_sheet, row, col,
                                           (text.contains(QChar(0)) ? QString(text).replace(QChar(0), QStringLiteral("_x0000_")) : text)
                                               .toUtf8()
                                               .constData(),
                                           columns[c].kind == ExportKind::LongText ? m_long
                                           : columns[c].kind == ExportKind::Digits ? m_text
                                                                                    : nullptr);
                break;
            }
            if (e != LXW_NO_ERROR) {
                if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
                    *error = QStringLiteral("the %1 of test %2 is longer than a cell holds (32767 characters): "
                                            "export as CSV or JSON Lines")
                                 .arg(columns[c].name, test.id.toString(QUuid::WithoutBraces));
                else
                    Fail(e, error);
                return false;
            }
            m_widths[size_t(c)] = std::clamp(width + 2, m_widths[size_t(c)], WidestColumn);
        }
        return true;
    }

    // The column widths, the frozen header with its filter, and the file itself.
    bool Close(QString* error)
    {
        const QList<ExportColumn>& columns = ExportColumnList();
        int firstDigits = -1, lastDigits = -1;
        for (int c = 0; c < columns.size(); ++c) {
            lxw_format* format = nullptr;
            switch (columns[c].kind) {
            case ExportKind::Digits:
                format = m_text;
                firstDigits = firstDigits < 0 ? m_place[size_t(c)] : std::min(firstDigits, m_place[size_t(c)]);
                lastDigits = std::max(lastDigits, m_place[size_t(c)]);
                break;
            case ExportKind::Moment: format = m_date; break;
            case ExportKind::Decimal: format = NumberFormat(c); break;
            case ExportKind::LongText: format = m_long; break;
            default: break;
            }
            const lxw_col_t col = lxw_col_t(m_place[size_t(c)]);
            if (const lxw_error e = Xlsx().worksheet_set_column(m_sheet, col, col, m_widths[size_t(c)], format);
                e != LXW_NO_ERROR)
                return Fail(e, error);
        }
        Xlsx().worksheet_freeze_panes(m_sheet, 1, 0);
        if (const lxw_error e = Xlsx().worksheet_autofilter(m_sheet, 0, 0, lxw_row_t(m_rows), lxw_col_t(columns.size() - 1));
            e != LXW_NO_ERROR)
            return Fail(e, error);
        // Digits kept as text on purpose: no "number stored as text" marks on them.
        if (m_rows > 0 && firstDigits >= 0) {
            char range[64];
            Xlsx().lxw_rowcol_to_range(range, 1, lxw_col_t(firstDigits), lxw_row_t(m_rows), lxw_col_t(lastDigits));
            Xlsx().worksheet_ignore_errors(m_sheet, LXW_IGNORE_NUMBER_STORED_AS_TEXT, range);
        }
        const lxw_error e = Xlsx().workbook_close(m_book);
        m_book = nullptr; // closed or not, the library has freed it
        return e == LXW_NO_ERROR || Fail(e, error);
    }

    qint64 Rows() const { return m_rows; }

private:
    lxw_format* NumberFormat(int column) const
    {
        // A null format leaves the cell in the default one, which suits whole numbers.
        if (ExportColumnList()[column].kind != ExportKind::Decimal)
            return nullptr;
        // One decimal place gives "0.0"; every other count gives "0.00".
        return m_decimals[size_t(column)] == 1 ? m_oneDecimal : m_twoDecimals;
    }

    // Returns false in every case, so that callers can return its result directly.
    static bool Fail(lxw_error e, QString* error)
    {
        // The library's own reasons for a file it cannot create or write give no errno text.
        if (e == LXW_ERROR_CREATING_XLSX_FILE || e == LXW_ERROR_CREATING_TMPFILE || e == LXW_ERROR_ZIP_FILE_OPERATION)
            *error = QStringLiteral("%1 (%2)").arg(Why(e), QString::fromLocal8Bit(std::strerror(errno)));
        else
            *error = Why(e);
        return false;
    }

    CNumbersOnThisThread m_numbers; // first: set before the workbook is made, undone after it is freed
    QByteArray m_scratch;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_header = nullptr;
    lxw_format* m_text = nullptr;
    lxw_format* m_long = nullptr;
    lxw_format* m_date = nullptr;
    lxw_format* m_oneDecimal = nullptr;
    lxw_format* m_twoDecimals = nullptr;
    std::vector<int> m_widths;
    std::vector<int> m_decimals;
    std::vector<int> m_place; // each export column's place in the sheet
    qint64 m_rows = 0;
};

} // namespace

QList<int> XlsxColumnOrder()
{
    const QList<ExportColumn>& columns = ExportColumnList();
    QList<int> order;
    int subject = -1, id = -1;
    for (int c = 0; c < columns.size(); ++c) {
        if (columns[c].name == QLatin1String("subject"))
            subject = c;
        else if (columns[c].name == QLatin1String("id"))
            id = c;
    }
    if (subject >= 0)
        order.append(subject);
    for (int c = 0; c < columns.size(); ++c)
        if (c != subject && c != id)
            order.append(c);
    if (id >= 0)
        order.append(id);
    return order;
}

std::optional<qint64> ExportXlsxToFile(Register& reg, const TestSelection& which, const QString& path, QString* error,
                                       const ValidityLimits& limits)
{
    const QFileInfo target(path);
    auto fail = [&](const QString& why) -> std::optional<qint64> {
        *error = QStringLiteral("cannot write %1: %2").arg(path, why);
        return std::nullopt;
    };
    if (target.isDir())
        return fail(QStringLiteral("a folder has that name"));
    if (const QString& missing = Xlsx().error; !missing.isEmpty())
        return fail(missing);
    // A hidden file beside the target (QTemporaryFile makes it 0600, on Windows with an access
    // list of its owner); the library truncates and fills it, keeping its mode, and it is
    // renamed over the target once whole. The QTemporaryFile only makes it: its handle, which
    // Windows would keep open past close(), goes with it at once.
    QString partialName;
    {
        QTemporaryFile maker(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
        if (!maker.open())
            return fail(maker.errorString());
        maker.setAutoRemove(false);
        partialName = maker.fileName();
    }
    struct Partial {
        QString name;
        bool keep = false;
        ~Partial()
        {
            if (!keep)
                QFile::remove(name);
        }
        const QString& fileName() const { return name; }
    } partial{partialName};

    XlsxWriter writer(partial.fileName(), target.absolutePath());
    QString why, unread;
    if (!writer.Started(&why) || !writer.WriteHeader(&why))
        return fail(why);
    const bool read = ForEachExportedTest(reg, which, false,
                                          [&](const StoredTest& test, const Subject* subject) {
                                              return writer.WriteTest(test, subject, limits, &why);
                                          },
                                          &unread);
    if (!why.isEmpty())
        return fail(why);
    if (!read) { // the register's reason names the register
        *error = unread;
        return std::nullopt;
    }
    if (!writer.Close(&why))
        return fail(why);
    QString reason;
    if (!platform::SyncFile(partial.fileName(), &reason) || !platform::MoveOver(partial.fileName(), path, &reason))
        return fail(reason);
    partial.keep = true;
    if (!platform::RestrictToOwner(path, &reason))
        return fail(reason);
    return writer.Rows();
}

QString SaveExport(Register& reg, const TestSelection& which, const ExportOptions& options, const QString& path,
                   qint64* written)
{
    if (reg.IsOwnFile(path))
        return QStringLiteral("cannot write %1: it is the register itself").arg(path);
    QString error;
    const std::optional<qint64> count = options.format == ExportFormat::Xlsx
                                            ? ExportXlsxToFile(reg, which, path, &error, options.validity)
                                            : ExportToFile(reg, which, options, path, &error);
    if (count && written)
        *written = *count;
    return count ? QString() : error;
}
