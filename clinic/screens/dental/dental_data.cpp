/*
 * Records dental work, moves it between planned and done, keeps its treatment plans in step and
 * bills it. Work enters through addDental, is finished by dentalDone, taken back by dentalUndo and
 * invoiced by dentalBill, which stamps each item with the invoice's id. One SQL condition,
 * kBilledSql, decides what counts as billed in all of these steps. Changes that touch several rows
 * run in one transaction, and the private helpers take that transaction so that they read its own
 * writes. billPreview and dentalBill share the selection, the lines and the discount.
 */
#include "dental_data.h"

#include "clinic/repo.h"
#include "clinic/twice_billed.h"
#include "dental_codes_data.h"
#include "desk.h"
#include "local_db.h"
#include "money.h"
#include "time_limit.h"
#include "time_text.h"

#include <cmath>

#include <QHash>

namespace {

const QString kItems = QStringLiteral("cl_dental_items");
const QString kPlans = QStringLiteral("cl_treatment_plans");

const QString kUnknownCode = QStringLiteral("إجراء غير معروف");
const QString kNoTooth = QStringLiteral("اختر سناً أولاً.");
const QString kBilled = QStringLiteral("صدرت به فاتورة: ألغِ الفاتورة أولاً.");
const QString kNothingToBill = QStringLiteral("لا أعمال منجزة غير مفوترة.");

// An item counts as billed while it names an invoice, unless that invoice is here and was
// deleted. (An invoice not pulled yet still covers its work.)
const QString kBilledSql = QStringLiteral(
    "(d.invoice_id IS NOT NULL AND d.invoice_id <> '' AND NOT EXISTS (SELECT 1 FROM cl_invoices iv "
    "WHERE iv.id = d.invoice_id AND iv.deleted_at IS NOT NULL))");

QVariant orNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QString idOf(const Row &row)
{
    return s(row.value(QStringLiteral("id")));
}

// The stored item as it is now, or none when it is gone.
std::optional<Row> storedItem(const Tx &tx, const Row &item)
{
    // The billed condition names the item table d, so a query that embeds it must use that alias.
    // The extra billed column is what dentalUndo checks.
    return tx.one(
        QStringLiteral("SELECT d.*, ") + kBilledSql
            + QStringLiteral(" AS billed FROM cl_dental_items d WHERE d.id = ? AND d.deleted_at IS NULL"),
        { idOf(item) });
}

double nonNegative(double value)
{
    // Negative amounts, NaN and infinity all become 0, so -5 is stored as 0.
    return std::isfinite(value) && value > 0 ? value : 0.0;
}

// A sync run as a task with a result, for a time limit. It touches nothing of the desk once
// the run has ended, so it may outlive the wait.
QCoro::Task<bool> syncRun(Desk &desk)
{
    QCoro::Task<void> run = desk.syncNow();
    co_await std::move(run);
    co_return true;
}

} // namespace

DentalWork::DentalWork(Clinic &clinic)
    : clinic(clinic)
{ }

