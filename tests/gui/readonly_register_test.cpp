// The register window over a register that cannot be written: a read-only file, or a file
// in a read-only folder (as root, `chattr +i`; else the permission bits). It lists, finds,
// exports and saves protocols as over any other; every writing action is off, and the window
// says why in Russian, naming the user's file. And over one that another program holds
// locked: said to be busy, never damaged.
#include "gui/main/MainWindow.h"
#include "gui/register/AppRegister.h"
#include "gui/register/RegisterWindow.h"
#include "register/Register.h"
#include "register/Register_p.h"
#include "register/TestListModel.h"
#include "tests/gui/ScriptedDialogs.h"
#include "tests/gui/WindowKit.h"
#include "tests/support/RegisterTestKit.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes `path` unwritable while it lives, for root too.
class Unwritable {
public:
    // Getting Ok() back as false means nothing was frozen. Error() then has text only if chattr
    // ran and wrote some; a failed chmod leaves it empty.
    explicit Unwritable(const QString& path, bool folder) : m_path(path), m_folder(folder)
    {
        // Root bypasses permission bits, so for root only the immutable attribute stops writes.
        if (::geteuid() == 0) {
            QProcess chattr;
            chattr.start(QStringLiteral("chattr"), {QStringLiteral("+i"), path});
            // A chattr that is missing or takes over ten seconds makes waitForFinished return
            // false, which counts as not frozen.
            m_ok = chattr.waitForFinished(10000) && chattr.exitCode() == 0;
            m_error = QString::fromUtf8(chattr.readAllStandardError()).trimmed();
        } else {
            // A folder keeps its execute bit (0500), without which the files inside could not be
            // reached at all; a file needs only 0400.
            m_ok = ::chmod(QFile::encodeName(path).constData(), folder ? 0500 : 0400) == 0;
        }
    }
    // Runs on early returns from QVERIFY and QSKIP too, so a temporary folder declared before this
    // object can still be deleted afterwards.
    ~Unwritable()
    {
        if (::geteuid() == 0)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        else
            ::chmod(QFile::encodeName(m_path).constData(), m_folder ? 0700 : 0600);
    }
    bool Ok() const { return m_ok; }
    QString Error() const { return m_error; }

private:
    QString m_path;
    bool m_folder;
    bool m_ok = false;
    QString m_error;
};

} // namespace

