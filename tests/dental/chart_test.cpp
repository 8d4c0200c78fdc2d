// The dental chart used as a doctor and a receptionist would: dentition by age, selecting teeth
// and faces, recording work, the appliances worn, the 3D mode's seam and reloads from the store.
#include "clinic/edition/main.h"
#include "clinic/screens/dental/dental_chart.h"
#include "clinic/screens/dental/dental_codes_data.h"
#include "clinic/screens/dental/dental_data.h"
#include "clinic/screens/dental/dental_flat.h"
#include "clinic/screens/dental/dental_history.h"
#include "clinic/screens/dental/dental_plan.h"
#include "clinic/screens/dental/dental_slot.h"
#include "clinic/screens/dental/mouth_slot.h"
#include "clinic/screens/patients/patient_file_slots.h"
#include "clinic_screen_fixture.h"
#include "desk_test_access.h"
#include "keyed_list.h"
#include "pill.h"
#include "segmented.h"
#include "text.h"
#include "toast_shown.h"

#include <functional>

#include <QLineEdit>
#include <QScrollArea>
#include <QToolTip>

namespace {

// A stand-in for the 3D view: it keeps every model it was fed.
class FakeMouth : public MouthView
{
public:
    // The model given at construction goes into the list like later ones, so models.last() is
    // valid even before the first setModel.
    FakeMouth(const MouthModel &model, MouthSlot::Pick pick, QWidget *parent)
        : MouthView(parent)
        , pick(std::move(pick))
    {
        setObjectName(QStringLiteral("fakeMouth"));
        setMinimumHeight(100);
        models << model;
        ++built;
    }
    // Appends instead of replacing, so models.last() is what the chart fed most recently.
    void setModel(const MouthModel &model) override { models << model; }

    // Tests call this directly in place of a tap in the view. It may be empty: a chart that cannot
    // be edited hands over no callback.
    MouthSlot::Pick pick;
    QList<MouthModel> models;
    // Counts across instances and is not reset by the fixture, so a test that reads it sets it to
    // 0 first. A count still at 1 after a write shows the view was fed and not built again.
    static inline int built = 0;
};

} // namespace

// Drives one chart at a time through real mouse and key events, then checks the chart's state, its
// widgets and the stored rows. The helpers work on the chart opened last, so a test calls
// openChart before any of them.
class DentalChartTest : public ClinicScreenTest
{
protected:
    void TearDown() override
    {
        // The factory is static and outlives the test. Left set, it would offer the mode choice to
        // later tests, and the one that expects no 3D view would fail.
        MouthSlot::setFactory({});
        ClinicScreenTest::TearDown();
    }

    // An empty date leaves the column out of the values altogether, which is how the tests get a
    // patient of unknown age. Such a patient gets the permanent teeth.
    QString patientBorn(const QString &birthDate)
    {
        QVariantMap values { { QStringLiteral("name"), QStringLiteral("سلمى") } };
        if (!birthDate.isEmpty())
            values.insert(QStringLiteral("birth_date"), birthDate);
        return clinic->savePatient(values);
    }

    // Reads the patient's row at the time of the call, so the patient must be stored already.
    // Without a visit id the chart stands as it does in the patient file. The scroll area owns the
    // chart, and the member is pointed at the new one, so pointers taken from an earlier chart
    // should not be used afterwards.
    DentalChart *openChart(const QString &patientId, const QString &visitId = {})
    {
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        chart = new DentalChart(*clinic, row(QStringLiteral("cl_patients"), patientId), visitId);
        scroll->setWidget(chart);
        open(scroll);
        return chart;
    }

