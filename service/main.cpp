// The reference clinic service, run on its own: a local clinic to link the program to.
#include "clinicservice.h"
#include "serviceseed.h"

#include <csignal>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// Returns 0 after a stop signal, 1 when the service cannot listen or throws, and 2 for an unknown
// seed name.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("halvora-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local clinic service for the Halvora Clinic desktop program."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free one)."),
                                        QStringLiteral("port"), QStringLiteral("8750"));
    const QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("Address to bind."),
                                        QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("The service's SQLite file."),
                                        QStringLiteral("file"), QStringLiteral("halvora-service.db"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Seed data: \"demo\"."),
                                        QStringLiteral("name"));
    const QCommandLineOption pageOption(QStringLiteral("page-size"),
                                        QStringLiteral("Rows per page of changes."), QStringLiteral("rows"),
                                        QStringLiteral("500"));
    const QCommandLineOption drugsOption(QStringLiteral("drugs"),
                                         QStringLiteral("Size of the made-up drug catalogue."),
                                         QStringLiteral("count"), QStringLiteral("3000"));
    const QCommandLineOption testOption(
        QStringLiteral("test-controls"),
        QStringLiteral("Accept the /_test/ requests (from this computer only)."));
    parser.addOptions(
        { portOption, hostOption, dataOption, seedOption, pageOption, drugsOption, testOption });
    // Handles --help and unknown options by ending the process itself, so the code below sees only
    // a command line that parsed.
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    ServiceOptions options;
    options.dataFile = parser.value(dataOption);
    options.host = parser.value(hostOption);
    // Text that is not a whole number reads as 0, which for the port asks for any free one.
    options.port = parser.value(portOption).toInt();
    options.pageSize = parser.value(pageOption).toInt();
    options.drugCount = parser.value(drugsOption).toInt();
    options.testControls = parser.isSet(testOption);

    // Block the stop signals before any thread starts, so only the wait below receives them.
    sigset_t stopSignals;
    // The set has no defined content until it is emptied, so this must come before the signals are
    // added.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit this mask. A blocked signal stays pending, so a stop requested during
    // seeding or start-up is not lost: the wait below returns with it at once.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The service is built, seeded and run inside the block, so an exception from any of these
    // steps becomes a message and exit code 1. Leaving the block also destroys the service.
    try {
        ClinicService service(options);
        // Seeding comes before start(), so the demo accounts exist when the first request arrives.
        // Without the option the data file is used as it is.
        if (parser.isSet(seedOption)) {
            if (parser.value(seedOption) != QLatin1String("demo")) {
                err << "unknown seed: " << parser.value(seedOption) << Qt::endl;
                return 2;
            }
            out << "demo accounts:" << Qt::endl;
            for (const QString &line : ServiceSeed::demo(service))
                out << "  " << line << Qt::endl;
        }
        if (!service.start()) {
            err << "cannot listen on " << options.host << ":" << options.port << Qt::endl;
            return 1;
        }
        // Printed only after start(), because with port 0 the actual port is settled by listening.
        out << "listening on " << service.url() << Qt::endl;
        int signal = 0;
        // The main thread sleeps here and runs no Qt event loop. Since the signal is received by
        // an ordinary call and not in a signal handler, stop() may take locks and join threads.
        sigwait(&stopSignals, &signal);
        service.stop();
    } catch (const std::exception &failure) {
        err << "halvora-service: " << failure.what() << Qt::endl;
        return 1;
    }
    return 0;
}
