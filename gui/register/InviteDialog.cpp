/*
 * Makes one link for one subject and shows it while the dialog is open. Create() checks the
 * service address and the register, stores the hash of a new token, and only then saves the
 * address, fills m_created and m_url and shows the link as text, clipboard content and QR code. A
 * failure on the way leaves through ShowProblem(), with the fields still open for another try.
 * FitContents() enlarges the window when new text needs more height. The register is held by
 * reference and must outlive the dialog.
 */
#include "gui/register/InviteDialog.h"

#include "gui/common/FailureMessage.h"
#include "gui/common/ScreenFit.h"
#include "gui/register/DialogFit.h"
#include "gui/register/RegisterWhere.h"
#include "link/LinkQr.h"
#include "link/LinkToken.h"
#include "register/Register.h"
#include "settings/Settings.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Only an example, for the empty field and the messages; it does not stand in for an address left
// out.
const QString ServiceHint = QStringLiteral("https://test.example.org/t/");
constexpr int QrSide = 168; // the code's room in the dialog, in logical pixels

} // namespace

QString InviteDialog::SavedServiceAddress() { return Settings::LinkService.Value(); }

// Surrounding spaces are ignored, and an empty field gets its own sentence before the form of the
// address is judged.
QString InviteDialog::ServiceAddressProblem(const QString& text)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return QStringLiteral("Не указан адрес сервиса ссылок: впишите адрес, по которому испытуемые открывают "
                              "страницу теста, например %1.")
            .arg(ServiceHint);
    // Both values go into one arg() call, which replaces in a single pass. With two calls in a
    // row, a typed "%2F" would have its "%2" taken for a place to fill.
    if (!LinkServiceRoot(typed))
        return QStringLiteral("Адрес сервиса ссылок «%1» не подходит: нужен адрес вида %2 — с https:// (или http://) "
                              "и именем сервера, без имени пользователя, пароля, «?» и «#».")
            .arg(typed, ServiceHint);
    return {};
}

// Gives an empty string when the service address cannot be the root of a link.
QString InviteDialog::LinkAddress(const QString& service, const QByteArray& token)
{
    const std::optional<QUrl> root = LinkServiceRoot(service);
    return root ? LinkPageUrl(*root, token) : QString();
}