    // Asks the chart where the face is at its present size and clicks the centre, so hit testing
    // is covered too and no coordinates are fixed here. A face that the current dentition does not
    // show cannot be tapped this way.
    void tapFace(int tooth, const QString &letter)
    {
        FlatChart *flat = chart->flat();
        QTest::mouseClick(flat, Qt::LeftButton, {}, flat->faceRect(tooth, letter).center().toPoint());
        settle();
    }
    // A tap on the number toggles the whole tooth, while a tap on a face toggles that face and
    // leaves the tooth selected.
    void tapNumber(int tooth)
    {
        FlatChart *flat = chart->flat();
        QTest::mouseClick(flat, Qt::LeftButton, {}, flat->numberRect(tooth).center().toPoint());
        settle();
    }
    // The button must be visible, and tooth procedures are not offered until a tooth is selected,
    // so select first. A failed ASSERT here leaves this helper but not the calling test, which
    // goes on to its own expectations.
    void code(const QString &key)
    {
        auto *button = chart->findChild<CodeButton *>(QStringLiteral("code_") + key);
        ASSERT_TRUE(button && button->isVisible()) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    // Finds the selector by object name and clicks the middle of the segment with the given key,
    // so the choice takes the same path as a user's.
    void choose(const char *selector, const QString &key)
    {
        auto *seg = chart->findChild<Segmented *>(QString::fromLatin1(selector));
        ASSERT_TRUE(seg);
        QTest::mouseClick(seg, Qt::LeftButton, {}, seg->segmentRect(key).center());
        settle();
    }
    // A chip's face applies to every selected tooth, unlike a tapped face, which belongs to its
    // own tooth.
    void chip(const QString &letter)
    {
        auto *button = chart->findChild<QAbstractButton *>(QStringLiteral("faceChip_") + letter);
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    QLineEdit *price() const { return chart->findChild<QLineEdit *>(QStringLiteral("dentalPrice")); }

    // Visibility is asked relative to the chart, so pills hidden inside it are left out whatever
    // the state of the window around it.
    QStringList pills(const QString &name) const
    {
        QStringList texts;
        for (Pill *pill : chart->findChildren<Pill *>(name))
            if (pill->isVisibleTo(chart))
                texts << pill->text();
        return texts;
    }
    QString toastText() const { return toastShownIn(window.get()); }
    bool toastIsError() const { return errorToastShownIn(window.get()); }
    // Reads the store directly, so tests compare the chart with what was really written. Rows
    // marked deleted are left out. Rows of the same time come in tooth order, with whole-mouth
    // work (tooth 0) first; several tests index into the result and rely on this.
    Rows items(const QString &patientId) const
    {
        return db().q(QStringLiteral("SELECT * FROM cl_dental_items WHERE patient_id = ? AND deleted_at IS "
                                     "NULL ORDER BY created_at, tooth"),
                      { patientId });
    }

    DentalChart *chart = nullptr;
};

TEST_F(DentalChartTest, DentitionFollowsTheAge)
{
    // The dates sit on both sides of the age limits. On 2025-06-02 a child born 2020-06-02 is
    // exactly 5 and still primary, one born 2013-06-02 is exactly 12 and still mixed, and one born
    // 2012-01-10 is 13 and permanent.
    struct Case
    {
        const char *birth; // the clock stands at 2025-06-02
        const char *view;
        int cells;
    };
    const Case cases[] = {
        { "2021-01-10", "primary", 20 }, { "2020-06-02", "primary", 20 },   { "2016-01-10", "mixed", 52 },
        { "2013-06-02", "mixed", 52 },   { "2012-01-10", "permanent", 32 }, { "", "permanent", 32 },
    };
    for (const Case &c : cases) {
        openChart(patientBorn(QString::fromLatin1(c.birth)));
        EXPECT_EQ(chart->state().view, QString::fromLatin1(c.view)) << c.birth;
        EXPECT_EQ(chart->viewSelector()->value(), QString::fromLatin1(c.view));
        // The mixed view shows both sets together: 20 primary and 32 permanent teeth make 52
        // cells.
        EXPECT_EQ(chart->flat()->layout().cells.size(), c.cells) << c.birth;
        stack->pop();
        settle();
    }
    // The dentition can be changed for the chart's life.
    openChart(patientBorn({}));
    // The patient has no birth date, so the chart opened as permanent; the rows must now be those
    // of the primary view.
    choose("viewSelector", QStringLiteral("primary"));
    EXPECT_EQ(chart->flat()->rows(), DentalChart::rowsOf(QStringLiteral("primary")));
}

TEST_F(DentalChartTest, TappingFacesAndNumbersSelects)
{
    openChart(patientBorn({}));
    tapFace(16, QStringLiteral("O"));
    EXPECT_EQ(chart->state().selected, QList<int> { 16 });
    EXPECT_EQ(pills(QStringLiteral("selectedTooth")), QStringList { QStringLiteral("16 · O") });
    // The second tap takes the face away again but keeps the tooth, so the pill falls back from
    // "16 · O" to the bare number.
    tapFace(16, QStringLiteral("O"));
    EXPECT_EQ(chart->state().selected, QList<int> { 16 });
    EXPECT_EQ(pills(QStringLiteral("selectedTooth")), QStringList { QStringLiteral("16") });

    // D is tapped before M, yet the pill reads MDB: faces are shown in a fixed order, not in the
    // order of the taps. The B comes from the chip, which is why tooth 26, with no face tapped,
    // shows B as well.
    tapFace(16, QStringLiteral("D"));
    tapFace(16, QStringLiteral("M"));
    chip(QStringLiteral("B"));
    tapNumber(26);
    EXPECT_EQ(pills(QStringLiteral("selectedTooth")),
              (QStringList { QStringLiteral("16 · MDB"), QStringLiteral("26 · B") }));
    EXPECT_EQ(chart->flat()->tooth(16)->faces, QStringLiteral("MDB"));
    // Unselecting drops the tooth's picked faces, not the chips.
    tapNumber(16);
    // The first tap removed 16 and this one adds it at the end, hence 26 before 16 below. Its
    // tapped M and D are gone, and what remains is the chip's B.
    tapNumber(16);
    EXPECT_EQ(chart->state().selected, (QList<int> { 26, 16 }));
    EXPECT_EQ(chart->state().surfacesOf(16), QStringLiteral("B"));
    // Clearing the selection also clears the chips, which unselecting a single tooth does not.
    click(QStringLiteral("إلغاء التحديد"));
    EXPECT_TRUE(chart->state().selected.isEmpty());
    EXPECT_TRUE(chart->state().faces.isEmpty());
    EXPECT_TRUE(button(QStringLiteral("حشوة")) == nullptr) << "procedures need a tooth";
}

TEST_F(DentalChartTest, FillingOnTwoTeethKeepsTheSelection)
{
    const QString id = patientBorn({});
    openChart(id);
    tapNumber(16);
    tapNumber(26);
    // The chip's M goes to both teeth and the tapped O to 16 alone, so one press of the filling
    // button writes MO on 16 and M on 26.
    chip(QStringLiteral("M"));
    tapFace(16, QStringLiteral("O"));
    choose("statusSelector", QStringLiteral("done"));
    code(QStringLiteral("filling"));

    const Rows written = items(id);
    // One row is written per tooth. Both carry the same standing time, so they come back by tooth
    // number and the indexes below are stable.
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(i(written[0][QStringLiteral("tooth")]), 16);
    EXPECT_EQ(s(written[0][QStringLiteral("surfaces")]), QStringLiteral("MO"));
    EXPECT_EQ(i(written[1][QStringLiteral("tooth")]), 26);
    EXPECT_EQ(s(written[1][QStringLiteral("surfaces")]), QStringLiteral("M"));
    EXPECT_EQ(s(written[0][QStringLiteral("status")]), QStringLiteral("done"));
    EXPECT_EQ(toastText(), QStringLiteral("حشوة · 16، 26 (2)"));
    // After a recording the teeth and the status stay for the next procedure, while chips and
    // tapped faces are cleared. Otherwise the faces of this filling would slip into the next piece
    // of work.
    EXPECT_EQ(chart->state().selected, (QList<int> { 16, 26 }));
    EXPECT_TRUE(chart->state().faces.isEmpty());
    EXPECT_TRUE(chart->state().pickedFaces.isEmpty());
    EXPECT_FALSE(chart->findChild<QAbstractButton *>(QStringLiteral("faceChip_M"))->isChecked());
    EXPECT_EQ(chart->state().status, QStringLiteral("done"));
    // The chart shows the new work at once, and the history lists it.
    EXPECT_EQ(chart->flat()->tooth(16)->items.size(), 1);
    EXPECT_EQ(chart->history()->entries().size(), 2);
    // Done work from the patient file has no visit.
    EXPECT_TRUE(s(written[0][QStringLiteral("visit_id")]).isEmpty());
}

TEST_F(DentalChartTest, DoneWorkFromAVisitBelongsToIt)
{
    const QString id = patientBorn({});
    // The visit must exist before the chart opens, since the chart is given its id at construction
    // and puts it on work recorded as done.
    const QString visit = clinic->startVisit(id);
    openChart(id, visit);
    tapNumber(36);
    choose("statusSelector", QStringLiteral("done"));
    code(QStringLiteral("rct"));
    ASSERT_EQ(items(id).size(), 1);
    EXPECT_EQ(s(items(id)[0][QStringLiteral("visit_id")]), visit);
}

TEST_F(DentalChartTest, WholeMouthWorkKeepsTheTypedPrice)
{
    const QString id = patientBorn({});
    openChart(id);
    // A tooth and a face are picked although scaling needs neither, to show that whole-mouth work
    // ignores them and leaves them in place.
    tapNumber(16);
    chip(QStringLiteral("O"));
    price()->setFocus();
    QTest::keyClicks(price(), QStringLiteral("250"));
    EXPECT_EQ(price()->text(), QStringLiteral("250"));
    code(QStringLiteral("scaling"));
    const Rows written = items(id);
    ASSERT_EQ(written.size(), 1);
    // Whole-mouth work is stored under tooth 0, not under the selected 16.
    EXPECT_EQ(i(written[0][QStringLiteral("tooth")]), 0);
    EXPECT_EQ(n(written[0][QStringLiteral("price")]), 250);
    EXPECT_EQ(toastText(), QStringLiteral("تنظيف وتلميع · كامل الفم"));
    // The typed price survives, together with the tooth and the face. The crown that follows is
    // therefore written at 250 too, without typing it again.
    EXPECT_EQ(price()->text(), QStringLiteral("250"));
    EXPECT_EQ(chart->state().selected, QList<int> { 16 });
    EXPECT_TRUE(chart->state().faces.contains(QStringLiteral("O")));
    // A tooth code uses the price and clears it.
    code(QStringLiteral("crown"));
    // The clock has not moved, so both rows have the same time and the order falls to the tooth:
    // scaling at 0, then the crown at 16. That makes last() the crown.
    EXPECT_EQ(n(items(id).last()[QStringLiteral("price")]), 250);
    EXPECT_TRUE(price()->text().isEmpty());
}

TEST_F(DentalChartTest, AppliancesToastTheirJawAndShowAsPills)
{
    const QString id = patientBorn({});
    openChart(id);
    EXPECT_TRUE(pills(QStringLiteral("orthoPill")).isEmpty());
    choose("statusSelector", QStringLiteral("done"));
    // Appliances take their place from the jaw selector, so no tooth is selected anywhere in this
    // test.
    choose("jawSelector", QStringLiteral("upper"));
    code(QStringLiteral("ortho"));
    EXPECT_EQ(toastText(), QStringLiteral("تقويم ثابت معدني · الفك العلوي"));
    EXPECT_EQ(pills(QStringLiteral("orthoPill")),
              QStringList { QStringLiteral("تقويم ثابت معدني · العلوي") });
    choose("jawSelector", QStringLiteral("lower"));
    // The clock is moved on before each further appliance, so the three recordings carry different
    // times: the start, 09:05 and 09:10.
    setNow(QStringLiteral("2025-06-02 09:05"));
    code(QStringLiteral("ortho_ceramic"));
    EXPECT_EQ(toastText(), QStringLiteral("تقويم ثابت شفاف (خزفي) · الفك السفلي"));
    EXPECT_EQ(pills(QStringLiteral("orthoPill")),
              (QStringList { QStringLiteral("تقويم ثابت معدني · العلوي"),
                             QStringLiteral("تقويم ثابت شفاف (خزفي) · السفلي") }));
    // An appliance on both jaws takes the place of the two worn so far: the upper and lower pills
    // disappear and one remains, without a jaw in its text.
    choose("jawSelector", QStringLiteral("both"));
    setNow(QStringLiteral("2025-06-02 09:10"));
    code(QStringLiteral("ortho"));
    EXPECT_EQ(toastText(), QStringLiteral("تقويم ثابت معدني · كامل الفم"));
    EXPECT_EQ(pills(QStringLiteral("orthoPill")), QStringList { QStringLiteral("تقويم ثابت معدني") });
}

TEST_F(DentalChartTest, FindingsAreExistingAndNamedByTooth)
{
    const QString id = patientBorn({});
    openChart(id);
    tapNumber(46);
    // Done and a price of 90 are set on purpose. Caries is a finding, not work, so the row must
    // ignore both and be stored as existing with price 0.
    choose("statusSelector", QStringLiteral("done"));
    QTest::keyClicks(price(), QStringLiteral("90"));
    code(QStringLiteral("caries"));
    ASSERT_EQ(items(id).size(), 1);
    EXPECT_EQ(s(items(id)[0][QStringLiteral("status")]), QStringLiteral("existing"));
    EXPECT_EQ(n(items(id)[0][QStringLiteral("price")]), 0);
    EXPECT_EQ(toastText(), QStringLiteral("تسوس · 46"));
}

TEST_F(DentalChartTest, ReceptionSeesTheChartWithoutTools)
{
    const QString id = patientBorn({});
    clinic->startVisit(id);
    // Recorded before the receptionist signs in, so that the chart opened afterwards has something
    // to show. The face is given for 16 and comes back in the tooltip below.
    DentalWork(*clinic).addDental(id, { 16 }, QStringLiteral("filling"), QStringLiteral("both"), {},
                                  QStringLiteral("done"), { { 16, QStringLiteral("O") } });
    signIn(QStringLiteral("rec"));
    openChart(id);
    EXPECT_FALSE(chart->canEdit());
    // The tools are not merely hidden: a chart opened without the right to edit has no such widget
    // at all. A role lost while the chart is open is checked elsewhere by visibility.
    EXPECT_EQ(chart->findChild<QWidget *>(QStringLiteral("chartTools")), nullptr);
    EXPECT_EQ(button(QStringLiteral("إلغاء التحديد")), nullptr);
    for (Text *text : chart->findChildren<Text *>())
        EXPECT_FALSE(text->isVisible() && text->text().startsWith(QStringLiteral("اضغط على رقم السن")));
    tapNumber(16);
    tapFace(26, QStringLiteral("O"));
    EXPECT_TRUE(chart->state().selected.isEmpty());
    // A tooltip comes after a delay, so the test waits up to five seconds but goes on as soon as
    // it shows. Its text is the tooth, then a line with the procedure, its faces and its status.
    QTest::mouseMove(chart->flat(), chart->flat()->numberRect(16).center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("السن 16\nحشوة (O) — منجز"));
    // The dentition still changes.
    choose("viewSelector", QStringLiteral("mixed"));
    EXPECT_EQ(chart->flat()->layout().cells.size(), 52);
}

TEST_F(DentalChartTest, ARoleChangedByAPullTakesEffectOnTheOpenChart)
{
    const QString id = patientBorn({});
    // One planned item makes one plan row, so the cell counts below are 0 or 1.
    DentalWork(*clinic).addDental(id, { 16 }, QStringLiteral("filling"), QStringLiteral("both"), 100,
                                  QStringLiteral("planned"), {});
    openChart(id);
    // Looks the widget up anew at each call and takes a missing one as not visible, so the test
    // holds whether the chart hides its tools or removes them.
    const auto visible = [&](const QString &name) {
        auto *widget = chart->findChild<QWidget *>(name);
        return widget && widget->isVisibleTo(chart);
    };
    // The plan rows' cells of a kind in a column, as shown.
    const auto planCells = [&](int col, Cell::Kind kind) {
        KeyedList *rows = chart->plan()->rows();
        if (!rows->isVisibleTo(chart) || rows->isColumnHidden(col))
            return 0;
        int shown = 0;
        for (int r = 0; r < rows->rowCount(); ++r)
            shown += rows->model()->row(r).cells.at(col).kind == kind ? 1 : 0;
        return shown;
    };
    // What the pull brings: the member list, as the service sends it, then the store's notice.
    const auto pull = [&](const char *role) {
        const QVariantList members {
            QVariantMap { { QStringLiteral("id"), QStringLiteral("doc") },
                          { QStringLiteral("role"), QString::fromLatin1(role) } },
            QVariantMap { { QStringLiteral("id"), QStringLiteral("rec") },
                          { QStringLiteral("role"), QStringLiteral("reception") } },
        };
        QCoro::waitFor(
            DeskTestAccess::context(*desk, QVariantMap { { QStringLiteral("members"), members } }));
        db().touch(LocalDb::ChangeSource::Pull);
        settle();
    };
    ASSERT_TRUE(chart->canEdit());
    ASSERT_TRUE(visible(QStringLiteral("chartTools")));
    // Selected while editing is still allowed, so the next step can show that losing the right
    // also drops the selection.
    tapNumber(16);
    ASSERT_EQ(chart->state().selected, QList<int> { 16 });

    pull("reception");
    EXPECT_FALSE(chart->canEdit());
    EXPECT_FALSE(visible(QStringLiteral("chartTools")));
    EXPECT_TRUE(chart->state().selected.isEmpty());
    EXPECT_EQ(planCells(PlanPanel::DoneColumn, Cell::Kind::Button), 0);
    EXPECT_EQ(planCells(PlanPanel::UndoColumn, Cell::Kind::Icon), 0);
    // The price is still shown to reception, but as plain text in place of the edit field: no Edit
    // cell and one Text cell.
    EXPECT_EQ(planCells(PlanPanel::PriceColumn, Cell::Kind::Edit), 0);
    EXPECT_EQ(planCells(PlanPanel::PriceColumn, Cell::Kind::Text), 1);
    tapNumber(21);
    EXPECT_TRUE(chart->state().selected.isEmpty());

    pull("manager");
    EXPECT_TRUE(chart->canEdit());
    EXPECT_TRUE(visible(QStringLiteral("chartTools")));
    EXPECT_EQ(planCells(PlanPanel::DoneColumn, Cell::Kind::Button), 1);
    EXPECT_EQ(planCells(PlanPanel::UndoColumn, Cell::Kind::Icon), 1);
    EXPECT_EQ(planCells(PlanPanel::PriceColumn, Cell::Kind::Edit), 1);
    // The right to edit returns but the old selection does not: after this tap 21 stands alone,
    // without the earlier 16.
    tapNumber(21);
    EXPECT_EQ(chart->state().selected, QList<int> { 21 });
}

TEST_F(DentalChartTest, PulledWorkShowsAndTheToolsKeepTheirState)
{
    const QString id = patientBorn({});
    openChart(id);
    tapNumber(16);
    chip(QStringLiteral("D"));
    price()->setFocus();
    QTest::keyClicks(price(), QStringLiteral("40"));
    ASSERT_TRUE(price()->hasFocus());
    // Kept to compare addresses after the pull. The same widget means the tools were not built
    // again, which would have lost the focus and the half-typed price.
    QWidget *tools = chart->findChild<QWidget *>(QStringLiteral("chartTools"));

    // Work recorded on another computer arrives with the pull.
    db().exec(
        QStringLiteral("INSERT INTO cl_dental_items (id, workspace_id, patient_id, tooth, code, status, "
                       "price, created_at, updated_at, _dirty) VALUES ('pulled', 1, ?, 36, 'crown', "
                       "'done', 100, '2025-06-01 08:00:00', '2025-06-01 08:00:00', 0)"),
        { id });
    db().touch(LocalDb::ChangeSource::Pull);
    settle();

    ASSERT_EQ(chart->flat()->tooth(36)->items.size(), 1);
    EXPECT_EQ(chart->history()->entries().size(), 1);
    EXPECT_EQ(chart->findChild<QWidget *>(QStringLiteral("chartTools")), tools);
    EXPECT_EQ(chart->state().selected, QList<int> { 16 });
    EXPECT_TRUE(chart->findChild<QAbstractButton *>(QStringLiteral("faceChip_D"))->isChecked());
    EXPECT_EQ(price()->text(), QStringLiteral("40"));
    // The focus matters as much as the text: a user typing a price while a pull arrives must be
    // able to go on typing.
    EXPECT_TRUE(price()->hasFocus());
}

// The chart may update its data in part after a change. Whatever way it takes, the items and their
// rowids must equal those of a fresh loadDentalChart, in content and in order.
TEST_F(DentalChartTest, AfterEveryKindOfWriteTheChartHoldsWhatAFullReadGives)
{
    const QString id = patientBorn({});
    const QString other = patientBorn({});
    // Sets id, patient and time freely, which recording through the chart does not allow. It does
    // not notify anyone, so each write that uses it calls touch itself.
    const auto insertRaw = [this](const QString &itemId, const QString &patient, int tooth,
                                  const QString &created) {
        db().exec(QStringLiteral("INSERT INTO cl_dental_items (id, workspace_id, patient_id, tooth, code, "
                                 "status, price, created_at, updated_at, _dirty) VALUES (?, 1, ?, ?, "
                                 "'crown', 'done', 100, ?, ?, 0)"),
                  { itemId, patient, tooth, created, created });
    };
    // One row on each patient: the first is later moved away from the open chart, the second onto
    // it.
    insertRaw(QStringLiteral("early"), id, 11, QStringLiteral("2025-06-01 08:00:00"));
    insertRaw(QStringLiteral("theirs"), other, 12, QStringLiteral("2025-06-01 08:00:00"));
    openChart(id);
    tapNumber(16);

    struct Write
    {
        const char *what;
        std::function<void()> write;
    };
    // The writes run in this order and build on one another, so a new one should go where the rows
    // it names still exist.
    const QList<Write> writes {
        { "a filling recorded on the chart", [this] { code(QStringLiteral("filling")); } },
        { "a price changed",
          [this, id] {
              // The first row by time is "early", from the day before the filling, so this changes
              // a row the chart read when it opened.
              db().update(QStringLiteral("cl_dental_items"),
                          s(items(id).value(0).value(QStringLiteral("id"))),
                          { { QStringLiteral("price"), 250 } });
          } },
        { "a row of the same second, pulled",
          [this, id, insertRaw] {
              // Shares its time with "early", so time alone does not settle their order; the chart
              // must still place it as a full read does.
              insertRaw(QStringLiteral("same-second"), id, 13, QStringLiteral("2025-06-01 08:00:00"));
              db().touch(LocalDb::ChangeSource::Pull);
          } },
        { "an older row, pulled",
          [this, id, insertRaw] {
              // Older than everything the chart holds, so adding new rows at the end would put it
              // in the wrong place.
              insertRaw(QStringLiteral("older"), id, 14, QStringLiteral("2024-01-01 08:00:00"));
              db().touch(LocalDb::ChangeSource::Pull);
          } },
        { "another patient's row moved here",
          [this, id] {
              // The row keeps its id and its old time and becomes this patient's by the update
              // alone, so looking for newly inserted rows would miss it.
              db().exec(QStringLiteral("UPDATE cl_dental_items SET patient_id = ? WHERE id = 'theirs'"),
                        { id });
              db().touch();
          } },
        { "a row moved to another patient",
          [this, other] {
              // The opposite case: the row still exists but no longer belongs to this patient, so
              // the chart has to drop it.
              db().exec(QStringLiteral("UPDATE cl_dental_items SET patient_id = ? WHERE id = 'early'"),
                        { other });
              db().touch();
          } },
        { "a row removed",
          [this] { db().remove(QStringLiteral("cl_dental_items"), QStringLiteral("older")); } },
        { "a row deleted outright",
          [this] {
              // Here the row leaves the table itself, so no changed row is left to tell the chart
              // what went away.
              db().exec(QStringLiteral("DELETE FROM cl_dental_items WHERE id = 'same-second'"));
              db().touch();
          } },
        { "a row written again under its id",
          [this, id, insertRaw] {
              // The same id comes back on tooth 21 instead of 12, with a single notice for both
              // steps. A chart that goes by the id alone could keep the old row.
              db().exec(QStringLiteral("DELETE FROM cl_dental_items WHERE id = 'theirs'"));
              insertRaw(QStringLiteral("theirs"), id, 21, QStringLiteral("2025-06-01 08:00:00"));
              db().touch(LocalDb::ChangeSource::Pull);
          } },
        { "many rows at once",
          [this, id] {
              db().tx([&](Tx &tx) {
                  // The teeth run from 31 to 38, ten rows on each. All are written in one
                  // transaction, so the chart faces a large change at once.
                  for (int k = 0; k < 80; ++k)
                      tx.insert(QStringLiteral("cl_dental_items"),
                                { { QStringLiteral("patient_id"), id },
                                  { QStringLiteral("tooth"), 31 + k % 8 },
                                  { QStringLiteral("code"), QStringLiteral("caries") },
                                  { QStringLiteral("status"), QStringLiteral("existing") } });
              });
          } },
        { "one of them removed",
          [this, id] {
              db().remove(QStringLiteral("cl_dental_items"),
                          s(items(id).constLast().value(QStringLiteral("id"))));
          } },
    };
    for (const Write &write : writes) {
        SCOPED_TRACE(write.what);
        write.write();
        settle();
        // Read anew after each step, so a difference is reported at the write that caused it,
        // named by the trace, and not at the end.
        const DentalChartData full = loadDentalChart(*clinic, id);
        EXPECT_EQ(chart->data().items, full.items);
        EXPECT_EQ(chart->data().rowids, full.rowids);
        // The drawing is checked apart from the data, since it could be stale even when the data
        // is right. Only the filling sits on 16, so the count stays at 1 through all steps.
        EXPECT_EQ(chart->flat()->tooth(16)->items.size(),
                  std::count_if(full.items.cbegin(), full.items.cend(), [](const Row &item) {
                      return n(item.value(QStringLiteral("tooth"))) == 16;
                  }));
    }
    // Guards against both reads being wrong in the same way. What should remain is the filling,
    // "theirs" and 79 of the 80 findings: 81 rows.
    EXPECT_EQ(chart->data().items.size(), items(id).size());
}

TEST_F(DentalChartTest, DoubleClicksRecordOnce)
{
    const QString id = patientBorn({});
    openChart(id);
    tapNumber(11);
    // One code for a tooth and one for the whole mouth, because the first clears the picked faces
    // and the price and the second does not; neither may record twice.
    for (const QString &key : { QStringLiteral("filling"), QStringLiteral("scaling") }) {
        auto *target = chart->findChild<CodeButton *>(QStringLiteral("code_") + key);
        ASSERT_TRUE(target);
        // What the window system sends for a double click.
        QTest::mousePress(target, Qt::LeftButton);
        // The events follow one another without settling in between, so the second press comes as
        // close on the first as in a real double click.
        QTest::mouseRelease(target, Qt::LeftButton);
        QTest::mousePress(target, Qt::LeftButton);
        QTest::mouseDClick(target, Qt::LeftButton);
        QTest::mouseRelease(target, Qt::LeftButton);
        settle();
        EXPECT_FALSE(toastIsError()) << toastText().toStdString();
        // The recording state must be over by now; if it stayed on, the single press at the end
        // could not record.
        EXPECT_FALSE(chart->state().isRecording());
    }
    QStringList codes;
    for (const Row &written : items(id))
        codes << s(written[QStringLiteral("code")]);
    // Sorted so that the comparison does not depend on the order of the rows.
    codes.sort();
    EXPECT_EQ(codes, (QStringList { QStringLiteral("filling"), QStringLiteral("scaling") }));
    // A later single press records again.
    code(QStringLiteral("filling"));
    EXPECT_EQ(items(id).size(), 3);
}

TEST_F(DentalChartTest, WithoutA3DViewThereIsNoModeChoice)
{
    // A stored choice of 3D, as another computer setup might leave it, must not hide the flat
    // chart when no view can be built.
    db().putJson(QStringLiteral("dental_mode"), { { QStringLiteral("mode"), QStringLiteral("3d") } });
    openChart(patientBorn({}));
    EXPECT_EQ(chart->modeSelector(), nullptr);
    EXPECT_EQ(chart->state().mode, QStringLiteral("2d"));
    EXPECT_TRUE(chart->flat()->isVisible());
}

TEST_F(DentalChartTest, TheStoredModeOpensThe3DView)
{
    // Set before any chart opens, since the chart decides while it is built whether to offer the
    // modes. The cast-free return type lets the lambda match the factory.
    MouthSlot::setFactory([](const MouthModel &model, MouthSlot::Pick pick, QWidget *parent) -> MouthView * {
        return new FakeMouth(model, std::move(pick), parent);
    });
    struct Case
    {
        std::optional<QString> stored; // raw text under "dental_mode"
        const char *mode;
    };
    const Case cases[] = {
        { std::nullopt, "2d" },
        { QStringLiteral("{\"mode\":\"3d\"}"), "3d" },
        { QStringLiteral("{\"mode\":\"2d\"}"), "2d" },
        { QStringLiteral("{\"mode\":\"4d\"}"), "2d" },
        { QStringLiteral("not json"), "2d" },
    };
    const QString id = patientBorn({});
    for (const Case &c : cases) {
        // Raw text goes in, so values the program would not write itself can be tried. An unknown
        // mode and text that is not JSON both fall back to the flat chart; the chart reads the
        // value on opening, so it is stored first.
        db().put(QStringLiteral("dental_mode"), c.stored);
        openChart(id);
        EXPECT_EQ(chart->state().mode, QString::fromLatin1(c.mode))
            << c.stored.value_or(QStringLiteral("none")).toStdString();
        ASSERT_TRUE(chart->modeSelector());
        EXPECT_EQ(chart->modeSelector()->value(), QString::fromLatin1(c.mode));
        // In flat mode the 3D view does not exist at all, whereas the flat chart is kept and
        // merely hidden in 3D mode.
        EXPECT_EQ(chart->mouth() != nullptr, QString::fromLatin1(c.mode) == QStringLiteral("3d"));
        EXPECT_EQ(chart->flat()->isVisible(), QString::fromLatin1(c.mode) == QStringLiteral("2d"));
        stack->pop();
        settle();
    }
}

TEST_F(DentalChartTest, The3DViewIsFedInPlaceAndPicksSelect)
{
    MouthSlot::setFactory([](const MouthModel &model, MouthSlot::Pick pick, QWidget *parent) -> MouthView * {
        return new FakeMouth(model, std::move(pick), parent);
    });
    const QString id = patientBorn({});
    openChart(id);
    // Reset after the chart has opened in flat mode, so the count covers just the view built by
    // the switch below.
    FakeMouth::built = 0;
    choose("modeSelector", QStringLiteral("3d"));
    // FakeMouth does not declare Q_OBJECT, so qobject_cast cannot tell it apart and dynamic_cast
    // is needed.
    auto *mouth = dynamic_cast<FakeMouth *>(chart->mouth());
    ASSERT_TRUE(mouth);
    EXPECT_EQ(db().getJson(QStringLiteral("dental_mode"))->value(QStringLiteral("mode")),
              QStringLiteral("3d"));
    EXPECT_FALSE(chart->flat()->isVisible());
    ASSERT_TRUE(mouth->pick);
    // Stands for a tap on tooth 21 in the view. The selection goes to the chart's state and comes
    // back to the view in the next model.
    mouth->pick(21);
    settle();
    EXPECT_EQ(chart->state().selected, QList<int> { 21 });
    EXPECT_EQ(mouth->models.last().selected, QList<int> { 21 });
    code(QStringLiteral("crown"));
    // The same pointer and a count of 1 show that recording fed the existing view. Building it
    // again would lose whatever the user had set in it.
    EXPECT_EQ(chart->mouth(), mouth);
    EXPECT_EQ(FakeMouth::built, 1);
    EXPECT_EQ(mouth->models.last().items.size(), 1);
    EXPECT_EQ(mouth->models.last().view, QStringLiteral("permanent"));

    // Back to the flat chart: the view goes, the choice is stored for every later chart.
    choose("modeSelector", QStringLiteral("2d"));
    // From here on the mouth pointer taken above must not be used, as the chart has let the view
    // go.
    EXPECT_EQ(chart->mouth(), nullptr);
    EXPECT_TRUE(chart->flat()->isVisible());
    EXPECT_EQ(db().getJson(QStringLiteral("dental_mode"))->value(QStringLiteral("mode")),
              QStringLiteral("2d"));
    EXPECT_EQ(chart->state().selected, QList<int> { 21 });

    // A receptionist's picks select nothing.
    stack->pop();
    settle();
    // Stored again because the switch back left 2d there, and the next chart is to open straight
    // in 3D.
    db().putJson(QStringLiteral("dental_mode"), { { QStringLiteral("mode"), QStringLiteral("3d") } });
    signIn(QStringLiteral("rec"));
    openChart(id);
    auto *readOnly = dynamic_cast<FakeMouth *>(chart->mouth());
    ASSERT_TRUE(readOnly);
    // Read-only is settled by handing over no callback, so the view itself can tell that picks
    // lead nowhere.
    EXPECT_FALSE(readOnly->pick);
}

TEST_F(DentalChartTest, FailuresAreShownAndClearNothing)
{
    const QString id = patientBorn({});
    openChart(id);
    // A chip and a price are set first, so there is something that a failed write could wrongly
    // clear.
    chip(QStringLiteral("M"));
    QTest::keyClicks(price(), QStringLiteral("70"));
    // A tooth code without a tooth: its button is not offered, so try a whole-mouth code whose
    // write the store refuses.
    db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON cl_dental_items BEGIN SELECT "
                             "RAISE(ABORT, 'refused'); END"));
    // The trigger aborts the insert, so the failure comes from the store itself, after the press
    // was accepted, and not from a check in the chart.
    code(QStringLiteral("xray"));
    EXPECT_TRUE(toastIsError());
    EXPECT_TRUE(items(id).isEmpty());
    EXPECT_TRUE(chart->state().faces.contains(QStringLiteral("M")));
    EXPECT_EQ(price()->text(), QStringLiteral("70"));
    // The recording state ends on failure too; otherwise the user could not try again with the
    // input that was kept.
    EXPECT_FALSE(chart->state().isRecording());
}

