#include "gui/register/AppRegister.h"

#include "gui/common/Application.h"
#include "register/PgAddress.h"
#include "register/SharedRegister.h"

#include <QSettings>

#include <memory>

namespace {

struct AppRegisterState {
    std::unique_ptr<Register> open;
    std::unique_ptr<SharedRegister> shared; // a server register, with the outbox
    QString location;
    QString problem;             // why the register cannot be used at all
    bool opened = false;         // OpenAppRegister was called this session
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
    for (qsizetype k = 1; k < arguments.size(); ++k) {
        if (arguments[k] == option && k + 1 < arguments.size())
            return arguments[k + 1];
        if (arguments[k].startsWith(option + u'='))
            return arguments[k].mid(option.size() + 1);
    }
    const QString setting = QSettings().value(QStringLiteral("register/location")).toString();
    return setting.isEmpty() ? Register::DefaultLocation() : setting;
}

void OpenAppRegister(const QString& location)
{
    AppRegisterState& state = State();
    state = AppRegisterState{};
    state.opened = true;
    state.location = location;
    QString error;
    if (PgAddress::IsServerAddress(location)) {
        // Connecting sends what waits in the outbox: on every start.
        state.shared = std::make_unique<SharedRegister>(location);
        if (!state.shared->Open(&error))
            state.problem = error;
        return;
    }
    state.open = Register::Open(location, &error);
    if (!state.open)
        state.problem = error.isEmpty() ? QStringLiteral("%1: cannot be opened").arg(location) : error;
}

void CloseAppRegister() { State() = AppRegisterState{}; }

Register* AppRegister()
{
    AppRegisterState& state = State();
    if (state.shared) {
        QString error;
        Register* reg = state.shared->Open(&error); // connected again when it was lost
        state.problem = reg ? QString() : error;
        return reg;
    }
    return state.open.get();
}

bool AppRegisterIsServer() { return State().shared != nullptr; }

std::optional<qint64> AppOutboxWaiting(QString* error)
{
    AppRegisterState& state = State();
    return state.shared ? state.shared->Waiting(error) : std::optional<qint64>(0);
}

int SendAppOutbox(QString* error)
{
    AppRegisterState& state = State();
    if (!state.shared)
        return 0;
    if (!state.shared->Open(error))
        return 0;
    return state.shared->SendOutbox(error);
}

QString AppRegisterProblem() { return State().problem; }

std::optional<QUuid> StoreFinishedTest(const StoredTest& test)
{
    AppRegisterState& state = State();
    if (!state.opened)
        return std::nullopt;
    if (state.shared) {
        const SharedRegister::Outcome outcome = state.shared->Store(test);
        switch (outcome.kind) {
        case SharedRegister::Outcome::Stored:
            return test.id;
        case SharedRegister::Outcome::Queued:
            if (outcome.firstQueued)
                ShowErrorBox(QStringLiteral("Сервер картотеки недоступен (%1): тест сохранён на этом компьютере "
                                            "и будет отправлен позже.").arg(outcome.reason));
            return std::nullopt;
        case SharedRegister::Outcome::Failed:
            ShowErrorBox(QStringLiteral("Тест не сохранён в картотеке: %1").arg(outcome.message));
            return std::nullopt;
        }
    }
    if (!state.open || state.open->IsReadOnly()) {
        if (!state.unusableShown) {
            state.unusableShown = true;
            const QString reason = state.open ? state.open->ReadOnlyReason() : state.problem;
            ShowErrorBox(QStringLiteral("Картотека недоступна до перезапуска программы, тест не сохранён "
                                        "в ней: %1").arg(reason));
        }
        return std::nullopt;
    }
    if (!state.open->Store(test)) {
        ShowErrorBox(QStringLiteral("Тест не сохранён в картотеке: %1").arg(state.open->LastError()));
        return std::nullopt;
    }
    return test.id;
}
