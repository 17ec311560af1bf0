// A benchmark's measurement in a process of its own: its wall time and its peak memory
// (maxrss from wait4), which are then the work's alone.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>

#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct ChildFigures {
    double seconds = 0;
    long maxrssKb = 0;
    bool ok = false; // ran and exited with 0
};

// Runs the program (arguments[0], found on PATH when it names no folder) to its end; with
// `stdoutPath`, its standard output goes to that file (0600).
inline ChildFigures RunChildProcess(const QStringList& arguments, const QString& stdoutPath = {})
{
    std::vector<QByteArray> args;
    for (const QString& a : arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ChildFigures f;
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        if (!stdoutPath.isEmpty()) {
            const int fd = open(stdoutPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, 1) < 0)
                _exit(126);
            close(fd);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return f;
    f.seconds = timer.nsecsElapsed() / 1e9;
    f.maxrssKb = usage.ru_maxrss;
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return f;
}
