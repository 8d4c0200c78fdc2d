/*
 * Builds throwaway samples of the visit page's widgets, with fixed sample texts in place of a
 * patient's data. VisitWarmUp::steps() hands out four functions of one shape, and whoever runs
 * them passes a host widget and the Desk. Each step adds what it builds to host->layout(), so the
 * host needs a layout before the first step runs. The steps share no state; only the chart step
 * uses the Desk, and it may add nothing at all.
 */
#include "visit_warm_up.h"

#include "buttons.h"
#include "chart_place.h"
#include "clinic/repo.h"
#include "clinic/screens/dental/dental_chart_data.h"
#include "clinic/screens/dental/dental_slot.h"
#include "clinic/screens/page_actions.h"
#include "collapsible.h"
#include "date_field.h"
#include "desk_page.h"
#include "field.h"
#include "panel.h"
#include "previous_visits.h"
#include "text.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace VisitWarmParts {

// The inputs of the page's panels: the vital signs' numbers, the story's growing texts, the
// follow-up date and the prescription's buttons.
void buildInputs(QWidget *host, Desk &)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *numbers = new QHBoxLayout;
    for (const QString &label : { QStringLiteral("النبض"), QStringLiteral("الحرارة") }) {
        FieldOptions options;
        options.number = true;
        numbers->addWidget(new Field(label, options, content));
    }
    column->addLayout(numbers);
    // One text goes into fields of 1, 2 and 3 lines. It has two lines itself, so it is one line
    // more than the first field asks for, an exact match for the second and one line less than the
    // third.
    for (const int lines : { 1, 2, 3 }) {
        FieldOptions options;
        options.lines = lines;
        options.multiline = true;
        auto *field = new Field(QStringLiteral("الفحص السريري"), options, content);
        field->setText(QStringLiteral("ألم في الضرس\nمنذ ثلاثة أيام"));
        column->addWidget(field);
    }
    column->addWidget(new DateField(QStringLiteral("موعد المراجعة"), {}, content));
    column->addWidget(new Field(QStringLiteral("ملاحظات الوصفة"), {}, content));
    QPushButton *add = Buttons::outlined(QStringLiteral("إضافة دواء"), content);
    Buttons::setIcon(add, QStringLiteral("medication"), Theme::text);
    column->addWidget(add);
    QPushButton *line = Buttons::text(QStringLiteral("سطر"));
    Buttons::setIcon(line, QStringLiteral("plus"), Theme::text);
    // In a scroll area, as the page's main column stands.
    auto *area = new QScrollArea(host);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel follows the viewport's width; with the horizontal bar switched off, a panel of
    // fixed width could be cut off with no way to scroll to it.
    area->setWidgetResizable(true);
    area->setWidget(new Panel(QStringLiteral("القصة والفحص"), content, line));
    host->layout()->addWidget(area);
}

// The page's head: its title and subtitle, the back button and the row of actions with their
// icons.
void buildHead(QWidget *host, Desk &)
{
    auto *actions = new QWidget;
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    PageActions::add(actions, QStringLiteral("تقرير طبي"), QStringLiteral("document"));
    PageActions::add(actions, QStringLiteral("فاتورة"), QStringLiteral("receipt"));
    PageActions::add(actions, QStringLiteral("طباعة الوصفة"), QStringLiteral("print"));
    PageActions::add(actions, QStringLiteral("حفظ  Ctrl+S"), {});
    PageActions::add(actions, QStringLiteral("إنهاء المعاينة"), QStringLiteral("check-white"), true);
    auto *page
        = new DeskPage(QStringLiteral("المعاينة"), new QWidget, PageActions::withActions(actions), host);
    page->setTitle(QStringLiteral("مريض"));
    page->setSubtitle(QStringLiteral("زيارة ١ حزيران ٢٠٢٥"));
    host->layout()->addWidget(page);
}

// The previous visits' panel, with one opened entry.
void buildPrevious(QWidget *host, Desk &)
{
    // The panel is given no visit to list, so the Collapsible below is built by hand to bring in
    // an entry with its wrapped text.
    host->layout()->addWidget(new PreviousVisits(host));
    auto *details = new QWidget;
    auto *lines = new QVBoxLayout(details);
    auto *text = new Text(QStringLiteral("التشخيص: التهاب لب السن"), ts(13, { .c = Theme::muted, .h = 1.5 }),
                          details);
    text->setMode(Text::Mode::Wrap);
    lines->addWidget(text);
    auto *entry = new Collapsible(QStringLiteral("زيارة سابقة"), details, host);
    entry->setSubtitle(QStringLiteral("١ حزيران ٢٠٢٥"));
    host->layout()->addWidget(entry);
}

// The dental chart of no patient, with the clinic it reads through: the chart goes first.
class WarmChart : public QWidget
{
public:
    WarmChart(Desk &desk, QWidget *parent)
        : QWidget(parent)
        , m_clinic(desk)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // The empty Row and id mean no patient. The slot may return null, and the widget then
        // stays empty.
        if (QWidget *chart = DentalSlot::chart(m_clinic, Row {}, QString(), this)) {
            ChartPlace::keepHeightOf(chart);
            column->addWidget(chart);
        }
    }
    // The children are deleted here because members are destroyed before the QWidget base, which
    // would otherwise delete the children itself. Left to the base, the chart would outlive
    // m_clinic, which it was built with.
    ~WarmChart() override { qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly)); }
    WarmChart(const WarmChart &) = delete;
    WarmChart &operator=(const WarmChart &) = delete;

private:
    Clinic m_clinic;
};

// Decides with a Clinic of its own whether a chart is to be built. That one ends with this
// function, so WarmChart makes another from the Desk that lives as long as the chart.
void buildChart(QWidget *host, Desk &desk)
{
    Clinic clinic(desk);
    if (!clinic.has(QStringLiteral("dental")) || !DentalSlot::isSet())
        return;
    try {
        // The 3D view's web component is the shell's to warm; the flat chart is drawn here.
        if (storedDentalMode(clinic) == QStringLiteral("3d"))
            return;
    } catch (const std::exception &) {
        // A stored mode that can't be read ends the step quietly: the chart is skipped and the
        // exception doesn't reach whoever runs the steps.
        return;
    }
    host->layout()->addWidget(new WarmChart(desk, host));
}

} // namespace VisitWarmParts

QList<WarmWidgets::Step> VisitWarmUp::steps()
{
    // The chart comes last, and it is the one step that can leave the host unchanged.
    return { VisitWarmParts::buildHead, VisitWarmParts::buildInputs, VisitWarmParts::buildPrevious,
             VisitWarmParts::buildChart };
}
