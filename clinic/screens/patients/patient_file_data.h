#pragma once

#include "value.h"

#include <optional>

#include <QString>
#include <QTimeZone>

class Clinic;

// Which parts of a patient's file the signed-in member sees: doctors (owner or manager) get
// the clinical column and its actions; the dental, pregnancy and vaccination parts also need
// their module and, for the last two, a patient they apply to.
struct FileSections
{
    bool doctor = false;
    bool dental = false; // the dental chart and the gum chart
    bool pregnancy = false;
    bool vaccines = false;
};

// The balance tile of a file: its label, its value and whether the patient owes the clinic.
struct BalanceTile
{
    QString label;
    QString value;
    bool owes = false;
};

// The local dates "yyyy/MM/dd" of many stored UTC times in one zone, each as
// PatientFile::localDate gives it. The zone's offset is looked up once for each stretch of
// time between two of its transitions, so a file's hundreds of dates cost little.
class FileDates
{
public:
    explicit FileDates(const QTimeZone &zone = QTimeZone::systemTimeZone());
    QString of(const QString &utc);

private:
    QTimeZone m_zone;
    bool m_spans; // whether the zone tells its transitions
    qint64 m_from = 1; // the stretch [from, to) in ms since the epoch; empty at first
    qint64 m_to = 0;
    int m_offset = 0; // seconds east of UTC within it
};

// A visit as the file lists it.
struct FileVisit
{
    QString id;
    QString status;
    QString diagnosis;
    QString complaint;
    QString startedAt; // UTC text
    QString vitals; // the vitals JSON
};

// An upcoming appointment as the file lists it.
struct FileAppointment
{
    QString id;
    QString startsAt; // UTC text
    QString status;
};

// An invoice or a payment of the account, with its shown date and its sort key: for an
// invoice its issue time as stored, for a payment its day followed by " 99".
struct AccountItem
{
    bool invoice = false;
    QString id = {};
    qint64 number = 0; // invoices
    double amount = 0; // an invoice's total or a payment's amount
    double paid = 0; // invoices
    QString method = {}; // payments
    QString date = {}; // "yyyy/MM/dd", or "—"
    QString sort = {};
};

// Everything the patient file shows, read from the store in one go. Also the rules that turn
// those rows into the file's texts, so that the page itself only lays them out.
struct PatientFile
{
    std::optional<Row> patient; // none when no row has the id
    // The lists hold only what the file shows, read without a map per row.
    QList<FileVisit> visits; // newest first
    QList<FileAppointment>
        upcoming; // from today's local midnight on, still booked, waiting or with the doctor
    QList<AccountItem> account; // invoices and payments, greatest sort key first

    static PatientFile load(Clinic &clinic, const QString &patientId);

    static FileSections sections(Clinic &clinic, const Row &patient);
    // "ملف 12 · 34 سنة · أنثى · 0933…", the empty parts left out.
    static QString subtitle(const Row &patient);
    static QString genderLabel(const QVariant &gender);
    static BalanceTile balance(const Row &patient);

    // A stored UTC time as the local date "yyyy/MM/dd" in the zone ("—" when unreadable). The
    // zone is looked up once by the caller: a file converts hundreds of times per drawing.
    static QString localDate(const QVariant &utc, const QTimeZone &zone);

    static QString visitTitle(const FileVisit &visit);
    static QString visitSubtitle(const FileVisit &visit, FileDates &dates);
    static bool isOpen(const FileVisit &visit);

    static QString appointmentTime(const FileAppointment &appointment);
    static QString statusLabel(const QVariant &status);

    static QString accountTitle(Clinic &clinic, const AccountItem &item);
    // What is left to pay on an invoice item (0 for payments and paid invoices).
    static double unpaid(const AccountItem &item);
};
