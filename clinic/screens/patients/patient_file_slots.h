#pragma once

#include "value.h"

#include <functional>

#include <QCoroTask>
#include <QString>

class Clinic;
class QWidget;

// The panels and the action of the patient file that other parts of the program supply: the
// gum chart, the medical reports, the pregnancy and vaccination panels and the new medical
// report. Each is set once at start; while one is not set the file leaves it out (the file
// itself decides who sees what).
namespace PatientFileSlots {

// Builds a panel of the patient file for a patient under parent.
using PanelFactory = std::function<QWidget *(Clinic &clinic, const Row &patient, QWidget *parent)>;
// Writes a medical report for the patient (visitId empty: without a visit); completes when
// the dialog (and any printing after it) is done.
using ReportAction
    = std::function<QCoro::Task<void>(QWidget *context, Clinic &clinic, Row patient, QString visitId)>;

enum class Panel { Perio, Reports, Pregnancy, Vaccines };

// Sets (or, with an empty factory, clears) the builder of a panel.
void setPanel(Panel panel, PanelFactory factory);
bool hasPanel(Panel panel);
// The panel for the patient, or null while its builder is not set.
QWidget *panel(Panel panel, Clinic &clinic, const Row &patient, QWidget *parent);

// Sets (or clears) the new-medical-report action.
void setReportAction(ReportAction action);
bool hasReportAction();
// Runs the action; completes at once while none is set.
QCoro::Task<void> newReport(QWidget *context, Clinic &clinic, Row patient, QString visitId = {});

} // namespace PatientFileSlots
