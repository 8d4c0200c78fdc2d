/*
 * Collects what a new medical report needs and turns it into a ReportValues or a message that
 * refuses it. The constructor creates the inputs, fills them from the chosen visit and then
 * applies the kind. A later change of visit goes through chooseVisit(), which replaces the dates
 * and the text, while a change of kind just shows or hides inputs. values() reads the widgets
 * afresh on every call and saves nothing; storing the result is the caller's work.
 */
#include "medical_report_form.h"

#include "clinic/repo.h"
#include "clock.h"
#include "date_field.h"
#include "digits.h"
#include "dropdown.h"
#include "field.h"
#include "isolate.h"
#include "report_words_data.h"
#include "segmented.h"
#include "time_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Blank or whitespace text becomes "no value" instead of an empty string, and saveReport() later
// stores that as a null.
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// A visit without a readable start still gets an entry, with a dash in place of the date; the
// diagnosis is added when there is one.
QString visitLabel(const Row &visit)
{
    const std::optional<QDateTime> start = parseUtc(visit.value(QStringLiteral("started_at")));
    QString label = start ? isolate(dateFmt(start)) : QStringLiteral("—");
    const QString diagnosis = s(visit.value(QStringLiteral("diagnosis"))).trimmed();
    if (!diagnosis.isEmpty())
        label += QStringLiteral(" — ") + diagnosis;
    return label;
}

} // namespace

