// "Пригласить по ссылке": a new link for one subject. The person gives the address of the
// link service (kept in the settings for the next time) and the days the link lasts; the
// dialog makes the link, copies it to the clipboard and shows it written out and as a QR code.
// The link is shown here once only: the register keeps no more than its token's hash.
#pragma once

#include "register/Links.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class Register;
class ScreenFit;

class InviteDialog : public QDialog {
    Q_OBJECT
public:
    InviteDialog(Register& reg, qint64 subjectId, const QString& subjectName, QWidget* parent = nullptr);
    ~InviteDialog() override;

    // The link made, and its address; nothing before "Создать ссылку" succeeded.
    const std::optional<Link>& Created() const { return m_created; }
    QString Url() const { return m_url; }

    // The address of the link service in the settings (empty until one was used).
    static QString SavedServiceAddress();
    // Empty when `text` can begin a link; else a sentence that names it and says what is wrong.
    static QString ServiceAddressProblem(const QString& text);
    // The page's address of a token under the service's address (with or without its /t/).
    static QString LinkAddress(const QString& service, const QByteArray& token);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void Create();
    void ShowProblem(const QString& text);
    void FitContents();

    Register& m_register;
    qint64 m_subjectId;
    QString m_subjectName;
    // Object names: EditServiceAddress, SpinDays, BtnCreate, EditLink, LinkNote, QrCode, Problem.
    QLineEdit* m_service;
    QSpinBox* m_days;
    QPushButton* m_create;
    QLineEdit* m_link;
    QLabel* m_note;
    QLabel* m_qr;
    QLabel* m_problem;
    ScreenFit* m_fit;
    std::optional<Link> m_created;
    QString m_url;
};
