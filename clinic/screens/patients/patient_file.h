#pragma once

#include "value.h"

#include <optional>

#include <QString>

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

// Everything the patient file shows, read from the store in one go. Also the rules that turn
// those rows into the file's texts, so that the page itself only lays them out.
struct PatientFile
{
    std::optional<Row> patient; // none when no row has the id
    Rows visits; // newest first
    Rows upcoming; // from today's local midnight on, still booked, waiting or with the doctor
    Rows account; // invoices and payments, newest first, each with "date" and "sort" added

    static PatientFile load(Clinic &clinic, const QString &patientId);

    static FileSections sections(Clinic &clinic, const Row &patient);
    // "ملف 12 · 34 سنة · أنثى · 0933…", the empty parts left out.
    static QString subtitle(const Row &patient);
    static QString genderLabel(const QVariant &gender);
    static BalanceTile balance(const Row &patient);

    static QString visitTitle(const Row &visit);
    static QString visitSubtitle(const Row &visit);
    static bool isOpen(const Row &visit);

    static QString appointmentTime(const Row &appointment);
    static QString statusLabel(const QVariant &status);

    static bool isInvoice(const Row &item);
    static QString accountTitle(Clinic &clinic, const Row &item);
    // What is left to pay on an invoice item (0 for payments and paid invoices).
    static double unpaid(const Row &item);
};