// The patient and the visits are copied, but the clinic is kept by reference and must outlive the
// form, since chooseVisit() reads from it again.
MedicalReportForm::MedicalReportForm(Clinic &clinic, const Row &patient, const Rows &visits,
                                     const std::optional<QString> &visitId, QWidget *parent)
    : QWidget(parent)
    , m_clinic(clinic)
    , m_patient(patient)
    , m_visits(visits)
    , m_visitId(visitId)
{
    setObjectName(QStringLiteral("medicalReportForm"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    QList<SegmentOption> options;
    for (const QString &key : ReportWords::kinds())
        options << SegmentOption { key, ReportWords::kindLabel(key) };
    m_kinds = new Segmented(options, false, this);
    // Set before the signal is connected, so that nothing can reach setKind() yet: it uses the
    // time and rest inputs, which are created further down.
    m_kinds->setValue(m_kind);
    connect(m_kinds, &Segmented::valueChanged, this, [this](const QString &key) { setKind(key); });
    column->addWidget(m_kinds);

    // Without visits there is no dropdown and m_visit stays null, so users of visitChoice() have
    // to check it. The first option has an empty id and stands for a report without a visit.
    if (!visits.isEmpty()) {
        Dropdown::Options choices { { QString(), QStringLiteral("بدون زيارة") } };
        for (const Row &visit : visits)
            choices.append({ s(visit.value(QStringLiteral("id"))), visitLabel(visit) });
        m_visit = new Dropdown(QStringLiteral("الزيارة"), m_visitId.value_or(QString()), choices,
                               [this](const QVariant &value) {
                                   const QString id = value.toString();
                                   // The empty id of the first option is turned back into "no
                                   // visit" here.
                                   chooseVisit(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
                               });
        column->addWidget(m_visit);
    }

    // Converted to local time first, because around midnight the UTC date can be a different day.
    const QDate today = Clock::now().toLocalTime().date();
    auto *dates = new QHBoxLayout;
    dates->setSpacing(10);
    m_seenOn = new DateField(QStringLiteral("تاريخ المراجعة"), { .last = today });
    m_from = new Field(QStringLiteral("من الساعة"), { .hint = QStringLiteral("16:30") });
    m_to = new Field(QStringLiteral("حتى الساعة"), { .hint = QStringLiteral("17:15") });
    m_restDays = new Field(QStringLiteral("أيام الراحة"), { .number = true });
    m_restFrom = new DateField(QStringLiteral("بدءاً من"));
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget *input :
         { static_cast<QWidget *>(m_seenOn), static_cast<QWidget *>(m_from), static_cast<QWidget *>(m_to),
           static_cast<QWidget *>(m_restDays), static_cast<QWidget *>(m_restFrom) })
        dates->addWidget(input, 1);
    column->addLayout(dates);

    m_to_whom = new Field(QStringLiteral("إلى"), { .hint = QStringLiteral("إلى من يهمه الأمر") });
    column->addWidget(m_to_whom);
    m_body = new Field(QStringLiteral("التشخيص والعلاج"), { .lines = 4 });
    column->addWidget(m_body);

    // The day of the visit, or today without one, is proposed both as the date seen and as the
    // start of the rest.
    const QString seen = ReportWords::_ymd(seenOf(m_visitId).date());
    m_seenOn->setText(seen);
    m_restFrom->setText(seen);
    m_restDays->setText(QStringLiteral("1"));
    m_body->setText(ReportWork::reportDraft(m_clinic, m_visitId));
    // Comes last because it touches inputs created above, and because they have a parent widget
    // only once their row is in the column; showing a widget without a parent would open it as a
    // window. With the default kind the rest inputs show and the times are hidden.
    setKind(m_kind);
}

// Falls back to the current local time in three cases: no visit given, an id that is not among
// m_visits, or a visit whose start cannot be parsed.
QDateTime MedicalReportForm::seenOf(const std::optional<QString> &visitId) const
{
    if (visitId) {
        for (const Row &visit : m_visits) {
            if (s(visit.value(QStringLiteral("id"))) == *visitId) {
                if (const std::optional<QDateTime> start
                    = parseUtc(visit.value(QStringLiteral("started_at"))))
                    return *start;
            }
        }
    }
    return Clock::now().toLocalTime();
}

void MedicalReportForm::setKind(const QString &kind)
{
    m_kind = kind;
    // Setting the control can signal back into this method; the comparison ends that round, since
    // the second call finds the value already equal.
    if (m_kinds->value() != kind)
        m_kinds->setValue(kind);
    const bool attendance = kind == QLatin1String("attendance");
    const bool sickLeave = kind == QLatin1String("sick_leave");
    // Hidden inputs keep their text, so switching to another kind and back loses nothing. values()
    // reads the times and the rest into the report just for the kind that shows them.
    m_from->setVisible(attendance);
    m_to->setVisible(attendance);
    m_restDays->setVisible(sickLeave);
    m_restFrom->setVisible(sickLeave);
}

// Overwrites the date seen, the start of the rest and the text, including anything typed there.
// The kind, the times, the number of rest days and the recipient stay as they are.
void MedicalReportForm::chooseVisit(const std::optional<QString> &visitId)
{
    m_visitId = visitId;
    const QString body = ReportWork::reportDraft(m_clinic, visitId);
    const QString seen = ReportWords::_ymd(seenOf(visitId).date());
    m_seenOn->setText(seen);
    m_restFrom->setText(seen);
    m_body->setText(body);
}

std::variant<ReportValues, QString> MedicalReportForm::values() const
{
    bool ok = false;
    // QString parses Latin digits only, so the text is converted first. Text that is no number
    // counts as 0, which matters later for a sick leave alone, where fewer than one day is
    // refused.
    qint64 rest = latinDigits(m_restDays->text().trimmed()).toLongLong(&ok);
    if (!ok)
        rest = 0;
    const std::optional<QDateTime> seen = parseDate(latinDigits(m_seenOn->text().trimmed()));
    if (!seen)
        return QStringLiteral("اكتب تاريخ المراجعة.");
    ReportValues values;
    values.patientId = s(m_patient.value(QStringLiteral("id")));
    values.visitId = m_visitId;
    values.kind = m_kind;
    // Stored in the form that _ymd() gives, so the saved date does not depend on how it was typed.
    values.seenOn = ReportWords::_ymd(seen->date());
    values.addressedTo = trimmedOrNone(m_to_whom->text());
    values.body = trimmedOrNone(m_body->text());
    if (m_kind == QLatin1String("attendance")) {
        // Both times are optional: a blank one becomes "no value" and skips the check below, so
        // "16:30" with an empty end is accepted.
        values.fromTime = trimmedOrNone(latinDigits(m_from->text()));
        values.toTime = trimmedOrNone(latinDigits(m_to->text()));
        // A time the report could not word is refused here rather than left out on paper.
        for (const std::optional<QString> &time : { values.fromTime, values.toTime }) {
            if (time && !ReportWords::isClockTime(*time))
                return QStringLiteral("اكتب الوقت هكذا ") + isolate(QStringLiteral("16:30")) + u'.';
        }
    }
    if (m_kind == QLatin1String("sick_leave")) {
        const std::optional<QDateTime> restFrom = parseDate(latinDigits(m_restFrom->text().trimmed()));
        // Zero, negative and unreadable day counts are refused together with an unreadable start,
        // so a sick leave leaves this form with both values set.
        if (rest < 1 || !restFrom)
            return QStringLiteral("اكتب عدد أيام الراحة وتاريخ بدايتها.");
        values.restDays = rest;
        values.restFrom = ReportWords::_ymd(restFrom->date());
    }
    return values;
}
