/*
 * Runs the patient picker dialog. Typing changes m_text and the dependencies of the Live list,
 * whose query goes through searchTiles and whose rows arrive in build, which refills the tiles and
 * hands them to the keyboard cursor. A click, the cursor and a newly added patient all end in
 * choose, which stores the row in the shared choice and accepts the dialog. pickPatient waits for
 * that and returns the row.
 */
#include "pick_patient.h"

#include "buttons.h"
#include "clinic/repo.h"
#include "empty_state.h"
#include "isolate.h"
#include "list_cursor.h"
#include "list_row.h"
#include "live.h"
#include "local_db.h"
#include "patient_badge.h"
#include "patient_form.h"
#include "search_box.h"
#include "session.h"
#include "text.h"
#include "theme.h"

#include <QBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>

namespace {

// The content area is fixed to this size, so the dialog does not grow or shrink with the number of
// matches.
constexpr int contentWidth = 520;
constexpr int contentHeight = 460;

// The text is taken by value, so a search keeps its own copy while the user types on.
QCoro::Task<Rows> searchTiles(Clinic *clinic, QString text)
{
    co_return clinic->searchPatients(text, PickPatient::listLimit);
}

// The tile's subtitle: the phone and the age, the empty parts left out.
QString tileSubtitle(const Row &patient)
{
    QStringList parts;
    const QString phone = s(patient.value(QStringLiteral("phone")));
    if (!phone.isEmpty())
        parts << isolate(phone);
    if (const std::optional<int> age = Clinic::age(patient.value(QStringLiteral("birth_date"))))
        parts << isolate(QString::number(*age)) + QStringLiteral(" سنة");
    return parts.join(QStringLiteral(" · "));
}

// What the list shows: the tiles in a scrolling column, or the empty state. Kept across
// reloads, so the scroll position stays.
class PickList : public QWidget
{
public:
    // Page 0 of the stack is the scrolling list and page 1 the empty state; fill selects them by
    // these numbers.
    PickList(QPushButton *addFromEmpty, QWidget *parent)
        : QWidget(parent)
        , m_stack(new QStackedLayout(this))
        , m_scroll(new QScrollArea(this))
        , m_tiles(new QWidget)
    {
        m_column = new QVBoxLayout(m_tiles);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(2);
        // This stretch stays the last item of the column. It pushes the tiles to the top, and
        // tiles() and fill() both count on it being there.
        m_column->addStretch(1);
        m_scroll->setWidget(m_tiles);
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Scrolling the tiles leaves the focus (and the keys) in the search box.
        m_scroll->setFocusPolicy(Qt::NoFocus);
        m_stack->addWidget(m_scroll);
        m_stack->addWidget(new EmptyState(QStringLiteral("person"), QStringLiteral("لا يوجد مريض بهذا الاسم"),
                                          {}, addFromEmpty, this));
    }

    // The tiles, top to bottom.
    QList<QWidget *> tiles() const
    {
        QList<QWidget *> shown;
        // Leaves out the closing stretch: with three tiles the column counts four items and the
        // loop visits 0 to 2.
        for (int k = 0; k < m_column->count() - 1; ++k)
            shown << m_column->itemAt(k)->widget();
        return shown;
    }

    // Replaces all tiles instead of matching old ones to new rows; the scroll area around them is
    // kept.
    void fill(const Rows &rows, const std::function<void(const Row &)> &choose)
    {
        // takeAt hands over the layout item but does not delete it or its widget, so both are
        // deleted here. Stopping at one item spares the stretch.
        while (m_column->count() > 1) {
            QLayoutItem *item = m_column->takeAt(0);
            delete item->widget();
            delete item;
        }
        for (const Row &patient : rows) {
            auto *tile = new ListRow({}, s(patient.value(QStringLiteral("name"))), tileSubtitle(patient));
            // The file number's badge takes the place of the icon tile at the row's start.
            if (auto *line = qobject_cast<QBoxLayout *>(tile->layout()))
                line->insertWidget(
                    0, new PatientBadge(QString::number(i(patient.value(QStringLiteral("file_no")))), tile),
                    0, Qt::AlignVCenter);
            tile->setClickable(true);
            tile->setObjectName(QStringLiteral("patientTile"));
            // The lambda holds its own copies of the callback and the row, as the references
            // passed to fill end with the call. The connection goes away with the tile.
            QObject::connect(tile, &ListRow::clicked, tile, [choose, patient] { choose(patient); });
            // Inserting just before the stretch keeps the tiles in the order of the rows.
            m_column->insertWidget(m_column->count() - 1, tile);
        }
        m_stack->setCurrentIndex(rows.isEmpty() ? 1 : 0);
    }

private:
    QStackedLayout *m_stack;
    QScrollArea *m_scroll;
    QWidget *m_tiles;
    QVBoxLayout *m_column;
};

} // namespace

