/*
 * Forwards the front desk's requests to the patient, billing and visit screens, adding no logic
 * beyond packing ids into options and starting the patient page detached.
 */
#include "front_desk_links.h"

#include "clinic/screens/billing/charge_dialog.h"
#include "clinic/screens/patient_pick/pick_patient.h"
#include "clinic/screens/patients/patient_screen.h"
#include "clinic/screens/visit/open_visit.h"
#include "shell_common.h"

namespace FrontDeskLinks {

QCoro::Task<std::optional<Row>> pickPatient(QWidget *context, Clinic &clinic)
{
    // The leading :: is needed: without it the name would resolve to this same function and
    // recurse.
    return ::pickPatient(context, clinic);
}

void openPatient(QWidget *context, Clinic &clinic, const QString &patientId)
{
    // The file's page completes when it is closed; nobody here waits for that.
    runDetached(::openPatient(context, clinic, patientId));
}

QCoro::Task<void> charge(QWidget *context, Clinic &clinic, Row patient, QString apptId, QString visitId)
{
    // The by-value arguments are moved on, so the dialog's coroutine owns its copies and the
    // caller's may go out of scope while it is open.
    return chargeDialog(context, clinic, std::move(patient),
                        ChargeOptions { std::move(apptId), std::move(visitId) });
}

void openVisit(QWidget *context, Clinic &clinic, const QString &visitId)
{
    ::openVisit(context, clinic, visitId);
}

} // namespace FrontDeskLinks
