#pragma once

#include "value.h"

#include <optional>
#include <variant>

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class Clinic;
class Field;
class Segmented;

// What the patient form stores for a typed birth text: Latin digits, "/" read as "-", one to
// three digits read as an age in years (the first of January of today's year minus the age),
// and otherwise only a real calendar date "yyyy-MM-dd", optionally followed by a time. The
// empty text gives an empty text (no birth date); a text that is none of these gives nothing.
std::optional<QString> birthDateText(const QString &typed, const QDate &today);

// The inputs of the new-patient and edit-patient form, filled from the patient row (or, for a
// new patient, the name to start with).
class PatientForm : public QWidget
{
    Q_OBJECT
public:
    PatientForm(const QString &name, const std::optional<Row> &patient, QWidget *parent = nullptr);

    // The patient values to save, in the order the repository takes them, or the message that
    // refuses what was typed.
    std::variant<QVariantMap, QString> values(const QDate &today) const;

    Field *nameField() const { return m_name; }
    Field *phoneField() const { return m_phone; }
    Field *birthField() const { return m_birth; }
    Segmented *genderSwitch() const { return m_gender; }

private:
    Field *m_name;
    Field *m_phone;
    Field *m_birth;
    Segmented *m_gender;
    Field *m_allergies;
    Field *m_conditions;
    Field *m_medications;
    Field *m_address;
    Field *m_notes;
};

// The patient form as a dialog over context's window: a new patient (prefilled with name) when
// patient is none, else that patient. Completes when the dialog has closed, with the id the
// save stored, or nothing when it was closed without saving.
QCoro::Task<std::optional<QString>> editPatient(QWidget *context, Clinic &clinic, QString name = {},
                                                std::optional<Row> patient = std::nullopt);
