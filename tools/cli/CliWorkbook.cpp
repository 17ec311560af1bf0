/*
 * Installs a function that saves the selected tests through SaveExport with the format fixed to
 * XLSX.
 */
#include "tools/cli/CliWorkbook.h"

#include "register/XlsxExport.h"
#include "tools/cli/CliExport.h"

namespace {

QString WriteWorkbook(Register& reg, const TestSelection& which, const QString& path)
{
    ExportOptions options;
    options.format = ExportFormat::Xlsx;
    return SaveExport(reg, which, options, path);
}

} // namespace

void EnableCliWorkbooks() { SetWorkbookCommand(&WriteWorkbook); }
