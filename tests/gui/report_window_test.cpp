// The results window over a real SQLite register, offscreen: the protocol among the save
// types, the psychologist's conclusion kept in the register, the suggested file names, the
// clipboard's Cyrillic headings and where a test was taken.
#include "gui/common/Application.h"
#include "gui/report/ReportWindow.h"
#include "register/Register.h"
#include "report/Lookalikes.h"
#include "report/ReportFile.h"
#include "report/ReportLines.h"
#include "tests/gui/ScriptedDialogs.h"
#include "tests/gui/WindowKit.h"
#include "tests/support/RegisterTestKit.h"
#include "validity/Validity.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPageSize>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// One spelling serves the scripted choice in the save dialog, the save/type setting and the
// filterSelected signal, so a changed filter text has to be changed here too.
const QString ProtocolPdf = QStringLiteral("Протокол PDF (*.pdf)");
const QString ProtocolOdt = QStringLiteral("Протокол ODT (*.odt)");
// The register's subject carries this name, and the tests look for it in the printed protocols,
// the suggested file names and the window title.
const QString Name = QStringLiteral("Смирнова Анна Викторовна");

// Runs a tool to its end and returns its standard output. A failure is only a warning here: the
// caller gets whatever was written, usually nothing, and its own check on the text then fails.
QByteArray Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // The wait also returns false when the program could not be started, and the exit code is read
    // only once the process has finished in time.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

// The text a reader gets: a PDF's through pdftotext, an ODT's content.xml without its tags.
QString DocumentText(const QString& file)
{
    // The last argument "-" sends the text to standard output instead of a file, which is where
    // Run picks it up.
    if (file.endsWith(QLatin1String(".pdf")))
        return QString::fromUtf8(Run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), file, QStringLiteral("-")}));
    // With -p, unzip writes just the member's bytes to standard output, without the listing that
    // would mix with the XML.
    QString xml = QString::fromUtf8(Run(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("content.xml")}));
    // A tag becomes a space, not nothing, so neighbouring paragraphs do not run together:
    // "<p>a</p><p>b</p>" gives " a  b ", and simplified() in the caller makes it "a b". XML
    // entities stay as written.
    return xml.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
}

// In the save dialog: what it suggests (folder and name), then cancelled.
ScriptedDialogs::Answer Suggestion(QString* folder, QString* name)
{
    // The capture copies the pointers, not the strings, so the caller's two variables must still
    // exist when the scripted dialog opens.
    return [=](QDialog& dialog) {
        // The cast is unchecked: this answer may be scripted only for a dialog that is a
        // QFileDialog, as DlgSave is.
        auto& files = static_cast<QFileDialog&>(dialog);
        *folder = files.directory().absolutePath();
        *name = QFileInfo(files.selectedFiles().value(0)).fileName();
        // Rejecting ends the save with no file written, so a test can read the suggestion alone.
        dialog.reject();
        return dialog.result();
    };
}

} // namespace

