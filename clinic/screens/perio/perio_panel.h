#pragma once

#include "panel.h"
#include "value.h"

#include <QCoroTask>

class Clinic;
class LiveBase;

// The patient file's "اللثة": the patient's gum exams, newest first, each with its date, kind
// and four key figures, opening the exam when tapped; "فحص لثة جديد" starts a new exam and
// opens it. Follows the store as it changes.
class PerioPanel : public Panel
{
    Q_OBJECT
public:
    PerioPanel(Clinic &clinic, const Row &patient, QWidget *parent = nullptr);

    LiveBase *live() const { return m_live; }
    // Creates a new exam and opens it (the button does this).
    QCoro::Task<void> newExam();
    // Opens the exam's page on the page stack that holds the panel.
    void openExam(const QString &examId);

private:
    QWidget *build(QWidget *current, const Rows &exams);

    Clinic &m_clinic;
    const Row m_patient;
    LiveBase *m_live = nullptr;
};
