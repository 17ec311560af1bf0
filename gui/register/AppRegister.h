// The application's register: opened once at start-up, it keeps every test that reaches
// the results window and feeds the register window. A register fault never costs the
// user the test on screen: it is told once in the error box and the report still shows.
#pragma once

#include "register/Register.h"
#include "register/RegisterSession.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// Where the application's register is: the --register PATH (or --register=PATH) option,
// else the "register/location" setting, else Register::DefaultLocation().
QString RegisterLocationFor(const QStringList& arguments);

// The application's one register session: every window takes the register from it and
// follows its signals. The functions below are its short forms.
RegisterSession& AppSession();

// The daily copies of a register file: the folder (copies/ in the application's data
// folder) and how many are kept, the setting "register/dailyCopies" (7 unless set; 0: none).
QString DailyCopiesFolder();
int DailyCopiesKept();
// Makes the session keep the daily copies the settings ask for: the application at start.
void KeepDailyCopies();

// Opens the register at `location` for this session (closing one opened before). When it
// cannot be used, AppRegister() is null and AppRegisterProblem() says why.
void OpenAppRegister(const QString& location);
void CloseAppRegister();

Register* AppRegister();
QString AppRegisterProblem();
// The register in use as the user chose it: a file path or a postgresql:// address.
QString AppRegisterLocation();

// Stores a finished test. On failure the error box says why and nothing else happens;
// a register that could not be opened or is read-only is told of once per session only.
// Returns the stored test's id; nullopt when it was not stored (or no register is open).
// On a server register, a test the server cannot take waits in the local file's outbox;
// the first such test of a spell without the server is told once, in one line.
std::optional<QUuid> StoreFinishedTest(const StoredTest& test);

// Why a test finished now would not be stored, for telling before a test starts; empty
// when it would be, or when no register was opened. A server register counts as able: its
// outbox keeps what the server cannot take.
QString AppRegisterCannotStore();

// The last failure of the open register (or why it cannot be opened) in the error box, in
// Russian, naming the register in use (FailureMessage); `what` opens the sentence.
void ShowAppRegisterFailure(const QString& what = {});
// A file written from the register's tests (an export, protocols) that failed with `reason`:
// the register's failure when its last statement failed, else the file's.
void ShowWriteFailure(const QString& what, const QString& path, const QString& reason);

// The outbox of a server register (0 for a register file): tests waiting, and sending them
// now (the register is connected again first when it was lost). Returns how many went.
std::optional<qint64> AppOutboxWaiting(QString* error);
int SendAppOutbox(QString* error);

// Tests waiting in this computer's outbox for servers other than the register in use
// (after a switch back to a file, say): each server's address and how many wait for it.
struct WaitingServer {
    QString address;
    qint64 count = 0;
};
std::optional<QList<WaitingServer>> AppOutboxOtherServers(QString* error);
// Sends what waits for that server now; returns how many went.
int SendOutboxTo(const QString& address, QString* error);
bool AppRegisterIsServer();
