// The register's tests for a spreadsheet or a script: CSV (RFC 4180, UTF-8 with a
// byte-order mark) or JSON Lines, one row or object per test, written as the register is
// read so that memory stays the same however many tests go out. Qt Core and Qt SQL only.
#pragma once

#include "register/Register.h"
#include "register/StoredTest.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

enum class ExportFormat { Csv, JsonLines };

struct ExportOptions {
    ExportFormat format = ExportFormat::Csv;
    bool russianHeaders = false; // CSV only: the header row in Russian instead of snake_case
};

// The export's columns, in order: their stable English names (also the JSON keys) and
// their Russian headers.
QStringList ExportColumns();
QStringList ExportColumnsRussian();

// One test's fields as the export writes them (JSON types: numbers, strings, null).
// `subject` is the test's subject, or null for a test under "Без имени".
QJsonObject ExportFields(const StoredTest& test, const Subject* subject);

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

// One CSV field: quoted, with its quotes doubled, when it holds a comma, a quote, CR or LF.
QByteArray CsvField(const QString& value);

// Exports every test the selection takes, newest first, to `out`. Returns how many tests were
// written, or nullopt with a one-line reason in `error` (the register's or the device's).
std::optional<qint64> ExportTests(Register& reg, const TestSelection& which, const ExportOptions& options,
                                  QIODevice& out, QString* error);

// Exports into a file (0600: it holds personal data) that is replaced only once the whole
// export is written (QSaveFile): a failure half-way leaves an older file as it was. The
// number of tests written, or nullopt with a one-line reason naming the file.
std::optional<qint64> ExportToFile(Register& reg, const TestSelection& which, const ExportOptions& options,
                                   const QString& path, QString* error);
