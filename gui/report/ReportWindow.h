// The results window: the finished report, read-only, with save, copy and print, the
// strip with its ranking above it, where the test was taken, and the psychologist's
// conclusion of a test kept in the register. It is not modal: the register window and the
// main window stay usable beside it. setReport or setTest puts what it shows, then show()
// (present() to bring it forward) or, from inside a modal window, exec().
#pragma once

#include "protocol/ProtocolInput.h"
#include "register/StoredTest.h"
#include "scoring/Indicators.h"

#include <QByteArray>
#include <QDialog>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QPrinter;
class Register;
class RegisterSession;
class RankingStrip;
class ScreenFit;

namespace Ui {
class ReportWindow;
}

class ReportWindow : public QDialog {
    Q_OBJECT
public:
    explicit ReportWindow(QWidget* parent = nullptr);
    ~ReportWindow() override;

    // A report without its test: no protocol, no conclusion, no origin. The report goes into
    // the view (caret at the start, nothing selected), its ranking into the strip (none: the
    // strip hides). A conclusion edited and not saved for the test shown before is first
    // saved or dropped, as the person answers.
    void setReport(const QList<QByteArray>& lines, const std::optional<ColourRanking>& ranking = std::nullopt);
    // A test with its report and ranking, where it was taken and its conclusion. `reg` is the
    // register that holds it, where its conclusion is saved; null for a test the register did
    // not take, whose conclusion cannot be written.
    // `reg` must outlive the window's showing of the test.
    void setTest(const StoredTest& test, Register* reg);
    // A test of the register `session` holds: the conclusion is saved to whatever register
    // the session holds at that moment (connected again after a lost connection), and only
    // while it is still the same location; the session hears of the change.
    void setTest(const StoredTest& test, RegisterSession& session);
    // Shows the window, not modal, and brings it forward (out of the task bar when it was
    // minimised).
    void present();
    // The report shown: windows-1251 lines without line ends.
    const QList<QByteArray>& Lines() const { return m_lines; }

    // Closing with a conclusion edited and not saved asks first (save, discard or stay).
    void done(int result) override;

protected:
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Save();
    void Copy();
    // Prints the protocol of the test shown (a report alone: its text) after the print
    // dialog; Preview shows the same pages in Qt's print preview.
    void Print();
    void Preview();
    // The protocol's pages on the printer; a report alone: its text (PrintTo).
    bool PrintProtocol(QPrinter& printer);
    // The protocol of the test shown, with the conclusion as the editor holds it; nullopt
    // for a report alone.
    std::optional<ProtocolInput> ShownProtocol() const;
    ProtocolOptions ShownOptions() const;
    // The save dialog ("DlgSave"), made on first use.
    QFileDialog* SaveDialog();
    // Lays the report out on the printer's pages; with a header and footer, each page
    // carries the report's title and moment on top and "стр. N из M" at the bottom.
    bool PrintTo(QPrinter& printer, bool headerAndFooter = false);
    // The report in the print layout as the bytes of a PDF file, made without a dialog;
    // empty when it could not be made.
    QByteArray PdfBytes();
    void SaveAs(const QString& fileName, const QString& nameFilter);
    // The test's protocol into the file; false after the error box said why.
    bool SaveProtocol(const QString& fileName, bool odt);
    void SaveConclusion();
    // Before another report takes the window: a conclusion edited and not saved is saved
    // or dropped, as the person answers.
    void SettleConclusion();
    // The conclusion's editor, button and line for the test shown.
    void ShowConclusionState();
    bool ConclusionEdited() const;
    void Saved(const QString& fileName);


    std::unique_ptr<Ui::ReportWindow> m_ui;
    RankingStrip* m_strip; // on screen only: not saved, copied or printed
    int m_conclusionLines = 0; // the conclusion's height in the designed size: three lines
    QFileDialog* m_saveDialog = nullptr;
    ScreenFit* m_fit;
    QList<QByteArray> m_lines;
    std::optional<StoredTest> m_test; // the test shown, when there is one
    // Where m_test is stored, asked at each use; empty: not stored. Never a register kept.
    std::function<Register*()> m_storedIn;
    RegisterSession* m_session = nullptr; // told of a conclusion saved
    QString m_server;                     // the host of a register on a server
    Register* StoredIn() const { return m_storedIn ? m_storedIn() : nullptr; }
    void SetStored(const StoredTest& test, std::function<Register*()> storedIn, const QString& server);
};
