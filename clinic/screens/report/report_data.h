#pragma once

#include "value.h"

#include <optional>

#include <QString>

class Clinic;

// What the report dialog hands in for a new medical report (texts already trimmed; empty
// optionals are stored as NULL).
struct ReportValues
{
    QString patientId;
    std::optional<QString> visitId;
    QString kind;
    QString seenOn; // "yyyy-MM-dd"
    std::optional<QString> fromTime;
    std::optional<QString> toTime;
    std::optional<qint64> restDays;
    std::optional<QString> restFrom;
    std::optional<QString> addressedTo;
    std::optional<QString> body;
};

// The clinic's medical-report rules: the text proposed from a visit and saving a report.
class ReportWork
{
public:
    // The proposed text of a report from a visit: its diagnosis, its treatments (the visit's
    // invoice line names) and its plan, a line each when it has content. Empty without a visit.
    static QString reportDraft(Clinic &clinic, const std::optional<QString> &visitId);
    // Numbers the report (one sequence for every kind, deleted ones counted), stamps its issue
    // date and doctor and inserts it, in one store transaction. Gives the new report's id.
    static QString saveReport(Clinic &clinic, const ReportValues &values);
    // The patient's latest 20 visits a report can be written for (id, started_at, diagnosis),
    // newest first.
    static Rows reportableVisits(const Clinic &clinic, const QString &patientId);
    // The patient's reports that are not deleted, newest first (by issue date, then number).
    static Rows reports(const Clinic &clinic, const QString &patientId);
    // A report with its patient, as it is printed; nothing when either row is missing.
    struct Printable
    {
        Row report;
        Row patient;
    };
    static std::optional<Printable> printable(const Clinic &clinic, const QString &reportId);
};