// Inserts one row per target tooth and returns how many. The code and the teeth are checked before
// the transaction opens, so a refused call writes nothing.
int DentalWork::addDental(const QString &patientId, const QList<int> &teeth, const QString &code,
                          const QString &jaw, std::optional<double> price, const QString &status,
                          const QMap<int, QString> &faces, const QString &visitId)
{
    const std::optional<DentalCode> entry = dentalCode(code);
    if (!entry)
        throw ClinicError(kUnknownCode);
    // The caller's status is ignored for a finding: it describes the mouth as it is and can't be
    // planned or done.
    const QString stored = entry->isFinding ? QStringLiteral("existing") : status;

    QList<int> targets;
    if (entry->isGeneral) {
        // General work makes a single row with tooth 0, whatever teeth are selected.
        targets << 0;
    } else {
        for (const int tooth : teeth) {
            // Repeats and numbers below 1 are dropped, so 16, 16, 0, 26 makes two rows, 16 and 26.
            if (tooth > 0 && !targets.contains(tooth))
                targets << tooth;
        }
    }
    if (targets.isEmpty())
        throw ClinicError(kNoTooth);

    const bool worked = stored == QLatin1String("done");
    // Work that was there before belongs to no plan and gets no price; planned and done work gets
    // both.
    const bool inPlan = !entry->isFinding && (stored == QLatin1String("planned") || worked);
    const bool priced = !entry->isFinding && stored != QLatin1String("existing");
    // The jaw is kept only for orthodontic codes. Any other jaw value is stored as null, which
    // dentalOrtho reads as both jaws.
    const bool onJaw
        = !orthoKind(code).isEmpty() && (jaw == QLatin1String("upper") || jaw == QLatin1String("lower"));

    return clinic.desk.db().tx([&](Tx &tx) {
        const std::optional<Row> service = tx.one(
            QStringLiteral(
                "SELECT * FROM cl_services WHERE code = ? AND deleted_at IS NULL AND (is_active = 1 OR "
                "is_active IS NULL)"),
            { code });
        // A price given by the caller wins, even 0; otherwise the active service of this code sets
        // it, and without one it is 0.
        const double itemPrice
            = price ? *price : (service ? n(service->value(QStringLiteral("price"))) : 0.0);
        // Fetched once before the loop, so all the teeth share one plan, and a plan created here
        // is undone together with the items if an insert fails.
        const QVariant planId = inPlan ? QVariant(plan(tx, patientId)) : QVariant();
        const QVariant serviceId = (entry->isFinding || !service) ? QVariant() : orNull(idOf(*service));
        // One stamp for the whole call, so the rows recorded together carry the same done_at.
        const QString now = nowUtc();
        for (const int tooth : std::as_const(targets)) {
            // Faces are kept only for codes stored with surfaces; a tooth without an entry in the
            // map gives an empty text, stored as null.
            const QString surfaces = entry->isSurface ? faces.value(tooth) : QString();
            tx.insert(kItems,
                      {
                          { QStringLiteral("patient_id"), patientId },
                          { QStringLiteral("plan_id"), planId },
                          { QStringLiteral("visit_id"), worked ? orNull(visitId) : QVariant() },
                          { QStringLiteral("service_id"), serviceId },
                          { QStringLiteral("tooth"), tooth },
                          { QStringLiteral("surfaces"), orNull(surfaces) },
                          { QStringLiteral("code"), code },
                          { QStringLiteral("jaw"), onJaw ? QVariant(jaw) : QVariant() },
                          { QStringLiteral("status"), stored },
                          { QStringLiteral("price"), priced ? itemPrice : 0.0 },
                          { QStringLiteral("done_at"), worked ? QVariant(now) : QVariant() },
                          { QStringLiteral("doctor_id"), userId() },
                      });
        }
        return int(targets.size());
    });
}

std::optional<Row> DentalWork::openPlan(const QString &patientId) const
{
    Tx reader(clinic.desk.db());
    return openPlan(reader, patientId);
}

std::optional<Row> DentalWork::openPlan(const Tx &tx, const QString &patientId) const
{
    // Open means proposed or accepted. A patient may have several such plans, and the newest comes
    // first.
    return tx.one(QStringLiteral("SELECT * FROM cl_treatment_plans WHERE patient_id = ? AND status IN "
                                 "('proposed','accepted') AND deleted_at IS NULL ORDER BY created_at DESC"),
                  { patientId });
}

QString DentalWork::_plan(const QString &patientId)
{
    // Needs its own transaction because plan() may insert.
    return clinic.desk.db().tx([&](Tx &tx) { return plan(tx, patientId); });
}

QString DentalWork::plan(const Tx &tx, const QString &patientId) const
{
    // An open plan is reused. A new one starts as proposed, a status openPlan accepts, so the next
    // call finds it instead of adding another.
    if (const std::optional<Row> open = openPlan(tx, patientId))
        return idOf(*open);
    return tx.insert(kPlans,
                     {
                         { QStringLiteral("patient_id"), patientId },
                         { QStringLiteral("title"), QStringLiteral("خطة العلاج") },
                         { QStringLiteral("status"), QStringLiteral("proposed") },
                         { QStringLiteral("discount"), 0 },
                         { QStringLiteral("doctor_id"), userId() },
                     });
}

