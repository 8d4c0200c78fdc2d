/*
 * Registers with the patient file how its pregnancy and vaccination panels are made.
 */
#include "specialty_slots.h"

#include "clinic/screens/patients/patient_file_slots.h"
#include "pregnancy_panel.h"
#include "vaccines_panel.h"

void SpecialtySlots::install()
{
    using PatientFileSlots::Panel;
    // Nothing is built at registration: each function makes a new panel when it is called, under
    // the parent it is given, which then owns it.
    PatientFileSlots::setPanel(Panel::Pregnancy,
                               [](Clinic &clinic, const Row &patient, QWidget *parent) -> QWidget * {
                                   return new PregnancyPanel(clinic, patient, parent);
                               });
    PatientFileSlots::setPanel(Panel::Vaccines,
                               [](Clinic &clinic, const Row &patient, QWidget *parent) -> QWidget * {
                                   return new VaccinesPanel(clinic, patient, parent);
                               });
}
