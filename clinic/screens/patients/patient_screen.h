#pragma once

#include "desk_page.h"
#include "value.h"

#include <optional>

#include <QCoroTask>
#include <QString>

class Clinic;
class LiveBase;
class PatientFileBody;
class QPushButton;
struct PatientFile;

// The page of one patient's file. It draws what PatientFile::load reads and draws it again on
// every change of the store, in place; the header's actions open the patient's dialogs and
// start a visit.
class PatientScreen : public DeskPage
{
    Q_OBJECT
public:
    PatientScreen(Clinic &clinic, const QString &patientId, QWidget *parent = nullptr);

    const QString &patientId() const { return m_id; }
    LiveBase *live() const { return m_live; }
    // The file's columns, or null while the patient row is missing.
    PatientFileBody *body() const;

private:
    PatientScreen(Clinic &clinic, const QString &patientId, QWidget *actions, QWidget *parent);
    QWidget *build(QWidget *current, const PatientFile &file);
    void drawHeader(const PatientFile &file);

    QCoro::Task<void> edit();
    QCoro::Task<void> charge();
    QCoro::Task<void> pay();
    QCoro::Task<void> report();
    QCoro::Task<void> startVisit();

    Clinic &m_clinic;
    const QString m_id;
    std::optional<Row> m_patient; // as last drawn
    QWidget *m_actions;
    QPushButton *m_edit;
    QPushButton *m_charge;
    QPushButton *m_pay;
    QPushButton *m_report;
    QPushButton *m_visit;
    LiveBase *m_live = nullptr;
};

// Pushes the file of a patient on the page stack that holds context; completes when that page
// is gone (at once when context is in no stack).
QCoro::Task<void> openPatient(QWidget *context, Clinic &clinic, QString patientId);