PickPatient::PickPatient(Clinic &clinic, std::shared_ptr<std::optional<Row>> choice, QWidget *parent)
    : DeskDialog({}, parent)
    , m_clinic(clinic)
    , m_choice(std::move(choice))
{
    setObjectName(QStringLiteral("pickPatient"));
    setWindowTitle(QStringLiteral("اختر المريض"));

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *title = new Text(QStringLiteral("اختر المريض"), ts(18, { .w = 600 }), this);
    // Ignoring the width hint lets the title take what the button leaves, without widening the
    // dialog.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    header->addWidget(title, 1);
    m_add = Buttons::text(QStringLiteral("مريض جديد"), this);
    Buttons::setIcon(m_add, QStringLiteral("person-add"), Theme::text);
    m_add->setObjectName(QStringLiteral("addPatient"));
    header->addWidget(m_add);
    content()->addLayout(header);
    content()->addSpacing(14);

    auto *area = new QWidget(this);
    area->setFixedSize(contentWidth, contentHeight);
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_search = new SearchBox(QStringLiteral("الاسم، الهاتف أو رقم الملف…"), contentWidth, {}, area);
    column->addWidget(m_search);
    // Made before the list, because build hands its tiles to the cursor.
    m_cursor = new ListCursor(m_search);

    Clinic *repo = &m_clinic;
    // The query reads m_text when it runs, not when it is set up here, so it searches for the
    // latest text.
    auto *list = new Live<Rows>(
        m_clinic.session().db(), [this, repo] { return searchTiles(repo, m_text); },
        [this](QWidget *current, const Rows &rows) { return build(current, rows); }, { m_text }, area);
    m_list = list;
    column->addWidget(m_list, 1);
    content()->addWidget(area);

    // The search comes first for the keyboard, before the button of the title row.
    setTabOrder(m_search, m_add);
    // m_text is set before the dependencies change, so that a search started by setDeps finds the
    // new text.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_text = text;
        m_list->setDeps({ text });
    });
    connect(m_add, &QPushButton::clicked, this, [this] { addNew(); });
    // The cursor reports a position, which is looked up in m_rows; one outside the rows is
    // ignored.
    connect(m_cursor, &ListCursor::activated, this, [this](int index) {
        if (index >= 0 && index < m_rows.size())
            choose(m_rows.at(index));
    });
}

// Reuses the view it returned earlier, or makes one when current is null. The cast is static
// because PickList has no Q_OBJECT, so qobject_cast is not available for it.
QWidget *PickPatient::build(QWidget *current, const Rows &rows)
{
    auto *view = static_cast<PickList *>(current);
    if (!view) {
        auto *addFromEmpty = Buttons::filled(QStringLiteral("أضفه كمريض جديد"));
        addFromEmpty->setObjectName(QStringLiteral("addFromEmpty"));
        connect(addFromEmpty, &QPushButton::clicked, this, [this] { addNew(); });
        view = new PickList(addFromEmpty, nullptr);
    }
    // These three steps belong together: fill deletes the old tiles, so the cursor needs the new
    // ones, and entry k of the cursor must be row k of m_rows.
    view->fill(rows, [this](const Row &patient) { choose(patient); });
    m_rows = rows;
    m_cursor->setEntries(view->tiles());
    return view;
}

// The choice is stored before the dialog is accepted, so it is in place when pickPatient resumes.
void PickPatient::choose(const Row &patient)
{
    *m_choice = patient;
    accept();
}

// Opens the new-patient form with the search text as the name, then picks the patient it saved.
QCoro::Task<void> PickPatient::addNew()
{
    QPointer<PickPatient> self(this);
    Clinic *clinic = &m_clinic;
    const QString name = m_text;
    const std::optional<QString> id = co_await editPatient(this, *clinic, name);
    // Stops if the picker was destroyed or closed while the form was open, or if the form was
    // closed without saving.
    if (!self || !id || !isVisible())
        co_return;
    // The row is read back from the clinic, as the form returns just the id. If it is not found,
    // the picker stays open.
    const std::optional<Row> patient = clinic->patient(*id);
    if (patient)
        choose(*patient);
}

QCoro::Task<std::optional<Row>> pickPatient(QWidget *context, Clinic &clinic)
{
    // Shared with the picker, so the row can be read after the dialog has closed without touching
    // the dialog.
    auto choice = std::make_shared<std::optional<Row>>();
    auto *picker = new PickPatient(clinic, choice, context ? context->window() : nullptr);
    const int result = co_await showDialog(picker);
    co_return result == QDialog::Accepted ? *choice : std::nullopt;
}
