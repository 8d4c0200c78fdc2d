/*
 * Shows a patient's treatment plan with editable prices, and turns finished work into a bill or
 * the plan into a printed quote. Data enters through PlanPanel::setData, which sorts the items
 * into plan work and unbilled work and then redraws the header, rows, totals and billing strip.
 * Changes go the other way: buttons and price cells call write, which runs a DentalWork action,
 * and the reload that follows comes back through setData. Between the two, m_waiting holds back
 * further presses. The coroutines check a QPointer after they resume, because the panel may be
 * gone by then.
 */
#include "dental_plan.h"

#include "buttons.h"
#include "clinic/clinic_error.h"
#include "clinic/repo.h"
#include "confirm.h"
#include "dental_colors.h"
#include "dental_data.h"
#include "desk.h"
#include "digits.h"
#include "digits_formatter.h"
#include "field.h"
#include "icons.h"
#include "isolate.h"
#include "keyed_list.h"
#include "local_db.h"
#include "money.h"
#include "pill.h"
#include "platform.h"
#include "text.h"
#include "theme.h"
#include "toast.h"

#include <cmath>

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QColor kDoneGreen(0x0f, 0x7b, 0x6c);
const QColor kPlannedBlue(0x1e, 0x54, 0xe6);
// The plan rows' columns: their widths hold the cells and the gaps between
// them.
constexpr int kCellGaps = 10;
// Each width is the cell's own size plus the 10 pixel gap, so the price column takes 110 + 10 =
// 120. alignTotals adds up the same constants to place the totals.
constexpr int kDotWidth = 10 + kCellGaps;
constexpr int kStatusWidth = 96 + kCellGaps; // one width for every pill, so the prices line up
constexpr int kPriceColumn = PlanPanel::priceWidth + kCellGaps;
constexpr int kDoneWidth = 70 + kCellGaps;
constexpr int kUndoWidth = 34 + kCellGaps;

QString idOf(const Row &row)
{
    return s(row.value(QStringLiteral("id")));
}

double sumOf(const Rows &items)
{
    double sum = 0;
    for (const Row &item : items)
        sum += n(item.value(QStringLiteral("price")));
    return sum;
}

// The discount as it counts: never below 0 nor above the sum, so the total
// never goes negative.
double cappedDiscount(double discount, double sum)
{
    // qBound needs its lower limit not to exceed the upper one, which the inner qMax ensures for a
    // negative sum. With a sum of 100, a discount of 150 counts as 100 and one of -20 as 0.
    return qBound(0.0, discount, qMax(0.0, sum));
}

// A price written with grouping and the currency's decimals (none when whole).
QString plainMoney(const QVariant &price)
{
    return Money::fmt(n(price), false);
}

// "حذف «حشوة» على السن 16؟", or of the whole mouth or a jaw.
QString deleteQuestion(const Row &item)
{
    const QString label
        = QStringLiteral("«") + dentalLabel(item.value(QStringLiteral("code"))) + QStringLiteral("»");
    const QString place = dentalPlace(item);
    // A tooth number above 0 selects the wording for a single tooth; otherwise the place is worded
    // as the area the work is removed from.
    const bool tooth = i(item.value(QStringLiteral("tooth"))) > 0;
    return QStringLiteral("حذف ") + label + (tooth ? QStringLiteral(" على السن ") : QStringLiteral(" من "))
        + place + QStringLiteral("؟");
}

QString messageOf(const std::exception &error)
{
    // A ClinicError brings its own message for the user. Other errors show their what() text, less
    // a leading "Exception: ", which is 11 characters long.
    if (const auto *refusal = dynamic_cast<const ClinicError *>(&error))
        return refusal->message();
    QString text = QString::fromUtf8(error.what());
    if (text.startsWith(QStringLiteral("Exception: ")))
        text = text.mid(11);
    return text;
}

} // namespace

// ---- the price cell

