#include "register/RegisterSession.h"

#include "register/PgAddress.h"
#include "register/RegisterCopies.h"
#include "register/Register_p.h"
#include "register/RussianReasons.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QThread>
#include <QSqlRecord>
#include <QTimer>

namespace {

constexpr int FileWatchMilliseconds = 500;
constexpr int ServerWatchMilliseconds = 2000;

// SQLite's result codes that mean "not now" rather than "never": another program holds the
// file for a moment.
bool Momentary(const QSqlError& error)
{
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == 5 /* SQLITE_BUSY */ || code == 6 /* SQLITE_LOCKED */;
}

} // namespace

RegisterSession::RegisterSession(QObject* parent) : QObject(parent), m_watch(new QTimer(this))
{
    connect(m_watch, &QTimer::timeout, this, &RegisterSession::CheckForChanges);
}

RegisterSession::~RegisterSession() { WaitForDailyCopy(); }

void RegisterSession::SetDailyCopies(const QString& folder, int keep)
{
    m_copyFolder = folder;
    m_copiesKept = qMax(keep, 1);
    StartDailyCopy();
}

void RegisterSession::WaitForDailyCopy()
{
    if (m_copying)
        m_copying->wait();
    QCoreApplication::sendPostedEvents(this); // its news, before the thread's end is told
}

void RegisterSession::StartDailyCopy()
{
    if (m_copyFolder.isEmpty() || !m_opened || m_server || m_unusable || m_copying)
        return;
    const QDate today = QDate::currentDate();
    if (m_copyDay == today)
        return;
    Register* reg = Peek();
    if (!reg)
        return;
    m_copyDay = today;
    // Values only: the thread opens its own connection and shares nothing with this one.
    const QString location = reg->Location(), folder = m_copyFolder;
    const int keep = m_copiesKept;
    QThread* thread = QThread::create([this, location, folder, keep, today] {
        QString error;
        const QString made = MakeDailyCopy(location, folder, keep, today, &error);
        QMetaObject::invokeMethod(
            this,
            [this, made, error] {
                m_copyProblem = error;
                emit dailyCopyDone(made, error);
            },
            Qt::QueuedConnection);
    });
    m_copying = thread;
    connect(thread, &QThread::finished, this, [this, thread] {
        if (m_copying == thread)
            m_copying = nullptr;
        thread->deleteLater();
    });
    thread->start(QThread::LowPriority);
}

void RegisterSession::Open(const QString& location, const QString& localLocation)
{
    // A daily copy's connection ends before the file is opened again: no second connection
    // of this process is on the file while the opening checks it.
    WaitForDailyCopy();
    m_watch->stop();
    m_shared.reset(); // the old connection is closed before the new one opens
    m_location = location;
    m_localLocation = localLocation;
    m_server = PgAddress::IsServerAddress(location);
    m_problem.clear();
    m_writeProblem = FailureFacts();
    m_unusable = false;
    m_seen = nullptr;
    m_fingerprint.clear();
    m_opened = true;
    m_shared = std::make_unique<SharedRegister>(location, localLocation);
    // On a server, connecting sends what waits in the outbox: on every start.
    QString error;
    if (m_shared->Open(&error)) {
        Rebase();
        m_copyDay = QDate();
        StartDailyCopy();
    } else if (m_server) {
        m_problem = error;
    } else {
        // Nothing of a file that cannot be used is read or written until it is opened again.
        m_unusable = true;
        m_problem = error.isEmpty() ? QStringLiteral("%1: cannot be opened").arg(location) : error;
    }
    Watch();
    emit replaced();
}

FailureFacts RegisterSession::ProblemFacts() const
{
    FailureFacts facts = m_shared ? m_shared->OpenFailure() : FailureFacts();
    facts.text = m_problem;
    return facts;
}

void RegisterSession::Close()
{
    const bool wasOpen = m_opened;
    WaitForDailyCopy();
    m_watch->stop();
    m_shared.reset();
    m_location.clear();
    m_problem.clear();
    m_writeProblem = FailureFacts();
    m_opened = m_server = m_unusable = false;
    m_seen = nullptr;
    m_fingerprint.clear();
    if (wasOpen)
        emit replaced();
}

void RegisterSession::Reopen()
{
    if (m_opened)
        Open(m_location, m_localLocation);
}

Register* RegisterSession::Current()
{
    if (!m_shared || m_unusable)
        return nullptr;
    QString error;
    Register* reg = m_shared->Open(&error); // a server: connected again when it was lost
    if (m_server)
        m_problem = reg ? QString() : error;
    return reg;
}

