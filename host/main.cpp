// The host program: starts the application, registers the platform services and gives the
// main window the clinic's root view. It holds no logic of the clinic.
#include "clinic/edition/main.h"

#include "alerts.h"
#include "desk.h"
#include "firstpaint.h"
#include "font_warm_up.h"
#include "identity.h"
#include "mainwindow.h"
#include "platform.h"
#include "quitsignals.h"

#include <cstdio>

#include <QApplication>

int main(int argc, char *argv[])
{
    // The embedded web view shares its graphics context with the window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The fonts' configuration is read while the application object is made.
    FontWarmUp fonts;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Halvora"));
    QCoreApplication::setApplicationName(Identity::appName);
    QCoreApplication::setApplicationVersion(Identity::version);
    QGuiApplication::setQuitOnLastWindowClosed(true);
    // A log-out, a shutdown or a terminal's stop ends the event loop like closing the window.
    const QuitSignals quitSignals;
    // The store opens while the platform services and the fonts are set up. Not before the
    // stop signals are watched: from its opening on, the program ends by closing it.
    std::future<std::unique_ptr<LocalDb>> store = openClinicStore();

    registerPlatformServices();
    // Desktop notifications are set up once the first frame is on screen: asking the session's
    // notification service may take seconds.
    Alerts::deferSetUp();

    // The desk boots before any window shows; without it there is nothing to show.
    fonts.wait();
    const ClinicStart start = startClinic(std::move(store));
    if (!start.desk) {
        std::fprintf(stderr, "%s: cannot start: %s\n", qPrintable(Identity::appName),
                     qPrintable(start.error));
        return 1;
    }

    // The window goes before the desk: its pages write what they still hold into the open
    // store when the event loop has ended, however it ended.
    MainWindow window(nullptr);
    window.setCentralWidget(new ClinicApp(*start.desk, &window));
    // For the start-up benchmark: says when the first frame is painted and ends there.
    const bool quitAtFirstPaint = qEnvironmentVariableIsSet("HALVORA_QUIT_AT_FIRST_PAINT");
    FirstPaint::then(&window, [quitAtFirstPaint] {
        if (quitAtFirstPaint) {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            QCoreApplication::quit();
            return;
        }
        Alerts::setUpDeferred();
    });
    window.show();
    return app.exec();
}