PriceCell::PriceCell(double value, std::function<void(double)> save, QWidget *parent)
    : QLineEdit(parent)
    , m_value(value)
    , m_shown(n(textOf(value)))
    , m_save(std::move(save))
{
    // m_shown starts from the displayed text and not from the raw value. If 12.344 is displayed as
    // 12.34, m_shown is 12.34 too, so leaving an untouched cell does not save the rounded number.
    setObjectName(QStringLiteral("priceCell"));
    setValidator(new DigitsFormatter(this));
    setPlaceholderText(QStringLiteral("0"));
    // Numbers are typed and read left to right, and sit at the end side of their
    // column like the prices that cannot be edited: the left edge in a
    // right-to-left page.
    setLayoutDirection(Qt::LeftToRight);
    alignToEnd();
    setFont(bodyFont(13.5));
    setFixedHeight(30);
    setText(textOf(value));
    // With a validator set, Qt emits returnPressed only for acceptable input. m_shown is updated
    // before saving, so that leaving the cell afterwards does not save the same number again.
    connect(this, &QLineEdit::returnPressed, this, [this] {
        const double number = typed();
        m_shown = number;
        if (m_save)
            m_save(number);
    });
}

QString PriceCell::textOf(double value)
{
    // Zero and non-finite values give an empty text, which lets the placeholder show. Other values
    // are written without grouping: with two decimals, 1250 becomes "1250.00", which can be parsed
    // back.
    if (!std::isfinite(value) || value == 0)
        return {};
    return QString::number(Money::round(value), 'f', Money::decimals());
}

void PriceCell::setValue(double value)
{
    // While the cell has focus, only m_value changes. If 100 was shown, the user has typed 120 and
    // a reload brings 110, the text stays 120 and m_shown stays 100, so leaving the cell still
    // saves 120.
    m_value = value;
    if (hasFocus())
        return; // the typed text stays; leaving the cell compares it with what was
                // shown
    const QString text = textOf(value);
    m_shown = n(text);
    // Setting an equal text would still reset the cursor and the undo history, so it is skipped.
    if (this->text() != text)
        setText(text);
}

