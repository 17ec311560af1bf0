// The results window: the finished report, read-only, with save, copy and print, and the
// strip with its ranking above it.
#pragma once

#include "scoring/Indicators.h"

#include <QByteArray>
#include <QDialog>
#include <QList>

#include <memory>
#include <optional>

class QFileDialog;
class QPrinter;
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

    // Loads the report into the view (caret at the start, nothing selected) and its ranking
    // into the strip (none: the strip hides), and shows the window modally; returns when
    // the user closes it.
    void ShowReport(const QList<QByteArray>& lines, const std::optional<ColourRanking>& ranking);
    void LoadReport(const QList<QByteArray>& lines, const std::optional<ColourRanking>& ranking = std::nullopt);
    // The report shown: windows-1251 lines without line ends.
    const QList<QByteArray>& Lines() const { return m_lines; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void Save();
    void Copy();
    void Print();
    // The save dialog ("DlgSave"), made on first use.
    QFileDialog* SaveDialog();
    // Lays the report out on the printer's pages; with a header and footer, each page
    // carries the report's title and moment on top and "стр. N из M" at the bottom.
    bool PrintTo(QPrinter& printer, bool headerAndFooter = false);
    // The report in the print layout as the bytes of a PDF file, made without a dialog;
    // empty when it could not be made.
    QByteArray PdfBytes();
    void SaveAs(const QString& fileName, const QString& nameFilter);

    std::unique_ptr<Ui::ReportWindow> m_ui;
    RankingStrip* m_strip; // on screen only: not saved, copied or printed
    QFileDialog* m_saveDialog = nullptr;
    ScreenFit* m_fit;
    QList<QByteArray> m_lines;
};
