/*
 * Wraps the calls that rename, link, probe and flush files, once for Windows and once for POSIX,
 * behind the same four functions. A failing call leaves the system's error text in *reason, which
 * must not be null and is untouched on success. The functions share no state, so the order is the
 * caller's: a file whose bytes must last is synced before it gets its final name.
 */
#include "platform/FileReplace.h"
#include "platform/System_p.h"

#include <QFile>

namespace platform {

#ifdef _WIN32

namespace {

QString LastError()
{
    return qt_error_string(int(GetLastError()));
}

} // namespace

bool MoveOver(const QString& from, const QString& to, QString* reason)
{
    // MOVEFILE_COPY_ALLOWED is not passed, so a move to another volume fails instead of turning
    // into a copy that others could see half done.
    if (MoveFileExW(NativePath(from).c_str(), NativePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    *reason = LastError();
    return false;
}

// After Linked the name `from` may be gone: the fallback moves the file instead of giving it a
// second name.
LinkResult LinkNew(const QString& from, const QString& to, QString* reason)
{
    if (CreateHardLinkW(NativePath(to).c_str(), NativePath(from).c_str(), nullptr))
        return LinkResult::Linked;
    // Kept at once, because the move below sets its own error; if both ways fail, *reason tells of
    // the link's failure, not the move's.
    const DWORD e = GetLastError();
    if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS)
        return LinkResult::Exists;
    // A file system without hard links: a move that refuses an existing name does the same.
    if (MoveFileExW(NativePath(from).c_str(), NativePath(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return LinkResult::Linked;
    const DWORD m = GetLastError();
    if (m == ERROR_ALREADY_EXISTS || m == ERROR_FILE_EXISTS)
        return LinkResult::Exists;
    *reason = qt_error_string(int(e));
    return LinkResult::Failed;
}

bool MayWriteIn(const QString& folder)
{
    return _waccess(NativePath(folder).c_str(), 2) == 0;
}

bool SyncFile(const QString& path, QString* reason)
{
    // FlushFileBuffers needs a handle with write access; the wide sharing flags let other programs
    // keep the file open meanwhile.
    HANDLE h = CreateFileW(NativePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *reason = LastError();
        return false;
    }
    const bool flushed = FlushFileBuffers(h);
    // The reason is read before CloseHandle, which may change the last error.
    if (!flushed)
        *reason = LastError();
    CloseHandle(h);
    return flushed;
}

#else

namespace {

QString Errno(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

} // namespace

bool MoveOver(const QString& from, const QString& to, QString* reason)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *reason = Errno(errno);
    return false;
}

LinkResult LinkNew(const QString& from, const QString& to, QString* reason)
{
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return LinkResult::Linked;
    const int e = errno;
    if (e == EEXIST)
        return LinkResult::Exists;
    *reason = Errno(e);
    return LinkResult::Failed;
}

bool MayWriteIn(const QString& folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

bool SyncFile(const QString& path, QString* reason)
{
    // A read-only descriptor is enough for fsync, so a file without write permission can be synced
    // too.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = Errno(errno);
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    if (!synced)
        *reason = Errno(errno);
    ::close(fd);
    return synced;
}

#endif

} // namespace platform
