#include "dental_plan.h"

#include "clinic/clinic_error.h"
#include "clinic/repo.h"
#include "dental_codes.h"
#include "dental_work.h"
#include "desk.h"
#include "digits.h"
#include "icons.h"
#include "isolate.h"
#include "localdb.h"
#include "money.h"
#include "platform.h"
#include "theme.h"
#include "widgets/buttons.h"
#include "widgets/confirm.h"
#include "widgets/digitsformatter.h"
#include "widgets/field.h"
#include "widgets/pill.h"
#include "widgets/text.h"
#include "widgets/toast.h"

#include <cmath>

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kDoneGreen(0x0f, 0x7b, 0x6c);
const QColor kPlannedBlue(0x1e, 0x54, 0xe6);
constexpr int kPriceWidth = 110;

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

// The discount as it counts: never below 0 nor above the sum, so the total never goes negative.
double cappedDiscount(double discount, double sum)
{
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
    const bool tooth = i(item.value(QStringLiteral("tooth"))) > 0;
    return QStringLiteral("حذف ") + label + (tooth ? QStringLiteral(" على السن ") : QStringLiteral(" من "))
        + place + QStringLiteral("؟");
}

QString messageOf(const std::exception &error)
{
    if (const auto *refusal = dynamic_cast<const ClinicError *>(&error))
        return refusal->message();
    QString text = QString::fromUtf8(error.what());
    if (text.startsWith(QStringLiteral("Exception: ")))
        text = text.mid(11);
    return text;
}

// The small round mark of a code's colour.
class Dot : public QWidget
{
public:
    explicit Dot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(10, 10);
    }

    void setColor(const QColor &color)
    {
        if (color == m_color)
            return;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(rect());
    }

private:
    QColor m_color;
};

} // namespace

// ---- the price cell

_PriceCell::_PriceCell(double value, std::function<void(double)> save, QWidget *parent)
    : QLineEdit(parent)
    , m_value(value)
    , m_shown(n(textOf(value)))
    , m_save(std::move(save))
{
    setObjectName(QStringLiteral("priceCell"));
    setValidator(new DigitsFormatter(this));
    setPlaceholderText(QStringLiteral("0"));
    // Numbers are typed and read left to right, and sit at the end side of their column like
    // the prices that cannot be edited: the left edge in a right-to-left page.
    setLayoutDirection(Qt::LeftToRight);
    const bool rightToLeft = parent ? parent->isRightToLeft() : QGuiApplication::isRightToLeft();
    setAlignment((rightToLeft ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute | Qt::AlignVCenter);
    setFont(bodyFont(13.5));
    setFixedHeight(30);
    setText(textOf(value));
    connect(this, &QLineEdit::returnPressed, this, [this] {
        const double number = typed();
        m_shown = number;
        if (m_save)
            m_save(number);
    });
}

QString _PriceCell::textOf(double value)
{
    if (!std::isfinite(value) || value == 0)
        return {};
    return QString::number(Money::round(value), 'f', Money::decimals());
}

void _PriceCell::setValue(double value)
{
    m_value = value;
    if (hasFocus())
        return; // the typed text stays; leaving the cell compares it with what was shown
    const QString text = textOf(value);
    m_shown = n(text);
    if (this->text() != text)
        setText(text);
}

double _PriceCell::typed() const
{
    return n(latinDigits(text()));
}

void _PriceCell::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    const double number = typed();
    if (number == m_shown)
        return;
    m_shown = number;
    if (m_save)
        m_save(number);
}

// ---- one row of the plan

class _PlanRow : public QWidget
{
public:
    _PlanRow(_Plan *plan, const Row &item)
        : QWidget(plan)
        , m_plan(plan)
        , m_dot(new Dot(this))
        , m_title(new Text({}, ts(14), this))
        , m_priceSlot(new QWidget(this))
        , m_done(Buttons::text(QStringLiteral("أُنجز"), this))
        , m_undo(Buttons::icon(QStringLiteral("undo"), {}, this, 18))
    {
        setObjectName(QStringLiteral("planRow"));
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(10);
        line->addWidget(m_dot);
        line->addWidget(m_title, 1);
        // The status pills share one width, so that the prices after them line up.
        auto *pillBox = new QWidget(this);
        pillBox->setFixedWidth(96);
        m_pillSlot = new QHBoxLayout(pillBox);
        m_pillSlot->setContentsMargins(0, 0, 0, 0);
        m_pillSlot->addStretch(1);
        line->addWidget(pillBox);
        m_priceSlot->setFixedWidth(kPriceWidth);
        auto *priceLine = new QHBoxLayout(m_priceSlot);
        priceLine->setContentsMargins(0, 0, 0, 0);
        line->addWidget(m_priceSlot);
        m_done->setObjectName(QStringLiteral("markDone"));
        line->addWidget(m_done);
        m_undo->setObjectName(QStringLiteral("undoItem"));
        line->addWidget(m_undo);
        connect(m_done, &QPushButton::clicked, this, [this] {
            const Row item = m_item;
            _Plan *plan = m_plan;
            plan->write([plan, item] { DentalWork(plan->m_clinic).dentalDone(item, plan->m_visitId); });
        });
        connect(m_undo, &QToolButton::clicked, this, [this] { takeBack(); });
        draw(item);
    }

