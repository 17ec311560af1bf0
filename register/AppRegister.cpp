/*
 * Holds one open register in a single state shared by opening, closing, querying and storing.
 * Opening replaces that state and keeps either the register or the reason it is absent; storing a
 * finished test consults it and shows an error box when the test can't be saved.
 */
#include "register/AppRegister.h"

#include "app/Application.h"

#include <QSettings>

#include <memory>

namespace {

struct AppRegisterState {
    std::unique_ptr<Register> open;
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
        // `--register=D` is cut after 10 + 1 characters, giving "D". A bare `--register` as the
        // last argument has no value and falls through to the setting.
        if (arguments[k].startsWith(option + u'='))
            return arguments[k].mid(option.size() + 1);
    }
    const QString setting = QSettings().value(QStringLiteral("register/location")).toString();
    return setting.isEmpty() ? Register::DefaultLocation() : setting;
}

void OpenAppRegister(const QString& location)
{
    AppRegisterState& state = State();
    // Releases a register opened earlier before the new one is opened, and resets the flag so that
    // an unusable one is told again.
    state = AppRegisterState{};
    state.opened = true;
    state.location = location;
    QString error;
    state.open = Register::Open(location, &error);
    if (!state.open)
        state.problem = error.isEmpty() ? QStringLiteral("%1: cannot be opened").arg(location) : error;
}

void CloseAppRegister() { State() = AppRegisterState{}; }

// The state keeps ownership: the pointer is invalid after the next OpenAppRegister or
// CloseAppRegister.
Register* AppRegister() { return State().open.get(); }

QString AppRegisterProblem() { return State().problem; }

std::optional<QUuid> StoreFinishedTest(const StoredTest& test)
{
    AppRegisterState& state = State();
    // Before any opening, or after CloseAppRegister, the test is skipped without a message.
    if (!state.opened)
        return std::nullopt;
    if (!state.open || state.open->IsReadOnly()) {
        if (!state.unusableShown) {
            state.unusableShown = true;
            const QString reason = state.open ? state.open->ReadOnlyReason() : state.problem;
            ShowErrorBox(QStringLiteral("Картотека недоступна до перезапуска программы, тест не сохранён "
                                        "в ней: %1").arg(reason));
        }
        return std::nullopt;
    }
    // Every failed store shows its own box, unlike an unusable register, which is told once per
    // opening.
    if (!state.open->Store(test)) {
        ShowErrorBox(QStringLiteral("Тест не сохранён в картотеке: %1").arg(state.open->LastError()));
        return std::nullopt;
    }
    return test.id;
}
