// "Подключение…": where the register is, a file on this computer or a shared register on a
// PostgreSQL server, with a "Проверить" button that connects and tells the server's version
// or the exact reason it could not. The password is never asked here: libpq finds it.
#pragma once

#include "register/SharedRegister.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class ConnectionDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConnectionDialog(QWidget* parent = nullptr);

    // The location the dialog shows: a file path or a postgresql:// address.
    void SetLocation(const QString& location);
    QString Location() const;

    // Connects in the background to what the fields hold now; `checked` comes with the text
    // shown. A check the fields have changed since, or that a newer one replaced, is not
    // shown: the result always belongs to the address in the field.
    void Check();

    // What a check found, in the words the dialog shows.
    static QString Describe(const LocationCheck& check, const QString& location);

    // The setting the application reads its register's location from.
    static QString SavedLocation();

    // OK: a valid location goes into the settings and the register is opened there.
    void accept() override;

signals:
    void checked(const QString& text);

private:
    void UpdateFields();
    void Browse();
    void FieldsChanged();

    QRadioButton* m_localButton;
    QRadioButton* m_serverButton;
    QLineEdit* m_file;
    QPushButton* m_browse;
    QLineEdit* m_address;
    QPushButton* m_check;
    QLabel* m_result;
    QString m_failedCheck;     // the location whose last check failed
    QString m_failedCheckText; // and what it said
    int m_lastCheck = 0;       // the number of the check whose result may be shown
};
