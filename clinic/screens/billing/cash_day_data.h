#pragma once

#include "value.h"

#include <QDate>

class Clinic;

// One calendar day of the cash desk as the cash-day page shows it: the day's invoices with
// their patients' names, and the sums of its tiles. Read from the local store, no widgets.
struct CashDay
{
    Rows invoices; // full cl_invoices rows plus "patient" (the name), newest first
    double invoiced = 0; // sum of the invoices' totals
    double paid = 0; // sum of what was paid on them
    double received = 0; // paid plus the payments dated that day
    double month = 0; // income of the day's calendar month: paid on invoices and payments

    // The local calendar day. Invoices whose patient row is missing are neither listed nor
    // counted; invoices of deleted patients are.
    static CashDay load(const Clinic &clinic, const QDate &day);
};
