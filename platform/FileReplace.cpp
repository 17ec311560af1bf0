#include "platform/FileReplace.h"

#include <QFile>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32

namespace {

const wchar_t* Native(const QString& path, std::wstring& keep)
{
    keep = QString(path).replace(u'/', u'\\').toStdWString();
    return keep.c_str();
}

QString LastError()
{
    return qt_error_string(int(GetLastError()));
}

} // namespace

bool MoveOver(const QString& from, const QString& to, QString* reason)
{
    std::wstring a, b;
    if (MoveFileExW(Native(from, a), Native(to, b), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    *reason = LastError();
    return false;
}

LinkResult LinkNew(const QString& from, const QString& to, QString* reason)
{
    std::wstring a, b;
    if (CreateHardLinkW(Native(to, b), Native(from, a), nullptr))
        return LinkResult::Linked;
    const DWORD e = GetLastError();
    if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS)
        return LinkResult::Exists;
    // A file system without hard links: a move that refuses an existing name does the same.
    if (MoveFileExW(Native(from, a), Native(to, b), MOVEFILE_WRITE_THROUGH))
        return LinkResult::Linked;
    const DWORD m = GetLastError();
    if (m == ERROR_ALREADY_EXISTS || m == ERROR_FILE_EXISTS)
        return LinkResult::Exists;
    *reason = qt_error_string(int(e));
    return LinkResult::Failed;
}

bool MayWriteIn(const QString& folder)
{
    std::wstring a;
    return _waccess(Native(folder, a), 2) == 0;
}

bool SyncFile(const QString& path, QString* reason)
{
    std::wstring a;
    HANDLE h = CreateFileW(Native(path, a), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *reason = LastError();
        return false;
    }
    const bool flushed = FlushFileBuffers(h);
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