void DentalWork::dentalDone(const Row &item, const QString &visitId)
{
    // The stored item decides, not the row the caller drew: a second press on work already
    // done changes nothing.
    const std::optional<Row> stored = storedItem(Tx(clinic.desk.db()), item);
    if (!stored || s(stored->value(QStringLiteral("status"))) == QLatin1String("done"))
        return;
    clinic.desk.db().tx([&](Tx &tx) {
        const QString doctor = s(stored->value(QStringLiteral("doctor_id")));
        // An empty visit keeps the one already stored, and the signed-in user becomes the doctor
        // only when the item names none.
        tx.update(kItems, idOf(*stored),
                  {
                      { QStringLiteral("status"), QStringLiteral("done") },
                      { QStringLiteral("done_at"), nowUtc() },
                      { QStringLiteral("visit_id"),
                        visitId.isEmpty() ? stored->value(QStringLiteral("visit_id")) : QVariant(visitId) },
                      { QStringLiteral("doctor_id"), doctor.isEmpty() ? userId() : QVariant(doctor) },
                  });
        const QString planId = s(stored->value(QStringLiteral("plan_id")));
        if (planId.isEmpty())
            return;
        // Runs after the update in the same transaction, so the item just finished no longer
        // counts as planned. When no other planned item is left, the plan is closed.
        const std::optional<Row> left
            = tx.one(QStringLiteral("SELECT id FROM cl_dental_items WHERE plan_id = ? AND status = 'planned' "
                                    "AND deleted_at IS NULL"),
                     { planId });
        if (!left)
            tx.update(kPlans, planId, { { QStringLiteral("status"), QStringLiteral("done") } });
    });
}

// Work done under a plan goes back to planned; all other items, such as findings or work still
// planned, are removed. Billed work is refused before either happens.
void DentalWork::dentalUndo(const Row &item)
{
    const std::optional<Row> stored = storedItem(Tx(clinic.desk.db()), item);
    if (!stored)
        return; // already taken back
    if (b(stored->value(QStringLiteral("billed"))))
        throw ClinicError(kBilled);
    clinic.desk.db().tx([&](Tx &tx) {
        const QString id = idOf(*stored);
        const QString planId = s(stored->value(QStringLiteral("plan_id")));
        // Without a plan there is nothing to return to, so even done work is removed.
        if (s(stored->value(QStringLiteral("status"))) != QLatin1String("done") || planId.isEmpty()) {
            tx.db().remove(kItems, id);
            return;
        }
        QVariantMap back {
            { QStringLiteral("status"), QStringLiteral("planned") },
            { QStringLiteral("done_at"), QVariant() },
            { QStringLiteral("visit_id"), QVariant() },
            // An invoice deleted here no longer covers the work.
            { QStringLiteral("invoice_id"), QVariant() },
        };
        // Work taken back into a plan that was closed must stay reachable: the plan opens
        // again, or, when the patient has another open plan, the work moves there.
        const std::optional<Row> plan
            = tx.one(QStringLiteral("SELECT * FROM cl_treatment_plans WHERE id = ? AND deleted_at IS NULL"),
                     { planId });
        // A plan that is still open needs no change, and the item simply stays in it.
        if (plan && s(plan->value(QStringLiteral("status"))) == QLatin1String("done")) {
            const QString patientId = s(stored->value(QStringLiteral("patient_id")));
            // The closed plan has status done, so this search can only find a different plan.
            if (const std::optional<Row> open = openPlan(tx, patientId)) {
                back.insert(QStringLiteral("plan_id"), idOf(*open));
            } else {
                // The status before closing is not stored; accepted_at, set by acceptPlan, tells
                // which of the two open statuses to restore.
                const bool accepted = !s(plan->value(QStringLiteral("accepted_at"))).isEmpty();
                tx.update(kPlans, planId,
                          { { QStringLiteral("status"),
                              accepted ? QStringLiteral("accepted") : QStringLiteral("proposed") } });
            }
        }
        tx.update(kItems, id, back);
    });
}

