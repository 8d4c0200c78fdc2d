/*
 * Lets the user put together an invoice: service chips and a free-text row add lines to a draft,
 * and the form shows those lines, the total and the payment inputs. The draft holds the lines, and
 * the widgets are redrawn from it. Each change to the lines follows one order: change the draft,
 * rebuild the rows, refresh the total, then emit linesChanged, so listeners find the form already
 * up to date. Saving happens outside: the dialog reads the draft, the method and the typed amounts
 * from here.
 */
#include "charge_form.h"

#include "buttons.h"
#include "card.h"
#include "choice_chips.h"
#include "clinic/screens/billing/method_chips.h"
#include "field.h"
#include "isolate.h"
#include "money.h"
#include "text.h"
#include "theme.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

Text *caption(const QString &text, QWidget *parent)
{
    return new Text(text, ts(13, { .c = Theme::secondary, .w = 600 }), parent);
}

} // namespace

// Members are initialised in the order the class declares them, so m_linesBox must be declared
// before m_lines, and m_totalBar before m_total, which use them as parents.
ChargeForm::ChargeForm(const Clinic &clinic, Rows services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_freeName(new Field({}, { .hint = QStringLiteral("خدمة أخرى…") }, this))
    , m_freePrice(new Field({}, { .hint = QStringLiteral("السعر"), .number = true }, this))
    , m_add(Buttons::outlined(QStringLiteral("إضافة"), this))
    , m_linesBox(new Card(this))
    , m_lines(new QVBoxLayout(m_linesBox))
    , m_discount(new Field(QStringLiteral("حسم"), { .number = true }, this))
    , m_paid(new Field(QStringLiteral("المدفوع الآن"), { .number = true }, this))
    , m_methods(nullptr)
    , m_totalBar(new QWidget(this))
    , m_total(new Text({}, ts(22, { .w = 700 }), m_totalBar))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    column->addWidget(caption(QStringLiteral("الخدمات"), this));
    // Without services the chips give way to a note; an invoice can still be made from free lines.
    if (m_services.isEmpty()) {
        auto *none
            = new Text(QStringLiteral("لم تُضف خدمات بعد. أضفها من «الخدمات والأسعار» أو اكتب السطر بالأسفل."),
                       ts(13, { .c = Theme::secondary }), this);
        none->setObjectName(QStringLiteral("noServices"));
        none->setMode(Text::Mode::Wrap);
        column->addWidget(none);
    } else {
        QList<ChipOption> options;
        for (qsizetype index = 0; index < m_services.size(); ++index) {
            const Row &service = m_services.at(index);
            // Each chip's key is its index in m_services, which the click handler turns back into
            // the service row. The list must therefore keep its order while the form lives.
            options << ChipOption { QString::number(index),
                                    s(service.value(QStringLiteral("name"))) + QStringLiteral(" · ")
                                        + isolate(Money::fmt(service.value(QStringLiteral("price")))),
                                    QStringLiteral("plus") };
        }
        auto *chips = new ChoiceChips(options, ChoiceChips::Mode::Action, this);
        chips->setObjectName(QStringLiteral("serviceChips"));
        connect(chips, &ChoiceChips::triggered, this, [this](const QString &key) {
            const qsizetype index = key.toLongLong();
            if (index < 0 || index >= m_services.size())
                return;
            // Action chips trigger an addition instead of holding a selection, so every click
            // passes a service to the draft.
            m_draft.addService(m_services.at(index));
            showLines();
            refresh();
            Q_EMIT linesChanged();
        });
        m_serviceChips = chips;
        column->addWidget(chips);
    }

    m_freeName->setObjectName(QStringLiteral("freeName"));
    m_freePrice->setObjectName(QStringLiteral("freePrice"));
    m_add->setObjectName(QStringLiteral("addFree"));
    auto *free = new QHBoxLayout;
    free->setSpacing(8);
    free->addWidget(m_freeName, 3);
    free->addWidget(m_freePrice, 1);
    free->addWidget(m_add, 1, Qt::AlignBottom);
    column->addLayout(free);
    connect(m_add, &QPushButton::clicked, this, &ChargeForm::addFree);
    // Submitting either field does the same as the button, so a free line can be added from the
    // keyboard.
    connect(m_freeName, &Field::submitted, this, &ChargeForm::addFree);
    connect(m_freePrice, &Field::submitted, this, &ChargeForm::addFree);

    m_linesBox->setObjectName(QStringLiteral("invoiceLines"));
    m_lines->setContentsMargins(14, 6, 14, 6);
    m_lines->setSpacing(0);
    column->addWidget(m_linesBox);

    m_discount->setObjectName(QStringLiteral("discount"));
    m_paid->setObjectName(QStringLiteral("paidNow"));
    auto *amounts = new QHBoxLayout;
    amounts->setSpacing(12);
    amounts->addWidget(m_discount, 1);
    amounts->addWidget(m_paid, 1);
    column->addLayout(amounts);
    connect(m_discount, &Field::changed, this, &ChargeForm::refresh);
    connect(m_paid, &Field::changed, this, &ChargeForm::refresh);

    // Starts from the current m_method; the connection below keeps m_method equal to the selected
    // chip, so saving reads the member and not the widget.
    m_methods = ::methodChips(clinic, m_method, this);
    connect(m_methods, &ChoiceChips::valueChanged, this, [this](const QString &key) { m_method = key; });
    column->addWidget(m_methods);

    // The total under a rule, which also marks where the scrolling lines above end.
    m_totalBar->setObjectName(QStringLiteral("totalBar"));
    auto *totalColumn = new QVBoxLayout(m_totalBar);
    totalColumn->setContentsMargins(0, 0, 0, 0);
    totalColumn->setSpacing(10);
    auto *rule = new QFrame(m_totalBar);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::css(Theme::border)));
    totalColumn->addWidget(rule);
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(new Text(QStringLiteral("الإجمالي"), ts(15, { .w = 600 }), m_totalBar), 1);
    m_total->setObjectName(QStringLiteral("total"));
    totalRow->addWidget(m_total);
    totalColumn->addLayout(totalRow);
    m_totalBar->hide(); // until the dialog shows it under its body

    // The first pass runs on an empty draft: it hides the lines card and fills in the total and
    // the placeholder.
    showLines();
    refresh();
}

