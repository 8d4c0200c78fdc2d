/*
 * Shows the price list as a table that opens the service dialog. Live runs loadServices and hands
 * the rows to build, which makes the table once and afterwards refills it. The table keeps the
 * rows it was filled from, because a tap reports only an index. The new button and a tap both lead
 * to editService, the first without a row and the second with the one tapped.
 */
#include "services_screen.h"

#include "buttons.h"
#include "clinic/screens/billing/service_dialog.h"
#include "clinic/screens/billing/services_data.h"
#include "data_list.h"
#include "desk_page.h"
#include "empty_state.h"
#include "live.h"
#include "local_db.h"
#include "money.h"
#include "session.h"
#include "theme.h"

#include <QBoxLayout>
#include <QPushButton>

namespace {

const QColor activeColor { 0x0f, 0x7b, 0x6c };

// Takes the clinic by value, so the coroutine's frame owns the copy it reads from.
QCoro::Task<Rows> loadServices(Clinic clinic)
{
    co_return ServicesData::all(clinic);
}

// The table, kept across loads together with the rows it shows.
class ServicesView : public DataList
{
public:
    ServicesView()
        : DataList({ { QStringLiteral("الخدمة"), 4 },
                     { QStringLiteral("النوع"), 2 },
                     { QStringLiteral("المدة"), 1 },
                     { QStringLiteral("الحالة"), 1 },
                     { QStringLiteral("السعر"), 2, true } })
    {
        setEmpty(new EmptyState(QStringLiteral("medical-services"), QStringLiteral("لا خدمات بعد"),
                                QStringLiteral("أضف المعاينة والمراجعة وأسعارها.")));
    }

    // Must match the table's rows one to one and in order, since a tapped index is looked up here.
    Rows services;
};

} // namespace

const QList<QPair<QString, QString>> &ServicesScreen::kinds()
{
    // The keys are what the kind column stores and the labels are only for display, so changing a
    // key would leave existing rows outside the list. Built once, so the returned reference stays
    // valid.
    static const QList<QPair<QString, QString>> list = {
        { QStringLiteral("consultation"), QStringLiteral("معاينة") },
        { QStringLiteral("followup"), QStringLiteral("مراجعة") },
        { QStringLiteral("procedure"), QStringLiteral("إجراء") },
        { QStringLiteral("lab"), QStringLiteral("تحليل") },
        { QStringLiteral("other"), QStringLiteral("أخرى") },
    };
    return list;
}

// Compares with each key in turn: "lab" gives its own label, while an empty or unknown kind gets
// the same one as "other".
QString ServicesScreen::kindLabel(const QString &kind)
{
    for (const auto &[key, label] : kinds()) {
        if (key == kind)
            return label;
    }
    return QStringLiteral("أخرى");
}

ServicesScreen::ServicesScreen(Clinic clinic, QWidget *parent)
    : QWidget(parent)
    , m_clinic(clinic)
{
    m_new = Buttons::filled(QStringLiteral("خدمة جديدة"), this);
    Buttons::setIcon(m_new, QStringLiteral("plus"), Theme::surface);
    m_body = new Live<Rows>(
        m_clinic.session().db(), [this] { return loadServices(m_clinic); },
        [this](QWidget *current, const Rows &services) { return build(current, services); }, {}, this);
    // The page takes both the body and the button, so they are created first.
    m_page
        = new DeskPage(QStringLiteral("الخدمات والأسعار"), m_body,
                       { .subtitle = QStringLiteral("المعاينة، المراجعة، الإجراءات… تظهر عند كتابة الفاتورة "
                                                    "وحجز الموعد"),
                         .actions = { m_new } },
                       this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_page);
    connect(m_new, &QPushButton::clicked, this, [this] { editService(this, m_clinic); });
}

QWidget *ServicesScreen::build(QWidget *current, const Rows &services)
{
    auto *view = dynamic_cast<ServicesView *>(current);
    // On the first load there is no table yet and the cast gives null; later loads get the same
    // table back and keep its tap action.
    if (!view) {
        view = new ServicesView;
        view->setOnTap([this, view](int row) {
            // The index is checked against the rows held now, not those of the load that installed
            // this action. The dialog receives a copy of the row, so a reload while it is open
            // does not change what it edits.
            if (row >= 0 && row < view->services.size())
                editService(this, m_clinic, view->services.at(row));
        });
    }
    // Replaced together with setRows below, so the index of a tap and the row behind it stay in
    // step.
    view->services = services;
    QList<TableRow> rows;
    for (const Row &service : services) {
        const qint64 minutes = i(service.value(QStringLiteral("minutes")));
        const QVariant active = service.value(QStringLiteral("is_active"));
        // Null counts as on, the same rule the query for active services uses: null or 1 shows the
        // active pill, 0 the stopped one.
        const bool on = s(active).isEmpty() || b(active);
        Cell name = Cell::styled(s(service.value(QStringLiteral("name"))), Theme::text, 600);
        rows << TableRow {
            name,
            Cell::pill(kindLabel(s(service.value(QStringLiteral("kind")))), Theme::accent),
            cellText(minutes < 1 ? QStringLiteral("—") : QString::number(minutes) + QStringLiteral(" د")),
            on ? Cell::pill(QStringLiteral("فعّالة"), activeColor)
               : Cell::pill(QStringLiteral("موقوفة"), Theme::muted),
            Cell::styled(Money::fmt(service.value(QStringLiteral("price"))), Theme::text, 600),
        };
    }
    view->setRows(rows);
    return view;
}
