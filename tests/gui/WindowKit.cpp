/*
 * Drives the application's one main window for the tests. ShowFreshWindows resets the settings and
 * ReopenWindows builds the window into TheWindow, from which Main and its accessors reach the
 * rest; OpenFreshRegister first puts a register and scripted dialogs in place. The functions that
 * play pairs read the colours on the first two cards, decide a winner and click it through
 * ClickSlot, so each choice depends on the screen the last click left. Without a window, Main
 * aborts the test.
 */
#include "tests/gui/WindowKit.h"

#include "gui/main/CardShape.h"
#include "gui/register/AppRegister.h"
#include "register/Register.h"
#include "tests/gui/ScriptedDialogs.h"
#include "gui/main/MainWindow.h"
#include "gui/report/ReportWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPixmap>
#include <QRandomGenerator>
#include <QSettings>
#include <QString>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

std::unique_ptr<MainWindow> TheWindow;

// The colour number (0-7) of an eight-colour card, -1 for another colour.
int ColourNumber(TColor colour)
{
    for (int c = 0; c < 8; ++c)
        if (EightColours[c] == colour)
            return c;
    return -1;
}

// Calls its visit at the first Show event of the object it watches, then goes.
class ShowWatch : public QObject {
public:
    // The window is the parent, so a watch whose window is never shown is deleted with it.
    ShowWatch(QWidget* window, std::function<void()> visit) : QObject(window), m_visit(std::move(visit))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && m_visit) {
            // The watch is taken down before visit runs, so a second Show during the visit cannot
            // start it again. Deletion is deferred because this object's own filter is still
            // executing.
            watched->removeEventFilter(this);
            std::function<void()> visit = std::move(m_visit);
            m_visit = nullptr;
            deleteLater();
            visit();
        }
        return false;
    }

private:
    std::function<void()> m_visit;
};

} // namespace

bool OpenFreshRegister(const QTemporaryDir& folder, QString* path, std::unique_ptr<ScriptedDialogs>* dialogs)
{
    *path = folder.filePath(QStringLiteral("register-%1.sqlite").arg(QRandomGenerator::global()->generate()));
    OpenAppRegister(*path);
    if (!AppRegister()) {
        qWarning("the register does not open: %s", qPrintable(AppRegisterProblem()));
        return false;
    }
    *dialogs = std::make_unique<ScriptedDialogs>();
    return ShowFreshWindows();
}

void CloseFreshRegister(std::unique_ptr<ScriptedDialogs>* dialogs)
{
    // The windows go while the register is still open and the scripted dialogs still installed;
    // the dialogs go last.
    DestroyWindows();
    CloseAppRegister();
    dialogs->reset();
}

qint64 AddRegisterSubject(const QString& name, std::optional<int> birthYear)
{
    Subject subject;
    subject.name = name;
    subject.birthYear = birthYear;
    if (!AppRegister()->AddSubject(subject))
        qWarning("%s", qPrintable(AppRegister()->LastError()));
    return subject.id;
}

TemporarySettings::TemporarySettings()
{
    if (!m_folder.isValid())
        qFatal("no scratch folder for the settings: %s", qPrintable(m_folder.errorString()));
    // QSettings objects that already exist keep their old path, so this has to run before the
    // first one is made.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder.filePath(QStringLiteral("settings")));
}

void WhenShown(QWidget* window, std::function<void()> visit) { new ShowWatch(window, std::move(visit)); }

bool ReopenWindows()
{
    TheWindow = std::make_unique<MainWindow>();
    TheWindow->SetClock([] { return 1294218423u; });
    TheWindow->show();
    if (!QTest::qWaitForWindowExposed(TheWindow.get()))
        return false;
    TheWindow->activateWindow();
    QCoreApplication::processEvents();
    return true;
}

bool ShowFreshWindows()
{
    // Clearing comes before the two values, which it would erase, and all of it before the window
    // is built.
    QSettings().clear(); // no window place remembered from an earlier test
    // Tests play from the first cards on; those of the instruction screen turn it on.
    QSettings().setValue(QStringLiteral("test/showInstruction"), false);
    // and those of full screen turn it on: the others measure the window in its place.
    QSettings().setValue(QStringLiteral("test/fullScreen"), false);
    return ReopenWindows();
}

void DestroyWindows() { TheWindow.reset(); }

MainWindow& Main()
{
    if (!TheWindow)
        qFatal("no windows: ShowFreshWindows first");
    return *TheWindow;
}

