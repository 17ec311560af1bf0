#include "tools/cli/CliRun.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// A command that draws a document goes to tintoral-cli-documents, which links Qt Gui: beside
// this program in the build tree, in TINTORAL_DOCUMENTS_HELPER (relative to this program's
// folder) once installed. The process becomes that program, so its output and exit code
// are the command's. Returns only when it could not be started.
int HandToDocuments(char** argv)
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = length > 0 ? std::string(self, size_t(length)) : std::string(argv[0]);
    folder = folder.substr(0, folder.rfind('/') + 1);
    int why = ENOENT;
    for (const std::string& candidate : {folder + "tintoral-cli-documents", folder + TINTORAL_DOCUMENTS_HELPER}) {
        argv[0] = const_cast<char*>(candidate.c_str());
        ::execv(candidate.c_str(), argv);
        if (errno != ENOENT)
            why = errno;
    }
    std::fprintf(stderr, "tintoral-cli: documents are drawn by tintoral-cli-documents, which cannot be started (%s)\n",
                 std::strerror(why));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int k = 0; k < argc; ++k)
        args.append(QString::fromLocal8Bit(argv[k]));
    if (CliDrawsDocuments(args))
        return HandToDocuments(argv);
    QCoreApplication app(argc, argv);
    CliResult result = RunCli(app.arguments());
    std::fwrite(result.out.constData(), 1, size_t(result.out.size()), stdout);
    if (result.stream) {
        std::fflush(stdout);
        QFile out;
        out.open(stdout, QIODevice::WriteOnly);
        result.exitCode = result.stream(out, result.err);
    }
    std::fwrite(result.err.constData(), 1, size_t(result.err.size()), stderr);
    return result.exitCode;
}
