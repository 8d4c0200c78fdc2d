#include "main.h"

#include "clinic/clinic_alerts.h"
#include "clinic/repo.h"
#include "clinic/screens/dental/dental_chart.h"
#include "clinic/screens/dental/dental_slot.h"
#include "clinic/screens/dental/mouth3d.h"
#include "clinic/screens/dental/mouth_slot.h"
#include "clinic/screens/patients/patient_file_slots.h"
#include "clinic/screens/perio/perio_page.h"
#include "clinic/screens/perio/perio_panel.h"
#include "clinic/screens/report/new_medical_report.h"
#include "clinic/screens/report/reports_panel.h"
#include "clinic/screens/specialty/specialty_slots.h"
#include "clinic/screens/visit/open_visit.h"
#include "clinic/screens/visit/visit_screen.h"
#include "clinic/screens/visit/visit_warm_up.h"
#include "clinic/synced_tables.h"
#include "clinic/twice_billed.h"
#include "desk.h"
#include "nav.h"
#include "theme.h"
#include "warm_widgets.h"
#include "web/web_warm.h"

#include <exception>

#include <QApplication>
#include <QThread>

ClinicApp::ClinicApp(Desk &desk, QWidget *parent)
    : DeskApp(desk, clinicNav, parent)
{ }

namespace {

// Runs after every successful sync; its failures are the sync loop's to swallow. The pulls
// watch for dental work billed on another computer too, which the alerts then tell.
void addAfterSyncHooks(Desk &desk)
{
    TwiceBilled::watch(desk);
    desk.afterSync.append([&desk]() { return clinicAlerts(desk); });
}

// The medical reports in the patient file: its panel and its "تقرير طبي" action.
void addReportSlots()
{
    PatientFileSlots::setPanel(PatientFileSlots::Panel::Reports,
                               [](Clinic &clinic, const Row &patient, QWidget *parent) -> QWidget * {
                                   return new ReportsPanel(clinic, patient, parent);
                               });
    PatientFileSlots::setReportAction([](QWidget *context, Clinic &clinic, Row patient, QString visitId) {
        return newMedicalReport(context, clinic, std::move(patient), std::move(visitId));
    });
}

// The dental chart where the patient file (without a visit) and the visit screen (with its
// visit) show it.
void addDentalSlot()
{
    DentalSlot::setFactory([](Clinic &clinic, const Row &patient, const QString &visitId, QWidget *parent) {
        return new DentalChart(clinic, patient, visitId, parent);
    });
}

// The dental chart's 3D view of the mouth.
void addMouthView()
{
    MouthSlot::setFactory([](const MouthModel &model, MouthSlot::Pick pick, QWidget *parent) -> MouthView * {
        return new Mouth3D(model, std::move(pick), parent);
    });
}

// Every screen that leads to a visit opens the visit screen.
void setVisitPage()
{
    setVisitPageFactory([](Clinic &clinic, const QString &visitId, QWidget *parent) -> QWidget * {
        return new VisitScreen(clinic, visitId, parent);
    });
}

// The gum chart and the 3D mouth start from web views made while the program is idle after
// the shell first shows, in clinics that chart teeth.
void addWarmComponents()
{
    const auto charting = [](Desk &desk) { return Clinic(desk).has(QStringLiteral("dental")); };
    WarmComponents::warmUp(PerioPage::kindName(), PerioPage::kind(), charting);
    WarmComponents::warmUp(Mouth3D::kindName(), Mouth3D::kind(), charting);
}

// The visit page's kinds of widget are built once, unseen, while the program is idle after
// the shell first shows, so that the first visit opened pays none of their first-use costs.
void addWarmWidgets()
{
    WarmWidgets::warmUp(QStringLiteral("visit"), VisitWarmUp::steps(), {});
}

// The gum chart's panel in the patient file.
void addPerioSlots()
{
    PatientFileSlots::setPanel(PatientFileSlots::Panel::Perio,
                               [](Clinic &clinic, const Row &patient, QWidget *parent) -> QWidget * {
                                   return new PerioPanel(clinic, patient, parent);
                               });
}

} // namespace

std::future<std::unique_ptr<LocalDb>> openClinicStore(const QString &dbPath)
{
    installClinicTables(); // before the store opens: its tables are the clinic's
    QThread *const home = QThread::currentThread();
    return std::async(std::launch::async, [dbPath, home] {
        std::unique_ptr<LocalDb> db = LocalDb::open(dbPath);
        db->moveToThread(home);
        return db;
    });
}

ClinicStart startClinic(const QString &dbPath)
{
    return startClinic(openClinicStore(dbPath));
}

ClinicStart startClinic(std::future<std::unique_ptr<LocalDb>> store)
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        installDeskFrame(*app);
    ClinicStart start;
    try {
        start.desk = Desk::boot(store.get());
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
    addAfterSyncHooks(*start.desk);
    installClinicSlots();
    return start;
}

void installClinicSlots()
{
    addReportSlots();
    addDentalSlot();
    addMouthView();
    setVisitPage();
    SpecialtySlots::install();
    addPerioSlots();
    addWarmComponents();
    addWarmWidgets();
}