// Each test drives one ReportWindow through its named widgets and actions and then checks the
// register, the files, the clipboard or the labels. Qt Test calls init before and cleanup after
// each test, so window, register and scripted dialogs are new every time, while the temporary
// folder and the register file in it last for the whole run. A dialog's answers must be scripted
// before the action that opens it is triggered, and questions the window asks are collected in
// dialogs->messages.
class ReportWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The examiner, the last save type and the fast-answer limit are kept in the settings;
        // left over from one test they would change what the next one expects.
        QSettings().clear();
        // The scripted dialogs stand before the window is made, so a message it raises meets them
        // and not a waiting user.
        dialogs = std::make_unique<ScriptedDialogs>();
        QVERIFY(dir.isValid());
        QString error;
        // The path is the same for every test, so what a test relies on is the ids stored below,
        // not an empty register.
        reg = Register::Open(dir.filePath(QStringLiteral("register.sqlite")), &error);
        QVERIFY2(reg, qPrintable(error));
        Subject subject;
        subject.name = Name;
        subject.birthYear = 1984;
        subject.sex = QStringLiteral("ж");
        // The subject goes in before the test, because the test refers to it by subject.id.
        QVERIFY(reg->AddSubject(subject));
        // The date matters to the tests below: they expect 2025-03-05 in file names and 05.03.2025
        // 10:30 in the title.
        StoredTest played = PlayedTest(1294218423u, At(2025, 3, 5, 10, 30, 0, 3));
        played.subjectId = subject.id;
        QVERIFY(reg->Store(played));
        // The tests work on the copy read back from the register, so what they show and compare
        // has been through storage once.
        test = *reg->Find(played.id);
        window = std::make_unique<ReportWindow>();
    }

    // The window goes first because setTest handed it a bare pointer to the register, and the
    // scripted dialogs go last so that they outlive both.
    void cleanup()
    {
        window.reset();
        reg.reset();
        dialogs.reset();
    }

    // Follows one conclusion from typing through the button, the register and a reload to the PDF
    // and ODT files. The two tools are looked for first, so a machine without them skips the test
    // before anything is changed.
    void theConclusionIsSavedToTheRegisterAndPrintedInBothProtocols()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            QSKIP("pdftotext (poppler-utils) and unzip read the protocols; they are not installed");
        window->setTest(test, reg.get());
        auto* editor = Part<QPlainTextEdit>(window.get(), "Conclusion");
        auto* button = Part<QPushButton>(window.get(), "BtnConclusion");
        auto* state = Part<QLabel>(window.get(), "ConclusionState");
        QVERIFY(editor->isEnabled());
        QVERIFY(!button->isEnabled()); // nothing to save yet
        QCOMPARE(state->text(), QStringLiteral("Заключения ещё нет."));

        // Any Unicode, lines and all, comes back from the register as typed.
        const QString conclusion = QStringLiteral("Тревожность снижена — «норма».\nПовторить через 3 месяца ✓");
        // Setting the text signals the change at once, so the button and the label can be checked
        // without running the event loop.
        editor->setPlainText(conclusion);
        QVERIFY(button->isEnabled());
        QVERIFY(state->text().endsWith(QStringLiteral("Правка не сохранена.")));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(dialogs->messages.isEmpty());
        const std::optional<StoredTest> stored = reg->Find(test.id);
        QCOMPARE(stored->conclusion, conclusion);
        // The stored time is compared in UTC with a minute's tolerance either way, which leaves
        // room for a slow run.
        QVERIFY(qAbs(stored->conclusionEdited.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        // The label shows local time to the minute. The expected text is built from the stored
        // moment, so the check holds in any time zone.
        QCOMPARE(state->text(), QStringLiteral("Изменено %1").arg(stored->conclusionEdited.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
        QVERIFY(!button->isEnabled());

        // Opened again from the register, the window shows it with its time.
        window->setTest(*stored, reg.get());
        QCOMPARE(editor->toPlainText(), conclusion);
        QVERIFY(state->text().startsWith(QStringLiteral("Изменено ")));

        // The examiner, set once in the window's menu, is printed on every protocol.
        dialogs->Script(QStringLiteral("DlgExaminer"), {[](QDialog& dialog) {
                            // The spaces around the name are deliberate: the setting checked below
                            // must hold it without them.
                            Part<QLineEdit>(&dialog, "Examiner")->setText(QStringLiteral(" Иванова М. П. "));
                            Part<QPushButton>(&dialog, "BtnOk")->click();
                            return dialog.result();
                        }});
        Part<QAction>(window.get(), "actionExaminer")->trigger();
        QCOMPARE(QSettings().value(QStringLiteral("protocol/examiner")).toString(), QStringLiteral("Иванова М. П."));

        // The chosen name "protocol" has no extension, so the file found afterwards proves that
        // the selected filter supplied .pdf or .odt.
        for (const auto& [filter, file] : {std::pair{ProtocolPdf, QStringLiteral("protocol.pdf")},
                                           std::pair{ProtocolOdt, QStringLiteral("protocol.odt")}}) {
            dialogs->Script(QStringLiteral("DlgSave"), {ChooseFile(dir.filePath(QStringLiteral("protocol")), filter)});
            Part<QAction>(window.get(), "actionSave")->trigger();
            QVERIFY2(dialogs->messages.isEmpty(), qPrintable(dialogs->messages.value(0).text));
            const QString path = dir.filePath(file);
            QVERIFY2(QFileInfo::exists(path), qPrintable(file));
            // A protocol holds personal data, so neither the group nor others may read the file.
            // The mask looks at these two bits alone and says nothing of the rest.
            QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
            // Line breaks and runs of spaces become single spaces, so a phrase wrapped on the page
            // is still found whole.
            const QString text = DocumentText(path).simplified();
            for (const QString& expected : {Name, QStringLiteral("Иванова М. П."), QStringLiteral("Тревожность снижена — «норма»."),
                                            QStringLiteral("Повторить через 3 месяца ✓"), QStringLiteral("Норм-фактор")})
                QVERIFY2(text.contains(expected), qPrintable(file + u':' + expected));
            QCOMPARE(Part<QStatusBar>(window.get(), "Status")->currentMessage(),
                     QStringLiteral("Сохранено в файл %1").arg(path));
        }
        // The comparison is byte for byte: a line break after the type would fail it.
        QVERIFY(Run(QStringLiteral("unzip"), {QStringLiteral("-p"), dir.filePath(QStringLiteral("protocol.odt")), QStringLiteral("mimetype")})
                == "application/vnd.oasis.opendocument.text");
    }

    // Printing, saving as a document and the preview must agree: the two files are checked for
    // text and paper, and the page count of all three must be equal.
    void printingThePreviewAndTheDocumentPdfAreTheProtocol()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("pdftotext and pdfinfo (poppler-utils) read the documents; they are not installed");
        window->setTest(test, reg.get());
        // The text is never saved to the register here, yet both files are expected to contain it:
        // what is printed is the editor's present text.
        Part<QPlainTextEdit>(window.get(), "Conclusion")->setPlainText(QStringLiteral("Заключение к печати."));
        const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
        // The dialog's choice of Letter paper gives way to the protocol's A4.
        dialogs->printSetups = {[&](QPrinter& printer) {
            // The printer is turned to a PDF file, so the test needs no real printer and has
            // something to read afterwards.
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printed);
            printer.setPageSize(QPageSize(QPageSize::Letter));
            return true;
        }};
        Part<QAction>(window.get(), "actionPrint")->trigger();
        dialogs->Script(QStringLiteral("DlgSave"),
                        {ChooseFile(dir.filePath(QStringLiteral("document")), QStringLiteral("Документ PDF (*.pdf)"))});
        Part<QAction>(window.get(), "actionSave")->trigger();
        QVERIFY2(dialogs->messages.isEmpty(), qPrintable(dialogs->messages.value(0).text));
        int previewPages = 0;
        QString previewTitle;
        dialogs->Script(QStringLiteral("DlgPreview"), {[&](QDialog& dialog) {
                            previewTitle = dialog.windowTitle();
                            // If the preview widget is not found, previewPages stays 0, and the
                            // last comparison fails because each file has at least two pages.
                            auto* pages = dialog.findChild<QPrintPreviewWidget*>();
                            if (pages) {
                                // The preview is laid out now, since the dialog is rejected before
                                // it would be painted and the page count is needed first.
                                pages->updatePreview();
                                previewPages = pages->pageCount();
                            }
                            dialog.reject();
                            return dialog.result();
                        }});
        Part<QAction>(window.get(), "actionPreview")->trigger();
        QCOMPARE(previewTitle, QStringLiteral("Предварительный просмотр"));

        QString pageCounts;
        for (const QString& file : {printed, dir.filePath(QStringLiteral("document.pdf"))}) {
            const QString text = DocumentText(file).simplified();
            for (const QString& expected : {Name, QStringLiteral("Протокол обследования"), QStringLiteral("Интерпретация"),
                                            QStringLiteral("Заключение к печати."), QStringLiteral("стр. 1 из")})
                QVERIFY2(text.contains(expected), qPrintable(file + u':' + expected));
            const QString info = QString::fromUtf8(Run(QStringLiteral("pdfinfo"), {file}));
            // pdfinfo adds the paper's name in brackets to the page size, so a page left at Letter
            // would not match.
            QVERIFY2(info.contains(QStringLiteral("(A4)")), qPrintable(info));
            // Takes what follows "Pages:" up to the end of the line: from "Pages:   3" and the
            // next line comes "3". A missing entry gives an empty string, which toInt() turns into
            // 0, and the next check fails.
            const QString pages = info.section(QStringLiteral("Pages:"), 1).section(u'\n', 0, 0).trimmed();
            QVERIFY2(pages.toInt() >= 2, qPrintable(info));
            pageCounts += pages + u' ';
        }
        // arg() replaces both marks with the same number, so for a preview of 3 pages the files
        // must have given "3 3 ".
        QCOMPARE(pageCounts, QStringLiteral("%1 %1 ").arg(previewPages));
    }

    // Goes through three ways of closing or saving: an unsaved draft, a text the register refuses,
    // and an editor back at the stored text. The count of messages shows which of them spoke up.
    void closingWithAnUnsavedConclusionAsksAndKeepsTheText()
    {
        window->setTest(test, reg.get());
        window->show();
        auto* editor = Part<QPlainTextEdit>(window.get(), "Conclusion");
        editor->setPlainText(QStringLiteral("черновик"));
        window->reject(); // the scripted question is answered neither "save" nor "discard"
        QCOMPARE(dialogs->messages.size(), 1);
        QVERIFY(dialogs->messages[0].text.contains(QStringLiteral("не сохранено")));
        QVERIFY(window->isVisible());
        QCOMPARE(editor->toPlainText(), QStringLiteral("черновик"));
        // A null QString equals an empty one, so this holds however the register returns a
        // conclusion that was never written.
        QCOMPARE(reg->Find(test.id)->conclusion, QString());

        // A register that refuses the text keeps it in the window and says why.
        editor->setPlainText(QStringLiteral("нуль \u0000 внутри"));
        Part<QPushButton>(window.get(), "BtnConclusion")->click();
        QCOMPARE(dialogs->messages.size(), 2);
        QVERIFY2(dialogs->messages[1].text.startsWith(QStringLiteral("Заключение не сохранено: ")),
                 qPrintable(dialogs->messages[1].text));
        // The literal's length comes from its array, so the null character does not end it and the
        // text after it is compared too.
        QCOMPARE(editor->toPlainText(), QStringLiteral("нуль \u0000 внутри"));

        editor->setPlainText(QString()); // as stored: closes without a question
        window->reject();
        QCOMPARE(dialogs->messages.size(), 2);
        QVERIFY(!window->isVisible());
    }

    // The window is not modal: a finished test or one opened from the register may take it
    // while a conclusion is being written; the edit is not dropped without a question.
    void anotherReportTakingTheWindowAsksAboutAnUnsavedConclusion()
    {
        // The draft is typed into a visible window and no answer is scripted, so the question gets
        // neither "save" nor "discard", as in the closing test.
        window->setTest(test, reg.get());
        window->show();
        Part<QPlainTextEdit>(window.get(), "Conclusion")->setPlainText(QStringLiteral("черновик"));
        window->setTest(test, reg.get()); // the same test again: still asked
        QCOMPARE(dialogs->messages.size(), 1);
        QVERIFY2(dialogs->messages[0].text.contains(QStringLiteral("не сохранено")), qPrintable(dialogs->messages[0].text));
        // Closing can be called off and keeps the draft; here the new report takes the window all
        // the same, so the editor shows the stored, empty conclusion.
        QCOMPARE(Part<QPlainTextEdit>(window.get(), "Conclusion")->toPlainText(), QString()); // not saved: dropped
        QCOMPARE(reg->Find(test.id)->conclusion, QString());

        window->setReport({"a"}); // nothing edited: no question
        QCOMPARE(dialogs->messages.size(), 1);
        // No question may be left open, as it would block the window for the user.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void aTestTheRegisterDidNotTakeHasNoConclusionButItsProtocol()
    {
        StoredTest loose = test;
        // Without a subject there is no name to suggest, and without a register there is nowhere
        // to keep a conclusion.
        loose.subjectId.reset();
        window->setTest(loose, nullptr);
        QVERIFY(!Part<QPlainTextEdit>(window.get(), "Conclusion")->isEnabled());
        QVERIFY(!Part<QPushButton>(window.get(), "BtnConclusion")->isEnabled());
        QCOMPARE(Part<QLabel>(window.get(), "ConclusionState")->text(),
                 QStringLiteral("Тест не сохранён в картотеке: заключение к нему записать нельзя."));
        QCOMPARE(Part<QLabel>(window.get(), "Origin")->text(), QStringLiteral("Где проведён: на этом компьютере"));

        // Its protocol still saves, under "Без имени"; a folder nobody can write says why.
        QString folder, name;
        dialogs->Script(QStringLiteral("DlgSave"), {Suggestion(&folder, &name), ChooseFile(dir.filePath(QStringLiteral("x.odt"))),
                                                    ChooseFile(QStringLiteral("/proc/x.pdf"), ProtocolPdf)});
        // One pass for each scripted answer, in order: read the suggestion and cancel, save x.odt,
        // then fail on /proc. Adding an answer means raising the count.
        for (int k = 0; k < 3; ++k)
            Part<QAction>(window.get(), "actionSave")->trigger();
        QCOMPARE(name, QStringLiteral("Без имени 2025-03-05.TXT"));
        // size() is 0 for a file that does not exist, so this one check covers both a missing file
        // and an almost empty one.
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("x.odt"))).size() > 1000);
        QCOMPARE(dialogs->messages.size(), 1);
        QVERIFY2(dialogs->messages[0].text.startsWith(QStringLiteral("Протокол не сохранён: файл «/proc/x.pdf» ")),
                 qPrintable(dialogs->messages[0].text));
        // On Linux /proc takes no new files even from root, whom a folder without write permission
        // would not stop.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/x.pdf")));
    }

    // The three answers belong to the three triggers that follow: look, save elsewhere, look
    // again.
    void theSaveDialogSuggestsTheSubjectsNameAndDateInTheLastFolder()
    {
        window->setTest(test, reg.get());
        QString folder, name;
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        dialogs->Script(QStringLiteral("DlgSave"),
                        {Suggestion(&folder, &name), ChooseFile(elsewhere + QStringLiteral("/другое имя.txt"), QString::fromUtf8(ReportFileTypes[1].nameFilter)),
                         Suggestion(&folder, &name)});
        Part<QAction>(window.get(), "actionSave")->trigger();
        QCOMPARE(name, Name + QStringLiteral(" 2025-03-05.TXT"));
        // The first suggestion must be some other folder, or the later match with "elsewhere"
        // would prove nothing.
        QVERIFY(folder != QDir(elsewhere).absolutePath());
        Part<QAction>(window.get(), "actionSave")->trigger();
        QVERIFY(QFileInfo::exists(elsewhere + QStringLiteral("/другое имя.txt")));
        // The next save: the same folder and type, the subject's name again, not the last file's.
        Part<QAction>(window.get(), "actionSave")->trigger();
        QCOMPARE(folder, QDir(elsewhere).absolutePath());
        // The extension is now in small letters because the second report type was used; the first
        // type gives .TXT.
        QCOMPARE(name, Name + QStringLiteral(" 2025-03-05.txt"));

        // A name the file system refuses still makes a file name.
        Subject subject = *reg->FindSubject(*test.subjectId);
        subject.name = QStringLiteral("А/Б \"В\"");
        // The window is not given the test again after this change, so the new name in the next
        // suggestion shows that it is read from the register at the time of saving.
        QVERIFY(reg->UpdateSubject(subject));
        dialogs->Script(QStringLiteral("DlgSave"), {Suggestion(&folder, &name)});
        Part<QAction>(window.get(), "actionSave")->trigger();
        // The slash and both quotation marks each become an underscore, while the space stays.
        QCOMPARE(name, QStringLiteral("А_Б _В_ 2025-03-05.txt"));

        // The protocol's types name it so, and the report's types drop the word again.
        QSettings().setValue(QStringLiteral("save/type"), ProtocolPdf);
        // A new window has no type remembered from earlier saves, so the suggestion has to come
        // from the setting written above.
        window = std::make_unique<ReportWindow>();
        window->setTest(test, reg.get());
        dialogs->Script(QStringLiteral("DlgSave"), {Suggestion(&folder, &name)});
        Part<QAction>(window.get(), "actionSave")->trigger();
        QCOMPARE(name, QStringLiteral("А_Б _В_ 2025-03-05 протокол.pdf"));
        // The rejected dialog is still a child of the window, so it can be found by its object
        // name and its filter changed without opening it again.
        QFileDialog* save = window->findChild<QFileDialog*>(QStringLiteral("DlgSave"));
        QVERIFY(save);
        save->selectNameFilter(QString::fromUtf8(ReportFileTypes[0].nameFilter));
        // selectNameFilter() does not emit filterSelected, which comes with a user's choice, so
        // the test emits the signal itself.
        emit save->filterSelected(QString::fromUtf8(ReportFileTypes[0].nameFilter));
        QCOMPARE(QFileInfo(save->selectedFiles().value(0)).fileName(), QStringLiteral("А_Б _В_ 2025-03-05.TXT"));
        // Just the signal is sent this time, so the new name follows from the filter it carries.
        emit save->filterSelected(ProtocolOdt);
        QCOMPARE(QFileInfo(save->selectedFiles().value(0)).fileName(), QStringLiteral("А_Б _В_ 2025-03-05 протокол.odt"));
    }

    void theClipboardGetsCyrillicHeadingsWhileTheScreenKeepsItsBytes()
    {
        // "Ноpм-фактоp" and "выбоpу" as the report writes them, with a Latin p; "Tintoral" stays Latin.
        const QList<QByteArray> lines = {"[06-Jan-2011 12:00:00]", "\xCD\xEE" "p\xEC-\xF4\xE0\xEA\xF2\xEE" "p",
                                         "\xEF\xEE \xE2\xFB\xE1\xEE" "p\xF3 Tintoral"};
        window->setReport(lines);
        Part<QAction>(window.get(), "actionCopy")->trigger();
        // Latin letters inside Cyrillic words are replaced by their Cyrillic twins, while the
        // wholly Latin "Tintoral" is left alone.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("[06-Jan-2011 12:00:00]\nНорм-фактор\nпо выбору Tintoral"));
        QCOMPARE(Part<QPlainTextEdit>(window.get(), "reportText")->toPlainText(),
                 QStringLiteral("[06-Jan-2011 12:00:00]\nНоpм-фактоp\nпо выбоpу Tintoral"));
        // Copying must not alter the report itself: Lines() still returns the very bytes that were
        // set.
        QCOMPARE(window->Lines(), lines);
    }

    void theWindowSaysWhereTheTestWasTaken()
    {
        // The origin is changed on a copy, not in the register, so the label must come from the
        // test handed to setTest.
        StoredTest linked = test;
        linked.origin.kind = LinkOriginKind();
        linked.origin.userAgent = QStringLiteral("Mozilla/5.0 (Android 14)");
        linked.origin.viewportWidth = 360;
        linked.origin.viewportHeight = 640;
        linked.origin.colourDepth = 24;
        window->setTest(linked, reg.get());
        auto* origin = Part<QLabel>(window.get(), "Origin");
        // isVisibleTo() tells whether the label would show if the window did, so the window itself
        // need not be shown.
        QVERIFY(origin->isVisibleTo(window.get()));
        QCOMPARE(origin->text(), QStringLiteral("Где проведён: %1").arg(OriginText(linked.origin)));
        // The comparison above uses OriginText for both sides and would hold for a poor text too;
        // these fragments pin down what it must say.
        QVERIFY(origin->text().contains(QStringLiteral("по ссылке")) && origin->text().contains(QStringLiteral("360×640")));
        window->setReport({"a"}); // a report alone says nothing of it
        QVERIFY(!origin->isVisibleTo(window.get()));
    }

    // The title names whose test it is; the answers' findings stand under the ranking, with
    // the limits the settings give.
    void theWindowNamesTheSubjectAndSaysHowFarTheAnswersHold()
    {
        // With 2000 ms for every event there is nothing to report, so the label must be hidden and
        // not just empty.
        StoredTest steady = test;
        for (TRecordEvent& event : steady.record.events)
            event.milliseconds = 2000;
        window->setTest(steady, reg.get());
        QCOMPARE(window->windowTitle(), QStringLiteral("Tintoral - Результаты - %1, 05.03.2025 10:30").arg(Name));
        auto* validity = Part<QLabel>(window.get(), "Validity");
        QVERIFY(!validity->isVisibleTo(window.get())); // a steady test has nothing to say

        StoredTest hurried = test;
        hurried.contradictory = true;
        // 250 ms lies between the two limits used below: under the 300 ms in force with cleared
        // settings, but not under the 200 ms set later.
        for (TRecordEvent& event : hurried.record.events)
            event.milliseconds = 250;
        window->setTest(hurried, reg.get());
        QVERIFY(validity->isVisibleTo(window.get()));
        QCOMPARE(validity->text(), ValidityOf(hurried.record, true).Lines().join(u'\n'));
        QVERIFY(validity->text().contains(QStringLiteral("Быстрые ответы (быстрее 300 мс)")));
        QVERIFY(validity->text().contains(QStringLiteral("Тест пройден за")));
        QSettings().setValue(QStringLiteral("test/fastChoiceMs"), 200);
        // The same test is set again because the findings are worked out anew with the limit then
        // in the settings.
        window->setTest(hurried, reg.get());
        QVERIFY(!validity->text().contains(QStringLiteral("Быстрые ответы")));

        // A taller window gives the conclusion room too.
        auto* conclusion = Part<QPlainTextEdit>(window.get(), "Conclusion");
        window->resize(760, 546);
        window->show();
        // Heights are real only after the window is on screen and laid out, so both measurements
        // wait for that.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const int designed = conclusion->height(), before = window->height();
        window->resize(760, 900);
        // Lets the resize and the new layout take effect before the heights are read.
        QCoreApplication::processEvents();
        const int grown = window->height() - before; // as far as the screen lets it
        QVERIFY(grown > 40);
        // The conclusion must get at least a fifth of the added height: if the window grows from
        // 546 to 900, that is 354 / 5 = 70 pixels in whole numbers.
        QVERIFY2(conclusion->height() >= designed + grown / 5,
                 qPrintable(QStringLiteral("%1 -> %2 in %3 more").arg(designed).arg(conclusion->height()).arg(grown)));
        // hide() takes the window away without going through reject(), which is where the question
        // about an unsaved conclusion is asked.
        window->hide();

        window->setReport({"a"});
        QCOMPARE(window->windowTitle(), QStringLiteral("Tintoral - Результаты"));
        QVERIFY(!validity->isVisibleTo(window.get()));
    }

private:
    // Members are destroyed in reverse order, so the declarations keep the same rule as cleanup:
    // window before register, register before dialogs, and the folder with the register file last.
    QTemporaryDir dir;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<Register> reg;
    StoredTest test;
    std::unique_ptr<ReportWindow> window;
};

// The order of the locals matters: the settings are in place before the application starts and go
// after it, and the test object, which holds widgets, is destroyed while the application still
// exists.
int main(int argc, char** argv)
{
    const TemporarySettings settings;
    TintoralApplication app(argc, argv);
    QTemporaryDir workingFolder;
    // Anything written under a relative path lands in a temporary folder, which is removed at the
    // end, and not where the test was started.
    QDir::setCurrent(workingFolder.path());
    ReportWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "report_window_test.moc"