InviteDialog::InviteDialog(Register& reg, qint64 subjectId, const QString& subjectName, QWidget* parent)
    : QDialog(parent), m_register(reg), m_subjectId(subjectId), m_subjectName(subjectName)
{
    setObjectName(QStringLiteral("DlgInvite"));
    setWindowTitle(QStringLiteral("Пригласить по ссылке"));

    auto* heading = new QLabel(QStringLiteral("Ссылка на тест для испытуемого «%1»").arg(subjectName), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setWordWrap(true);

    m_service = new QLineEdit(SavedServiceAddress(), this);
    m_service->setObjectName(QStringLiteral("EditServiceAddress"));
    m_service->setPlaceholderText(ServiceHint);
    m_service->setToolTip(QStringLiteral("Адрес, по которому nginx отдаёт страницу теста; вписывается один раз."));
    m_days = new QSpinBox(this);
    m_days->setObjectName(QStringLiteral("SpinDays"));
    // At least one day, so that a new link does not start out expired.
    m_days->setRange(1, 365);
    m_days->setValue(7);
    m_create = new QPushButton(QStringLiteral("Создать ссылку"), this);
    m_create->setObjectName(QStringLiteral("BtnCreate"));
    // Enter in the address field presses this button.
    m_create->setDefault(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Адрес сервиса ссылок:"), m_service);
    auto* daysRow = new QHBoxLayout;
    daysRow->addWidget(m_days);
    daysRow->addStretch();
    daysRow->addWidget(m_create);
    form->addRow(QStringLiteral("Срок действия, дней:"), daysRow);

    m_link = new QLineEdit(this);
    m_link->setObjectName(QStringLiteral("EditLink"));
    m_link->setReadOnly(true);
    m_link->setPlaceholderText(QStringLiteral("ссылка появится здесь"));
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("LinkNote"));
    m_note->setWordWrap(true);
    m_note->setText(QStringLiteral("Ссылка будет скопирована в буфер обмена и показана здесь и QR-кодом — один раз: "
                                   "картотека хранит только её отпечаток, и показать ссылку снова программа не сможет."));
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("Problem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #a00000"));
    m_problem->hide();

    m_qr = new QLabel(this);
    m_qr->setObjectName(QStringLiteral("QrCode"));
    m_qr->setFixedSize(QrSide, QrSide);
    m_qr->setAlignment(Qt::AlignCenter);
    m_qr->setFrameShape(QFrame::StyledPanel);

    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(m_link);
    left->addWidget(m_note);
    left->addWidget(m_problem);
    left->addStretch();
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addWidget(m_qr, 0, Qt::AlignTop);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("BtnClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, &InviteDialog::Create);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);
    // The size hint counts the whole layout, so this comes after the layout is filled.
    resize(600, sizeHint().height());
    m_fit = FitDialog(this, QSize(), QStringLiteral("DlgInvite"));
}

InviteDialog::~InviteDialog() = default;

// The Close button, Esc and the title bar all end in a hide, so the place is remembered here once
// for all of them.
void InviteDialog::hideEvent(QHideEvent* event)
{
    m_fit->Remember();
    QDialog::hideEvent(event);
}

// An empty text clears and hides the line. Only a new sentence can need more room, so only then is
// the window fitted.
void InviteDialog::ShowProblem(const QString& text)
{
    m_problem->setText(text);
    m_problem->setVisible(!text.isEmpty());
    if (!text.isEmpty())
        FitContents();
}

void InviteDialog::Create()
{
    const QString problem = ServiceAddressProblem(m_service->text());
    if (!problem.isEmpty()) {
        ShowProblem(problem);
        m_service->setFocus();
        return;
    }
    if (m_register.IsReadOnly()) {
        ShowProblem(QStringLiteral("Ссылка не создана: картотека %1 открыта только для чтения.").arg(RegisterWhere(m_register)));
        return;
    }
    // The token itself stays in this function and in the address built from it; the table is given
    // its hash alone. That is why the address cannot be built again later.
    const QByteArray token = NewLinkToken();
    LinkTable links(m_register);
    // Counted in UTC, so a clock change does not shift the end: made at 10:00 UTC for 7 days, the
    // link expires at 10:00 UTC seven days later.
    const std::optional<Link> link =
        links.Create(m_subjectId, LinkTokenHash(token), QDateTime::currentDateTimeUtc().addDays(m_days->value()));
    if (!link) {
        ShowProblem(FailureMessage(QStringLiteral("Ссылка не создана"), FailureOfReason(links.LastError()),
                                   m_register.Location()));
        return;
    }
    ShowProblem({});
    // Saved only after a link was made, so a failed attempt does not replace the address kept for
    // next time.
    Settings::LinkService.Store(m_service->text().trimmed());
    m_created = link;
    m_url = LinkAddress(m_service->text(), token);

    // One dialog makes one link: a second press would overwrite the only place where the first is
    // still shown.
    m_service->setEnabled(false);
    m_service->setCursorPosition(0);
    m_days->setEnabled(false);
    m_create->setEnabled(false);
    m_link->setText(m_url);
    // Shows the beginning of a long address rather than its end.
    m_link->setCursorPosition(0);
    QGuiApplication::clipboard()->setText(m_url);
    m_note->setText(QStringLiteral("Ссылка скопирована в буфер обмена: отправьте её испытуемому «%1» письмом или "
                                   "сообщением либо дайте отсканировать QR-код. Действует до %2. Сохраните её сейчас: "
                                   "картотека хранит только её отпечаток, и показать ссылку снова программа не сможет.")
                        .arg(m_subjectName, QLocale().toString(link->expires.toLocalTime(), QLocale::ShortFormat)));

    // Whole pixels a module, as many as the room allows, drawn for the screen's pixels.
    const qreal ratio = devicePixelRatioF();
    // Drawn at one pixel a module, so its width is the number of modules across.
    const QImage one = LinkQrImage(m_url.toUtf8(), 1);
    if (one.isNull())
        return; // an address too long for a code: the link itself is there to copy
    // Example: for an image 41 modules wide at ratio 1.5, 168 * 1.5 - 4 = 248 pixels, and 248 / 41
    // gives 6 pixels a module. Rounding down keeps the code within its room, and a module has at
    // least one pixel.
    const int module = qMax(1, int(QrSide * ratio - 4) / one.width());
    QPixmap code = QPixmap::fromImage(LinkQrImage(m_url.toUtf8(), module));
    // Without the ratio the label would take screen pixels for logical ones and the code would
    // outgrow its room: the 246 pixels of that example are 164 logical ones.
    code.setDevicePixelRatio(ratio);
    m_qr->setPixmap(code);
    FitContents();
}

// Only ever makes the window higher, and keeps its width, for which the wrapped labels' height was
// worked out.
void InviteDialog::FitContents()
{
    // The new lines may need more height than the words they replaced; the screen permits.
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > height()) {
        const QRect area = screen()->availableGeometry();
        // resize() sets the size without the frame, so the frame's margins come off the screen's
        // height: 768 less 30 above and 8 below leaves 730.
        resize(width(), qMin(needed, area.height() - FrameMargins(this).top() - FrameMargins(this).bottom()));
        // QRect::bottom() is the last row inside, hence the + 1: on an area from 0 to 767, a frame
        // 500 high moves to 268. The area's top wins if both ends cannot fit, so the title bar
        // stays in reach.
        if (!area.contains(frameGeometry()))
            move(pos().x(), qMax(area.top(), area.bottom() + 1 - frameGeometry().height()));
    }
}
