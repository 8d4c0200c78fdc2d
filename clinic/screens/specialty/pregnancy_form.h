#pragma once

#include "pregnancy_data.h"
#include "value.h"

#include <optional>

#include <QWidget>

class DateField;
class Field;

// The inputs of the pregnancy form in three rows: the last period and the expected delivery;
// the obstetric history; the Rh group and the risk factors. Editing starts from the stored
// pregnancy, a new one from empty inputs.
class PregnancyForm : public QWidget
{
    Q_OBJECT
public:
    explicit PregnancyForm(const std::optional<Row> &pregnancy, QWidget *parent = nullptr);

    PregnancyInput input() const;

    DateField *lmp() const { return m_lmp; }
    Field *edd() const { return m_edd; }
    Field *gravida() const { return m_gravida; }
    Field *para() const { return m_para; }
    Field *abortions() const { return m_abortions; }
    Field *living() const { return m_living; }
    Field *rh() const { return m_rh; }
    Field *risks() const { return m_risks; }

private:
    DateField *m_lmp;
    Field *m_edd;
    Field *m_gravida;
    Field *m_para;
    Field *m_abortions;
    Field *m_living;
    Field *m_rh;
    Field *m_risks;
};
