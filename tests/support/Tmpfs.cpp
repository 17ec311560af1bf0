/*
 * Mounts a size-limited tmpfs for a test and takes it down again. The constructor tries for a
 * private mount namespace, makes the folder and mounts; a failure lands in m_error and leaves
 * m_mounted false, which also tells the destructor to unmount nothing. Fill and MakeReadOnly act
 * on m_path, so they belong after a successful mount.
 */
#include "tests/support/Tmpfs.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// Moves the process into its own mount namespace once, with no propagation back, so a
// mount made here can never be left behind on the machine.
bool PrivateMounts()
{
    static const bool done = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
        return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return done;
}

} // namespace

Tmpfs::Tmpfs(const QString& where, std::size_t bytes) : m_path(where)
{
    PrivateMounts();
    if (!QDir().mkpath(where)) {
        m_error = "cannot create the mount point";
        return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    // The kernel enforces the size option, which is what later makes Fill stop.
    if (::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        m_error = std::string("mounting a tmpfs is not allowed here: ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
}

Tmpfs::~Tmpfs()
{
    // A lazy detach succeeds even while files on the mount are still open.
    if (m_mounted && ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH) != 0)
        ADD_FAILURE() << "could not unmount " << m_path.toStdString() << ": " << std::strerror(errno);
}

bool Tmpfs::MakeReadOnly()
{
    // A remount replaces the flags, so nosuid and nodev are repeated to keep them.
    return ::mount("tmpfs", QFile::encodeName(m_path).constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                   nullptr)
           == 0;
}

int Tmpfs::Fill(const QString& name, std::size_t leave)
{
    const int fd = ::open(QFile::encodeName(QDir(m_path).filePath(name)).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return errno;
    std::vector<char> block(4096, 'x');
    int stop = 0;
    for (;;) {
        // A short write counts as progress; the loop ends at the next write that fails outright.
        if (::write(fd, block.data(), block.size()) < 0) {
            stop = errno;
            break;
        }
    }
    if (leave > 0) {
        struct stat st {};
        ::fstat(fd, &st);
        // A `leave` as large as the file or larger empties it instead of giving a negative length.
        if (::ftruncate(fd, st.st_size > off_t(leave) ? st.st_size - off_t(leave) : 0) != 0)
            stop = errno;
    }
    ::close(fd);
    return stop;
}
