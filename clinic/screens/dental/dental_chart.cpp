/*
 * Draws a patient's dental chart and keeps it in step with the stored items, the member's role and
 * the selection. Live runs loadChart and gives the data to build, which fills the flat chart, the
 * orthodontic pills, the history and the plan, then calls refresh. refresh redraws what depends on
 * dentition, mode and selection, and also runs when the dentition or the edit right changes.
 * m_state holds those choices, and m_canEdit is the right last applied by applyRole, which build
 * and refresh call before they use it.
 */
#include "dental_chart.h"

#include "clinic/repo.h"
#include "dental_colors.h"
#include "dental_data.h"
#include "dental_flat.h"
#include "dental_history.h"
#include "dental_plan.h"
#include "dental_wrap_box.h"
#include "desk.h"
#include "flow_layout.h"
#include "live.h"
#include "mouth_slot.h"
#include "pill.h"
#include "segmented.h"
#include "text.h"
#include "theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace DentalChartParts {

const QColor orthoPill { 0x9d, 0x17, 0x4d };

QString text(const Row &row, const char *column)
{
    return s(row.value(QString::fromLatin1(column)));
}

// The title bar's selectors: the dentition, and the mode when the program has a 3D view.
QWidget *selectors()
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *view = new Segmented({ { QStringLiteral("permanent"), QStringLiteral("دائمة") },
                                 { QStringLiteral("primary"), QStringLiteral("لبنية") },
                                 { QStringLiteral("mixed"), QStringLiteral("مختلطة") } },
                               false, box);
    // The selectors are made for the base class before the chart's own members exist, so the
    // constructor finds them again by these object names.
    view->setObjectName(QStringLiteral("viewSelector"));
    row->addWidget(view);
    if (MouthSlot::isSet()) {
        auto *mode = new Segmented({ { QStringLiteral("2d"), QStringLiteral("2D") },
                                     { QStringLiteral("3d"), QStringLiteral("3D") } },
                                   false, box);
        mode->setObjectName(QStringLiteral("modeSelector"));
        row->addWidget(mode);
    }
    return box;
}

// Reads everything the first time, then brings the last data up to date from the noted item
// changes. Changes noted before the full read are dropped, since that read covers them. last is
// set only after a read has returned, so when the first one throws, the next attempt is a full
// read again.
QCoro::Task<DentalChartData> loadChart(Clinic *clinic, QString patientId,
                                       std::shared_ptr<DentalChartLoads> loads)
{
    // After the first load only the item rows written since are read again.
    if (!loads->last)
        loads->itemChanges->clear();
    DentalChartData data = loads->last
        ? reloadDentalChart(*clinic, patientId, *loads->last, *loads->itemChanges)
        : loadDentalChart(*clinic, patientId);
    loads->last = data;
    co_return data;
}

} // namespace DentalChartParts