TEST_F(DentalChartTest, TheProgramShowsTheChartInThePatientFileAndTheVisit)
{
    // Runs the program's own start on a separate database, because that is what fills the slots.
    // The charts below still use the fixture's clinic and patient.
    const ClinicStart start = startClinic(dir.filePath(QStringLiteral("started.db")));
    ASSERT_TRUE(start.desk) << start.error.toStdString();
    ASSERT_TRUE(DentalSlot::isSet());
    const Row patient = row(QStringLiteral("cl_patients"), patientBorn({}));
    QWidget parent;
    // The cast checks that the slot really builds a DentalChart. The visit "v1" is not in the
    // store; the chart just has to carry the id it was given.
    auto *inVisit
        = qobject_cast<DentalChart *>(DentalSlot::chart(*clinic, patient, QStringLiteral("v1"), &parent));
    ASSERT_TRUE(inVisit);
    EXPECT_EQ(inVisit->visitId(), QStringLiteral("v1"));
    EXPECT_EQ(inVisit->pid(), s(patient.value(QStringLiteral("id"))));
    auto *inFile = qobject_cast<DentalChart *>(DentalSlot::chart(*clinic, patient, {}, &parent));
    ASSERT_TRUE(inFile);
    EXPECT_TRUE(inFile->visitId().isEmpty());
    // The start filled slots that outlive this test, so they are emptied again for the tests that
    // run after it.
    DentalSlot::setFactory({});
    PatientFileSlots::setPanel(PatientFileSlots::Panel::Reports, {});
    PatientFileSlots::setReportAction({});
}

