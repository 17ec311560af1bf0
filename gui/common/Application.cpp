#include "gui/common/Application.h"

#include "gui/common/Dialogs.h"
#include "session/Sequencer.h"
#include "fonts/Fonts.h"
#include "version/Version.h"

#include <QFontInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include <exception>

QString ApplicationTitle()
{
    return TintoralTitle();
}

QString ErrorBoxText(const QString& message)
{
    // The test for empty comes first because back() needs a character. The comparison is by code,
    // so "Failed" becomes "Failed." and "Why?" becomes "Why?.", while "Stop!" stays as it is
    // because "!" lies below the full stop.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void ShowErrorMessage(const QString& title, const QString& text)
{
    AppDialogs().Message(QMessageBox::Critical, title, text, QMessageBox::Ok, QApplication::activeWindow());
}

void ShowErrorBox(const QString& message)
{
    ShowErrorMessage(ApplicationTitle(), ErrorBoxText(message));
}

void ShowProgramFault(const QString& reason)
{
    qWarning("program fault: %s", qUtf8Printable(reason));
    ShowErrorBox(QStringLiteral("Действие не выполнено из-за ошибки в программе. Сохраните работу и перезапустите "
                                "Tintoral; если ошибка повторится, передайте разработчикам её подробности из журнала"));
}

namespace {

// The designed fonts are Windows faces; these stand in for them with Cyrillic glyphs. A
// family's faces are registered when a window first asks for it.
QFont Font(const char* family, QFont::StyleHint hint, int pixelHeight, bool bold = false)
{
    RegisterProgramFamily(QString::fromLatin1(family));
    QFont font(QString::fromLatin1(family));
    font.setStyleHint(hint);
    font.setFixedPitch(hint == QFont::Monospace || hint == QFont::Courier);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

} // namespace

QFont FixedFont(int pixelHeight) { return Font("DejaVu Sans Mono", QFont::Monospace, pixelHeight); }

QFont SansFont(int pixelHeight, bool bold) { return Font("Liberation Sans", QFont::SansSerif, pixelHeight, bold); }

QFont MemoFont(int pixelHeight) { return Font("Liberation Mono", QFont::Courier, pixelHeight); }

TintoralApplication::TintoralApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("tintoral"));
    setOrganizationName(QStringLiteral("tintoral")); // the settings: ~/.config/tintoral/tintoral.conf
    setApplicationVersion(QStringLiteral(TINTORAL_RELEASE));
#ifdef Q_OS_WIN
    // The menus and dialogs in the system's face where it has one; where that face is missing
    // (Wine has no Segoe UI or Tahoma and falls back to a serif), in the shipped sans-serif.
    if (!QFontInfo(font()).exactMatch()) {
        RegisterProgramFamily(QStringLiteral("Liberation Sans"));
        QFont sans(QStringLiteral("Liberation Sans"), font().pointSize());
        setFont(sans);
    }
#endif
    // The program speaks Russian only, whatever the system's language: Qt's own dialogs
    // and buttons too (Debian's qt6-translations-l10n; without it they stay in English).
    auto* qtTexts = new QTranslator(this);
    if (qtTexts->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
}

bool TintoralApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowProgramFault(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowProgramFault(QStringLiteral("an exception of unknown type"));
    }
    return false;
}
