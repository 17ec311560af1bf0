// makeicons OUTDIR: writes the application icon as tintoral-N.png in the usual sizes.
#include "app/Pictures.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: makeicons OUTDIR\n", stderr);
        return 2;
    }
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString name = QStringLiteral("%1/tintoral-%2.png").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        if (!AppIconPixmap(size).save(name)) {
            std::fprintf(stderr, "makeicons: cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    return 0;
}