    void draw(const Row &item)
    {
        const bool canEdit = m_plan->m_canEdit;
        const bool invoiced
            = !s(item.value(QStringLiteral("invoice_id"))).isEmpty() && !m_plan->m_freed.contains(idOf(item));
        // A row whose item, billing and edit rights read as last drawn shows the same already.
        if (m_drawn && invoiced == m_invoiced && item == m_item && canEdit == m_canEdit)
            return;
        m_drawn = true;
        m_invoiced = invoiced;
        m_item = item;
        if (canEdit != m_canEdit || !m_policySet) {
            // A doctor's rows keep the place of a hidden "done" button, so that the prices line up.
            QSizePolicy keep = m_done->sizePolicy();
            keep.setRetainSizeWhenHidden(canEdit);
            m_done->setSizePolicy(keep);
            m_policySet = true;
        }
        m_canEdit = canEdit;
        const QString status = s(item.value(QStringLiteral("status")));
        m_dot->setColor(dentalColor(item.value(QStringLiteral("code"))));
        m_title->setText(dentalTitle(item));

        const QString label = dentalStatusLabel(status);
        const QColor color = status == QLatin1String("done") ? kDoneGreen : kPlannedBlue;
        if (!m_pill || m_pill->text() != label || m_pill->color() != color) {
            delete m_pill;
            m_pill = new Pill(label, color, m_pillSlot->parentWidget());
            m_pillSlot->insertWidget(0, m_pill);
        }

        const double price = n(item.value(QStringLiteral("price")));
        const bool editable = canEdit && !invoiced;
        if (editable) {
            delete m_priceText;
            m_priceText = nullptr;
            if (!m_priceCell) {
                m_priceCell = new _PriceCell(price, {}, m_priceSlot);
                m_priceSlot->layout()->addWidget(m_priceCell);
            } else {
                m_priceCell->setValue(price);
            }
            const QString id = idOf(item);
            _Plan *plan = m_plan;
            m_priceCell->setSave([plan, id](double value) {
                plan->write([plan, id, value] { DentalWork(plan->m_clinic).setPrice(id, value); }, false);
            });
        } else {
            delete m_priceCell;
            m_priceCell = nullptr;
            if (!m_priceText) {
                m_priceText = new Text({}, ts(14, { .w = 600 }), m_priceSlot);
                m_priceText->setAlign(Text::Align::End);
                m_priceText->setObjectName(QStringLiteral("priceText"));
                m_priceSlot->layout()->addWidget(m_priceText);
            }
            m_priceText->setText(Money::fmt(price));
        }

        m_done->setVisible(canEdit && status == QLatin1String("planned"));
        m_undo->setVisible(canEdit);
        const bool done = status == QLatin1String("done");
        const QString icon = done ? QStringLiteral("undo") : QStringLiteral("trash");
        if (m_undoIcon != icon) {
            m_undoIcon = icon;
            m_undo->setIcon(Icons::icon(icon));
        }
        m_undo->setToolTip(done ? QStringLiteral("إرجاع إلى المخطط") : QStringLiteral("حذف"));
    }

    _PriceCell *priceCell() const { return m_priceCell; }

private:
    // Done work returns to the plan at once; anything else is deleted, which cannot be undone,
    // so the doctor is asked first.
    QCoro::Task<void> takeBack()
    {
        const Row item = m_item;
        QPointer<_Plan> plan(m_plan);
        if (plan->m_waiting)
            co_return;
        if (s(item.value(QStringLiteral("status"))) != QLatin1String("done")) {
            QPointer<_PlanRow> self(this);
            QCoro::Task<bool> asking = confirm(
                this, deleteQuestion(item), QStringLiteral("يُحذف هذا العمل من خطة العلاج ولا يمكن استرجاعه."),
                QStringLiteral("حذف"), true);
            const bool sure = co_await std::move(asking);
            if (!sure || !self || !plan)
                co_return;
        }
        plan->write([plan, item] { DentalWork(plan->m_clinic).dentalUndo(item); });
    }

    _Plan *m_plan;
    Row m_item;
    bool m_drawn = false;
    bool m_invoiced = false;
    bool m_canEdit = false;
    bool m_policySet = false;
    Dot *m_dot;
    Text *m_title;
    QHBoxLayout *m_pillSlot = nullptr;
    Pill *m_pill = nullptr;
    QWidget *m_priceSlot;
    _PriceCell *m_priceCell = nullptr;
    Text *m_priceText = nullptr;
    QPushButton *m_done;
    QToolButton *m_undo;
    QString m_undoIcon = QStringLiteral("undo");
};