Rows DentalWork::dentalUnbilled(const QString &patientId) const
{
    Tx reader(clinic.desk.db());
    return unbilled(reader, patientId);
}

Rows DentalWork::unbilled(const Tx &tx, const QString &patientId) const
{
    // Rows come in the order the work was done, which becomes the order of the invoice lines.
    Rows rows = tx.q(
        QStringLiteral("SELECT d.* FROM cl_dental_items d WHERE d.patient_id = ? AND d.status = 'done' "
                       "AND NOT ")
            + kBilledSql + QStringLiteral(" AND d.price > 0 AND d.deleted_at IS NULL ORDER BY d.done_at"),
        { patientId });
    // Checks the price again as the number that billLines will read, in case the stored value
    // compares differently in SQL. The negated test also drops NaN.
    rows.removeIf([](const Row &row) { return !(n(row.value(QStringLiteral("price"))) > 0); });
    return rows;
}

void DentalWork::acceptPlan(const QString &planId)
{
    // The accepted_at stamp outlives the closing of the plan, and dentalUndo relies on it to
    // reopen the plan as accepted.
    clinic.desk.db().update(kPlans, planId,
                            { { QStringLiteral("status"), QStringLiteral("accepted") },
                              { QStringLiteral("accepted_at"), nowUtc() } });
}

void DentalWork::setPrice(const QString &itemId, double price)
{
    clinic.desk.db().update(kItems, itemId, { { QStringLiteral("price"), nonNegative(price) } });
}

void DentalWork::setDiscount(const QString &planId, double discount)
{
    // A discount larger than the plan's work is stored as given; planDiscount caps it when the
    // bill is made.
    clinic.desk.db().update(kPlans, planId, { { QStringLiteral("discount"), nonNegative(discount) } });
}

QSet<QString> DentalWork::freedItems(const QString &patientId) const
{
    QSet<QString> ids;
    // The join needs the invoice to be present and deleted. An item whose invoice is not stored
    // here is left out and still counts as billed.
    const Rows rows = clinic.desk.db().q(
        QStringLiteral("SELECT d.id FROM cl_dental_items d JOIN cl_invoices iv ON iv.id = d.invoice_id WHERE "
                       "d.patient_id = ? AND iv.deleted_at IS NOT NULL AND d.deleted_at IS NULL"),
        { patientId });
    for (const Row &row : rows)
        ids.insert(idOf(row));
    return ids;
}

QString DentalWork::dentalBill(const QString &patientId, const QString &method, std::optional<double> paid,
                               const QString &visitId)
{
    // One transaction: the work is selected again inside it, the invoice is written as a
    // savepoint of it and every billed item is stamped before the commit. A second press
    // finds nothing left; a failure anywhere leaves neither invoice nor stamps.
    return clinic.desk.db().tx([&](Tx &tx) {
        const Rows items = unbilled(tx, patientId);
        // Throwing inside the transaction ends it with nothing written.
        if (items.isEmpty())
            throw ClinicError(kNothingToBill);
        // The discount is worked out from the same rows as the lines, so both describe the same
        // work.
        const QString invoiceId = clinic.charge(patientId, billLines(items), method, paid, visitId, QString(),
                                                planDiscount(tx, items));
        // The stamp is what takes an item out of unbilled(), so each billed item must receive it.
        for (const Row &item : items)
            tx.update(kItems, idOf(item), { { QStringLiteral("invoice_id"), invoiceId } });
        TwiceBilled::billedHere(tx, invoiceId);
        return invoiceId;
    });
}

DentalBillPreview DentalWork::billPreview(const QString &patientId) const
{
    Tx reader(clinic.desk.db());
    const Rows items = unbilled(reader, patientId);
    DentalBillPreview preview;
    // With nothing to bill, the count is 0 and the amounts keep their defaults.
    preview.count = int(items.size());
    if (items.isEmpty())
        return preview;
    // Uses the same lines and discount that dentalBill passes to charge, so the preview changes
    // only when the stored work or plans do.
    const Clinic::InvoiceTotals totals = Clinic::invoiceTotals(billLines(items), planDiscount(reader, items));
    preview.subtotal = totals.subtotal;
    preview.discount = totals.discount;
    preview.total = totals.total;
    return preview;
}

