/*
 * Keeps one program-wide table of panel builders and a report action, so the patient file can call
 * them without depending on their suppliers. An empty function counts as not set: the queries then
 * give false, panel() gives null and newReport() completes without doing anything.
 */
#include "patient_file_slots.h"

#include <array>

namespace {

struct FileSlots
{
    // Indexed by the Panel value, so the size must grow with the enum: Vaccines is 3, the last of
    // 4. An index past the end makes at() throw.
    std::array<PatientFileSlots::PanelFactory, 4> panels;
    PatientFileSlots::ReportAction report;
};

FileSlots &fileSlots()
{
    // Created on first use, so a setter that runs during static initialisation still finds it
    // built.
    static FileSlots all;
    return all;
}

std::size_t indexOf(PatientFileSlots::Panel panel)
{
    return static_cast<std::size_t>(panel);
}

} // namespace

void PatientFileSlots::setPanel(Panel panel, PanelFactory factory)
{
    fileSlots().panels.at(indexOf(panel)) = std::move(factory);
}

bool PatientFileSlots::hasPanel(Panel panel)
{
    return static_cast<bool>(fileSlots().panels.at(indexOf(panel)));
}

QWidget *PatientFileSlots::panel(Panel panel, Clinic &clinic, const Row &patient, QWidget *parent)
{
    const PanelFactory &factory = fileSlots().panels.at(indexOf(panel));
    return factory ? factory(clinic, patient, parent) : nullptr;
}

void PatientFileSlots::setReportAction(ReportAction action)
{
    fileSlots().report = std::move(action);
}

bool PatientFileSlots::hasReportAction()
{
    return static_cast<bool>(fileSlots().report);
}

QCoro::Task<void> PatientFileSlots::newReport(QWidget *context, Clinic &clinic, Row patient, QString visitId)
{
    // A copy: the action may be replaced while the report runs.
    const ReportAction action = fileSlots().report;
    if (!action)
        co_return;
    QCoro::Task<void> running = action(context, clinic, std::move(patient), std::move(visitId));
    co_await std::move(running);
}
