/*
 * Shows one day's appointments as a table sorted by start time. setDay keeps the day and its own
 * sorted copy of the rows, then builds the table from that copy in the same order, so a tapped
 * index leads straight back to its row. Taps and the booking button read these members when
 * clicked, while a reminder button carries the row and day it was built with.
 */
#include "list.h"

#include "buttons.h"
#include "clinic/screens/appointments/appointment_actions.h"
#include "clinic/screens/appointments/book_dialog.h"
#include "clinic/screens/appointments/front_desk_links.h"
#include "data_list.h"
#include "empty_state.h"
#include "time_text.h"

#include <algorithm>

#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("—") : text;
}

} // namespace

AppointmentList::AppointmentList(Clinic &clinic, QWidget *parent)
    : QWidget(parent)
    , m_clinic(clinic)
    , m_table(new DataList({ { QStringLiteral("الوقت"), 1 },
                             { QStringLiteral("المريض"), 4 },
                             { QStringLiteral("الخدمة"), 2 },
                             { QStringLiteral("الحالة"), 2 },
                             { QStringLiteral("ملاحظات"), 3 },
                             { QStringLiteral("تذكير"), 1, true, 90 } },
                           this))
{
    setObjectName(QStringLiteral("appointmentList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    auto *book = Buttons::filled(QStringLiteral("حجز موعد"));
    // m_day is read at the click, so this one button books for whichever day setDay stored last.
    connect(book, &QPushButton::clicked, this, [this] { bookDialog(this, m_clinic, BookRequest { m_day }); });
    m_table->setEmpty(
        new EmptyState(QStringLiteral("calendar-note"), QStringLiteral("لا مواعيد في هذا اليوم"), {}, book));
    // The index counts rows of m_rows, which must therefore keep the table's order; an index
    // outside the list is ignored.
    m_table->setOnTap([this](int index) {
        if (index >= 0 && index < m_rows.size())
            FrontDeskLinks::openPatient(this, m_clinic, m_rows.at(index).patientId);
    });
}

void AppointmentList::setDay(const QDate &day, const DayRows &rows)
{
    m_day = day;
    m_rows = rows;
    // Rows with equal starts stay in the order they were given. The member is sorted, not just the
    // table, because taps look rows up in it.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const DayRow &a, const DayRow &b) { return a.startsAt < b.startsAt; });
    QList<TableRow> table;
    table.reserve(m_rows.size());
    for (const DayRow &row : std::as_const(m_rows)) {
        const QString &status = row.status;
        const QString &phone = row.phone;
        Cell reminder;
        if (!phone.isEmpty() && status == QLatin1String("booked")) {
            // The row and day are captured by value: a click comes after setDay has returned, when
            // m_rows may already hold another day.
            reminder = Cell::custom([this, row, day](QWidget *parent) -> QWidget * {
                auto *button = Buttons::icon(QStringLiteral("message"), QStringLiteral("تذكير على واتساب"),
                                             parent, 18);
                button->setObjectName(QStringLiteral("listReminder"));
                connect(button, &QToolButton::clicked, this, [this, row, day] {
                    AppointmentActions::run(this, m_clinic, row, QStringLiteral("wa"), day);
                });
                return button;
            });
        } else {
            reminder = cellText({});
        }
        table.append({
            cellText(timeFmt(parseUtc(row.startsAt))),
            cellText(row.patient, { .bold = true, .sub = phone }),
            cellText(orDash(row.service)),
            Cell::pill(AppointmentActions::statusLabel(status), AppointmentActions::statusColor(status)),
            cellText(orDash(row.notes)),
            reminder,
        });
    }
    m_table->setRows(table);
}
