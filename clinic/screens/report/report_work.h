#pragma once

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
};
