/*
 * Lists the patients that match the search text and opens or creates their files. Each change of
 * the text is stored in m_text and given to the Live widget as its dependency; the loader searches
 * with m_text and build turns the rows into the table. A click finds its patient by row position,
 * so the ids, the cells and the click handler are renewed together. The add button waits for the
 * form and opens the file of the patient it returns.
 */
#include "patients_screen.h"

#include "buttons.h"
#include "clinic/repo.h"
#include "clinic/screens/patient_pick/patient_form.h"
#include "data_list.h"
#include "empty_state.h"
#include "live.h"
#include "local_db.h"
#include "money.h"
#include "patient_screen.h"
#include "search_box.h"
#include "session.h"
#include "theme.h"
#include "time_text.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The text is passed by value, so later typing cannot change a search that already has its task.
// At most listLimit rows are requested, which bounds the table for a short or empty text.
QCoro::Task<Rows> searchList(Clinic *clinic, QString text)
{
    co_return clinic->searchPatients(text, PatientsScreen::listLimit);
}

QPushButton *newPatientButton()
{
    QPushButton *button = Buttons::filled(QStringLiteral("مريض جديد"));
    Buttons::setIcon(button, QStringLiteral("person-add"), Theme::surface);
    button->setObjectName(QStringLiteral("newPatient"));
    return button;
}

DeskPageOptions pageOptions(QPushButton *newButton)
{
    DeskPageOptions options;
    options.subtitle = QStringLiteral("ابحث بالاسم أو الهاتف أو رقم الملف");
    options.actions = { newButton };
    return options;
}

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("—") : text;
}

// The cells follow the order of the columns declared in build, so a column added or moved there
// must change here too.
TableRow tableRow(const Row &patient)
{
    const QString allergies = s(patient.value(QStringLiteral("allergies")));
    const std::optional<int> age = Clinic::age(patient.value(QStringLiteral("birth_date")));
    // Only a positive balance is shown as an amount: 50 appears in the warning colour, while 0 and
    // -20 both appear as a dash.
    const double balance = n(patient.value(QStringLiteral("balance")));
    return {
        cellText(QString::number(i(patient.value(QStringLiteral("file_no")))), { .bold = true }),
        cellText(
            s(patient.value(QStringLiteral("name"))),
            { .bold = true, .sub = allergies.isEmpty() ? QString() : QStringLiteral("تحسس: ") + allergies }),
        cellText(age ? QString::number(*age) : QStringLiteral("—")),
        cellText(orDash(s(patient.value(QStringLiteral("phone"))))),
        cellText(dateFmt(parseUtc(patient.value(QStringLiteral("last_visit_at"))))),
        balance > 0 ? Cell::styled(Money::fmt(balance), Theme::warning, 600)
                    : Cell::styled(QStringLiteral("—"), Theme::secondary),
    };
}

} // namespace

// The button is created before the delegation because the base class takes it in its options and
// m_new must keep the same pointer.
PatientsScreen::PatientsScreen(Clinic &clinic, QWidget *parent)
    : PatientsScreen(clinic, newPatientButton(), parent)
{ }

PatientsScreen::PatientsScreen(Clinic &clinic, QPushButton *newButton, QWidget *parent)
    : DeskPage(QStringLiteral("المرضى"), new QWidget, pageOptions(newButton), parent)
    , m_clinic(clinic)
    , m_new(newButton)
{
    setObjectName(QStringLiteral("patientsScreen"));
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_search = new SearchBox(QStringLiteral("اسم المريض، الهاتف، أو رقم الملف…"), 420, {}, child());
    column->addWidget(m_search, 0, Qt::AlignLeading);

    Clinic *repo = &m_clinic;
    // The loader reads m_text anew on each run, which is why it captures the page rather than a
    // copy of the text. The first run uses the empty text.
    m_live = new Live<Rows>(
        m_clinic.session().db(), [this, repo] { return searchList(repo, m_text); },
        [this](QWidget *current, const Rows &rows) { return build(current, rows); }, { m_text }, child());
    column->addWidget(m_live, 1);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Stored before setDeps, because the loader searches with m_text and not with the
        // dependency value; in the other order a search could start with the previous text.
        m_text = text;
        m_live->setDeps({ text });
    });
    connect(m_new, &QPushButton::clicked, this, [this] { addPatient(); });
}

DataList *PatientsScreen::table() const
{
    return qobject_cast<DataList *>(m_live->content());
}

QWidget *PatientsScreen::build(QWidget *current, const Rows &rows)
{
    // The table made on the first draw is kept for later results, so its columns are declared once
    // and only the rows, the click handler and the empty view change.
    auto *list = qobject_cast<DataList *>(current);
    if (!list) {
        list = new DataList({
            { .label = QStringLiteral("رقم الملف"), .flex = 1 },
            { .label = QStringLiteral("الاسم"), .flex = 4 },
            { .label = QStringLiteral("العمر"), .flex = 1 },
            { .label = QStringLiteral("الهاتف"), .flex = 2 },
            { .label = QStringLiteral("آخر زيارة"), .flex = 2 },
            { .label = QStringLiteral("الرصيد"), .flex = 2, .end = true },
        });
        list->setObjectName(QStringLiteral("patientsTable"));
    }
    QStringList ids;
    QList<TableRow> table;
    ids.reserve(rows.size());
    table.reserve(rows.size());
    for (const Row &patient : rows) {
        ids << s(patient.value(QStringLiteral("id")));
        table << tableRow(patient);
    }
    // The empty view says whether nothing matched or there is nobody yet.
    const bool searching = !m_text.isEmpty();
    // The property remembers which empty view the list has. On a new list it is an invalid
    // QVariant, which equals neither true nor false, so the first empty result sets a view; later
    // ones replace it only when the user goes from searching to not searching or back.
    if (rows.isEmpty() && list->property("searching") != QVariant(searching)) {
        list->setProperty("searching", searching);
        list->setEmpty(searching ? new EmptyState(QStringLiteral("search"), QStringLiteral("لا نتائج"))
                                 : new EmptyState(QStringLiteral("folder-shared"),
                                                  QStringLiteral("لا يوجد مرضى بعد"),
                                                  QStringLiteral("أضف أول مريض لتفتح له ملفاً.")));
    }
    // The handler owns a copy of the ids in the order of the rows: with ids a, b, c a click on row
    // 1 opens b. The bounds check covers an index with no patient behind it.
    list->setOnTap([this, ids](int row) {
        if (row >= 0 && row < ids.size())
            openPatient(this, m_clinic, ids.at(row));
    });
    list->setRows(std::move(table));
    return list;
}

QCoro::Task<void> PatientsScreen::addPatient()
{
    // The page can be destroyed while the form is open, so it is checked after the wait and before
    // this is used again. No id means the form ended without a patient to open.
    QPointer<PatientsScreen> self(this);
    Clinic *clinic = &m_clinic;
    const std::optional<QString> id = co_await editPatient(this, *clinic);
    if (!self || !id)
        co_return;
    // This task ends only when the opened file is gone, so the coroutine can stay suspended for as
    // long as the user keeps that page.
    QCoro::Task<void> opened = openPatient(this, *clinic, *id);
    co_await std::move(opened);
}
