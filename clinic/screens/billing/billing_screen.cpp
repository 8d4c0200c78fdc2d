/*
 * Shows one local day's invoices and money totals, with buttons to change the day or start an
 * invoice. A day change goes through setDay, which stores the date, redraws the header and gives
 * the live body new dependencies. The body's loader reads that stored date and produces a CashDay,
 * which build writes into a view it reuses between loads. The pickers are coroutines that can
 * outlast the page, so they check a guarded pointer before touching it again.
 */
#include "billing_screen.h"

#include "buttons.h"
#include "clinic/screens/billing/charge_dialog.h"
#include "clinic/screens/billing/invoice_view.h"
#include "clinic/screens/patient_pick/pick_patient.h"
#include "clock.h"
#include "data_list.h"
#include "date_field.h"
#include "desk_page.h"
#include "empty_state.h"
#include "isolate.h"
#include "live.h"
#include "local_db.h"
#include "money.h"
#include "session.h"
#include "stat_card.h"
#include "theme.h"
#include "time_text.h"

#include <QBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

const QColor owing { 0x9a, 0x67, 0x00 };
const QColor settled { 0x0f, 0x7b, 0x6c };
// CashDayView has a member of the same name, so its constructor reaches this colour as ::received.
const QColor received { 0x0f, 0x9d, 0x7a };

// The loader of the page's body (a coroutine of its own: it keeps copies, not the page).
QCoro::Task<CashDay> loadDay(Clinic clinic, QDate day)
{
    co_return CashDay::load(clinic, day);
}

QDate localToday()
{
    // Converted to local time before the date is taken, so "today" changes at local midnight and
    // not at UTC midnight.
    return Clock::now().toLocalTime().date();
}

// The body: the four tiles over the invoice table, updated in place on every load.
class CashDayView : public QWidget
{
public:
    explicit CashDayView(QWidget *parent = nullptr)
        : QWidget(parent)
        , invoiced(new StatCard(QStringLiteral("الفواتير"), {}, QStringLiteral("receipt"), Theme::accent, {},
                                this))
        , received(
              new StatCard(QStringLiteral("المقبوض"), {}, QStringLiteral("banknotes"), ::received, {}, this))
        , unpaid(new StatCard(QStringLiteral("غير مدفوع"), {}, QStringLiteral("hourglass"), owing, {}, this))
        , month(new StatCard(QStringLiteral("دخل هذا الشهر"), {}, QStringLiteral("insights"), Theme::accent,
                             {}, this))
        , table(new DataList({ { QStringLiteral("الرقم"), 1 },
                               { QStringLiteral("الوقت"), 1 },
                               { QStringLiteral("المريض"), 4 },
                               { QStringLiteral("الدفع"), 2 },
                               { QStringLiteral("الإجمالي"), 2, true } },
                             this))
    {
        invoiced->setObjectName(QStringLiteral("invoicedTile"));
        received->setObjectName(QStringLiteral("receivedTile"));
        unpaid->setObjectName(QStringLiteral("unpaidTile"));
        month->setObjectName(QStringLiteral("monthTile"));
        table->setObjectName(QStringLiteral("invoiceTable"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        auto *tiles = new QHBoxLayout;
        tiles->setSpacing(12);
        for (StatCard *tile : { invoiced, received, unpaid, month }) {
            // One height for the row: the tallest tile's (the first has a note).
            tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            tiles->addWidget(tile, 1);
        }
        column->addLayout(tiles);
        // Takes the place of the rows on a day without invoices; the tiles above stay and show
        // their zero sums.
        table->setEmpty(new EmptyState(QStringLiteral("receipt"), QStringLiteral("لا فواتير في هذا اليوم")));
        column->addWidget(table, 1);
    }

    StatCard *invoiced;
    StatCard *received;
    StatCard *unpaid;
    StatCard *month;
    DataList *table;
    Rows invoices;
};

} // namespace

BillingScreen::BillingScreen(Clinic clinic, QWidget *parent)
    : QWidget(parent)
    , m_clinic(clinic)
    , m_day(localToday())
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // "Back" points to the start side: right in Arabic.
    m_previous = Buttons::icon(rtl ? QStringLiteral("chevron-right") : QStringLiteral("chevron-left"),
                               QStringLiteral("اليوم السابق"), this);
    m_previous->setObjectName(QStringLiteral("previousDay"));
    m_date = Buttons::outlined({}, this);
    m_date->setObjectName(QStringLiteral("pickDay"));
    Buttons::setIcon(m_date, QStringLiteral("calendar"), Theme::muted);
    m_next = Buttons::icon(rtl ? QStringLiteral("chevron-left") : QStringLiteral("chevron-right"),
                           QStringLiteral("اليوم التالي"), this);
    m_next->setObjectName(QStringLiteral("nextDay"));
    m_newInvoice = Buttons::filled(QStringLiteral("فاتورة جديدة"), this);
    Buttons::setIcon(m_newInvoice, QStringLiteral("plus"), Theme::surface);

    // The loader takes the day from m_day when it runs, not when the lambda is made. Both lambdas
    // use this page, which is also the parent of the body.
    m_body = new Live<CashDay>(
        m_clinic.session().db(), [this] { return loadDay(m_clinic, m_day); },
        [this](QWidget *current, const CashDay &day) { return build(current, day); }, { m_day }, this);
    m_page = new DeskPage(QStringLiteral("الصندوق والفواتير"), m_body,
                          { .subtitle = {}, .actions = { m_previous, m_date, m_next, m_newInvoice } }, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_page);