// Both tests work on the process-wide register and main window, so each opens its own file before
// showing windows, and at the end destroys the windows before closing the register.
class ReadOnlyRegisterTest : public QObject {
    Q_OBJECT
private slots:
    void isBrowsedExportedAndSavedButNeverWritten_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("a read-only file") << false;
        QTest::newRow("a read-only folder") << true;
    }

    void isBrowsedExportedAndSavedButNeverWritten()
    {
        QFETCH(bool, folder);
        QTemporaryDir dir, out;
        // A subfolder is used so that freezing it leaves the temporary folder itself writable.
        const QString place = dir.filePath(QStringLiteral("картотека"));
        QVERIFY(QDir().mkpath(place));
        const QString path = place + QStringLiteral("/register.sqlite");
        qint64 anna = 0;
        {
            // The block closes this writing connection before the file is frozen.
            QString error;
            std::unique_ptr<Register> reg = Register::Open(path, &error);
            QVERIFY2(reg, qPrintable(error));
            for (const char* name : {"Петрова Анна", "Сидоров Олег"}) {
                Subject s;
                s.name = QString::fromUtf8(name);
                QVERIFY(reg->AddSubject(s));
                // Zero means not yet set, so the first subject's id is kept and the second leaves
                // it alone.
                anna = anna ? anna : s.id;
                // Deriving both values from the id makes the two tests differ: id 1 gives 7 and 1
                // March, id 2 gives 14 and 2 March.
                StoredTest test = PlayedTest(quint32(s.id) * 7, At(2026, 3, int(s.id), 10, 0, 0, 3));
                test.subjectId = s.id;
                QVERIFY(reg->Store(test));
            }
        }
        // Declared after the temporary folders and therefore destroyed first, which lifts the
        // protection before they are removed.
        Unwritable frozen(folder ? place : path, folder);
        if (!frozen.Ok())
            QSKIP(qPrintable(QStringLiteral("cannot make it read-only here: %1").arg(frozen.Error())));

        OpenAppRegister(path);
        QVERIFY2(AppRegister(), qPrintable(AppRegisterProblem()));
        QVERIFY(AppRegister()->IsReadOnly());
        ScriptedDialogs dialogs;
        QVERIFY(ShowFreshWindows());
        Part<QAction>(&Main(), "actionRegister")->trigger();
        RegisterWindow& window = Main().registerWindow();
        QCoreApplication::processEvents();

        // Browsed and searched.
        QVERIFY(window.ListedSubjects().contains(QStringLiteral("Петрова Анна")));
        QVERIFY(window.ListedSubjects().contains(QStringLiteral("Сидоров Олег")));
        auto* search = Part<QLineEdit>(&window, "Search");
        // Lower case on purpose: the search must ignore case in Cyrillic too, which SQLite's
        // built-in LIKE does only for ASCII.
        search->setText(QStringLiteral("петро"));
        QCoreApplication::processEvents();
        QVERIFY(window.ListedSubjects().contains(QStringLiteral("Петрова Анна")));
        QVERIFY(!window.ListedSubjects().contains(QStringLiteral("Сидоров Олег")));
        QVERIFY(window.SelectSubject(anna));
        auto* tests = Part<QTableView>(&window, "Tests");
        QCOMPARE(window.Tests()->rowCount(), 1);
        // With a subject and a test selected, the writing actions checked below cannot be off
        // merely for want of a selection.
        tests->selectRow(0);

        // Said why, in Russian, naming the file; nothing that writes can be started.
        const QString problem = Part<QLabel>(&window, "Problem")->text();
        // In the folder case too the message must name the register file, not the folder that was
        // frozen.
        QVERIFY2(problem.startsWith(QStringLiteral("Картотека открыта только для чтения: файл «%1» доступен только для чтения").arg(path)),
                 qPrintable(problem));
        for (const char* writing : {"NewSubject", "EditSubject", "DeleteSubject", "StartTest", "AssignTest", "DeleteTest"})
            QVERIFY2(!Part<QAction>(&window, writing)->isEnabled(), writing);

        // A protocol and an export are saved elsewhere as from any register.
        const QString pdf = out.filePath(QStringLiteral("protocol.pdf")), csv = out.filePath(QStringLiteral("tests.csv"));
        // Answers are scripted before the trigger, because the dialog runs and the file is written
        // before trigger() returns.
        dialogs.Script(QStringLiteral("DlgProtocolFile"), {ChooseFile(pdf)});
        QVERIFY(Part<QAction>(&window, "Protocol")->isEnabled());
        Part<QAction>(&window, "Protocol")->trigger();
        // QFileInfo gives size 0 for a missing file, so this catches both an absent and an empty
        // protocol.
        QVERIFY2(QFileInfo(pdf).size() > 0, qPrintable(window.StatusText() + dialogs.messages.value(0).text));
        dialogs.Script(QStringLiteral("DlgExport"), {[](QDialog&) { return int(QDialog::Accepted); }});
        dialogs.Script(QStringLiteral("DlgExportFile"), {ChooseFile(csv)});
        Part<QAction>(&window, "Export")->trigger();
        QVERIFY(QFileInfo(csv).size() > 0);
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.messages.value(0).text));
        Shot(&window, folder ? "register-read-only-folder" : "register-read-only-file");
        window.reject();
        DestroyWindows();
        CloseAppRegister();
    }
    void aRegisterLockedByAnotherProgramIsBusyNeverDamaged()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("register.sqlite"));
        {
            QString error;
            // The register returned here is a temporary, closed at the end of the statement; what
            // stays is a file with the tests table the script below reads.
            QVERIFY2(Register::Open(path, &error), qPrintable(error));
        }
        // Another program: Python's sqlite3 in SQLite's exclusive locking mode, a write begun.
        QProcess locker;
        // The script prints only once it holds the lock, then blocks reading its input, so the
        // lock lasts until this test closes that channel.
        locker.start(QStringLiteral(TINTORAL_PYTHON),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sqlite3, sys\n"
                                     "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                     "db.execute('PRAGMA locking_mode = EXCLUSIVE'); db.execute('BEGIN EXCLUSIVE')\n"
                                     "db.execute('SELECT count(*) FROM tests').fetchall()\n"
                                     "print('locked', flush=True)\n"
                                     "sys.stdin.read()\n"),
                      path});
        // Without this wait the register could be opened before the lock is taken.
        QVERIFY(locker.waitForReadyRead(30000));
        QCOMPARE(locker.readLine().trimmed(), QByteArray("locked"));
        // The lock is not released during the opening, so a short wait suffices; the longer one is
        // set again right after.
        SetRegisterBusyTimeout(300);
        OpenAppRegister(path);
        SetRegisterBusyTimeout(5000);
        QVERIFY(!AppRegister());
        ScriptedDialogs dialogs;
        QVERIFY(ShowFreshWindows());
        Part<QAction>(&Main(), "actionRegister")->trigger();
        RegisterWindow& window = Main().registerWindow();
        QCoreApplication::processEvents();
        const QString problem = Part<QLabel>(&window, "Problem")->text();
        QVERIFY2(problem.startsWith(QStringLiteral("Картотека недоступна: картотека «%1» сейчас занята другой программой").arg(path)),
                 qPrintable(problem));
        // A lock is temporary, so a user must not be told the file is damaged.
        QVERIFY2(!problem.contains(QStringLiteral("повреждён")), qPrintable(problem));
        window.reject();
        DestroyWindows();
        CloseAppRegister();
        // End of input lets the script finish and drop its lock; without it the wait below would
        // time out.
        locker.closeWriteChannel();
        QVERIFY(locker.waitForFinished(30000));
    }
};

QTEST_MAIN(ReadOnlyRegisterTest)
#include "readonly_register_test.moc"