// Creates the parts from top to bottom, except the live chart, which is made last and placed
// first. The load action keeps a pointer to the caller's clinic, so the clinic must outlive the
// chart.
DentalChart::DentalChart(Clinic &clinic, const Row &patient, const QString &visitId, QWidget *parent)
    : Panel(QStringLiteral("مخطط الأسنان"), new QWidget, DentalChartParts::selectors(),
            QMargins(16, 14, 16, 16), parent)
    , m_clinic(clinic)
    , m_patient(patient)
    , m_visitId(visitId)
    , m_state(*this)
{
    setObjectName(QStringLiteral("dentalChart"));
    // The age only picks the dentition shown at first; the selector can change it afterwards.
    m_state.view = viewForAge(Clinic::age(patient.value(QStringLiteral("birth_date"))));
    if (MouthSlot::isSet()) {
        try {
            // Only a stored "3d" changes the mode; another value leaves the state as it started.
            if (storedDentalMode(clinic) == QStringLiteral("3d"))
                m_state.mode = QStringLiteral("3d");
        } catch (const std::exception &) {
            // An unreadable choice leaves the flat chart.
        }
    }

    m_viewSeg = findChild<Segmented *>(QStringLiteral("viewSelector"));
    m_viewSeg->setValue(m_state.view);
    connect(m_viewSeg, &Segmented::activated, this, [this](const QString &key) {
        m_state.view = key;
        refresh();
    });
    m_modeSeg = findChild<Segmented *>(QStringLiteral("modeSelector"));
    // Without a 3D view there is no mode selector, so the lookup gives null and later uses test
    // for it too.
    if (m_modeSeg) {
        m_modeSeg->setValue(m_state.mode);
        connect(m_modeSeg, &Segmented::activated, this, [this](const QString &key) { m_state.setMode(key); });
    }

    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Made once: build returns this same widget on every load, so the charts and the legend are
    // updated in place.
    m_content = new QWidget;
    auto *contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(12);
    m_area = new QWidget(m_content);
    auto *areaColumn = new QVBoxLayout(m_area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    m_flat = new FlatChart(m_area);
    areaColumn->addWidget(m_flat);
    contentColumn->addWidget(m_area);
    m_orthoBox = WrapBox::withFlow(&m_wrap, 10);
    m_orthoBox->setObjectName(QStringLiteral("legendLine"));
    // Each code supplies both colour and label through the shared functions, so adding a legend
    // entry takes only one more code here.
    for (const char *code : { "caries", "filling", "rct", "crown", "extraction", "implant" }) {
        const QString key = QString::fromLatin1(code);
        m_wrap->addWidget(new LegendEntry(dentalColor(key), dentalLabel(key), false, m_orthoBox));
    }
    m_wrap->addWidget(new LegendEntry(DentalChartState::selectionBlue(),
                                      QStringLiteral("إطار أزرق = عمل مخطط"), true, m_orthoBox));
    contentColumn->addWidget(m_orthoBox);

    m_hint = new Text(QStringLiteral("اضغط على رقم السن لتحديده، أو على أحد وجوهه لتحديد هذا السطح مباشرة."),
                      ts(12.5, { .c = Theme::secondary }), child());
    m_hint->setMode(Text::Mode::Wrap);
    column->addWidget(m_hint);
    auto *divider = new QFrame(child());
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::css(Theme::border)));
    m_divider = divider;
    column->addWidget(m_divider);
    // The tools are built the first time the member may edit.
    m_toolsSlot = new QWidget(child());
    auto *toolsColumn = new QVBoxLayout(m_toolsSlot);
    toolsColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_toolsSlot);
    m_canEdit = !memberCanEdit(); // so that the first applyRole() sets everything
    // applyRole uses the divider and the tools slot without a null test, so this call has to stay
    // below their creation.
    applyRole();
    m_planSlot = new QWidget(child());
    auto *planColumn = new QVBoxLayout(m_planSlot);
    planColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_planSlot);
    m_history = new DentalHistory(child());
    column->addWidget(m_history);

    const QString patientId = pid();
    Clinic *shared = &clinic;
    // One object serves all loads of this chart: it carries the last data and the watched item
    // changes from one load to the next, and the load action shares its ownership.
    auto loads = std::make_shared<DentalChartLoads>();
    loads->itemChanges = clinic.desk.db().watch(QStringLiteral("cl_dental_items"));
    auto *live = new Live<DentalChartData>(
        clinic.desk.db(),
        [shared, patientId, loads] { return DentalChartParts::loadChart(shared, patientId, loads); },
        [this](QWidget *current, const DentalChartData &data) { return build(current, data); }, { patientId },
        child());
    m_live = live;
    // Index 0 puts the chart above the hint although it is created last. It comes last because
    // build fills the history and the plan slot, which must exist by then.
    column->insertWidget(0, live);
    // A change of the signed-in member (a sign-in, a pulled role) shows without waiting for a reload.
    connect(&clinic.desk, &Desk::changed, this, [this] {
        // The signal alone does not mean the role changed, so the chart is redrawn only when the
        // edit right differs from the one applied.
        if (memberCanEdit() != m_canEdit)
            refresh();
    });
}

// Just these two roles may edit; another role, or an empty one, gets the chart for reading only.
bool DentalChart::memberCanEdit() const
{
    const QString role = m_clinic.desk.userRole();
    return role == QStringLiteral("owner") || role == QStringLiteral("manager");
}

