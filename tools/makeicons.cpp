// makeicons OUTDIR SIZE...: writes the application icon as tintoral-N.png in each size N;
// the build passes the sizes it installs.
#include "gui/common/Pictures.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: makeicons OUTDIR SIZE...\n", stderr);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0) {
            std::fprintf(stderr, "makeicons: bad size %s\n", argv[i]);
            return 2;
        }
        const QString name = QStringLiteral("%1/tintoral-%2.png").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        if (!AppIconPixmap(size).save(name)) {
            std::fprintf(stderr, "makeicons: cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    return 0;
}
