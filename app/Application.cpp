/*
 * Turns exceptions that escape an event handler into an error box, and supplies the title and
 * fonts. notify passes the caught text to ShowErrorBox, which adds the title and a closing full
 * stop and hands both to ShowErrorMessage. That last step runs a modal box or, while the test
 * seams are active, appends the message to their shared queue.
 */
#include "app/Application.h"

#include "app/Seams.h"

#include <QMessageBox>

#include <exception>

QString ApplicationTitle()
{
    return QStringLiteral("Tintoral 2.0 - Полный Цветовой Тест Люшера");
}

QString ErrorBoxText(const QString& message)
{
    // Compares character codes: a final letter lies above '.', so "failed" becomes "failed.",
    // while "failed." and an empty message stay as they are.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void ShowErrorMessage(const QString& title, const QString& text)
{
    if (seams::Active()) {
        seams::Get().messages.append({title, text});
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void ShowErrorBox(const QString& message)
{
    ShowErrorMessage(ApplicationTitle(), ErrorBoxText(message));
}

QFont FixedFont(int pixelHeight)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixelHeight);
    return font;
}

QFont SansFont(int pixelHeight, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

QFont MemoFont(int pixelHeight)
{
    QFont font(QStringLiteral("Liberation Mono"));
    font.setStyleHint(QFont::Courier);
    font.setFixedPitch(true);
    font.setPixelSize(pixelHeight);
    return font;
}

TintoralApplication::TintoralApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("tintoral"));
    setApplicationVersion(QStringLiteral("2.0"));
}

bool TintoralApplication::notify(QObject* receiver, QEvent* event)
{
    // Exceptions must not travel on through Qt's event loop, so they end here and the event is
    // reported as unhandled.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowErrorBox(QStringLiteral("Unknown error"));
    }
    return false;
}
