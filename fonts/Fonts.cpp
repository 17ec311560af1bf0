#include "fonts/Fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QResource>

namespace {

// A face is made known straight from the program's own bytes: its resource is stored
// uncompressed, so Qt and FreeType read the pages of it they need where the program is
// mapped, and nothing is copied or unpacked.
bool RegisterFace(const QString& path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.size() > 0) {
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                                         static_cast<qsizetype>(resource.size()));
        return QFontDatabase::addApplicationFontFromData(bytes) >= 0;
    }
    return QFontDatabase::addApplicationFont(path) >= 0;
}

// The family a face's file belongs to, spaces aside: "LiberationSans-Bold.ttf" -> "LiberationSans".
QString FamilyOfFile(const QString& file)
{
    const qsizetype dash = file.indexOf(u'-');
    return dash >= 0 ? file.left(dash) : file.left(file.lastIndexOf(u'.'));
}

} // namespace

bool RegisterProgramFamily(const QString& family)
{
    static QMutex lock;
    static QHash<QString, bool> registered; // by the family's name without spaces
    QString key = family;
    key.remove(u' ');
    const QMutexLocker locked(&lock);
    const auto known = registered.constFind(key);
    if (known != registered.constEnd())
        return *known;
#ifndef Q_OS_WIN
    // Where the system already has the family (Debian's font packages, which the program's
    // package depends on: the same files), Qt draws from the system's files anyway; the
    // program's copy is not registered a second time.
    if (QFontDatabase::hasFamily(family)) {
        registered.insert(key, true);
        return true;
    }
#endif
    const QDir folder(QStringLiteral(":/fonts"));
    bool all = true, any = false;
    for (const QString& file : folder.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
        if (FamilyOfFile(file).compare(key, Qt::CaseInsensitive) != 0)
            continue;
        any = true;
        all = RegisterFace(folder.filePath(file)) && all;
    }
    registered.insert(key, all && any);
    return all && any;
}

bool RegisterProgramFonts()
{
    static const bool registered = [] {
        const QDir folder(QStringLiteral(":/fonts"));
        QStringList families;
        for (const QString& file : folder.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name))
            if (!families.contains(FamilyOfFile(file)))
                families.append(FamilyOfFile(file));
        bool all = !families.isEmpty();
        for (const QString& family : families)
            all = RegisterProgramFamily(family) && all;
        return all;
    }();
    return registered;
}
