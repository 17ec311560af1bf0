// The register window's protocols: the selected tests, in the list's order, into one PDF
// or ODT file, each protocol starting on a new page.
#include "gui/register/RegisterWindow.h"

#include "gui/common/Application.h"
#include "gui/common/Dialogs.h"
#include "gui/common/FailureMessage.h"
#include "gui/common/ValiditySettings.h"
#include "gui/register/AppRegister.h"
#include "protocol/DocumentFiles.h"
#include "protocol/Protocol.h"
#include "register/TestListModel.h"

#include "ui_RegisterWindow.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QSettings>

namespace {

// The filter handler below compares with these texts, so the dialog's list and the comparison
// share the constants.
const QString PdfFilter = QStringLiteral("Протокол PDF (*.pdf)");
const QString OdtFilter = QStringLiteral("Протокол ODT (*.odt)");

// The file the protocols go to, in the last folder saved to; empty when cancelled.
QString AskProtocolName(QWidget* parent, const QString& suggested)
{
    QFileDialog dialog(parent, QStringLiteral("Сохранить протокол"));
    dialog.setObjectName(QStringLiteral("DlgProtocolFile"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({PdfFilter, OdtFilter});
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.setDirectory(SaveFolder(QSettings()));
    dialog.selectFile(suggested);
    // The default suffix is added only to a name typed without one. It follows the filter, so
    // "test" becomes "test.odt" once the ODT filter is chosen.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter == OdtFilter ? QStringLiteral("odt") : QStringLiteral("pdf"));
    });
    return AppDialogs().AskFileName(dialog);
}

} // namespace

// An empty selection, no open register or a cancelled dialog ends this with nothing written.
void RegisterWindow::ProtocolClick()
{
    const QList<QUuid> ids = SelectedTests();
    if (ids.isEmpty() || !Reg())
        return;
    // Named after the subject and the newest selected test (the list is newest first).
    const QModelIndexList rows = m_ui->Tests->selectionModel()->selectedRows();
    // A default QDate is invalid and sorts before any valid date, so the first row's date replaces
    // it; rows of 3 March and 5 May of one year give 5 May.
    QDate date;
    for (const QModelIndex& row : rows)
        date = qMax(date, m_tests->RowAt(row.row()).moment.date());
    // The row for tests without a subject gives an empty name, so its caption does not get into
    // the file name.
    const QString name = IsWithoutSubjectSelected() ? QString() : SelectedSubjectName();
    const QString path = AskProtocolName(this, SuggestedFileName(name, date, QStringLiteral("pdf"), ProtocolWord()));
    if (path.isEmpty())
        return;
    // The format comes from the ending of the name, not from the filter chosen. Any other ending
    // stops here, before a protocol is made.
    const std::optional<ProtocolFormat> format = ProtocolFormatOfName(path);
    if (!format) {
        ShowErrorBox(QStringLiteral("Протокол не сохранён: «%1» — не файл PDF или ODT. Выберите имя, которое "
                                    "кончается на .pdf или .odt.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    ProtocolOptions options;
    QSettings settings;
    options.examiner = ExaminerName(settings);
    options.validity = ValidityLimitsSetting();
    options.serverName = ProtocolServerName(Reg());
    // The tests in the order the list shows them.
    QList<int> order;
    for (const QModelIndex& row : rows)
        order.append(row.row());
    // selectedRows need not go from top to bottom: rows 5, 2, 3 become 2, 3, 5 here, and the ids
    // are then looked up in that order.
    std::sort(order.begin(), order.end());
    QList<QUuid> ordered;
    for (int row : order)
        ordered.append(m_tests->RowAt(row).id);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The error comes back as text, empty on success. The cursor is restored before either outcome
    // is shown.
    const QString error = SaveRegisterProtocols(*Reg(), ordered, path, *format, options);
    QGuiApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        ShowWriteFailure(QStringLiteral("Протокол не сохранён"), path, error);
        return;
    }
    // Only a save that worked changes the remembered folder.
    RememberSaveFolder(settings, path);
    ShowStatus(ids.size() == 1 ? QStringLiteral("Протокол сохранён: %1").arg(QDir::toNativeSeparators(path))
                               : QStringLiteral("Протоколы (%1) сохранены в один файл: %2")
                                     .arg(ids.size())
                                     .arg(QDir::toNativeSeparators(path)));
}
