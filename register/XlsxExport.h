// The register's tests as an Excel workbook (XLSX) through libxlsxwriter: one sheet, the
// Russian headers in a frozen first row, columns as wide as what they hold, the moment as a
// date, the indicators and times as numbers, rankings, rows and keys as text. Streamed as
// the register is read (the library's constant-memory mode: each row goes to a temporary
// file as it is written), so memory stays the same however many tests go out. Qt Core and
// Qt SQL only, no window.
#pragma once

#include "register/Export.h"

#include <optional>

// The most tests one worksheet holds (its rows less the header).
inline constexpr qint64 XlsxMaxTests = 1048575;

// The export's columns (indexes into ExportColumnList) in the order of the workbook's: the
// subject's name first, to read a row by, the test's id last; the rest as the CSV has them.
// Headers break between words only, each column as wide as its widest header line or value.
QList<int> XlsxColumnOrder();

// Writes the tests the selection takes, newest first, into a workbook at `path`, created
// readable by its owner only (0600). The workbook is written beside it under a hidden name
// and takes the name only once whole: a failure leaves no part of it and an older file as
// it was. The number of tests written, or nullopt with a one-line reason naming `path`.
// `limits` weigh the "findings" column, as ExportOptions::validity does.
std::optional<qint64> ExportXlsxToFile(Register& reg, const TestSelection& which, const QString& path, QString* error,
                                       const ValidityLimits& limits = {});

// Any export into a file, by `options.format`: what the export dialog calls. Empty when
// written (`written`, when given, gets the number of tests), else the one-line reason
// naming the file.
QString SaveExport(Register& reg, const TestSelection& which, const ExportOptions& options, const QString& path,
                   qint64* written = nullptr);
