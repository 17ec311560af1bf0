// The results window: the finished report, read-only, with save, copy and print.
#pragma once

#include "scoring/Indicators.h"

#include <QByteArray>
#include <QDialog>
#include <QList>

#include <optional>

class QFileDialog;
class QPrinter;
class ScreenFit;

namespace Ui {
class TFrmRes;
}
class RankingStrip;

class TFrmRes : public QDialog {
    Q_OBJECT
public:
    explicit TFrmRes(QWidget* parent = nullptr);
    ~TFrmRes() override;

    // Loads the report into the view (caret at the start, nothing selected) and its ranking
    // into the strip (none: the strip hides), and shows the window modally; returns when
    // the user closes it.
    void ShowReport(const QList<QByteArray>& lines, const std::optional<ColourRanking>& ranking);
    void LoadReport(const QList<QByteArray>& lines, const std::optional<ColourRanking>& ranking = std::nullopt);
    const QList<QByteArray>& ReportLines() const { return m_lines; }

    RankingStrip* Strip; // on screen only: not saved, copied or printed
    QFileDialog* DlgSave = nullptr;
    QFileDialog* SaveDialog();

public slots:
    void N2Click();
    void N6Click();
    void N3Click();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // Lays the report out on the printer's pages; with a header and footer, each page
    // carries the report's title and moment on top and "стр. N из M" at the bottom.
    bool PrintTo(QPrinter& printer, bool headerAndFooter = false);
    // The report in the print layout as the bytes of a PDF file, made without a dialog;
    // empty when it could not be made.
    QByteArray PdfBytes();
    void SaveAs(const QString& fileName, const QString& nameFilter);

    Ui::TFrmRes* ui;
    ScreenFit* m_fit;
    QList<QByteArray> m_lines;
};

extern TFrmRes* FrmRes;
