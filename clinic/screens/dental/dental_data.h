#pragma once

#include "value.h"

#include <optional>

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

class Clinic;
class Desk;
class Tx;
struct InvoiceLine;

// What billing the patient's finished work would write now: how many items, their sum, the
// share of the plan discounts they carry and the invoice's total.
struct DentalBillPreview
{
    int count = 0;
    double subtotal = 0;
    double discount = 0;
    double total = 0;
};

// The writes of dental work: recording findings and work on teeth, the treatment plan they
// join, marking work done or taking it back, and billing finished work. Synchronous like
// the clinic's repository; every operation is one store transaction with one change
// notification, and refusals are thrown as ClinicError with the Arabic message to show.
class DentalWork
{
public:
    explicit DentalWork(Clinic &clinic);

    Clinic &clinic;

    // Records one code on the selected teeth (one item per tooth; general codes one item for
    // the whole mouth or a jaw). jaw is "upper", "lower" or "both"; price none takes the
    // service's price; status is "planned", "done" or "existing" (findings are always
    // "existing"); faces holds the face letters chosen per tooth. Gives the number of items
    // written.
    int addDental(const QString &patientId, const QList<int> &teeth, const QString &code, const QString &jaw,
                  std::optional<double> price, const QString &status, const QMap<int, QString> &faces,
                  const QString &visitId = {});

    // The patient's newest open ("proposed" or "accepted") treatment plan, or none.
    std::optional<Row> openPlan(const QString &patientId) const;
    // The id of the patient's open plan, creating one when there is none.
    QString _plan(const QString &patientId);

    // Marks planned work done (in the given visit, else the item's own); closes the plan
    // when nothing of it is left planned.
    void dentalDone(const Row &item, const QString &visitId = {});
    // Takes work back: done work of a plan returns to planned (reopening its plan, or moving
    // into the patient's open one, when the plan was closed); anything else is deleted.
    // Refuses billed work.
    void dentalUndo(const Row &item);

    // The patient's finished, priced work that no invoice covers, oldest first. Work whose
    // invoice was deleted on this computer counts as unbilled again; an invoice not yet
    // pulled here still covers its work.
    Rows dentalUnbilled(const QString &patientId) const;
    // The plan panel's edits: the patient accepts the plan; a corrected price or plan
    // discount (a negative number is stored as 0).
    void acceptPlan(const QString &planId);
    void setPrice(const QString &itemId, double price);
    void setDiscount(const QString &planId, double discount);

    // Ids of the patient's items whose invoice was deleted on this computer.
    QSet<QString> freedItems(const QString &patientId) const;
    // Bills all of the patient's unbilled work on one invoice and marks every billed item
    // with it. The plan discount follows the work: each billed plan item carries its share
    // of the discount (discount × price ÷ plan sum). Gives the new invoice's id.
    QString dentalBill(const QString &patientId, const QString &method, std::optional<double> paid = {},
                       const QString &visitId = {});
    // The invoice dentalBill would write now, with the same work, lines and discount share.
    DentalBillPreview billPreview(const QString &patientId) const;
    // Before a bill: a sync run, so that work another computer billed meanwhile is here and
    // not billed again. It ends quietly when the computer is not linked, when the service
    // cannot be reached or fails, or after catchUpMs (the run goes on by itself); the bill then
    // goes by what is here.
    static QCoro::Task<void> catchUp(Desk &desk);
    static inline int catchUpMs = 15000;

private:
    std::optional<Row> openPlan(const Tx &tx, const QString &patientId) const;
    QString plan(const Tx &tx, const QString &patientId) const;
    Rows unbilled(const Tx &tx, const QString &patientId) const;
    static QList<InvoiceLine> billLines(const Rows &items);
    double planDiscount(const Tx &tx, const Rows &billed) const;
    QVariant userId() const;
};