void PriceCell::alignToEnd()
{
    // The page's direction, not the input's own (which reads numbers left to
    // right).
    const bool rightToLeft
        = parentWidget() ? parentWidget()->isRightToLeft() : QGuiApplication::isRightToLeft();
    // AlignAbsolute stops Qt from mirroring left and right by itself, since the side has already
    // been chosen from the page's direction.
    setAlignment((rightToLeft ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute | Qt::AlignVCenter);
}

void PriceCell::showEvent(QShowEvent *event)
{
    // Placed in its page by now: the end side is the page's.
    alignToEnd();
    QLineEdit::showEvent(event);
}

double PriceCell::typed() const
{
    return n(latinDigits(text()));
}

void PriceCell::focusOutEvent(QFocusEvent *event)
{
    // The base class handles the focus change first. The exact comparison of doubles works because
    // both numbers come from parsing text: "120" and "120.00" are equal and save nothing.
    QLineEdit::focusOutEvent(event);
    const double number = typed();
    if (number == m_shown)
        return;
    m_shown = number;
    if (m_save)
        m_save(number);
}

// ---- the panel

PlanPanel::PlanPanel(Clinic &clinic, const QString &patientId, const Rows &items,
                     const std::optional<Row> &plan, const QString &visitId, bool canEdit, const Row &patient,
                     QWidget *parent)
    : QWidget(parent)
    , m_clinic(clinic)
    , m_patientId(patientId)
    , m_visitId(visitId)
    , m_canEdit(canEdit)
{
    // The panel keeps a reference to the clinic, which must therefore outlive it. The builders run
    // before setData because drawing uses their widgets without checking for null.
    setObjectName(QStringLiteral("treatmentPlan"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    buildHeader(column);
    // The order here must match the Column enum and the order in which rowOf appends its cells, as
    // drawRows hides columns by their enum value.
    m_list = new KeyedList({ { .width = kDotWidth },
                             { .flex = 1 },
                             { .width = kStatusWidth },
                             { .end = true, .width = kPriceColumn },
                             { .width = kDoneWidth },
                             { .width = kUndoWidth } },
                           this);
    m_list->setObjectName(QStringLiteral("planRows"));
    column->addWidget(m_list);
    buildTotals(column);
    buildStrip(column);

    // Counts the store's notifications, so that a write that changed nothing does
    // not hold the buttons back waiting for a reload that will not come.
    connect(&clinic.desk.db(), &LocalDb::changed, this, [this] { ++m_changes; });
    setData(items, plan, patient);
}

void PlanPanel::buildHeader(QVBoxLayout *column)
{
    auto *header = new QWidget(this);
    auto *line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto *title = new Text(QStringLiteral("خطة العلاج"), ts(15, { .w = 700 }), header);
    line->addWidget(title);
    m_acceptedPill = new Pill(QStringLiteral("وافق المريض"), Theme::success, header);
    m_acceptedPill->setObjectName(QStringLiteral("acceptedPill"));
    line->addWidget(m_acceptedPill);
    line->addStretch(1);
    m_print = Buttons::text(QStringLiteral("طباعة عرض السعر"), header);
    Buttons::setIcon(m_print, QStringLiteral("print"), Theme::ink);
    line->addWidget(m_print);
    m_accept = Buttons::outlined(QStringLiteral("وافق المريض"), header);
    line->addWidget(m_accept);
    column->addWidget(header);

    connect(m_print, &QPushButton::clicked, this, [this] { print(); });
    connect(m_accept, &QPushButton::clicked, this, [this] {
        if (!m_plan)
            return;
        // The id is copied out first, because a reload set off by the write can replace m_plan
        // while the action is still running.
        const QString planId = idOf(*m_plan);
        write([this, planId] { DentalWork(m_clinic).acceptPlan(planId); });
    });
}

void PlanPanel::buildTotals(QVBoxLayout *column)
{
    // The discount stands under the prices' column, and the total under it, both
    // ending where the prices end.
    m_totals = new QWidget(this);
    m_totals->setObjectName(QStringLiteral("planTotals"));
    auto *lines = new QVBoxLayout(m_totals);
    lines->setContentsMargins(0, 6, 0, 0);
    lines->setSpacing(6);
    auto *discountLine = new QHBoxLayout;
    discountLine->setContentsMargins(0, 0, 0, 0);
    discountLine->setSpacing(0);
    discountLine->addStretch(1);
    discountLine->addWidget(new Text(QStringLiteral("الخصم"), ts(14, { .c = Theme::secondary }), m_totals));
    discountLine->addSpacing(kCellGaps);
    m_discountSlot = new QWidget(m_totals);
    m_discountSlot->setFixedWidth(priceWidth);
    auto *slot = new QHBoxLayout(m_discountSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    discountLine->addWidget(m_discountSlot);
    // Both trailing spacers start at zero width and get their real size from alignTotals, which
    // can therefore run only once they, the slot and m_totals exist.
    m_discountTrail = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    discountLine->addSpacerItem(m_discountTrail);
    lines->addLayout(discountLine);

    auto *totalLine = new QHBoxLayout;
    totalLine->setContentsMargins(0, 0, 0, 0);
    totalLine->setSpacing(0);
    totalLine->addStretch(1);
    m_total = new Text({}, ts(15, { .w = 700 }), m_totals);
    m_total->setObjectName(QStringLiteral("planTotal"));
    totalLine->addWidget(m_total);
    m_totalTrail = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    totalLine->addSpacerItem(m_totalTrail);
    lines->addLayout(totalLine);
    column->addWidget(m_totals);
    alignTotals();
}

void PlanPanel::alignTotals()
{
    // What follows the prices' column in a row: half its gap, and the action
    // columns.
    const int trail = kCellGaps / 2 + (m_canEdit ? kDoneWidth + kUndoWidth : 0);
    const int inset = KeyedList::textInset();
    // The read-only discount's text ends where the inputs' text does.
    m_discountSlot->layout()->setContentsMargins(m_discountText ? inset : 0, 0, m_discountText ? inset : 0,
                                                 0);
    m_discountTrail->changeSize(trail, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_totalTrail->changeSize(trail + inset, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // Layouts cache their sizes, so spacers resized after being added take effect only once the
    // layout is invalidated.
    m_totals->layout()->invalidate();
}

void PlanPanel::buildStrip(QVBoxLayout *column)
{
    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("billingStrip"));
    auto *line = new QHBoxLayout(m_strip);
    line->setContentsMargins(0, 10, 0, 0);
    line->setSpacing(10);
    m_unbilledText = new Text({}, ts(14, { .w = 600 }), m_strip);
    m_unbilledText->setObjectName(QStringLiteral("unbilled"));
    line->addWidget(m_unbilledText, 1);

    auto *paid = new Field(
        QString(), { .hint = QStringLiteral("المدفوع الآن"), .number = true, .suffix = Money::symbol() },
        m_strip);
    // The input alone, without a label over it.
    if (auto *label = paid->findChild<Text *>(QString(), Qt::FindDirectChildrenOnly))
        label->hide();
    paid->setFixedWidth(140);
    m_paid = paid->lineEdit();
    m_paid->setObjectName(QStringLiteral("paidNow"));
    line->addWidget(paid);

    m_method = new QComboBox(m_strip);
    m_method->setObjectName(QStringLiteral("payMethod"));
    // The key is stored as the item's data and the label is only displayed. bill reads the key
    // back, so labels can change without affecting what is recorded.
    for (const QString &key : { QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("transfer") })
        m_method->addItem(m_clinic.methodLabel(key), key);
    line->addWidget(m_method);

    m_bill = Buttons::filled(QStringLiteral("فوترة المنجز"), m_strip);
    line->addWidget(m_bill);
    column->addWidget(m_strip);
    // The returned task is dropped on purpose of nobody waiting for it: a QCoro task starts at
    // once and runs on to its end by itself.
    connect(m_bill, &QPushButton::clicked, this, [this] { bill(); });
}

void PlanPanel::setData(const Rows &items, const std::optional<Row> &plan, const Row &patient)
{
    m_items = items;
    m_plan = plan;
    m_patient = patient;
    // Must be read before the loop below, where an item whose invoice was freed counts as unbilled
    // although it still carries an invoice_id.
    m_freed = DentalWork(m_clinic).freedItems(m_patientId);
    const QString planId = plan ? idOf(*plan) : QString();
    m_planItems.clear();
    m_unbilled.clear();
    for (const Row &item : items) {
        // Without an open plan planId is empty, and so is the plan_id of work outside any plan.
        // The first test keeps the two from matching.
        if (!planId.isEmpty() && s(item.value(QStringLiteral("plan_id"))) == planId)
            m_planItems << item;
        const bool billed
            = !s(item.value(QStringLiteral("invoice_id"))).isEmpty() && !m_freed.contains(idOf(item));
        // Unbilled work is gathered from all the patient's items, not just the open plan's. Work
        // without a price above 0 is left out, so it cannot bring up the billing strip on its own.
        if (s(item.value(QStringLiteral("status"))) == QLatin1String("done") && !billed
            && n(item.value(QStringLiteral("price"))) > 0)
            m_unbilled << item;
    }
    draw();
    // This ends the wait that write began: the new state is drawn, so presses can act on it.
    m_waiting = false;
}

void PlanPanel::setCanEdit(bool canEdit)
{
    if (canEdit == m_canEdit)
        return;
    m_canEdit = canEdit;
    draw();
}

// Works from what setData stored, so setCanEdit can call it without a reload. At the end show() is
// called only with a parent, since a parentless widget would open as a window of its own.
void PlanPanel::draw()
{
    const bool hasPlanItems = !m_planItems.isEmpty();
    const bool accepted = m_plan && s(m_plan->value(QStringLiteral("status"))) == QLatin1String("accepted");
    m_acceptedPill->setVisible(accepted);
    m_print->setVisible(hasPlanItems);
    m_accept->setVisible(hasPlanItems && !accepted && m_canEdit);
    drawRows();
    drawTotals();
    drawStrip();
    // Nothing to show takes no space. (A panel not placed yet is shown by its
    // layout.)
    if (!hasPlanItems && m_unbilled.isEmpty())
        hide();
    else if (parentWidget())
        show();
}

KeyedRow PlanPanel::rowOf(const Row &item, bool invoiced)
{
    // The callbacks stored in the row hold this guarded pointer, so one that runs after the panel
    // is gone does nothing.
    const QPointer<PlanPanel> self(this);
    const QString status = s(item.value(QStringLiteral("status")));
    const bool done = status == QLatin1String("done");
    const double price = n(item.value(QStringLiteral("price")));
    KeyedRow row;
    row.key = idOf(item);
    row.cells << Cell::dot(dentalColor(item.value(QStringLiteral("code"))));
    row.cells << Cell::styled(dentalTitle(item), Theme::text);
    row.cells << Cell::pill(dentalStatusLabel(status), done ? kDoneGreen : kPlannedBlue);
    // Invoiced work shows its price as plain text even to a member who may edit.
    if (m_canEdit && !invoiced) {
        const QString id = row.key;
        const auto save = [self, id](double value) {
            // Passing false lets a price through while another write waits for its reload; a
            // guarded write would silently drop the typed number.
            if (self)
                self->write([self, id, value] { DentalWork(self->m_clinic).setPrice(id, value); }, false);
        };
        // The first function creates an editor, the second brings an existing one up to date. The
        // second replaces the save action as well as the value, because the action carries the
        // item's id.
        row.cells << Cell::edit(
            PriceCell::textOf(price), QStringLiteral("0"),
            [price, save](QWidget *parent) { return new PriceCell(price, save, parent); },
            [price, save](QWidget *editor) {
                if (auto *cell = qobject_cast<PriceCell *>(editor)) {
                    cell->setValue(price);
                    cell->setSave(save);
                }
            });
    } else {
        row.cells << Cell::styled(Money::fmt(price), Theme::text, 600);
    }
    if (m_canEdit && status == QLatin1String("planned")) {
        row.cells << Cell::button(QStringLiteral("أُنجز"), [self, item] {
            if (self)
                self->write([self, item] { DentalWork(self->m_clinic).dentalDone(item, self->m_visitId); });
        });
    } else {
        // An empty cell holds the column's place, so the cells after it stay under the right
        // columns.
        row.cells << Cell {};
    }
    if (m_canEdit) {
        // The icon follows the same test as takeBack: done work goes back to planned without a
        // question, anything else is deleted after one.
        row.cells << Cell::iconButton(done ? QStringLiteral("undo") : QStringLiteral("trash"),
                                      done ? QStringLiteral("إرجاع إلى المخطط") : QStringLiteral("حذف"),
                                      [self, item] {
                                          if (self)
                                              self->takeBack(item);
                                      });
    } else {
        row.cells << Cell {};
    }
    return row;
}

void PlanPanel::drawRows()
{
    m_list->setColumnShown(DoneColumn, m_canEdit);
    m_list->setColumnShown(UndoColumn, m_canEdit);
    // Rows are built again only for work whose item, billing or edit rights
    // changed.
    QHash<QString, BuiltRow> built;
    // Rows still in use move from m_built to this map, and those whose item has left the plan are
    // dropped when it replaces m_built at the end.
    built.reserve(m_planItems.size());
    QList<KeyedRow> rows;
    rows.reserve(m_planItems.size());
    for (const Row &item : std::as_const(m_planItems)) {
        const QString id = idOf(item);
        const bool invoiced = !s(item.value(QStringLiteral("invoice_id"))).isEmpty() && !m_freed.contains(id);
        BuiltRow entry = m_built.take(id);
        // A fresh entry has no row yet, so new items are built here too. invoiced is compared
        // separately because an invoice can be freed without the item itself changing.
        if (!entry.row || entry.item != item || entry.invoiced != invoiced || entry.canEdit != m_canEdit) {
            entry.item = item;
            entry.invoiced = invoiced;
            entry.canEdit = m_canEdit;
            entry.row = QSharedPointer<KeyedRow>::create(rowOf(item, invoiced));
        }
        rows << *entry.row;
        built.insert(id, entry);
    }
    m_built = std::move(built);
    m_list->setRows(std::move(rows));
    m_list->setVisible(!m_planItems.isEmpty());
}

void PlanPanel::drawTotals()
{
    m_totals->setVisible(!m_planItems.isEmpty());
    if (m_planItems.isEmpty() || !m_plan)
        return;
    const double discount = n(m_plan->value(QStringLiteral("discount")));
    const double sum = sumOf(m_planItems);
    // Only one of the input and the text exists at a time. The pointer to the deleted one must be
    // cleared, as alignTotals picks the margins by m_discountText, which is also why it runs after
    // this switch.
    if (m_canEdit) {
        delete m_discountText;
        m_discountText = nullptr;
        const QString planId = idOf(*m_plan);
        if (!m_discountCell) {
            m_discountCell = new PriceCell(discount, {}, m_discountSlot);
            m_discountCell->setObjectName(QStringLiteral("discountCell"));
            m_discountSlot->layout()->addWidget(m_discountCell);
        } else {
            // The existing cell is kept across reloads so that its focus and half-typed text
            // survive.
            m_discountCell->setValue(discount);
        }
        // Set again on each draw, because the open plan, and with it the id, may have changed
        // since the cell was created.
        m_discountCell->setSave([this, planId](double value) {
            write([this, planId, value] { DentalWork(m_clinic).setDiscount(planId, value); }, false);
        });
    } else {
        delete m_discountCell;
        m_discountCell = nullptr;
        if (!m_discountText) {
            m_discountText = new Text({}, ts(14), m_discountSlot);
            m_discountText->setObjectName(QStringLiteral("discountText"));
            m_discountText->setAlign(Text::Align::End);
            m_discountSlot->layout()->addWidget(m_discountText);
        }
        m_discountText->setText(Money::fmt(discount));
    }
    alignTotals();
    // The input shows the stored discount as it is; only the total uses the capped one. A sum of
    // 300 less 50 gives 250, and less 400 gives 0.
    m_total->setText(QStringLiteral("الإجمالي: ") + isolate(Money::fmt(sum - cappedDiscount(discount, sum))));
}

void PlanPanel::drawStrip()
{
    // The strip needs both unbilled work and the right to invoices; without either, the preview is
    // not computed.
    const bool shown = !m_unbilled.isEmpty() && m_clinic.desk.can(QStringLiteral("invoices"));
    m_strip->setVisible(shown);
    if (!shown)
        return;
    // What the bill will carry: the plan discount's share of this work comes off.
    const DentalBillPreview bill = DentalWork(m_clinic).billPreview(m_patientId);
    QString words = QStringLiteral("منجز غير مفوتر: ") + isolate(QString::number(bill.count))
        + QStringLiteral(" · ") + isolate(Money::fmt(bill.total));
    if (bill.discount > 0)
        words += QStringLiteral(" (بعد خصم الخطة ") + isolate(Money::fmt(bill.discount)) + QLatin1Char(')');
    m_unbilledText->setText(words);
}

void PlanPanel::write(const std::function<void()> &action, bool guarded)
{
    if (guarded && m_waiting)
        return;
    // Tells whether the action changed the store. If the count is 4 before and 5 after, the wait
    // lasts until setData; if it is still 4, no reload will follow and the wait ends below. This
    // relies on the store's signal arriving while the action runs.
    const int before = m_changes;
    QPointer<PlanPanel> self(this);
    try {
        // Set before the action, so that a press arriving while it runs is already ignored.
        if (guarded)
            m_waiting = true;
        action();
    } catch (const std::exception &error) {
        // The action can lead to the panel's deletion, so no member may be touched before this
        // check.
        if (!self)
            return;
        m_waiting = false;
        toast(this, messageOf(error), true);
        return;
    }
    // The reload of the write (when it changed anything) has drawn, or will draw,
    // and lets presses through again.
    if (self && m_changes == before)
        m_waiting = false;
}

// The item is taken by value because the coroutine outlives the call while the question is open; a
// reference could dangle by then.
QCoro::Task<void> PlanPanel::takeBack(Row item)
{
    QPointer<PlanPanel> self(this);
    if (m_waiting)
        co_return;
    if (s(item.value(QStringLiteral("status"))) != QLatin1String("done")) {
        QCoro::Task<bool> asking = confirm(this, deleteQuestion(item),
                                           QStringLiteral("يُحذف هذا العمل من خطة العلاج ولا يمكن استرجاعه."),
                                           QStringLiteral("حذف"), true);
        const bool sure = co_await std::move(asking);
        if (!sure || !self)
            co_return;
    }
    // write checks m_waiting again, so if another write began while the question was open, this
    // one is dropped.
    self->write([self, item] { DentalWork(self->m_clinic).dentalUndo(item); });
}

QCoro::Task<void> PlanPanel::bill()
{
    if (m_waiting || m_billing)
        co_return;
    // The amount and method are read before the sync, so the bill uses what stood there when the
    // button was pressed. An empty input is passed on as no amount at all, which differs from a
    // typed 0.
    const QString typed = m_paid->text().trimmed();
    const std::optional<double> paid
        = typed.isEmpty() ? std::nullopt : std::optional<double>(n(latinDigits(typed)));
    const QString method = s(m_method->currentData());
    const QString key = method.isEmpty() ? QStringLiteral("cash") : method;
    QPointer<PlanPanel> self(this);

    // Work billed on another computer must be here before this one bills it.
    m_billing = true;
    m_bill->setEnabled(false);
    QCoro::Task<void> catchingUp = DentalWork::catchUp(m_clinic.desk);
    // The panel can be closed during this wait, so the check that follows has to come before any
    // use of a member.
    co_await std::move(catchingUp);
    if (!self)
        co_return;
    m_billing = false;
    m_bill->setEnabled(true);
    // The bill selects its work again in the store: a write that went first
    // meanwhile and still waits for its reload does not hold it back.
    m_waiting = false;

    // write catches errors itself and returns nothing, so this flag is how success is known. After
    // a refusal it stays false, and the typed amount is kept for another try. Capturing by
    // reference works because write runs the action before it returns.
    bool billed = false;
    write([&] {
        DentalWork(m_clinic).dentalBill(m_patientId, key, paid, m_visitId);
        billed = true;
    });
    if (!billed || !self)
        co_return;
    m_paid->clear();
    toast(this, QStringLiteral("صدرت الفاتورة، والباقي دين على المريض إن وُجد."));
}

QCoro::Task<void> PlanPanel::print()
{
    QPointer<PlanPanel> self(this);
    // The items and discount are copied before the wait, so a reload in the meantime does not
    // alter the quote being printed. Printing does not use m_waiting and so works while a write is
    // pending.
    const Rows items = m_planItems;
    const double discount = m_plan ? n(m_plan->value(QStringLiteral("discount"))) : 0.0;
    QString failure;
    try {
        QCoro::Task<void> job = printPlan(m_clinic, m_patient, items, discount, self.data());
        // A PrintError gives its own reason and has its own handler; other errors are worded by
        // messageOf. Either way the toast comes after the try block and only if the panel still
        // exists.
        co_await std::move(job);
    } catch (const PrintError &error) {
        failure = error.reason();
    } catch (const std::exception &error) {
        failure = messageOf(error);
    }
    if (!failure.isEmpty() && self)
        toast(self, failure, true);
}

// ---- the quote

PrintDoc planQuoteDoc(const Row &patient, const Rows &planItems, double discount)
{
    // Uses the same sum and cap as the panel, so the paper and the screen agree. Prices of 200 and
    // 150 with a discount of 50 print 350, 50 and 300; when nothing comes off, the discount line
    // is left out.
    const double sum = sumOf(planItems);
    const double cut = cappedDiscount(discount, sum);
    PrintDoc doc;
    doc.title = QStringLiteral("خطة العلاج");
    doc.jobName = printJobName(doc.title, s(patient.value(QStringLiteral("name"))), std::nullopt);
    doc.party = QStringLiteral("المريض: ") + s(patient.value(QStringLiteral("name")))
        + QStringLiteral(" — ملف ") + QString::number(i(patient.value(QStringLiteral("file_no"))));
    for (const Row &item : planItems) {
        doc.lines.append({ dentalTitle(item), dentalStatusLabel(item.value(QStringLiteral("status"))),
                           plainMoney(item.value(QStringLiteral("price"))) });
    }
    doc.totals.append({ QStringLiteral("المجموع"), Money::fmt(sum) });
    if (cut > 0)
        doc.totals.append({ QStringLiteral("الخصم"), Money::fmt(cut) });
    doc.totals.append({ QStringLiteral("الإجمالي"), Money::fmt(sum - cut) });
    doc.note = QStringLiteral("الأسعار تقديرية وقد تتغير حسب ما يظهر أثناء العلاج.");
    return doc;
}

// The parameters are values because the coroutine may outlive its caller's data. doc and printer
// are locals of the coroutine and so stay alive until the job has been awaited.
QCoro::Task<void> printPlan(Clinic &clinic, Row patient, Rows planItems, double discount,
                            QPointer<QWidget> context)
{
    const PrintDoc doc = planQuoteDoc(patient, planItems, discount);
    const DeskPrint printer(clinic.desk);
    QCoro::Task<void> job = printer.print(doc, QStringLiteral("a4"), context);
    co_await std::move(job);
}
