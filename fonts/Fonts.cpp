#include "fonts/Fonts.h"

#include <QDir>
#include <QFontDatabase>

bool RegisterProgramFonts()
{
    static const bool registered = [] {
        bool all = true;
        const QDir folder(QStringLiteral(":/fonts"));
        const QStringList files = folder.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
        for (const QString& file : files)
            all = QFontDatabase::addApplicationFont(folder.filePath(file)) >= 0 && all;
        return all && !files.isEmpty();
    }();
    return registered;
}