    connect(m_previous, &QToolButton::clicked, this, &BillingScreen::previousDay);
    connect(m_next, &QToolButton::clicked, this, &BillingScreen::nextDay);
    connect(m_date, &QPushButton::clicked, this, [this] { pickDay(); });
    connect(m_newInvoice, &QPushButton::clicked, this, [this] { newInvoice(); });
    // Comes last because it writes to m_page, m_date and m_next, which must all exist by now.
    showHeader();
}

void BillingScreen::setDay(const QDate &day)
{
    // An invalid date or the day already shown changes nothing, so neither the header nor the
    // dependencies are touched.
    if (!day.isValid() || day == m_day)
        return;
    // The date is stored before setDeps, since the loader reads m_day; the other order could load
    // the old day under the new header.
    m_day = day;
    showHeader();
    m_body->setDeps({ m_day });
}

void BillingScreen::nextDay()
{
    // Repeats the button's enabled rule because this method is public, and because midnight may
    // pass while the page is open: the check uses the date at the time of the call.
    if (m_day < localToday())
        setDay(m_day.addDays(1));
}

void BillingScreen::showHeader()
{
    // Noon serves as the time of day because a clock change can skip midnight in some zones, which
    // would leave no valid local time for the date.
    m_page->setSubtitle(longDate(QDateTime(m_day, QTime(12, 0))));
    m_date->setText(dateFmt(QDateTime(m_day, QTime(12, 0))));
    // A calendar date: today and later have no next day to show.
    m_next->setEnabled(m_day < localToday());
}

QCoro::Task<void> BillingScreen::pickDay()
{
    // The page can be destroyed while the calendar is open; the guarded pointer then turns null
    // and the choice is dropped.
    QPointer<BillingScreen> self(this);
    const QDate today = localToday();
    const QDate first(2024, 1, 1);
    // The arrows have no lower limit, so the shown day may lie before the calendar's first date.
    // It is clamped for the opening position only: 30 December 2023 opens the calendar at 1
    // January 2024, and m_day stays as it is until a date is chosen.
    const QDate at = qBound(first, m_day, today);
    const std::optional<QDate> chosen
        = co_await pickDate(this, QStringLiteral("اختر اليوم"), at, first, qMax(first, today));
    if (self && chosen)
        self->setDay(*chosen);
}

// A new invoice for a patient chosen in the picker, with neither appointment nor visit.
QCoro::Task<void> BillingScreen::newInvoice()
{
    QPointer<BillingScreen> self(this);
    // This copy lives in the coroutine's frame, so it remains valid through the wait even if the
    // page, and m_clinic with it, is destroyed.
    Clinic clinic = m_clinic;
    QCoro::Task<std::optional<Row>> picking = pickPatient(this, clinic);
    const std::optional<Row> chosen = co_await std::move(picking);
    // Stops when the page is gone, the picker was dismissed, or the page is no longer visible, so
    // no invoice dialog appears over another screen.
    if (!self || !chosen || !self->isVisible())
        co_return;
    // A QCoro task starts at once and runs on without being awaited, so dropping it here does not
    // end the dialog.
    chargeDialog(self, clinic, *chosen);
}

QWidget *BillingScreen::build(QWidget *current, const CashDay &day)
{
    // CashDayView has no Q_OBJECT, so qobject_cast cannot be used on it. A null or different
    // current widget gives null here, and a new view is made.
    auto *view = dynamic_cast<CashDayView *>(current);
    if (!view) {
        view = new CashDayView;
        // Set once per view, not per load. The handler reads view->invoices at the time of the
        // tap, so it follows later loads; the bounds check covers a row index that no longer fits
        // them.
        view->table->setOnTap([this, view](int row) {
            if (row < 0 || row >= view->invoices.size())
                return;
            showInvoice(this, m_clinic, s(view->invoices.at(row).value(QStringLiteral("id"))));
        });
    }
    // Must be replaced together with the table's rows below: both follow the order of
    // day.invoices, and the tap handler relies on row N being invoice N.
    view->invoices = day.invoices;
    view->invoiced->setValue(Money::fmt(day.invoiced));
    view->invoiced->setNote(QString::number(day.invoices.size()) + QStringLiteral(" فاتورة"));
    view->received->setValue(Money::fmt(day.received));
    // Subtracts paid, not received, because received also holds separate payments dated that day.
    // With 300 invoiced, 200 paid on those invoices and 50 in separate payments, received shows
    // 250 and unpaid shows 100.
    view->unpaid->setValue(Money::fmt(day.invoiced - day.paid));
    view->month->setValue(Money::fmt(day.month));

    QList<TableRow> rows;
    for (const Row &invoice : day.invoices) {
        const double total = n(invoice.value(QStringLiteral("total")));
        const double remainder = total - n(invoice.value(QStringLiteral("paid")));
        // The small margin absorbs rounding in doubles: a remainder of 0.0005 counts as settled,
        // 0.5 as owing. An overpaid invoice has a negative remainder and shows its payment method
        // too.
        const Cell status = remainder > 0.001
            ? Cell::pill(QStringLiteral("باقي ") + isolate(Money::fmt(remainder)), owing)
            : Cell::pill(m_clinic.methodLabel(invoice.value(QStringLiteral("method"))), settled);
        rows << TableRow {
            cellText(QString::number(i(invoice.value(QStringLiteral("number")))), { .bold = true }),
            cellText(timeFmt(parseUtc(invoice.value(QStringLiteral("issued_at"))))),
            cellText(s(invoice.value(QStringLiteral("patient"))), { .bold = true }),
            status,
            Cell::styled(Money::fmt(total), Theme::text, 600),
        };
    }
    view->table->setRows(rows);
    return view;
}
