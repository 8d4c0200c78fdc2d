// The start-up benchmark's yardstick: a minimal Qt Widgets window of the program's size that
// writes "painted" on its output after its first paint and ends.
#include "firstpaint.h"

#include <cstdio>

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1360, 860);
    window.setWindowTitle(QStringLiteral("Minimal"));
    FirstPaint::then(&window, [] {
        std::fputs("painted\n", stdout);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    window.show();
    return app.exec();
}
