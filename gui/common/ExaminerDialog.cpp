/*
 * Runs a one-field form over a stored name. The constructor builds the widgets and gives ScreenFit
 * a function that works out the dialog's place. Edit() loads the setting into the field, places
 * the dialog, runs it through AppDialogs() and writes the name back only on acceptance. Each
 * Edit() reads the setting afresh, so one dialog can be used repeatedly.
 */
#include "gui/common/ExaminerDialog.h"

#include "gui/common/Dialogs.h"
#include "gui/common/Fields.h"
#include "gui/common/ScreenFit.h"
#include "protocol/DocumentFiles.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

ExaminerDialog::ExaminerDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgExaminer"));
    setWindowTitle(QStringLiteral("Психолог"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Фамилия и инициалы психолога. Они печатаются в каждом протоколе; "
                                            "пустое поле оставляет в протоколе строку для подписи."),
                             this);
    label->setWordWrap(true);
    layout->addWidget(label);
    m_name = NewClearableLine(QStringLiteral("Examiner"), QStringLiteral("например, Иванова М. П."), label, this);
    layout->addWidget(m_name);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("BtnOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("BtnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(qMax(sizeHint().width(), 420), sizeHint().height());
    // Over the middle of the window that asks, inside the screen.
    m_fit = new ScreenFit(
        this,
        [this] {
            // Evaluated at each Place(), so the dialog follows an owner that has moved or changed
            // size since construction.
            const QWidget* owner = parentWidget();
            QRect place(QPoint(), size());
            place.moveCenter(owner ? owner->frameGeometry().center() : pos());
            return place;
        },
        ScreenFit::Sizeable, QString(), minimumSizeHint());
}

bool ExaminerDialog::Edit()
{
    QSettings settings;
    const QString before = ExaminerName(settings);
    m_name->setText(before);
    // With the old name selected, typing replaces it at once.
    m_name->selectAll();
    m_fit->Place();
    if (AppDialogs().Exec(*this) != QDialog::Accepted)
        return false;
    SetExaminerName(settings, m_name->text());
    // The name is read back rather than taken from the field, so the result tells whether the
    // setting itself changed.
    return ExaminerName(settings) != before;
}
