// "Ссылки испытуемого": every link made for one subject, newest first, with its dates and
// its state (не открыта, начата, завершена, истекла, отозвана); a new link, and a link
// revoked after a question. The links themselves are not shown: the register keeps only
// their tokens' hashes.
#pragma once

#include "register/Links.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;
class Register;
class ScreenFit;

class LinksDialog : public QDialog {
    Q_OBJECT
public:
    LinksDialog(Register& reg, qint64 subjectId, const QString& subjectName, QWidget* parent = nullptr);
    ~LinksDialog() override;

    // Reads the subject's links again from the register.
    void Reload();

    // The column of each link's state, as listed.
    QStringList States() const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void InviteClick();
    void RevokeClick();
    void UpdateButtons();
    const Link* SelectedLink() const;

    Register& m_register;
    qint64 m_subjectId;
    QString m_subjectName;
    QList<Link> m_links;
    QDateTime m_readAt; // UTC, when m_links was read: the states are those of that moment
    // Object names: Links, BtnInvite, BtnRevoke, Problem.
    QTableWidget* m_table;
    QPushButton* m_invite;
    QPushButton* m_revoke;
    QLabel* m_problem;
    ScreenFit* m_fit;
};
