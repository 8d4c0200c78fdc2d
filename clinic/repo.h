#pragma once

#include "clinic/clinic_error.h"
#include "clinic/day_row.h"
#include "value.h"

#include <optional>

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class Desk;
class Session;
class Tx;

// One line of an invoice as the invoice dialog and the dental billing hand it in.
struct InvoiceLine
{
    QString serviceId; // a cl_services id, or empty
    QString name;
    double qty = 1;
    double price = 0;
};

// One line of a prescription as the visit screen hands it in (texts already trimmed).
struct RxLine
{
    QString drugId; // a drugs id, or empty
    QString name;
    QString strength;
    QString form;
    QString dose;
    QString frequency;
    QString duration;
    QString instructions;
};

// What the visit screen saves on a visit. vitals is the vitals JSON text (see Clinic::vitalsJson).
struct VisitValues
{
    QString complaint;
    QString illness;
    QString examination;
    QString diagnosis;
    QString plan;
    QString privateNotes;
    QString vitals = QStringLiteral("{}");
    std::optional<QString> followUpOn; // "yyyy-MM-dd"
};

// The answer of Clinic::reschedule: at most one of the two is set.
struct RescheduleResult
{
    std::optional<QString> clash; // the move was kept; another appointment overlaps it
    std::optional<QString> error; // the move was refused
};

// The clinic's repository: every appointment, visit, prescription, invoice, payment and
// patient write goes through here, together with the patient balance that follows from
// invoices and payments. It keeps no state of its own: everything lives in the desk's
// store and settings. Business refusals are thrown as ClinicError; database failures reach
// the caller as DbError. Calls are synchronous, like the store, and return when the write is done;
// an empty id argument means "none". Every multi-row write is one store transaction with one
// change notification.
class Clinic
{
public:
    explicit Clinic(Desk &desk);

    Desk &desk;
    // The store and who is signed in: all most pages and loaders need of the desk.
    Session &session() const;

    // ---- settings and pure helpers
    bool has(const QString &module) const;
    int slotMinutes() const;
    QPair<int, int> hours() const; // working day (start, end) in minutes after local midnight
    QList<QPair<QString, QString>> methods() const;
    QString methodLabel(const QVariant &key) const;

    static QVariantMap vitals(const QVariant &value);
    static QString vitalsLine(const QVariant &value);
    // The vitals JSON text of typed values: only non-empty keys, in the fixed order.
    static QString vitalsJson(const QVariantMap &values);
    static std::optional<int> age(const QVariant &birthDate);

    // ---- appointments and the queue
    // The appointments of the local calendar day of `date` whose patient exists, in the
    // boards' order (see DayRow for what each row carries).
    DayRows day(const QDateTime &date) const;
    // The stored row of an appointment, or nothing for an unknown id.
    std::optional<Row> appointment(const QString &id) const;
    // The statement day() runs (its two arguments: the day's UTC bounds); it gives the rows in
    // order of start, which day() puts in the boards' order.
    static QString daySql();
    QString book(const QString &patientId, const QDateTime &start, const std::optional<QString> &notes = {},
                 const QString &serviceId = {}, const QString &source = QStringLiteral("phone"));
    void setStatus(const QString &apptId, const QString &status);
    void arrive(const QString &apptId);
    QString walkIn(const QString &patientId);
    RescheduleResult reschedule(const QString &apptId, const QDateTime &start, int minutes);

    // ---- visits and prescriptions
    QString startVisit(const QString &patientId, const QString &apptId = {});
    void saveVisit(const QString &visitId, const VisitValues &values);
    void finishVisit(const QString &visitId);
    void prescribe(const Row &visit, const QList<RxLine> &lines, const QString &notes);

    // ---- money
    // What an invoice of these lines and this discount comes to, as charge() stores it: lines
    // without a name are left out, a quantity below 1 counts as 1, line totals and the
    // subtotal are rounded to the currency, and the discount never goes above the subtotal.
    // Refuses a bad quantity, price or discount as charge() does.
    struct InvoiceTotals
    {
        double subtotal = 0;
        double discount = 0;
        double total = 0;
    };
    static InvoiceTotals invoiceTotals(const QList<InvoiceLine> &lines, double discount = 0);
    QString charge(const QString &patientId, const QList<InvoiceLine> &lines, const QString &method,
                   std::optional<double> paid = {}, const QString &visitId = {}, const QString &apptId = {},
                   double discount = 0);
    void payment(const QString &patientId, const QString &method, const QString &note, double amount);

    // ---- patients
    // The stored row of a patient (deleted ones too), or nothing for an unknown id.
    std::optional<Row> patient(const QString &id) const;
    QString savePatient(const QVariantMap &values, const QString &id = {});
    Rows searchPatients(const QString &text, int limit = 200) const;

private:
    void _balance(const Tx &tx, const QString &patientId) const;
    static QString _utc(const QDateTime &moment);
    QVariant _userId() const;
    static QVariant _orNull(const QString &id); // an empty id is stored as NULL
};