SharedRegister::Outcome RegisterSession::Store(const StoredTest& test, std::optional<Subject> subject)
{
    if (!m_shared) {
        SharedRegister::Outcome none;
        none.message = QStringLiteral("no register is open");
        return none;
    }
    SharedRegister::Outcome outcome = m_shared->Store(test, std::move(subject));
    if (outcome.kind == SharedRegister::Outcome::Failed) {
        // A file busy for a moment may take the next test; any other refusal stays.
        Register* reg = m_server || m_unusable ? nullptr : m_shared->Open(nullptr);
        if (!reg || !Momentary(reg->LastSqlError())) {
            m_writeProblem = outcome.failure;
            m_writeProblem.text = outcome.message;
        }
    } else {
        m_writeProblem = FailureFacts();
    }
    if (outcome.kind == SharedRegister::Outcome::Stored) {
        Rebase();
        emit testStored(test.id);
        emit testsChanged();
    }
    return outcome;
}

QString RegisterSession::CannotStore() { return CannotStoreFacts().text; }

FailureFacts RegisterSession::CannotStoreFacts()
{
    if (!m_opened)
        return {};
    if (m_server) {
        // What the server cannot take waits in the outbox, unless the local file cannot keep it.
        if (Register* reg = Peek(); reg && reg->IsReadOnly())
            return FailureOfReason(reg->ReadOnlyReason());
        return m_writeProblem;
    }
    const Register* reg = Current();
    if (!reg)
        return ProblemFacts();
    if (reg->IsReadOnly())
        return FailureOfReason(reg->ReadOnlyReason());
    return m_writeProblem;
}

void RegisterSession::TestsChanged()
{
    Rebase();
    emit testsChanged();
}

void RegisterSession::SubjectsChanged()
{
    Rebase();
    emit subjectsChanged();
}

void RegisterSession::WriteFailed(const QString& reason)
{
    Register* reg = m_shared && !m_unusable && !m_server ? m_shared->Open(nullptr) : nullptr;
    if (reg && Momentary(reg->LastSqlError()))
        return;
    m_writeProblem = reg ? FailureOf(*reg) : FailureFacts();
    m_writeProblem.text = reason;
}

void RegisterSession::ReadFailed(const QSqlError& error, const QString& reason)
{
    if (m_server)
        return;
    const int code = error.nativeErrorCode().toInt() & 0xff;
    if (code == 10 /* SQLITE_IOERR */ || code == 11 /* SQLITE_CORRUPT */ || code == 26 /* SQLITE_NOTADB */) {
        m_writeProblem = FailureFacts();
        m_writeProblem.text = reason;
        m_writeProblem.sqlError = error;
        m_writeProblem.driver = QStringLiteral("QSQLITE");
    }
}

void RegisterSession::SetWatchInterval(int milliseconds)
{
    m_interval = milliseconds;
    Watch();
}

void RegisterSession::Watch()
{
    m_watch->stop();
    if (!m_opened || m_unusable)
        return;
    const int interval = m_interval >= 0 ? m_interval : (m_server ? ServerWatchMilliseconds : FileWatchMilliseconds);
    if (interval > 0)
        m_watch->start(interval);
}

QString RegisterSession::Fingerprint(Register& reg)
{
    QSqlQuery q(RegisterConnection(reg));
    // A file: SQLite counts the commits of every other connection to it, this process's
    // others included, and never this connection's own.
    const QString sql = m_server ? QStringLiteral("SELECT (SELECT count(*) FROM tests), (SELECT max(moment) FROM tests),"
                                                  " (SELECT max(conclusion_edited) FROM tests),"
                                                  " (SELECT count(*) FROM subjects), (SELECT max(id) FROM subjects),"
                                                  " (SELECT count(*) FROM link_answers)")
                                 : QStringLiteral("PRAGMA data_version");
    if (!q.exec(sql) || !q.next())
        return {};
    QStringList parts;
    for (int k = 0; k < q.record().count(); ++k)
        parts.append(q.value(k).toString());
    return parts.join(u'|');
}

void RegisterSession::Rebase()
{
    if (!m_shared || m_unusable)
        return;
    Register* reg = Peek();
    if (!reg)
        return;
    m_seen = reg;
    m_fingerprint = Fingerprint(*reg);
}

bool RegisterSession::CheckForChanges()
{
    if (!m_shared || m_unusable)
        return false;
    StartDailyCopy(); // a new day while the program runs
    // Never connecting again from here: a server that is away would hold up the window at
    // every look. The next use of the register connects again, and the look after it compares.
    Register* reg = Peek();
    if (!reg)
        return false;
    const QString now = Fingerprint(*reg);
    if (now.isEmpty())
        return false; // busy or away for a moment: looked at again next time
    // A new connection (a server reached again) counts its own way: on a file that is a
    // new data_version; on a server the counts still compare.
    const bool sameConnection = reg == m_seen;
    const bool changed = !m_fingerprint.isEmpty() && now != m_fingerprint && (sameConnection || m_server);
    m_seen = reg;
    m_fingerprint = now;
    if (changed)
        emit changedElsewhere();
    return changed;
}