// Brings tools, selection, plan and 3D view in line with the edit right, and returns at once when
// it has not changed. That makes it cheap enough to call at the start of each build and refresh.
void DentalChart::applyRole()
{
    const bool editable = memberCanEdit();
    if (editable == m_canEdit)
        return;
    m_canEdit = editable;
    // The count keeps the tools from being built twice: losing the right only hides them, and
    // regaining it shows the same ones.
    if (editable && m_toolsSlot->layout()->count() == 0)
        m_toolsSlot->layout()->addWidget(m_state._tools());
    m_divider->setVisible(editable);
    m_toolsSlot->setVisible(editable);
    if (!editable) {
        // A member who may not edit has nothing selected to record on.
        m_state.selected.clear();
        m_state.pickedFaces.clear();
        m_state.faces.clear();
    }
    if (m_plan)
        m_plan->setCanEdit(editable);
    // The 3D view takes its pick action when it is made: it is made again with the new one.
    if (m_mouth) {
        // deleteLater waits for the event loop, so the view is hidden first to leave the screen
        // now. With the pointer cleared, the next refresh in 3D makes a new one.
        m_mouth->hide();
        m_mouth->deleteLater();
        m_mouth = nullptr;
    }
}

DentalChart::~DentalChart() = default;

QString DentalChart::pid() const
{
    return DentalChartParts::text(m_patient, "id");
}

LiveBase *DentalChart::live() const
{
    return m_live;
}

// The rows from top to bottom, with 16 teeth in a permanent row and 10 in a primary one. Mixed
// gives four rows with the primary pair in the middle, so upper teeth stay above lower ones. An
// unknown view gets the two permanent rows.
QList<QList<int>> DentalChart::rowsOf(const QString &view)
{
    const QList<int> upper { 18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28 };
    const QList<int> lower { 48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38 };
    const QList<int> primaryUpper { 55, 54, 53, 52, 51, 61, 62, 63, 64, 65 };
    const QList<int> primaryLower { 85, 84, 83, 82, 81, 71, 72, 73, 74, 75 };
    if (view == QStringLiteral("primary"))
        return { primaryUpper, primaryLower };
    if (view == QStringLiteral("mixed"))
        return { upper, primaryUpper, primaryLower, lower };
    return { upper, lower };
}

// Both limits are inclusive: 5 gives primary, 6 to 12 mixed and 13 permanent. An unknown age is
// treated as an adult's.
QString DentalChart::viewForAge(std::optional<int> age)
{
    if (!age)
        return QStringLiteral("permanent");
    if (*age <= 5)
        return QStringLiteral("primary");
    if (*age <= 12)
        return QStringLiteral("mixed");
    return QStringLiteral("permanent");
}

// Groups the items by tooth and keeps their order within each one. An item whose tooth reads as 0
// or less belongs to no single tooth and is left out.
QHash<int, Rows> DentalChart::byTooth(const Rows &items)
{
    QHash<int, Rows> teeth;
    for (const Row &item : items) {
        const qint64 tooth = i(item.value(QStringLiteral("tooth")));
        if (tooth > 0)
            teeth[int(tooth)] << item;
    }
    return teeth;
}

// Works from the current state of each jaw. The same value in both gives one pill without a jaw,
// two different values give two pills with the upper first, a value in one jaw gives one marked
// pill, and none gives an empty list.
QStringList DentalChart::orthoPills(const Rows &items)
{
    const DentalOrtho ortho = dentalOrtho(items);
    const QString upper = ortho.now.upper;
    const QString lower = ortho.now.lower;
    if (!upper.isEmpty() && upper == lower)
        return { dentalLabel(orthoCode(upper)) };
    QStringList pills;
    if (!upper.isEmpty())
        pills << dentalLabel(orthoCode(upper)) + QStringLiteral(" · العلوي");
    if (!lower.isEmpty())
        pills << dentalLabel(orthoCode(lower)) + QStringLiteral(" · السفلي");
    return pills;
}

