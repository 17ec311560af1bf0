// tintoral-cli as installed on Linux: a listing of a register file it answers itself through
// SQLite (QuickList), which starts in a fraction of the time Qt takes to load; every other
// command, and every listing it does not take on, it hands to the whole tool
// (tintoral-cli-whole: beside it in the build tree, at TINTORAL_WHOLE_TOOL relative to its
// folder once installed), which then is this process, its output and exit code the command's.
#include "tools/cli/QuickList.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    std::string out;
    if (QuickList(argc, argv, &out)) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = length > 0 ? std::string(self, size_t(length)) : std::string(argv[0]);
    folder = folder.substr(0, folder.rfind('/') + 1);
    int why = ENOENT;
    // argv[0] stays as it was typed: the whole tool's usage and messages name the command so.
    for (const std::string& candidate : {folder + "tintoral-cli-whole", folder + TINTORAL_WHOLE_TOOL}) {
        ::execv(candidate.c_str(), argv);
        if (errno != ENOENT)
            why = errno;
    }
    std::fprintf(stderr, "tintoral-cli: tintoral-cli-whole, which runs this command, cannot be started (%s)\n",
                 std::strerror(why));
    return 2;
}
