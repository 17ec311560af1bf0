// A benchmark's measurement in a process of its own: its wall time and its peak memory
// (maxrss from wait4), which are then the work's alone.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>

#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct ChildFigures {
    double seconds = 0;
    long maxrssKb = 0;
    bool ok = false; // ran and exited with 0
};

// Runs the program (arguments[0]) to its end.
inline ChildFigures RunChildProcess(const QStringList& arguments)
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
        execv(argv[0], argv.data());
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