TEST_F(DentalChartTest, PlannedWorkJoinsThePlanUnderTheChart)
{
    const QString id = patientBorn({});
    openChart(id);
    ASSERT_TRUE(chart->plan());
    // The panel exists from the start but stays hidden while there is nothing planned, so its
    // pointer can be used before the first item.
    EXPECT_FALSE(chart->plan()->isVisibleTo(chart));
    tapNumber(26);
    // No status is chosen first, so the crown is recorded with the chart's initial one, planned.
    code(QStringLiteral("crown"));
    EXPECT_TRUE(chart->plan()->isVisibleTo(chart));
    EXPECT_EQ(chart->plan()->planItems().size(), 1);
    // Planned work is not history yet.
    EXPECT_TRUE(chart->history()->isHidden());
    EXPECT_EQ(chart->flat()->tooth(26)->items.size(), 1);
}

TEST_F(DentalChartTest, ToolsWrapWithoutClipping)
{
    openChart(patientBorn({}));
    tapNumber(16);
    // The window shrinks and then grows past its first width, so lines must wrap further and also
    // join up again.
    for (const int width : { 1100, 800, 1360 }) {
        window->resize(width, 860);
        // Wrapping changes the height of a line, which moves the layouts around it, so several
        // rounds are needed before the geometry is final.
        for (int k = 0; k < 4; ++k)
            settle();
        for (CodeButton *code : chart->findChildren<CodeButton *>()) {
            QWidget *line = code->parentWidget();
            // A widget's geometry is in its parent's coordinates, so it is compared with the
            // parent's rect: the button within its line, then the line within its own parent.
            EXPECT_TRUE(line->rect().contains(code->geometry())) << width << " " << code->code.toStdString();
            EXPECT_TRUE(line->parentWidget()->rect().contains(line->geometry())) << width;
        }
        // The flat chart's height depends on its width; less than this and its lower part would be
        // cut off.
        EXPECT_GE(chart->flat()->height(), chart->flat()->heightForWidth(chart->flat()->width()));
    }
}
