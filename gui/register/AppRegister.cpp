/*
 * Gives the program free functions over one register session, so callers need not hold it or know
 * whether the register is a local file or a server. A location chosen from the command line, the
 * settings or the default is opened through that session, and finished tests are then stored
 * through it. Tests a server could not take wait in an outbox, which is counted and sent from
 * here. Storing and writing failures are also shown from here.
 */
#include "gui/register/AppRegister.h"

#include "gui/common/Application.h"
#include "gui/common/FailureMessage.h"
#include "register/PgAddress.h"
#include "register/SharedRegister.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QPointer>
#include <QSettings>

#include <memory>

namespace {

// Whether the open failure or read-only state was told this session: once only.
bool g_unusableShown = false;

} // namespace

RegisterSession& AppSession()
{
    // Owned by the application object: it goes when the application does.
    static QPointer<RegisterSession> session;
    // The QPointer turns null when the application object deletes the session, so a later call
    // builds a new one instead of returning a dead object.
    if (!session)
        session = new RegisterSession(QCoreApplication::instance());
    return *session;
}

QString RegisterLocationFor(const QStringList& arguments)
{
    const QString option = QStringLiteral("--register");
    // Argument 0 is the program itself. The first match wins, as "--register X" or "--register=X";
    // a last "--register" with no value falls through to the setting.
    for (qsizetype k = 1; k < arguments.size(); ++k) {
        if (arguments[k] == option && k + 1 < arguments.size())
            return arguments[k + 1];
        if (arguments[k].startsWith(option + u'='))
            return arguments[k].mid(option.size() + 1);
    }
    const QString setting = Settings::RegisterLocation.Value();
    return setting.isEmpty() ? Register::DefaultLocation() : setting;
}

QString DailyCopiesFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("copies"));
}

int DailyCopiesKept()
{
    // A stored -3 becomes 0, which turns the copies off, and 1000 becomes 365.
    return qBound(0, Settings::DailyCopies.Value(), 365);
}

void KeepDailyCopies()
{
    const int kept = DailyCopiesKept();
    AppSession().SetDailyCopies(kept > 0 ? DailyCopiesFolder() : QString(), kept);
}

void OpenAppRegister(const QString& location)
{
    // Each opened register gets its own warning, even if the one before it was already reported.
    g_unusableShown = false;
    AppSession().Open(location);
}

void CloseAppRegister()
{
    g_unusableShown = false;
    AppSession().Close();
}

Register* AppRegister() { return AppSession().Current(); }

bool AppRegisterIsServer() { return AppSession().IsServer(); }

std::optional<qint64> AppOutboxWaiting(QString* error)
{
    RegisterSession& session = AppSession();
    // A local register has nothing waiting, so it answers 0 rather than nullopt.
    return session.IsServer() && session.Shared() ? session.Shared()->Waiting(error) : std::optional<qint64>(0);
}

int SendAppOutbox(QString* error)
{
    RegisterSession& session = AppSession();
    // A local register is no error: the result is 0 and the error text stays untouched. This check
    // also comes before Shared() is dereferenced below.
    if (!session.IsServer() || !session.Current()) {
        if (error && session.IsServer())
            *error = session.Problem();
        return 0;
    }
    const int sent = session.Shared()->SendOutbox(error);
    if (sent > 0)
        session.TestsChanged();
    return sent;
}

QString AppRegisterProblem() { return AppSession().Problem(); }

QString AppRegisterCannotStore() { return AppSession().CannotStore(); }

QString AppRegisterLocation() { return AppSession().Location(); }

void ShowAppRegisterFailure(const QString& what)
{
    const Register* reg = AppSession().Peek();
    ShowFailure(what, reg ? FailureOf(*reg) : AppSession().ProblemFacts(), AppRegisterLocation());
}

void ShowWriteFailure(const QString& what, const QString& path, const QString& reason)
{
    const Register* reg = AppSession().Peek();
    // An empty last error means the register did not fail, so the file being written is blamed.
    if (!reg || reg->LastError().isEmpty())
        ShowFailure(what, FileFailureOf(path, reason), path, FailurePlace::File);
    else
        ShowAppRegisterFailure(what);
}

std::optional<QList<WaitingServer>> AppOutboxOtherServers(QString* error)
{
    const RegisterSession& session = AppSession();
    QList<WaitingServer> servers;
    // The register in use when it is this computer's own file: its connection, not a second one.
    Register* own = session.IsServer() ? nullptr : session.Peek();
    // QFileInfo compares the files, not the spelling of their paths.
    const bool ownFile = own && QFileInfo(own->Location()) == QFileInfo(Register::DefaultLocation());
    const std::optional<QList<std::pair<QString, qint64>>> waiting =
        ownFile ? SharedRegister::OutboxServersIn(*own, error) : SharedRegister::OutboxServers(Register::DefaultLocation(), error);
    if (!waiting)
        return std::nullopt;
    // The server in use is left out of the list; AppOutboxWaiting counts its tests. This temporary
    // object only supplies the address in the form the outbox uses.
    const QString current = session.IsServer() ? SharedRegister(session.Location()).OutboxAddress() : QString();
    for (const auto& [address, count] : *waiting)
        if (address != current)
            servers.append({address, count});
    return servers;
}

int SendOutboxTo(const QString& address, QString* error)
{
    // A separate connection, gone on return, leaves the session's register as it is.
    SharedRegister server(address);
    if (!server.Open(error)) // connecting sends what waits
        return 0;
    return server.SendOutbox(error);
}

// Returns the id only when the register itself took the test. A queued test gives nullopt too, and
// the main window then shows the report without a session.
std::optional<QUuid> StoreFinishedTest(const StoredTest& test)
{
    RegisterSession& session = AppSession();
    if (!session.IsOpened())
        return std::nullopt;
    const QString location = session.Location();
    if (!session.IsServer()) {
        Register* reg = session.Current();
        if (!reg || reg->IsReadOnly()) {
            // Only the first test that meets an unusable local register brings up the message;
            // later ones return nullopt silently.
            if (!g_unusableShown) {
                g_unusableShown = true;
                ShowFailure(QStringLiteral("Тест не сохранён в картотеке"),
                            reg ? FailureOfReason(reg->ReadOnlyReason()) : session.ProblemFacts(), location,
                            FailurePlace::Register, QStringLiteral("Отчёт можно сохранить в файл из окна результатов."));
            }
            return std::nullopt;
        }
    }
    const SharedRegister::Outcome outcome = session.Store(test);
    switch (outcome.kind) {
    case SharedRegister::Outcome::Stored:
        return test.id;
    case SharedRegister::Outcome::Queued:
        // One message covers a run of queued tests: only the outcome marked as first queued shows
        // it.
        if (outcome.firstQueued)
            ShowFailure(QStringLiteral("Сервер картотеки недоступен"), outcome.failure, location, FailurePlace::Register,
                        QStringLiteral("Тест сохранён на этом компьютере и будет отправлен позже."));
        return std::nullopt;
    case SharedRegister::Outcome::Failed:
        break;
    }
    FailureFacts failure = outcome.failure;
    // The outcome's message replaces the text of the failure, while its other facts are kept.
    // Unlike the cases above, this is shown for every failed test.
    failure.text = outcome.message;
    ShowFailure(QStringLiteral("Тест не сохранён в картотеке"), failure, location);
    return std::nullopt;
}