QList<InvoiceLine> DentalWork::billLines(const Rows &items)
{
    QList<InvoiceLine> lines;
    for (const Row &item : items) {
        // Each item is one line of quantity 1. The service may be empty; the title then still
        // names the work.
        lines.append({ s(item.value(QStringLiteral("service_id"))), dentalTitle(item), 1,
                       n(item.value(QStringLiteral("price"))) });
    }
    return lines;
}

QCoro::Task<void> DentalWork::catchUp(Desk &desk)
{
    // Without an API there is nothing to sync with, so the caller continues at once.
    if (!desk.api)
        co_return;
    try {
        QCoro::Task<bool> run = syncRun(desk);
        QCoro::Task<bool> limited = withinLimit(std::move(run), catchUpMs);
        co_await std::move(limited);
    } catch (...) {
        // Offline, refused or slow: the sync card tells; the bill goes by what is here.
    }
}

// Gives this bill its part of each plan's discount, in proportion to the price of the work billed.
// Work that belongs to no plan brings no discount.
double DentalWork::planDiscount(const Tx &tx, const Rows &billed) const
{
    // The billed work of each plan, by plan.
    QHash<QString, double> billedNow;
    QSet<QString> billedIds;
    QStringList plans;
    for (const Row &item : billed) {
        billedIds.insert(idOf(item));
        const QString planId = s(item.value(QStringLiteral("plan_id")));
        if (planId.isEmpty())
            continue;
        // Lists each plan once, in the order its first item appears.
        if (!billedNow.contains(planId))
            plans << planId;
        billedNow[planId] += n(item.value(QStringLiteral("price")));
    }
    double discount = 0;
    for (const QString &planId : std::as_const(plans)) {
        const std::optional<Row> plan = tx.one(
            QStringLiteral("SELECT discount FROM cl_treatment_plans WHERE id = ? AND deleted_at IS NULL"),
            { planId });
        if (!plan)
            continue;
        // Takes all the plan's items, planned ones too, so that a first bill does not use up the
        // discount meant for the whole plan.
        const Rows work
            = tx.q(QStringLiteral("SELECT d.id, d.price, ") + kBilledSql
                       + QStringLiteral(" AS billed FROM cl_dental_items d WHERE d.plan_id = ? AND "
                                        "d.deleted_at IS NULL"),
                   { planId });
        double sum = 0;
        double billedBefore = 0;
        for (const Row &row : work) {
            const double price = qMax(0.0, n(row.value(QStringLiteral("price"))));
            sum += price;
            // Counts only work on earlier bills; the items of the present bill are added through
            // billedNow.
            if (b(row.value(QStringLiteral("billed"))) && !billedIds.contains(idOf(row)))
                billedBefore += price;
        }
        // A plan without priced work has no shares, and dividing by its sum would fail.
        if (!(sum > 0))
            continue;
        // The discount can't exceed the work: 500 on work of 300 counts as 300.
        const double cut = qBound(0.0, n(plan->value(QStringLiteral("discount"))), sum);
        // Each item carries cut × price ÷ sum. Rounding the running share keeps the shares of
        // several bills adding up to the plan's discount exactly.
        const double after = qMin(sum, billedBefore + billedNow.value(planId));
        // With a discount of 30 on work of 300, a first bill of 100 gets 30 × 100 ÷ 300 = 10. A
        // second bill of 200 then gets 30 × 300 ÷ 300 - 10 = 20, and the two add up to 30.
        discount += Money::round(cut * after / sum) - Money::round(cut * billedBefore / sum);
    }
    // Adding the shares of several plans can leave a small floating-point remainder, which this
    // rounding removes.
    return qMax(0.0, Money::round(discount));
}

QVariant DentalWork::userId() const
{
    // With no user, or one with an empty id, the doctor is stored as null.
    if (!clinic.desk.user)
        return {};
    return orNull(s(clinic.desk.user->value(QStringLiteral("id"))));
}
