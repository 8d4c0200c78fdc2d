// The start-up benchmark's yardsticks: a minimal Qt Widgets window of the program's size that
// writes "painted" on its output after its first paint and ends. With --arabic-line it shows
// one centred line of Arabic text in the system's fonts, right to left: the least that a
// program whose first screen is Arabic text pays for its fonts.
#include "firstpaint.h"

#include <cstdio>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1360, 860);
    window.setWindowTitle(QStringLiteral("Minimal"));
    if (QCoreApplication::arguments().contains(QStringLiteral("--arabic-line"))) {
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        auto *line = new QLabel(QStringLiteral("تسجيل الدخول"), &window);
        line->setAlignment(Qt::AlignCenter);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(line);
    }
    FirstPaint::then(&window, [] {
        std::fputs("painted\n", stdout);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    window.show();
    return app.exec();
}
