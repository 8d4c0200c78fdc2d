#pragma once

#include "panel.h"
#include "value.h"

#include <optional>

#include <QCoroTask>

class Clinic;
class LiveBase;
class QPushButton;

// The patient file's "متابعة الحمل": the pregnancy followed now (gestational age with its
// trimester, expected delivery, obstetric history, Rh and risk factors) with its edit and end
// actions, or, without a running one, the last ending and "تسجيل حمل". Follows the store as
// it changes.
class PregnancyPanel : public Panel
{
    Q_OBJECT
public:
    PregnancyPanel(Clinic &clinic, const Row &patient, QWidget *parent = nullptr);

    LiveBase *live() const { return m_live; }

    // The pregnancy form for a new pregnancy, or for the one shown.
    QCoro::Task<void> record();
    QCoro::Task<void> edit();
    // The ending form for the pregnancy shown.
    QCoro::Task<void> end();

private:
    QWidget *build(QWidget *current, const std::optional<Row> &pregnancy);
    QCoro::Task<void> openForm(std::optional<Row> pregnancy);

    Clinic &m_clinic;
    const Row m_patient;
    std::optional<Row> m_shown;
    QWidget *m_actions;
    LiveBase *m_live = nullptr;
};
