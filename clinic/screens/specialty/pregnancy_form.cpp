/*
 * Lays out the inputs of the pregnancy form and carries their text in and out. The constructor
 * builds the fields and, when a stored pregnancy is given, fills them from its row; otherwise they
 * stay as created. Afterwards input collects the texts exactly as typed, leaving the reading and
 * checking of dates and counts to PregnancyWork::values.
 */
#include "pregnancy_form.h"

#include "clock.h"
#include "date_field.h"
#include "field.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

Field *countField(const QString &label, QWidget *parent)
{
    return new Field(label, { .number = true }, parent);
}

// A stored date cut to its first ten characters; empty when shorter.
QString storedDate(const Row &row, const char *column)
{
    const QString text = s(row.value(QLatin1String(column)));
    return text.size() < 10 ? QString() : text.left(10);
}

} // namespace

PregnancyForm::PregnancyForm(const std::optional<Row> &pregnancy, QWidget *parent)
    : QWidget(parent)
{
    // Read once, so that both ends of the date range below are based on the same day.
    const QDate today = Clock::now().toLocalTime().date();
    // The range ends today, since a last period cannot lie ahead, and starts 320 days back, which
    // is 40 days more than the 280-day term and so leaves room for an overdue pregnancy.
    m_lmp = new DateField(QStringLiteral("آخر دورة"),
                          { .first = today.addDays(-320), .last = today, .autofocus = true }, this);
    m_lmp->setObjectName(QStringLiteral("lmp"));
    // May be left empty: PregnancyWork::values then computes the date from the last period.
    m_edd = new Field(QStringLiteral("الولادة المتوقعة (يُحسب وحده)"), {}, this);
    m_edd->setObjectName(QStringLiteral("edd"));
    m_gravida = countField(QStringLiteral("حمول G"), this);
    m_para = countField(QStringLiteral("ولادات P"), this);
    m_abortions = countField(QStringLiteral("إجهاضات A"), this);
    m_living = countField(QStringLiteral("أحياء L"), this);
    m_rh = new Field(QStringLiteral("زمرة Rh"), { .hint = QStringLiteral("+ أو −") }, this);
    m_rh->setObjectName(QStringLiteral("rh"));
    m_risks = new Field(QStringLiteral("عوامل الخطورة"), {}, this);
    m_risks->setObjectName(QStringLiteral("risks"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *dates = new QHBoxLayout;
    dates->setSpacing(12);
    dates->addWidget(m_lmp, 1);
    dates->addWidget(m_edd, 1);
    column->addLayout(dates);
    auto *history = new QHBoxLayout;
    history->setSpacing(12);
    // Equal stretch gives the four counts the same width, in the order they are listed here.
    for (Field *count : { m_gravida, m_para, m_abortions, m_living })
        history->addWidget(count, 1);
    column->addLayout(history);
    auto *more = new QHBoxLayout;
    more->setSpacing(12);
    more->addWidget(m_rh, 1);
    // Risks are free text and get twice the width of the Rh field.
    more->addWidget(m_risks, 2);
    column->addLayout(more);

    // Must come after the layout is complete, because a new pregnancy ends here with its fields
    // unfilled.
    if (!pregnancy)
        return;
    // Cutting the dates to ten characters keeps a stored time of day out of the fields and leaves
    // the year-first form that readTypedDate accepts when the form is saved again.
    m_lmp->setText(storedDate(*pregnancy, "lmp"));
    m_edd->setText(storedDate(*pregnancy, "edd"));
    // The counts pass through a number and back to text, so the fields show plain whole numbers.
    m_gravida->setText(QString::number(i(pregnancy->value(QStringLiteral("gravida")))));
    m_para->setText(QString::number(i(pregnancy->value(QStringLiteral("para")))));
    m_abortions->setText(QString::number(i(pregnancy->value(QStringLiteral("abortions")))));
    m_living->setText(QString::number(i(pregnancy->value(QStringLiteral("living")))));
    m_rh->setText(s(pregnancy->value(QStringLiteral("rh"))));
    m_risks->setText(s(pregnancy->value(QStringLiteral("risks"))));
}

PregnancyInput PregnancyForm::input() const
{
    // Designated initialisers must follow the order in which PregnancyInput declares its members,
    // so reordering them there means reordering them here.
    return { .lmp = m_lmp->text(),
             .edd = m_edd->text(),
             .gravida = m_gravida->text(),
             .para = m_para->text(),
             .abortions = m_abortions->text(),
             .living = m_living->text(),
             .rh = m_rh->text(),
             .risks = m_risks->text() };
}