// ---- the panel

_Plan::_Plan(Clinic &clinic, const QString &patientId, const Rows &items, const std::optional<Row> &plan,
             const QString &visitId, bool canEdit, const Row &patient, QWidget *parent)
    : QWidget(parent)
    , m_clinic(clinic)
    , m_patientId(patientId)
    , m_visitId(visitId)
    , m_canEdit(canEdit)
{
    setObjectName(QStringLiteral("treatmentPlan"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    buildHeader(column);
    m_rowsBox = new QWidget(this);
    m_rowsColumn = new QVBoxLayout(m_rowsBox);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_rowsColumn->setSpacing(0);
    column->addWidget(m_rowsBox);
    buildTotals(column);
    buildStrip(column);

    // Counts the store's notifications, so that a write that changed nothing does not hold
    // the buttons back waiting for a reload that will not come.
    connect(&clinic.desk.db(), &LocalDb::changed, this, [this] { ++m_changes; });
    setData(items, plan, patient);
}

void _Plan::buildHeader(QVBoxLayout *column)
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
        const QString planId = idOf(*m_plan);
        write([this, planId] { DentalWork(m_clinic).acceptPlan(planId); });
    });
}

void _Plan::buildTotals(QVBoxLayout *column)
{
    m_totals = new QWidget(this);
    m_totals->setObjectName(QStringLiteral("planTotals"));
    auto *line = new QHBoxLayout(m_totals);
    line->setContentsMargins(0, 6, 0, 0);
    line->setSpacing(10);
    line->addWidget(new Text(QStringLiteral("الخصم"), ts(14, { .c = Theme::secondary }), m_totals));
    m_discountSlot = new QWidget(m_totals);
    m_discountSlot->setFixedWidth(kPriceWidth);
    auto *slot = new QHBoxLayout(m_discountSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    line->addWidget(m_discountSlot);
    line->addStretch(1);
    m_total = new Text({}, ts(15, { .w = 700 }), m_totals);
    m_total->setObjectName(QStringLiteral("planTotal"));
    line->addWidget(m_total);
    column->addWidget(m_totals);
}

void _Plan::buildStrip(QVBoxLayout *column)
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
    for (const QString &key : { QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("transfer") })
        m_method->addItem(m_clinic.methodLabel(key), key);
    line->addWidget(m_method);

    m_bill = Buttons::filled(QStringLiteral("فوترة المنجز"), m_strip);
    line->addWidget(m_bill);
    column->addWidget(m_strip);
    connect(m_bill, &QPushButton::clicked, this, [this] { bill(); });
}

void _Plan::setData(const Rows &items, const std::optional<Row> &plan, const Row &patient)
{
    m_items = items;
    m_plan = plan;
    m_patient = patient;
    m_freed = DentalWork(m_clinic).freedItems(m_patientId);
    const QString planId = plan ? idOf(*plan) : QString();
    m_planItems.clear();
    m_unbilled.clear();
    for (const Row &item : items) {
        if (!planId.isEmpty() && s(item.value(QStringLiteral("plan_id"))) == planId)
            m_planItems << item;
        const bool billed
            = !s(item.value(QStringLiteral("invoice_id"))).isEmpty() && !m_freed.contains(idOf(item));
        if (s(item.value(QStringLiteral("status"))) == QLatin1String("done") && !billed
            && n(item.value(QStringLiteral("price"))) > 0)
            m_unbilled << item;
    }
    draw();
    m_waiting = false;
}

void _Plan::setCanEdit(bool canEdit)
{
    if (canEdit == m_canEdit)
        return;
    m_canEdit = canEdit;
    draw();
}

void _Plan::draw()
{
    const bool hasPlanItems = !m_planItems.isEmpty();
    const bool accepted = m_plan && s(m_plan->value(QStringLiteral("status"))) == QLatin1String("accepted");
    m_acceptedPill->setVisible(accepted);
    m_print->setVisible(hasPlanItems);
    m_accept->setVisible(hasPlanItems && !accepted && m_canEdit);
    drawRows();
    drawTotals();
    drawStrip();
    // Nothing to show takes no space. (A panel not placed yet is shown by its layout.)
    if (!hasPlanItems && m_unbilled.isEmpty())
        hide();
    else if (parentWidget())
        show();
}

