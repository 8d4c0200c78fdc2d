/*
 * Boots the desk from a database path and hands it back, or an error text with no desk; exceptions
 * from the boot end here.
 */
#include "main.h"

#include "clinic_alerts.h"
#include "desk.h"
#include "nav.h"
#include "theme.h"

#include <exception>

#include <QApplication>

ClinicApp::ClinicApp(Desk &desk, QWidget *parent)
    : DeskApp(desk, clinicNav, parent)
{ }

namespace {

// Runs after every successful sync; its failures are the sync loop's to swallow.
void addAfterSyncHooks(Desk &desk)
{
    desk.afterSync.append([&desk]() { return clinicAlerts(desk); });
}

} // namespace

ClinicStart startClinic(const QString &dbPath)
{
    // The cast gives null without a QApplication, and the frame is then skipped.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        installDeskFrame(*app);
    ClinicStart start;
    try {
        start.desk = Desk::boot(dbPath);
    } catch (const std::exception &e) {
        start.error = QString::fromUtf8(e.what());
        return start;
    } catch (...) {
        start.error = QStringLiteral("unknown failure");
        return start;
    }
    if (!start.desk) {
        start.error = QStringLiteral("the desk could not be started");
        return start;
    }
    // The hook refers to the desk object itself, which stays put when its unique_ptr is moved.
    addAfterSyncHooks(*start.desk);
    return start;
}