// Passes one load's data to the parts. The role is applied first because a new plan panel takes
// m_canEdit, and m_data is set before refreshOrtho and refresh, which read it.
QWidget *DentalChart::build(QWidget *current, const DentalChartData &data)
{
    Q_UNUSED(current);
    applyRole();
    m_data = data;
    m_flat->setItems(byTooth(data.items));
    // What follows the items alone is drawn once per load, not on every tap.
    refreshOrtho();
    m_history->setItems(m_data.items);
    // The plan panel is created with its first data, so it has to wait for the first load; later
    // loads update the same panel.
    if (!m_plan) {
        m_plan = new PlanPanel(m_clinic, pid(), data.items, data.plan, m_visitId, m_canEdit, m_patient,
                               m_planSlot);
        m_planSlot->layout()->addWidget(m_plan);
    } else {
        m_plan->setData(data.items, data.plan, m_patient);
    }
    refresh();
    // Told last, when everything is drawn. m_live is assigned only after Live's constructor has
    // returned, and without it the generation is given as 0.
    m_state.drawn(m_live ? m_live->generation() : 0);
    return m_content;
}

// Redraws the pills only when their words differ from those shown, so most reloads can leave the
// line untouched.
void DentalChart::refreshOrtho()
{
    const QStringList pills = orthoPills(m_data.items);
    if (pills == m_orthoShown)
        return;
    m_orthoShown = pills;
    // The old pills must leave the layout before the loop below empties it, or they would be
    // collected as legend entries and added back.
    for (QWidget *pill : std::as_const(m_orthoPills)) {
        m_wrap->removeWidget(pill);
        pill->deleteLater();
    }
    m_orthoPills.clear();
    // The pills come first on the line, before the legend.
    QList<QWidget *> legend;
    // Emptying the layout is how the pills get in front. takeAt hands over the layout item, which
    // is deleted here, while its widget lives on and is added again after the pills.
    while (QLayoutItem *item = m_wrap->takeAt(0)) {
        if (item->widget())
            legend << item->widget();
        delete item;
    }
    for (const QString &words : pills) {
        auto *pill = new Pill(words, DentalChartParts::orthoPill, m_orthoBox);
        pill->setObjectName(QStringLiteral("orthoPill"));
        m_wrap->addWidget(pill);
        m_orthoPills << pill;
    }
    for (QWidget *entry : legend)
        m_wrap->addWidget(entry);
    m_orthoBox->updateGeometry();
}

// Redraws from m_state without reading the store. A selection that applyRole clears is already
// gone when it is handed to the charts below.
void DentalChart::refresh()
{
    applyRole();
    const bool threeD = m_state.mode == QStringLiteral("3d") && MouthSlot::isSet();
    QHash<int, QString> faces;
    for (int tooth : std::as_const(m_state.selected)) {
        const QString letters = m_state.surfacesOf(tooth);
        // Only teeth with a picked surface get an entry: with two teeth selected and surfaces on
        // one, the hash holds one.
        if (!letters.isEmpty())
            faces.insert(tooth, letters);
    }
    FlatChart::TapAction onTap;
    FlatChart::FaceAction onFace;
    // For a member who may not edit, both actions are handed over empty, which also replaces those
    // set earlier.
    if (m_canEdit) {
        onTap = [this](int tooth) { m_state.toggle(tooth); };
        onFace = [this](int tooth, const QString &face) { m_state.pickSurface(tooth, face); };
    }
    m_flat->setSelection(rowsOf(m_state.view), m_state.selected, faces, onTap, onFace);
    m_flat->setVisible(!threeD);
    if (threeD) {
        const MouthModel model { m_state.view, m_state.selected, m_data.items };
        // An existing 3D view only receives the new model, so a tap does not rebuild it.
        if (m_mouth) {
            m_mouth->setModel(model);
        } else {
            MouthSlot::Pick pick;
            if (m_canEdit)
                pick = [this](int tooth) { m_state.toggle(tooth); };
            m_mouth = MouthSlot::view(model, pick, m_area);
            // When no view comes back, m_mouth stays null and the next refresh in 3D asks again.
            if (m_mouth)
                m_area->layout()->addWidget(m_mouth);
        }
    } else if (m_mouth) {
        // Leaving 3D drops the view instead of keeping it hidden, so going back makes a new one
        // from the data of that moment.
        m_mouth->hide();
        m_mouth->deleteLater();
        m_mouth = nullptr;
    }
    m_hint->setVisible(m_canEdit && !threeD);
    m_viewSeg->setValue(m_state.view);
    // Taken from what is drawn, not from the stored mode, so the selector agrees with the chart on
    // screen.
    if (m_modeSeg)
        m_modeSeg->setValue(threeD ? QStringLiteral("3d") : QStringLiteral("2d"));
    m_state.refreshTools();
}