// These references end with the window, at DestroyWindows or the next ReopenWindows.
ReportWindow& Report() { return Main().Report(); }
ContradictionDialog& Contradiction() { return Main().Contradiction(); }
AboutDialog& About() { return Main().About(); }

void Shot(QWidget* window, const char* name)
{
    const QByteArray folder = qgetenv("TINTORAL_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QCoreApplication::processEvents();
    window->grab().save(QString::fromLocal8Bit(folder) + u'/' + QLatin1String(name) + QStringLiteral(".png"));
}

CardShape* Card(int slot) { return Part<CardShape>(&Main(), QStringLiteral("S%1").arg(slot).toLatin1().constData()); }

int VisibleCards()
{
    int n = 0;
    for (int k = 0; k < 5; ++k)
        n += Card(k)->isVisible();
    return n;
}

void ClickSlot(int slot, Qt::MouseButton button)
{
    // A failed check returns from this helper only: the test is marked failed, but the calling
    // function carries on.
    QVERIFY2(Card(slot)->isVisible(), qPrintable(QStringLiteral("slot %1 shows no card").arg(slot)));
    QTest::mouseClick(Card(slot), button, {}, QPoint(5, 5));
}

void ClickColour(TColor colour, Qt::MouseButton button)
{
    for (int k = 0; k < 5; ++k)
        if (Card(k)->isVisible() && Card(k)->Colour() == colour) {
            // Stops at the first match, as the click may change the cards being searched.
            ClickSlot(k, button);
            return;
        }
    QFAIL("no card shows that colour");
}

void PlayGreys(const QList<int>& order)
{
    for (int slot : order)
        ClickSlot(slot);
}

void PlayEightColours(const QList<int>& preference)
{
    for (int n = 0; n < 28; ++n) {
        const int left = ColourNumber(Card(0)->Colour()), right = ColourNumber(Card(1)->Colour());
        QVERIFY(left >= 0 && right >= 0);
        // The smaller index wins: with the default order, colours 1 and 5 stand at 3 and 4, so 1
        // is clicked. A colour missing from the list gives -1 and would beat the listed ones.
        const int winner = preference.indexOf(left) < preference.indexOf(right) ? left : right;
        ClickColour(EightColours[winner], n % 3 == 0 ? Qt::RightButton : Qt::LeftButton);
    }
}

void PlayContradictoryEightColours()
{
    // Colour a beats b when (b - a) mod 8 is 1 to 3, or 4 and a < b: every colour wins four
    // pairs or three, and ties meet at compared places.
    for (int n = 0; n < 28; ++n) {
        const int left = ColourNumber(Card(0)->Colour()), right = ColourNumber(Card(1)->Colour());
        QVERIFY(left >= 0 && right >= 0);
        // Adding 8 keeps the difference from going negative: left 6 and right 1 give 3, so left
        // wins; swapped they give 5, so 6 wins again. Colours 2 and 6 give 4 either way, hence the
        // extra comparison, which lets 2 win on both sides.
        const int d = (right - left + 8) % 8;
        const bool leftWins = (d >= 1 && d <= 3) || (d == 4 && left < right);
        ClickSlot(leftWins ? 0 : 1);
    }
}

void PlayFourColourSections(int sections)
{
    // The tally index with the most wanted rank wins every pair.
    const int rank[4] = {3, 1, 2, 0};
    for (int s = 0; s < sections; ++s) {
        // Section 3 uses row 0 of FourColourPalette; the row is read before the section's six
        // clicks and kept for them.
        const int row = SectionOfStep(Step()) - 3;
        auto indexOf = [&](TColor c) {
            for (int k = 0; k < 4; ++k)
                if (Palette[FourColourPalette[row][k]] == c)
                    return k;
            return -1;
        };
        for (int n = 0; n < 6; ++n) {
            const int left = indexOf(Card(0)->Colour()), right = indexOf(Card(1)->Colour());
            // Stops a colour outside the row, found as -1, from indexing rank.
            QVERIFY(left >= 0 && right >= 0);
            ClickSlot(rank[left] > rank[right] ? 0 : 1);
        }
    }
}

void PlayWholeTest()
{
    // The order matters, as each part plays on the screen the previous one left: 4 greys, 28
    // pairs, then 5 sections of 6, or 62 clicks.
    PlayGreys();
    PlayEightColours();
    PlayFourColourSections(5);
}

int Step() { return Main().Step; }

const TTestResults& Results() { return Main().Session.TestResults; }
