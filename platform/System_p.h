// What the sources of platform/ share and nothing else includes: the system's headers of
// each platform, and on Windows a path in the form its wide file calls take.
#pragma once

#include <QString>

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <io.h>
#include <sddl.h>

#include <string>

namespace platform {

// The path with backslashes, as UTF-16 for the wide (…W) calls.
inline std::wstring NativePath(const QString& path) { return QString(path).replace(u'/', u'\\').toStdWString(); }

} // namespace platform
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
