/*
 * Holds the application's one register, a file or a server, and decides whether a finished test
 * reaches it and what the user is told if not. OpenAppRegister has to run first; before it,
 * AppRegister gives null and StoreFinishedTest stores nothing. A file that failed to open stays
 * unusable until the next OpenAppRegister, while a server is tried again on each AppRegister call.
 */
#include "gui/register/AppRegister.h"

#include "gui/common/Application.h"
#include "gui/register/RegisterMessages.h"
#include "register/PgAddress.h"
#include "register/SharedRegister.h"

#include <QSettings>

#include <memory>

namespace {

struct AppRegisterState {
    // Where tests are stored, the same way as by the command-line tool: a register file, or
    // a server with the outbox of the local file.
    std::unique_ptr<SharedRegister> shared;
    bool server = false;
    QString location;
    QString problem;             // why the register cannot be used at all
    bool opened = false;         // OpenAppRegister was called this session
    bool unusable = false;       // a file that could not be opened: not tried again this session
    bool unusableShown = false;  // the open failure or read-only state was told
};

AppRegisterState& State()
{
    static AppRegisterState state;
    return state;
}

} // namespace

QString RegisterLocationFor(const QStringList& arguments)
{
    const QString option = QStringLiteral("--register");
    // Starts at 1 because the first argument is the program itself. The first match wins over the
    // saved setting, and the setting over the default; a last argument of --register with no value
    // after it is passed over.
    for (qsizetype k = 1; k < arguments.size(); ++k) {
        if (arguments[k] == option && k + 1 < arguments.size())
            return arguments[k + 1];
        // The option has 10 characters, so mid(11) turns --register=a.db into a.db.
        if (arguments[k].startsWith(option + u'='))
            return arguments[k].mid(option.size() + 1);
    }
    const QString setting = QSettings().value(QStringLiteral("register/location")).toString();
    return setting.isEmpty() ? Register::DefaultLocation() : setting;
}

void OpenAppRegister(const QString& location)
{
    AppRegisterState& state = State();
    // Drops the previous register and clears every flag, so a file that failed before gets a new
    // try and its message can be shown again.
    state = AppRegisterState{};
    state.opened = true;
    state.location = location;
    state.server = PgAddress::IsServerAddress(location);
    state.shared = std::make_unique<SharedRegister>(location);
    // On a server, connecting sends what waits in the outbox: on every start.
    QString error;
    if (state.shared->Open(&error))
        return;
    // A server is not marked unusable: it may come back, and its tests can wait in the outbox
    // meanwhile.
    if (state.server) {
        state.problem = error;
        return;
    }
    // Nothing of a file that cannot be used is read or written this session.
    state.unusable = true;
    // The fallback keeps the problem from being empty, which AppRegisterCannotStore's callers
    // would read as able to store.
    state.problem = error.isEmpty() ? QStringLiteral("%1: cannot be opened").arg(location) : error;
}

void CloseAppRegister() { State() = AppRegisterState{}; }

Register* AppRegister()
{
    AppRegisterState& state = State();
    if (!state.shared || state.unusable)
        return nullptr;
    QString error;
    Register* reg = state.shared->Open(&error); // a server: connected again when it was lost
    // For a server the problem follows each attempt and clears on success; a file keeps the reason
    // from when it was opened.
    if (state.server)
        state.problem = reg ? QString() : error;
    return reg;
}

bool AppRegisterIsServer() { return State().server; }

std::optional<qint64> AppOutboxWaiting(QString* error)
{
    AppRegisterState& state = State();
    // A file has no outbox, so the answer is zero waiting and not a missing value.
    return state.server ? state.shared->Waiting(error) : std::optional<qint64>(0);
}

int SendAppOutbox(QString* error)
{
    AppRegisterState& state = State();
    if (!state.server)
        return 0;
    if (!state.shared->Open(error))
        return 0;
    return state.shared->SendOutbox(error);
}

QString AppRegisterProblem() { return State().problem; }

QString AppRegisterCannotStore()
{
    const AppRegisterState& state = State();
    if (!state.opened || state.server)
        return {};
    const Register* reg = AppRegister();
    if (!reg)
        return state.problem;
    return reg->IsReadOnly() ? reg->ReadOnlyReason() : QString();
}

QString AppRegisterLocation() { return State().location; }

std::optional<QList<WaitingServer>> AppOutboxOtherServers(QString* error)
{
    AppRegisterState& state = State();
    QList<WaitingServer> servers;
    const std::optional<QList<std::pair<QString, qint64>>> waiting =
        SharedRegister::OutboxServers(Register::DefaultLocation(), error);
    if (!waiting)
        return std::nullopt;
    // This object is made only to get the current address in the form the outbox uses; Open is not
    // called on it.
    const QString current = state.server ? SharedRegister(state.location).OutboxAddress() : QString();
    for (const auto& [address, count] : *waiting)
        if (address != current)
            servers.append({address, count});
    return servers;
}

int SendOutboxTo(const QString& address, QString* error)
{
    SharedRegister server(address);
    if (!server.Open(error)) // connecting sends what waits
        return 0;
    return server.SendOutbox(error);
}

// Returns the id only if the test is in the register itself, so a queued test gives no value
// although it is kept.
std::optional<QUuid> StoreFinishedTest(const StoredTest& test)
{
    AppRegisterState& state = State();
    if (!state.opened)
        return std::nullopt;
    if (!state.server) {
        Register* reg = AppRegister();
        if (!reg || reg->IsReadOnly()) {
            // Told once per opening of the register; later tests are turned away without a
            // message.
            if (!state.unusableShown) {
                state.unusableShown = true;
                const QString reason = reg ? reg->ReadOnlyReason() : state.problem;
                ShowErrorBox(RegisterMessage(QStringLiteral("Тест не сохранён в картотеке"), reason, state.location)
                             + QStringLiteral(" Отчёт можно сохранить в файл из окна результатов."));
            }
            return std::nullopt;
        }
    }
    const SharedRegister::Outcome outcome = state.shared->Store(test);
    switch (outcome.kind) {
    case SharedRegister::Outcome::Stored:
        return test.id;
    case SharedRegister::Outcome::Queued:
        // Only the outcome marked as first queued brings up the message, so a long outage does not
        // interrupt after each test.
        if (outcome.firstQueued)
            ShowErrorBox(RegisterMessage(QStringLiteral("Сервер картотеки недоступен"), outcome.reason, state.location)
                         + QStringLiteral(" Тест сохранён на этом компьютере и будет отправлен позже."));
        return std::nullopt;
    case SharedRegister::Outcome::Failed:
        break;
    }
    ShowErrorBox(RegisterMessage(QStringLiteral("Тест не сохранён в картотеке"), outcome.message, state.location));
    return std::nullopt;
}
