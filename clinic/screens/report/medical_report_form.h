#pragma once

#include "report_data.h"
#include "value.h"

#include <optional>
#include <variant>

#include <QDateTime>
#include <QWidget>

class Clinic;
class DateField;
class Dropdown;
class Field;
class Segmented;

// The content of the new-report dialog: the kind, the visit it is written from, the visit
// date with the kind's own inputs (times of an attendance, rest of a sick leave), the
// recipient and the text. Choosing a visit proposes its text and dates.
class MedicalReportForm : public QWidget
{
    Q_OBJECT
public:
    // visits: the patient's newest visits (id, started_at, diagnosis), newest first.
    MedicalReportForm(Clinic &clinic, const Row &patient, const Rows &visits,
                      const std::optional<QString> &visitId, QWidget *parent = nullptr);

    // The report as typed, or the message that keeps the dialog open.
    std::variant<ReportValues, QString> values() const;

    QString kind() const { return m_kind; }
    void setKind(const QString &kind);
    std::optional<QString> visitId() const { return m_visitId; }
    void chooseVisit(const std::optional<QString> &visitId);

    Segmented *kinds() const { return m_kinds; }
    Dropdown *visitChoice() const { return m_visit; }
    DateField *seenOn() const { return m_seenOn; }
    Field *fromTime() const { return m_from; }
    Field *toTime() const { return m_to; }
    Field *restDays() const { return m_restDays; }
    DateField *restFrom() const { return m_restFrom; }
    Field *addressedTo() const { return m_to_whom; }
    Field *body() const { return m_body; }

    // The local start of a visit among those read, or now.
    QDateTime seenOf(const std::optional<QString> &visitId) const;

private:
    Clinic &m_clinic;
    const Row m_patient;
    const Rows m_visits;
    QString m_kind = QStringLiteral("sick_leave");
    std::optional<QString> m_visitId;
    Segmented *m_kinds;
    Dropdown *m_visit = nullptr;
    DateField *m_seenOn;
    Field *m_from;
    Field *m_to;
    Field *m_restDays;
    DateField *m_restFrom;
    Field *m_to_whom;
    Field *m_body;
};
