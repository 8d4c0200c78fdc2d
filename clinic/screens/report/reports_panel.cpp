/*
 * Shows one patient's medical reports in a panel that follows the store. The constructor connects
 * the heading button to the new-report dialog and gives Live a loader and a builder: the loader
 * fetches the report rows, and build turns them into a fresh list with a print button on each row.
 * The patient row is copied when the panel is made, while the reports come from the store through
 * the loader.
 */
#include "reports_panel.h"

#include "buttons.h"
#include "clinic/repo.h"
#include "isolate.h"
#include "live.h"
#include "local_db.h"
#include "new_medical_report.h"
#include "print_medical_report.h"
#include "report_data.h"
#include "report_words_data.h"
#include "session.h"
#include "text.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The id is taken by value so that the coroutine holds its own copy. The clinic is only pointed to
// and must outlive the task.
QCoro::Task<Rows> loadReports(Clinic *clinic, QString patientId)
{
    co_return ReportWork::reports(*clinic, patientId);
}

QPushButton *newReportButton()
{
    auto *button = Buttons::text(QStringLiteral("تقرير طبي"));
    Buttons::setIcon(button, QStringLiteral("plus"), Theme::primary);
    return button;
}

QString issuedText(const Row &report)
{
    const QString issued = s(report.value(QStringLiteral("issued_on")));
    // Only the first ten characters, the date part, are shown, so "2025-03-07T09:00" reads
    // 2025/03/07; anything shorter becomes a dash.
    QString text = issued.size() >= 10
        ? isolate(QString(issued.left(10)).replace(QLatin1Char('-'), QLatin1Char('/')))
        : QStringLiteral("—");
    // A count below 1 means there is no rest to show, and the date stands alone.
    const qint64 rest = i(report.value(QStringLiteral("rest_days")));
    if (rest >= 1)
        text += QStringLiteral(" · ") + ReportWords::_restDays(rest);
    return text;
}

} // namespace

ReportsPanel::ReportsPanel(Clinic &clinic, const Row &patient, QWidget *parent)
    : Panel(QStringLiteral("التقارير الطبية"), nullptr, newReportButton(), QMargins(16, 10, 16, 14), parent)
    , m_clinic(clinic)
    , m_patient(patient)
{
    setObjectName(QStringLiteral("reportsPanel"));
    // The button was created in the base-class call and no pointer to it was kept, so it is found
    // as the first QPushButton below the panel. Another push button placed ahead of it would
    // receive this connection instead.
    connect(findChild<QPushButton *>(), &QPushButton::clicked, this,
            [this] { newMedicalReport(this, m_clinic, m_patient, {}); });
    const QString patientId = s(patient.value(QStringLiteral("id")));
    // The loader can run after the constructor has returned, so it captures a plain pointer and a
    // copy of the id rather than references to locals.
    Clinic *repo = &clinic;
    auto *live = new Live<Rows>(
        clinic.session().db(), [repo, patientId] { return loadReports(repo, patientId); },
        [this](QWidget *current, const Rows &reports) { return build(current, reports); }, { patientId },
        child());
    m_live = live;
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(live);
}

QWidget *ReportsPanel::build(QWidget *current, const Rows &reports)
{
    // The list is rebuilt whole on each call, so the previous widget is not reused. The new one
    // has no parent yet and is handed to the caller.
    Q_UNUSED(current);
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Without reports a wrapped hint says what reports can be written, and no rows are built.
    if (reports.isEmpty()) {
        auto *empty
            = new Text(QStringLiteral("إجازة مرضية، أو إثبات مراجعة، أو تقرير علاج، بتوقيعك وختم العيادة."),
                       ts(13.5, { .c = Theme::secondary }), list);
        empty->setMode(Text::Mode::Wrap);
        column->addWidget(empty);
        return list;
    }
    for (const Row &report : reports) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new Text(
            ReportWords::kindLabel(s(report.value(QStringLiteral("kind")))) + QLatin1Char(' ')
                + isolate(QLatin1Char('#') + QString::number(i(report.value(QStringLiteral("number"))))),
            ts(14, { .w = 600 }), list));
        texts->addWidget(new Text(issuedText(report), ts(12.5, { .c = Theme::secondary }), list));
        // The stretch gives the texts the spare width and keeps the print button at the row's end.
        row->addLayout(texts, 1);
        QToolButton *print = Buttons::icon(QStringLiteral("print"), QStringLiteral("طباعة"), list);
        const QString id = s(report.value(QStringLiteral("id")));
        // The id is captured by value because the row belongs to the list passed in for this call,
        // while the click comes later.
        connect(print, &QToolButton::clicked, this, [this, id] { printMedicalReport(this, m_clinic, id); });
        row->addWidget(print, 0, Qt::AlignVCenter);
        column->addLayout(row);
    }
    return list;
}
