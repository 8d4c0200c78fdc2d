#pragma once

#include "value.h"

#include <QHash>
#include <QString>

class Clinic;

// The vaccination rules of the patient file: the doses a child was given and recording one.
class VaccineWork
{
public:
    // The patient's vaccination rows by code, for codes of the schedule only. Rows are read
    // by given_on, then created_at, so the latest record of a code counts.
    static QHash<QString, Row> given(Clinic &clinic, const QString &patientId);
    // Records the dose as given today (the local date at this moment) with its batch number
    // (trimmed, possibly empty) by the signed-in member. Gives the new row's id.
    static QString give(Clinic &clinic, const QString &patientId, const QString &code, const QString &lot);
};
