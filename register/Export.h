// The register's tests for a spreadsheet or a script: CSV (RFC 4180, UTF-8 with a
// byte-order mark; or its variant for a Russian-locale spreadsheet) or JSON Lines, one row
// or object per test, written as the register is read so that memory stays the same
// however many tests go out. Qt Core and Qt SQL only.
#pragma once

#include "register/Register.h"
#include "register/StoredTest.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Xlsx: a workbook (register/XlsxExport.h), written to a file only.
enum class ExportFormat { Csv, JsonLines, Xlsx };

// How a CSV writes its fields: the stable form for programs and English-locale spreadsheets
// (comma, decimal point), or the one a Russian-locale spreadsheet reads into columns and
// numbers (semicolon, decimal comma, Russian headers; the same columns in the same order).
enum class CsvLocale { Standard, Russian };

struct ExportOptions {
    ExportFormat format = ExportFormat::Csv;
    bool russianHeaders = false; // CSV only: the header row in Russian instead of snake_case
    CsvLocale csvLocale = CsvLocale::Standard;
    // Where the "findings" column weighs the kept facts (the share of fast choices, a short
    // test): the program's own limits unless the caller has settings of its own.
    ValidityLimits validity = {};
};

// What a column holds, for a spreadsheet that types its cells: digits that must stay text
// (a ranking may start with 0), whole numbers, decimals, the test's moment, free text.
enum class ExportKind { Text, Digits, Integer, Decimal, Moment, LongText };

struct ExportColumn {
    QString name;    // stable English name, also the JSON key
    QString russian; // Russian header; a key column is headed by its report chapter
    ExportKind kind;
};

inline constexpr int ExportColumnCount = 46;

// The export's columns, in order.
const QList<ExportColumn>& ExportColumnList();
QStringList ExportColumns();
QStringList ExportColumnsRussian();

// One test's values in every column: the CSV text (decimal point) and the JSON value
// (numbers, strings, null), and the local moment of the test for a typed date.
struct ExportRow {
    QString text[ExportColumnCount];
    QJsonValue json[ExportColumnCount];
    QDateTime localMoment;
};
ExportRow ExportRowOf(const StoredTest& test, const Subject* subject, const ValidityLimits& limits = {});

// Writes one export to a device, a test at a time.
class ExportWriter {
public:
    ExportWriter(QIODevice& out, const ExportOptions& options) : m_out(out), m_options(options) {}

    bool WriteStart();                                            // CSV: the BOM and the header row
    bool WriteTest(const StoredTest& test, const Subject* subject); // one row or one line
    QString LastError() const { return m_error; }

private:
    bool Put(const QByteArray& bytes);

    QIODevice& m_out;
    ExportOptions m_options;
    QString m_error;
};

// Reads the tests the selection takes, newest first, each with its subject (null under "Без
// имени"), row by row as the register gives them; stops when `visit` returns false. The
// subjects are read first. False with the register's reason in `error`; a visit that
// stops the reading is not a failure here.
bool ForEachExportedTest(Register& reg, const TestSelection& which, bool withRecords,
                         const std::function<bool(const StoredTest&, const Subject*)>& visit, QString* error);

// Exports every test the selection takes, newest first, to `out`. Returns how many tests were
// written, or nullopt with a one-line reason in `error` (the register's or the device's).
// CSV and JSON Lines are written straight from the database's own UTF-8 columns where
// ExportsFromRows says so (an SQLite file; a PostgreSQL server through libpq), in the bytes
// the export of the tests themselves writes.
std::optional<qint64> ExportTests(Register& reg, const TestSelection& which, const ExportOptions& options,
                                  QIODevice& out, QString* error);
bool ExportsFromRows(Register& reg);

// Exports into a file (0600: it holds personal data) that is replaced only once the whole
// export is written (QSaveFile): a failure half-way leaves an older file as it was. The
// number of tests written, or nullopt with a one-line reason naming the file.
std::optional<qint64> ExportToFile(Register& reg, const TestSelection& which, const ExportOptions& options,
                                   const QString& path, QString* error);
