#pragma once

#include "panel.h"
#include "value.h"

class Clinic;
class LiveBase;

// The patient file's "التقارير الطبية": the patient's medical reports, newest first, each with
// its print button, and "تقرير طبي" to write a new one. Follows the store as it changes.
class ReportsPanel : public Panel
{
    Q_OBJECT
public:
    ReportsPanel(Clinic &clinic, const Row &patient, QWidget *parent = nullptr);

    LiveBase *live() const { return m_live; }

private:
    QWidget *build(QWidget *current, const Rows &reports);

    Clinic &m_clinic;
    const Row m_patient;
    LiveBase *m_live = nullptr;
};
