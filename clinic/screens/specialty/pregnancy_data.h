#pragma once

#include "value.h"

#include <optional>
#include <variant>

#include <QString>
#include <QVariantMap>

class Clinic;

// The pregnancy form's inputs as typed.
struct PregnancyInput
{
    QString lmp {};
    QString edd {};
    QString gravida {};
    QString para {};
    QString abortions {};
    QString living {};
    QString rh {};
    QString risks {};
};

// The pregnancy rules of the patient file: which pregnancy is followed, what a typed form
// stores, recording, editing and ending one.
class PregnancyWork
{
public:
    // The newest active pregnancy of the patient, or else the newest one; nothing without any.
    static std::optional<Row> current(Clinic &clinic, const QString &patientId);
    // The columns a typed form stores (status "active"), or the message that keeps the form open.
    static std::variant<QVariantMap, QString> values(const PregnancyInput &input);
    // Inserts a new pregnancy of the patient (pregnancyId empty) or updates the given one with
    // the values of `values`. Gives the pregnancy's id.
    static QString save(Clinic &clinic, const QString &patientId, const QString &pregnancyId,
                        const QVariantMap &values);
    // Ends the pregnancy today with the outcome (trimmed, possibly empty).
    static void end(Clinic &clinic, const QString &pregnancyId, const QString &outcome);
};
