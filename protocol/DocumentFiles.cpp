/*
 * Builds suggested file names and keeps the save folder and the examiner's name in the settings. A
 * name is first cleaned character by character, then trimmed, then cut to the bytes that the date,
 * kind and suffix leave. The folder and examiner functions hold no state of their own: they read
 * and write through the Setting objects.
 */
#include "protocol/DocumentFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The bytes a file name may take on ext4, XFS, btrfs, NTFS (in UTF-16 units, more than
// this in bytes for Cyrillic) and most others.
constexpr qsizetype NameBytes = 255;

bool Refused(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F || QStringView(u"/\\:*?\"<>|").contains(c);
}

} // namespace

QString SuggestedFileName(const QString& name, const QDate& date, const QString& suffix, const QString& kind)
{
    QString base;
    base.reserve(name.size());
    for (qsizetype k = 0; k < name.size(); ++k) {
        // A valid surrogate pair is copied whole and `k` skips its second half; a lone half falls
        // to the other branch and becomes "_".
        const QChar c = name[k];
        // An unpaired surrogate has no UTF-8 form on disk.
        if (c.isHighSurrogate() && k + 1 < name.size() && name[k + 1].isLowSurrogate()) {
            base += c;
            base += name[++k];
        } else {
            base += Refused(c) || c.isSurrogate() ? QChar(u'_') : c;
        }
    }
    // Also folds runs of blanks inside the name into one. Dots go afterwards, so that those
    // followed by blanks are found as well.
    base = base.simplified();
    while (base.endsWith(u'.'))
        base.chop(1);
    if (base.isEmpty())
        base = QStringLiteral("Без имени");
    // A name of dots alone ("..") would name a folder.
    if (base.startsWith(u'.'))
        base.prepend(u'_');

    const QString tail = u' ' + date.toString(QStringLiteral("yyyy-MM-dd")) + (kind.isEmpty() ? QString() : u' ' + kind)
                         + u'.' + suffix;
    // With suffix "pdf" and no kind the tail is 1 + 10 + 1 + 3 = 15 bytes, which leaves 240: 120
    // Cyrillic letters at two bytes each.
    const qsizetype room = NameBytes - tail.toUtf8().size();
    if (base.toUtf8().size() > room) {
        qsizetype bytes = 0, cut = 0;
        while (cut < base.size()) {
            // A pair is measured and kept as one step of four bytes, so the cut cannot split it;
            // lone halves were replaced above.
            const qsizetype width = base[cut].isHighSurrogate() ? 2 : 1;
            const qsizetype more = base.mid(cut, width).toUtf8().size();
            if (bytes + more > room)
                break;
            bytes += more;
            cut += width;
        }
        base = base.left(cut).trimmed();
        while (base.endsWith(u'.'))
            base.chop(1);
    }
    return base + tail;
}

QString SaveFolder(const QSettings& settings, const Setting<QString>& folder)
{
    const QString last = folder.Value(settings);
    // The remembered folder may have been deleted or its drive unplugged since, so it is looked up
    // again each time.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void RememberSaveFolder(QSettings& settings, const QString& savedFile, const Setting<QString>& folder)
{
    folder.Store(settings, QFileInfo(savedFile).absolutePath());
}

QString ExaminerName(const QSettings& settings)
{
    return Settings::Examiner.Value(settings).trimmed();
}

void SetExaminerName(QSettings& settings, const QString& name)
{
    // A blank name removes the setting rather than storing an empty text.
    if (name.trimmed().isEmpty())
        Settings::Examiner.Remove(settings);
    else
        Settings::Examiner.Store(settings, name.trimmed());
}
