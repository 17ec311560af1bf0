/*
 * Tries execv on each name in turn, in the folder cut from this program's own path. A successful
 * execv does not return, so the code after it runs only on failure.
 */
#include "tools/cli/ExecBeside.h"

#include <cerrno>
#include <climits>

#include <unistd.h>

int ExecBeside(std::initializer_list<std::string> names, char** argv, bool nameIt)
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = length > 0 ? std::string(self, size_t(length)) : std::string(argv[0]);
    folder = folder.substr(0, folder.rfind('/') + 1);
    char* const typed = argv[0];
    int why = ENOENT;
    for (const std::string& name : names) {
        const std::string candidate = folder + name;
        if (nameIt)
            argv[0] = const_cast<char*>(candidate.c_str());
        ::execv(candidate.c_str(), argv);
        // Any other error, such as EACCES, is kept over ENOENT.
        if (errno != ENOENT)
            why = errno;
    }
    argv[0] = typed; // not left naming a path that is gone
    return why;
}
