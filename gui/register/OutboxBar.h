// The register window's line about where the register is: the server's address, how many
// tests wait in the outbox for it, "Отправить сейчас", and "Подключение…".
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

class OutboxBar : public QWidget {
    Q_OBJECT
public:
    explicit OutboxBar(QWidget* parent = nullptr);

    // Reads the location and the outbox again.
    void Refresh();

signals:
    // The register was connected again, sent to, or moved: its lists are to be read again.
    void registerChanged();

private:
    void SendNow();
    void ChangeConnection();

    QLabel* m_text;
    QPushButton* m_send;
};