QString ChargeForm::discountText() const
{
    // Returned as typed; chargeDialog turns it into a number with n() when saving.
    return m_discount->text();
}

QString ChargeForm::paidText() const
{
    return m_paid->text();
}

void ChargeForm::addFree()
{
    // When the draft refuses the line, the typed text stays in both fields and nothing is redrawn
    // or signalled.
    if (!m_draft.addFree(m_freeName->text(), m_freePrice->text()))
        return;
    m_freeName->setText({});
    m_freePrice->setText({});
    showLines();
    refresh();
    Q_EMIT linesChanged();
}

void ChargeForm::refresh()
{
    const double total = this->total();
    // A placeholder shows only while the field is empty, so the total is displayed there without
    // overwriting an amount the user has typed.
    m_paid->lineEdit()->setPlaceholderText(Money::fmt(total, false));
    // A total below zero is shown as zero: -20 appears as 0. Only the display is clamped.
    m_total->setText(Money::fmt(qMax(0.0, total)));
}

void ChargeForm::showLines()
{
    // Taking an item out of a layout hands its ownership to the caller, so the item is deleted
    // here; the widget it wraps is separate and needs its own removal.
    while (QLayoutItem *item = m_lines->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Deletion is deferred because this can run inside the click handler of a remove
            // button in one of these rows, and deleting the sender during its own signal would
            // crash. Hiding first takes the old row off the screen at once.
            widget->deleteLater();
        }
        delete item;
    }
    // An empty card would still draw its frame, so it is hidden while there are no lines.
    m_linesBox->setVisible(!m_draft.isEmpty());
    const QList<InvoiceLine> &lines = m_draft.lines();
    for (int index = 0; index < lines.size(); ++index) {
        const InvoiceLine &line = lines.at(index);
        auto *row = new QWidget(m_linesBox);
        row->setObjectName(QStringLiteral("invoiceLine"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->setSpacing(10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new Text(line.name, ts(14, { .w = 700 }), row);
        // The ignored width policy keeps a long name from widening the form; the name takes
        // whatever width the row leaves it.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        texts->addWidget(name);
        texts->addWidget(
            new Text(QString::number(i(line.qty)) + QStringLiteral(" × ") + isolate(Money::fmt(line.price)),
                     ts(12.5, { .c = Theme::secondary }), row));
        layout->addLayout(texts, 1);
        auto *amount = new Text(Money::fmt(InvoiceDraft::amount(line)), ts(14, { .w = 700 }), row);
        amount->setObjectName(QStringLiteral("lineAmount"));
        layout->addWidget(amount);
        QToolButton *remove = Buttons::icon(QStringLiteral("close"), QStringLiteral("حذف السطر"), row, 16);
        remove->setObjectName(QStringLiteral("removeLine"));
        connect(remove, &QToolButton::clicked, this, [this, index] {
            m_draft.remove(index);
            showLines();
            refresh();
            Q_EMIT linesChanged();
        });
        layout->addWidget(remove);
        m_lines->addWidget(row);
    }
}
