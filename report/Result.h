// The results window: the finished report, read-only, with save, copy and print.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>

class QAction;
class QFileDialog;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPrinter;
class RankingStrip;

class TFrmRes : public QDialog {
    Q_OBJECT
public:
    explicit TFrmRes(QWidget* parent = nullptr);

    // Loads the report into the view (caret at the start, nothing selected) and shows
    // the window modally; returns when the user closes it.
    void ShowReport(const QList<QByteArray>& lines);
    void LoadReport(const QList<QByteArray>& lines);
    const QList<QByteArray>& ReportLines() const { return m_lines; }

    QMenuBar* MainMenu1;
    QMenu* N1;
    QAction* N2;
    QAction* N6;
    QAction* N3;
    RankingStrip* Strip; // on screen only: not saved, copied or printed
    QPlainTextEdit* Txt;
    QFileDialog* DlgSave = nullptr;
    QFileDialog* SaveDialog();

public slots:
    void N2Click();
    void N6Click();
    void N3Click();

private:
    bool PrintTo(QPrinter& printer);

    QList<QByteArray> m_lines;
};

extern TFrmRes* FrmRes;
