#pragma once

#include <QList>
#include <QString>

class Desk;
class LocalDb;
class Tx;

// Dental work billed on two computers before either had the other's bill: each stamped the
// same finished items with an invoice of its own, and the service keeps both invoices. Such a
// bill cannot be undone here (an invoice is the clinic's record); the clinic is told, once per
// computer, which two invoices bill the same work, so that one of them is voided by hand.
//
// This computer remembers the invoices it billed dental work on. When a pull brings one of
// its billed items stamped with another invoice (the service took the other computer's stamp,
// or this computer's stamp, still unsent, meets the other's), the pair is recorded; the
// clinic's alert source tells it after the sync, while both invoices stand.
namespace TwiceBilled {

// Inside the bill's transaction: this computer billed dental work on the invoice.
void billedHere(const Tx &tx, const QString &invoiceId);

// Watches the invoice stamps of the dental items that the desk's pulls bring in.
void watch(Desk &desk);

struct Notice
{
    QString key; // the same for both orders of the two invoices
    QString title;
    QString body;
};

// One notice per pair of invoices that bill the same work and both still stand. A pair of
// which one invoice was voided (or is gone) is forgotten; a pair of which one invoice has not
// arrived here yet waits.
QList<Notice> notices(LocalDb &db);

} // namespace TwiceBilled