void _Plan::drawRows()
{
    QHash<QString, _PlanRow *> kept;
    QList<_PlanRow *> order;
    for (const Row &item : std::as_const(m_planItems)) {
        const QString id = idOf(item);
        _PlanRow *row = m_rows.take(id);
        if (row)
            row->draw(item);
        else
            row = new _PlanRow(this, item);
        kept.insert(id, row);
        order << row;
    }
    // Rows of work that left the plan go once control is back in the event loop: one of them
    // may have sent the press that caused this redraw.
    for (_PlanRow *gone : std::as_const(m_rows)) {
        m_rowsColumn->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    if (order != m_rowOrder) {
        // Rows kept in the order they had only make room for the new ones; any other change
        // of order lays the rows out again.
        const QSet<_PlanRow *> before(m_rowOrder.cbegin(), m_rowOrder.cend());
        const QSet<_PlanRow *> now(order.cbegin(), order.cend());
        QList<_PlanRow *> keptBefore;
        for (_PlanRow *row : std::as_const(m_rowOrder))
            if (now.contains(row))
                keptBefore << row;
        QList<_PlanRow *> keptNow;
        for (_PlanRow *row : std::as_const(order))
            if (before.contains(row))
                keptNow << row;
        if (keptBefore == keptNow) {
            for (qsizetype k = 0; k < order.size(); ++k) {
                _PlanRow *row = order.at(k);
                if (before.contains(row))
                    continue;
                row->setParent(m_rowsBox);
                m_rowsColumn->insertWidget(int(k), row);
                row->show();
            }
        } else {
            for (_PlanRow *row : std::as_const(order))
                m_rowsColumn->removeWidget(row);
            for (_PlanRow *row : std::as_const(order)) {
                row->setParent(m_rowsBox);
                m_rowsColumn->addWidget(row);
                row->show();
            }
        }
    }
    m_rows = kept;
    m_rowOrder = order;
    m_rowsBox->setVisible(!order.isEmpty());
}

void _Plan::drawTotals()
{
    m_totals->setVisible(!m_planItems.isEmpty());
    if (m_planItems.isEmpty() || !m_plan)
        return;
    const double discount = n(m_plan->value(QStringLiteral("discount")));
    const double sum = sumOf(m_planItems);
    if (m_canEdit) {
        delete m_discountText;
        m_discountText = nullptr;
        const QString planId = idOf(*m_plan);
        if (!m_discountCell) {
            m_discountCell = new _PriceCell(discount, {}, m_discountSlot);
            m_discountCell->setObjectName(QStringLiteral("discountCell"));
            m_discountSlot->layout()->addWidget(m_discountCell);
        } else {
            m_discountCell->setValue(discount);
        }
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
    m_total->setText(QStringLiteral("الإجمالي: ") + isolate(Money::fmt(sum - cappedDiscount(discount, sum))));
}

void _Plan::drawStrip()
{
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

void _Plan::write(const std::function<void()> &action, bool guarded)
{
    if (guarded && m_waiting)
        return;
    const int before = m_changes;
    QPointer<_Plan> self(this);
    try {
        if (guarded)
            m_waiting = true;
        action();
    } catch (const std::exception &error) {
        if (!self)
            return;
        m_waiting = false;
        toast(this, messageOf(error), true);
        return;
    }
    // The reload of the write (when it changed anything) has drawn, or will draw, and lets
    // presses through again.
    if (self && m_changes == before)
        m_waiting = false;
}

QCoro::Task<void> _Plan::bill()
{
    if (m_waiting || m_billing)
        co_return;
    const QString typed = m_paid->text().trimmed();
    const std::optional<double> paid
        = typed.isEmpty() ? std::nullopt : std::optional<double>(n(latinDigits(typed)));
    const QString method = s(m_method->currentData());
    const QString key = method.isEmpty() ? QStringLiteral("cash") : method;
    QPointer<_Plan> self(this);

    // Work billed on another computer must be here before this one bills it.
    m_billing = true;
    m_bill->setEnabled(false);
    QCoro::Task<void> catchingUp = DentalWork::catchUp(m_clinic.desk);
    co_await std::move(catchingUp);
    if (!self)
        co_return;
    m_billing = false;
    m_bill->setEnabled(true);
    // The bill selects its work again in the store: a write that went first meanwhile and
    // still waits for its reload does not hold it back.
    m_waiting = false;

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

QCoro::Task<void> _Plan::print()
{
    QPointer<_Plan> self(this);
    const Rows items = m_planItems;
    const double discount = m_plan ? n(m_plan->value(QStringLiteral("discount"))) : 0.0;
    QString failure;
    try {
        QCoro::Task<void> job = printPlan(m_clinic, m_patient, items, discount, self.data());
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

QCoro::Task<void> printPlan(Clinic &clinic, Row patient, Rows planItems, double discount,
                            QPointer<QWidget> context)
{
    const PrintDoc doc = planQuoteDoc(patient, planItems, discount);
    const DeskPrint printer(clinic.desk);
    QCoro::Task<void> job = printer.print(doc, QStringLiteral("a4"), context);
    co_await std::move(job);
}
