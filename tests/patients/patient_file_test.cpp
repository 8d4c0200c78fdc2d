// The patient file: what it reads, who sees which actions and panels, the balance and the
// account, and how it follows the store.
#include "clinic/screens/dental/dental_slot.h"
#include "clinic/screens/patients/files_panel.h"
#include "clinic/screens/patients/lines_panel.h"
#include "clinic/screens/patients/patient_file_body.h"
#include "clinic/screens/patients/patient_file_data.h"
#include "clinic/screens/patients/patient_file_slots.h"
#include "clinic/screens/patients/patient_screen.h"
#include "clinic/screens/visit/open_visit.h"
#include "empty_state.h"
#include "isolate.h"
#include "line_list.h"
#include "patients_fixture.h"
#include "stat_card.h"
#include "text.h"
#include "visual_order.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

// Gives a plain label in place of a real panel. The object name is what mainParts() reads back, so
// it must be the same string that the expected lists use.
QWidget *stub(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(name, parent);
    label->setObjectName(name);
    label->setMinimumHeight(40);
    return label;
}

} // namespace

// Fixture for the patient file. SetUp fills the slots with labels, openFile puts a file on the
// stack, and the helpers below turn what is drawn into string lists that a test compares whole, so
// order and absence are checked along with presence.
class PatientFileTest : public PatientsTest
{
protected:
    void SetUp() override
    {
        PatientsTest::SetUp();
        // The slots are set through static functions and outlive a single test, which is why
        // TearDown has to empty each one again.
        DentalSlot::setFactory([](Clinic &, const Row &, const QString &, QWidget *parent) {
            return stub(QStringLiteral("dental"), parent);
        });
        using PatientFileSlots::Panel;
        const std::pair<Panel, QString> panels[] = { { Panel::Perio, QStringLiteral("perio") },
                                                     { Panel::Reports, QStringLiteral("reports") },
                                                     { Panel::Pregnancy, QStringLiteral("pregnancy") },
                                                     { Panel::Vaccines, QStringLiteral("vaccines") } };
        // The name is captured by value: the factory runs later, when a file is opened, and by
        // then this array is gone.
        for (const auto &[panel, name] : panels)
            PatientFileSlots::setPanel(
                panel, [name](Clinic &, const Row &, QWidget *parent) { return stub(name, parent); });
        // A coroutine that ends at once, so the report action can be offered without doing
        // anything.
        PatientFileSlots::setReportAction(
            [](QWidget *, Clinic &, Row, QString) -> QCoro::Task<void> { co_return; });
        // The page's text is the visit's id. Tests cast the top of the stack to QLabel and read it
        // to learn which visit was opened.
        setVisitPageFactory([](Clinic &, const QString &visitId, QWidget *parent) {
            auto *page = new QLabel(visitId, parent);
            page->setObjectName(QStringLiteral("visitPage"));
            return page;
        });
    }

    void TearDown() override
    {
        DentalSlot::setFactory({});
        // Must name the same panels as SetUp. One added there and forgotten here would leave its
        // factory set for whichever test runs next in the process.
        for (const auto panel : { PatientFileSlots::Panel::Perio, PatientFileSlots::Panel::Reports,
                                  PatientFileSlots::Panel::Pregnancy, PatientFileSlots::Panel::Vaccines })
            PatientFileSlots::setPanel(panel, {});
        PatientFileSlots::setReportAction({});
        setVisitPageFactory({});
        // The base goes last, mirroring SetUp, so the slots are emptied while the base fixture is
        // still in place.
        PatientsTest::TearDown();
    }

    // Keeps the opened screen in the member that mainParts() and the tests read. A second call
    // replaces it, so nothing taken from the earlier file should be used afterwards.
    PatientScreen *openFile(const QString &id) { return screen = open(new PatientScreen(*clinic, id)); }

    // The parts of the main column, top to bottom, by object name.
    QStringList mainParts() const
    {
        QStringList names;
        // Walks the layout and not the children, because layout order is the order on screen.
        // Spacers have no widget and are skipped. isVisibleTo(screen) leaves out parts hidden
        // explicitly, yet still counts those scrolled out of view.
        QWidget *content = screen->body()->mainScroll()->widget();
        for (int k = 0; k < content->layout()->count(); ++k)
            if (QWidget *part = content->layout()->itemAt(k)->widget(); part && part->isVisibleTo(screen))
                names << part->objectName();
        return names;
    }

    // Looks for five fixed labels and keeps those that have a button. The result follows the order
    // of this list, not of the buttons on screen, and an action with another label would go
    // unnoticed.
    QStringList actions() const
    {
        QStringList shown;
        for (const QString &label :
             { QStringLiteral("تعديل"), QStringLiteral("فاتورة"), QStringLiteral("دفعة"),
               QStringLiteral("تقرير طبي"), QStringLiteral("بدء معاينة") })
            if (button(label))
                shown << label;
        return shown;
    }

    // A hidden list gives no titles even if its model still holds lines, so the result is what a
    // user could read.
    QStringList lineTitles(LinesPanel *panel) const
    {
        QStringList titles;
        LineList *list = panel->list();
        if (list->isVisibleTo(panel))
            for (int row = 0; row < list->count(); ++row)
                titles << list->line(row).title;
        return titles;
    }

    // A click on a line of a panel, where the line is drawn.
    static void clickLine(LinesPanel *panel, int row)
    {
        // The assertion needs a void function and returns from this helper alone: the test goes on
        // after a failure, without the click.
        LineList *list = panel->list();
        ASSERT_LT(row, list->count());
        // The rectangle is taken in the viewport's coordinates, so the click goes to the viewport
        // and not to the list around it.
        clickWidget(list->viewport(), list->lineRect(row).center());
    }

    // Writes the column directly, so a test can pick any balance without invoices or payments that
    // add up to it. touch() then announces the change and settle() lets the open screen draw again
    // before it is read.
    void setBalance(const QString &id, double balance)
    {
        db().exec(QStringLiteral("UPDATE cl_patients SET balance = ? WHERE id = ?"), { balance, id });
        db().touch();
        settle();
    }

    // Null until openFile has run.
    PatientScreen *screen = nullptr;
};

// Each case signs in a member, sets the modules and opens a new patient. The table shows the
// rules: rec gets the account alone even with modules on; dental brings both dental and perio;
// pregnancy shows for an unset gender as well as for f, but not for male; vaccines show at 12 and
// not at 13 or without a birth date.
TEST_F(PatientFileTest, WhoSeesWhichActionsAndPanels)
{
    const QStringList everyone { QStringLiteral("تعديل"), QStringLiteral("فاتورة"), QStringLiteral("دفعة") };
    const QStringList doctor
        = everyone + QStringList { QStringLiteral("تقرير طبي"), QStringLiteral("بدء معاينة") };
    // An empty gender or birth date stands for a column that is not set; the loop turns it into a
    // null value.
    const struct
    {
        QString member;
        QStringList modules;
        QString gender;
        QString born;
        QStringList actions;
        QStringList parts;
    } cases[] = {
        { QStringLiteral("rec"),
          { QStringLiteral("dental"), QStringLiteral("pregnancy"), QStringLiteral("vaccines") },
          {},
          QStringLiteral("2020-01-01"),
          everyone,
          { QStringLiteral("accountPanel") } },
        { QStringLiteral("doc"),
          {},
          QStringLiteral("m"),
          {},
          doctor,
          { QStringLiteral("reports"), QStringLiteral("visitsPanel"), QStringLiteral("filesPanel"),
            QStringLiteral("accountPanel") } },
        { QStringLiteral("mgr"),
          { QStringLiteral("dental") },
          QStringLiteral("m"),
          {},
          doctor,
          { QStringLiteral("dental"), QStringLiteral("perio"), QStringLiteral("reports"),
            QStringLiteral("visitsPanel"), QStringLiteral("filesPanel"), QStringLiteral("accountPanel") } },
        { QStringLiteral("doc"),
          { QStringLiteral("pregnancy"), QStringLiteral("vaccines") },
          {},
          {},
          doctor,
          { QStringLiteral("reports"), QStringLiteral("pregnancy"), QStringLiteral("visitsPanel"),
            QStringLiteral("filesPanel"), QStringLiteral("accountPanel") } },
        { QStringLiteral("doc"),
          { QStringLiteral("pregnancy"), QStringLiteral("vaccines") },
          QStringLiteral("f"),
          QStringLiteral("2012-06-03"), // 12 on 2025-06-02
          doctor,
          { QStringLiteral("reports"), QStringLiteral("pregnancy"), QStringLiteral("vaccines"),
            QStringLiteral("visitsPanel"), QStringLiteral("filesPanel"), QStringLiteral("accountPanel") } },
        { QStringLiteral("doc"),
          { QStringLiteral("pregnancy"), QStringLiteral("vaccines") },
          QStringLiteral("male"),
          QStringLiteral("2012-06-02"), // 13 today
          doctor,
          { QStringLiteral("reports"), QStringLiteral("visitsPanel"), QStringLiteral("filesPanel"),
            QStringLiteral("accountPanel") } },
    };
    for (const auto &c : cases) {
        // Names the failing case in the output, since the assertions below are shared by the whole
        // table.
        SCOPED_TRACE((c.member + QLatin1Char(' ') + c.modules.join(u',') + QLatin1Char(' ') + c.gender
                      + QLatin1Char(' ') + c.born)
                         .toStdString());
        // Member and modules are both in place before the file is opened, because the actions and
        // parts are read straight after that with no further change announced.
        signIn(c.member);
        desk->account.insert(QStringLiteral("modules"), c.modules);
        // A null QVariant, not an empty string, is stored for an unset gender or birth date, so
        // the cases cover a patient whose details were not entered.
        const QString id
            = patientWith({ { QStringLiteral("name"), QStringLiteral("حالة") },
                            { QStringLiteral("gender"), c.gender.isEmpty() ? QVariant() : c.gender },
                            { QStringLiteral("birth_date"), c.born.isEmpty() ? QVariant() : c.born } });
        openFile(id);
        EXPECT_EQ(actions(), c.actions);
        EXPECT_EQ(mainParts(), c.parts);
        // Takes this file off the stack before the next case opens its own.
        stack->pop();
        settle();
    }
}

// The file stays open throughout: the same screen first shows the account alone for rec, then the
// dental part and the visit button once doc is signed in with the dental module.
TEST_F(PatientFileTest, TheFileFollowsARoleOrModuleChangeAtTheNextDrawing)
{
    signIn(QStringLiteral("rec"));
    const QString id = patient(QStringLiteral("سعاد"));
    openFile(id);
    EXPECT_EQ(mainParts(), QStringList { QStringLiteral("accountPanel") });
    signIn(QStringLiteral("doc"));
    desk->account.insert(QStringLiteral("modules"), QStringList { QStringLiteral("dental") });
    // Nothing about the patient has changed, so touch() is what brings about the new drawing that
    // picks up the role and modules.
    db().touch();
    settle();
    EXPECT_EQ(mainParts().first(), QStringLiteral("dental"));
    EXPECT_TRUE(button(QStringLiteral("بدء معاينة")));
}

TEST_F(PatientFileTest, TheHeaderShowsAPhoneInGroupsAsWritten)
{
    // In right-to-left text, groups of digits parted by spaces would be laid out in reverse, as
    // 456 123 0944. Isolating the number keeps its groups in the written order.
    const QString id = patientWith({ { QStringLiteral("name"), QStringLiteral("منى") },
                                     { QStringLiteral("phone"), QStringLiteral("0944 123 456") } });
    openFile(id);
    const QString phone = QStringLiteral("0944 123 456");
    Text *header = nullptr;
    // Searches the texts by content, as the phone is part of a longer line. Hidden texts are
    // passed over so that the one measured below is really drawn.
    for (Text *text : screen->findChildren<Text *>()) {
        if (text->isVisible() && text->text().contains(phone))
            header = text;
    }
    ASSERT_TRUE(header);
    const QString shown = header->text();
    // Checks the isolate marks in the string first; the next check then measures the order that
    // the header's own direction and font produce.
    ASSERT_TRUE(shown.contains(isolate(phone))) << shown.toStdString();
    // Laid out as the header draws it: the groups stay in the order they were written.
    EXPECT_EQ(shownLeftToRight(shown, int(shown.indexOf(phone)), int(phone.size()), header->textDirection(),
                               header->style().font),
              phone);
}

TEST_F(PatientFileTest, SubtitleAndBalanceTile)
{
    const QString id = patientWith({ { QStringLiteral("name"), QStringLiteral("منى") },
                                     { QStringLiteral("birth_date"), QStringLiteral("1990-06-02") },
                                     { QStringLiteral("gender"), QStringLiteral("f") },
                                     { QStringLiteral("phone"), QStringLiteral("0955") } });
    openFile(id);
    EXPECT_EQ(screen->titleText()->text(), QStringLiteral("منى"));
    // The age counts a birthday on the day itself: born 1990-06-02 and read on 2025-06-02 gives
    // 35. File number, age and phone are each isolated so their digits hold their place in the
    // Arabic line.
    EXPECT_EQ(PatientFile::subtitle(row(QStringLiteral("cl_patients"), id)),
              QStringLiteral("ملف \u20681\u2069 · \u206835\u2069 سنة · أنثى · \u20680955\u2069"));
    // With nothing but a file number, the other parts drop out together with their separators.
    EXPECT_EQ(PatientFile::subtitle({ { QStringLiteral("file_no"), 7 } }),
              QStringLiteral("ملف \u20687\u2069"));

    // The sign picks the wording: 150 is owed by the patient and shown as a warning, -20 is credit
    // and shown as 20 without the minus, and 0 reads as settled.
    const struct
    {
        double balance;
        QString label;
        QString value;
        QColor color;
    } cases[] = {
        { 150, QStringLiteral("عليه"), Money::fmt(150), Theme::warning },
        { -20, QStringLiteral("الحساب"), QStringLiteral("له ") + isolate(Money::fmt(20)), Theme::success },
        { 0, QStringLiteral("الحساب"), QStringLiteral("مسدد"), Theme::success },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.balance);
        setBalance(id, c.balance);
        // Looked up again in each round and not kept, so the test holds even if a redraw builds a
        // new tile.
        auto *tile = screen->findChild<StatCard *>(QStringLiteral("balanceTile"));
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->valueText()->text(), c.value);
        EXPECT_EQ(tile->valueText()->style().color, StatCard::valueColor(c.color));
        QStringList texts;
        for (Text *text : tile->findChildren<Text *>())
            texts << text->text();
        // The label has no accessor used here, so it is looked for among all the tile's texts.
        EXPECT_TRUE(texts.contains(c.label));
    }
}

TEST_F(PatientFileTest, AllergiesAndMedicalInformation)
{
    const QString id = patientWith({ { QStringLiteral("name"), QStringLiteral("جود") },
                                     { QStringLiteral("allergies"), QStringLiteral("البنسلين") } });
    openFile(id);
    // An allergy has its own strip and does not count as medical information: with nothing else
    // recorded, the strip and the empty note show together.
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("allergyStrip")));
    EXPECT_TRUE(screen->findChild<Text *>(QStringLiteral("noMedicalInfo")));
    // Clears the allergy with an empty string, not null, which must hide the strip just the same.
    db().update(QStringLiteral("cl_patients"), id,
                { { QStringLiteral("allergies"), QString() },
                  { QStringLiteral("blood_type"), QStringLiteral("A+") } });
    settle();
    // findChild also finds hidden widgets, so the strip and the note must be gone from the tree
    // after the redraw, not merely hidden.
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("allergyStrip")));
    EXPECT_FALSE(screen->findChild<Text *>(QStringLiteral("noMedicalInfo")));
    QStringList texts;
    for (Text *text : screen->findChild<QWidget *>(QStringLiteral("medicalPanel"))->findChildren<Text *>())
        texts << text->text();
    // The whole list is compared: the panel's title and one label with its value. A leftover row
    // for the emptied allergy would fail here.
    EXPECT_EQ(texts,
              (QStringList { QStringLiteral("المعلومات الطبية"), QStringLiteral("زمرة الدم"),
                             QStringLiteral("A+") }));
}

TEST_F(PatientFileTest, AccountOrderAndUnpaidLine)
{
    const QString id = patient(QStringLiteral("ريم"));
    // Inserts the row itself, because the test needs to choose the time of issue and the paid sum.
    const auto invoice = [&](int number, const QString &issued, double total, double paid) {
        db().insert(QStringLiteral("cl_invoices"),
                    { { QStringLiteral("patient_id"), id },
                      { QStringLiteral("number"), number },
                      { QStringLiteral("total"), total },
                      { QStringLiteral("paid"), paid },
                      { QStringLiteral("issued_at"), issued } });
    };
    // The rows go in out of date order, and invoices 1 and 2 lie one second apart across midnight,
    // so neither insertion order nor number can produce the expected list.
    invoice(1, QStringLiteral("2025-05-01 23:59:59"), 100, 60);
    invoice(2, QStringLiteral("2025-05-02 00:00:00"), 50, 50);
    invoice(3, QStringLiteral("2025-04-30 08:00:00"), 70, 70);
    db().insert(QStringLiteral("cl_payments"),
                { { QStringLiteral("patient_id"), id },
                  { QStringLiteral("amount"), 25 },
                  { QStringLiteral("method"), QStringLiteral("sham_cash") },
                  { QStringLiteral("paid_on"), QStringLiteral("2025-05-01") } });
    openFile(id);
    // Newest first. The payment carries a day without a time, yet it stands above invoice 1,
    // stored at 23:59:59 of that same day.
    EXPECT_EQ(lineTitles(screen->body()->accountPanel()),
              (QStringList { QStringLiteral("فاتورة رقم \u20682\u2069"), QStringLiteral("دفعة شام كاش"),
                             QStringLiteral("فاتورة رقم \u20681\u2069"),
                             QStringLiteral("فاتورة رقم \u20683\u2069") }));
    // Invoice 1 has 100 - 60 = 40 left and gets a note; the other two are paid in full and the
    // payment has none, so exactly one is expected.
    QStringList unpaid;
    for (const ListLine &line : screen->body()->accountPanel()->list()->lines()->lines())
        if (!line.note.isEmpty())
            unpaid << line.note;
    ASSERT_EQ(unpaid.size(), 1);
    EXPECT_EQ(unpaid.first(), QStringLiteral("غير مدفوع ") + isolate(Money::fmt(40)));
    const PatientFile file = PatientFile::load(*clinic, id);
    // Index 1 is the payment and index 0 is invoice 2, in the order checked above.
    EXPECT_EQ(file.account.at(1).date, QStringLiteral("2025/05/01"));
    EXPECT_EQ(file.account.at(0).date, QStringLiteral("2025/05/02"));
}

// The clock stands at 15:00, so the 09:30 booking has passed but remains listed because it is
// today's. Yesterday's booking and the cancelled one drop out, and the rest run from the earliest
// on.
TEST_F(PatientFileTest, UpcomingAppointmentsIncludeTodaysEarlierBooking)
{
    setNow(QStringLiteral("2025-06-02 15:00"));
    const QString id = patient(QStringLiteral("هالة"));
    clinic->book(id, local(QStringLiteral("2025-06-02 09:30")));
    clinic->book(id, local(QStringLiteral("2025-06-05 11:00")));
    const QString cancelled = clinic->book(id, local(QStringLiteral("2025-06-06 11:00")));
    clinic->setStatus(cancelled, QStringLiteral("cancelled"));
    clinic->book(id, local(QStringLiteral("2025-06-01 11:00")));
    openFile(id);
    EXPECT_EQ(lineTitles(screen->body()->upcomingPanel()),
              (QStringList { QStringLiteral("2025/06/02  09:30"), QStringLiteral("2025/06/05  11:00") }));
}

TEST_F(PatientFileTest, VisitsPanelAndStartingAVisitTwiceGivesOneVisit)
{
    const QString id = patient(QStringLiteral("علا"));
    openFile(id);
    ASSERT_TRUE(screen->body()->visitsPanel());
    EXPECT_TRUE(
        screen->body()->visitsPanel()->findChild<Text *>(QStringLiteral("emptyLine"))->isVisibleTo(screen));
    // The first click starts a visit and opens its page. Going back and clicking again must reopen
    // that visit, which the equal ids and the single row in the table both confirm.
    click(QStringLiteral("بدء معاينة"));
    ASSERT_EQ(stack->top()->objectName(), QStringLiteral("visitPage"));
    const QString visitId = qobject_cast<QLabel *>(stack->top())->text();
    stack->pop();
    settle();
    click(QStringLiteral("بدء معاينة"));
    EXPECT_EQ(qobject_cast<QLabel *>(stack->top())->text(), visitId);
    EXPECT_EQ(count(QStringLiteral("cl_visits")), 1);
    stack->pop();
    settle();

    VisitValues values;
    values.complaint = QStringLiteral("صداع");
    // Vitals are stored as JSON text; the line's subtitle turns the pulse entry into a readable
    // label and value after the date.
    values.vitals = QStringLiteral("{\"pulse\":\"80\"}");
    clinic->saveVisit(visitId, values);
    settle();
    // The visit took its title from the complaint. The list is fetched after the save, once the
    // file has drawn the change.
    LineList *lines = screen->body()->visitsPanel()->list();
    ASSERT_EQ(lines->count(), 1);
    EXPECT_EQ(lines->line(0).title, QStringLiteral("صداع"));
    EXPECT_EQ(lines->line(0).subtitle, QStringLiteral("\u20682025/06/02\u2069 · النبض 80"));
    clickLine(screen->body()->visitsPanel(), 0);
    EXPECT_EQ(qobject_cast<QLabel *>(stack->top())->text(), visitId);
}

TEST_F(PatientFileTest, AMissingRowShowsOnlyABackButton)
{
    const QString id = patient(QStringLiteral("مؤقت"));
    openFile(id);
    // The patient is deleted while the file is open, so this covers a redraw that no longer finds
    // its row, not the opening of an unknown id.
    db().exec(QStringLiteral("DELETE FROM cl_patients WHERE id = ?"), { id });
    db().touch();
    settle();
    EXPECT_EQ(screen->titleText()->text(), QStringLiteral("المريض"));
    EXPECT_TRUE(screen->findChild<EmptyState *>(QStringLiteral("missingFile")));
    EXPECT_TRUE(actions().isEmpty());
    // body() is null in this state, so code that reaches through it for a panel has to check
    // first.
    EXPECT_FALSE(screen->body());
    EXPECT_TRUE(screen->hasBack());
    // Escape must still lead out, since the screen offers no other action than going back.
    QTest::keyClick(screen, Qt::Key_Escape);
    settle();
    EXPECT_NE(stack->top()->objectName(), QStringLiteral("patientScreen"));
}

TEST_F(PatientFileTest, BothColumnsKeepTheirScrollWhenTheFileIsDrawnAgain)
{
    const QString id = patientWith({ { QStringLiteral("name"), QStringLiteral("طويل") },
                                     { QStringLiteral("conditions"), QStringLiteral("سكري") },
                                     { QStringLiteral("notes"), QString(400, u'ن') } });
    // Forty bookings on successive days and forty payments, with the long note, make both columns
    // overflow; the assertions below make sure there is room to scroll.
    for (int k = 0; k < 40; ++k) {
        clinic->book(id, local(QStringLiteral("2025-06-02 10:00")).addDays(k));
        clinic->payment(id, QStringLiteral("cash"), {}, 10 + k);
    }
    openFile(id);
    // These same bars are read again after the payment, so the scroll areas themselves must
    // survive the redraw.
    QScrollBar *side = screen->body()->sideScroll()->verticalScrollBar();
    QScrollBar *main = screen->body()->mainScroll()->verticalScrollBar();
    ASSERT_GT(side->maximum(), 100);
    ASSERT_GT(main->maximum(), 100);
    // Halfway down, a jump to either end would change the value; a column left at the top could
    // not show that its position was lost.
    side->setValue(side->maximum() / 2);
    main->setValue(main->maximum() / 2);
    const int sideAt = side->value();
    const int mainAt = main->value();
    // Adds a line at the top of the account, so the main column's content really changes under the
    // kept position.
    clinic->payment(id, QStringLiteral("cash"), {}, 5);
    settle();
    EXPECT_EQ(side->value(), sideAt);
    EXPECT_EQ(main->value(), mainAt);
}

TEST_F(PatientFileTest, APaymentSavedFromTheFileShowsAtOnce)
{
    const QString id = patient(QStringLiteral("وفاء"));
    // A charge of 100 with 40 paid leaves 60, and the 25 paid below brings it to 35.
    clinic->charge(id, { InvoiceLine { {}, QStringLiteral("كشف"), 1, 100 } }, QStringLiteral("cash"), 40);
    openFile(id);
    EXPECT_EQ(actions(),
              (QStringList { QStringLiteral("تعديل"), QStringLiteral("فاتورة"), QStringLiteral("دفعة"),
                             QStringLiteral("تقرير طبي"), QStringLiteral("بدء معاينة") }));
    auto *tile = screen->findChild<StatCard *>(QStringLiteral("balanceTile"));
    EXPECT_EQ(tile->valueText()->text(), Money::fmt(60));
    click(QStringLiteral("دفعة"));
    FormDialog *dialog = form();
    ASSERT_TRUE(dialog);
    retype(field(dialog, QStringLiteral("amount")), QStringLiteral("25"));
    clickWidget(dialog->saveButton());
    // Read straight after the click on save, with no settle() in between. The 40 paid along with
    // the invoice has no line of its own, so two lines are expected.
    EXPECT_EQ(lineTitles(screen->body()->accountPanel()),
              (QStringList { QStringLiteral("دفعة نقداً"), QStringLiteral("فاتورة رقم \u20681\u2069") }));
    tile = screen->findChild<StatCard *>(QStringLiteral("balanceTile"));
    EXPECT_EQ(tile->valueText()->text(), Money::fmt(35));
}

TEST_F(PatientFileTest, AnInvoiceLineOpensTheInvoiceAndThePaymentLineDoesNothing)
{
    const QString id = patient(QStringLiteral("نجلاء"));
    clinic->charge(id, { InvoiceLine { {}, QStringLiteral("كشف"), 1, 100 } }, QStringLiteral("cash"));
    clinic->payment(id, QStringLiteral("cash"), {}, 10);
    openFile(id);
    LinesPanel *account = screen->body()->accountPanel();
    ASSERT_EQ(account->lineCount(), 2);
    // The payment is the newest and sits at row 0, the invoice at row 1. Both the flag and a real
    // click are checked, so the flag and the behaviour cannot drift apart.
    EXPECT_FALSE(account->list()->line(0).clickable);
    clickLine(account, 0);
    EXPECT_FALSE(shown<QDialog>());
    EXPECT_TRUE(account->list()->line(1).clickable);
    clickLine(account, 1);
    EXPECT_TRUE(shown<QDialog>());
}

// Compares the quick local date with the general route through parseUtc and dateFmt. The inputs
// cover times near midnight, where the zone can change the day, the form with T and Z, fractions
// of a second, unreadable text and an empty value.
TEST_F(PatientFileTest, LocalDatesFollowTheZoneAndReadAsParseUtcDoes)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QString cases[] = { QStringLiteral("2025-05-31 23:30:00"),
                              QStringLiteral("2025-12-31 22:59:59"),
                              QStringLiteral("2025-03-30T00:30:00Z"),
                              QStringLiteral("2025-05-31 23:30:00.250"),
                              QStringLiteral("nonsense"),
                              QString() };
    for (const QString &utc : cases)
        EXPECT_EQ(PatientFile::localDate(utc, zone), dateFmt(parseUtc(utc))) << utc.toStdString();
}

TEST_F(PatientFileTest, ManyDatesInAZoneReadAsOneDateAtATime)
{
    // Hours across a year and around the zones' changes of offset, newest first as the file
    // reads them, then oldest first.
    QStringList times;
    const QDateTime start(QDate(2024, 12, 31), QTime(23, 30), Qt::UTC);
    // Steps of 7 hours share no factor with 24, so the hour moves on each time and all 24 come up
    // within a week of steps. The range runs a little over a year.
    for (int hours = 0; hours < 24 * 370; hours += 7)
        times << start.addSecs(qint64(hours) * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Times on both sides of Berlin's change to summer time at 01:00 UTC, others later in the
    // year, and two values that are not dates.
    times << QStringLiteral("2025-03-30T01:00:00Z") << QStringLiteral("2025-03-30 00:59:59")
          << QStringLiteral("2025-10-05 15:30:00") << QStringLiteral("2025-10-25 21:00:00")
          << QStringLiteral("nonsense") << QString();
    // The fixed-width format makes text order match time order, apart from the form with T, which
    // sorts after the plain times of its day. Going down, the unreadable word comes first and the
    // empty value last, so valid dates are read right next to invalid ones.
    std::sort(times.begin(), times.end(), std::greater<QString>());
    // The zones differ in their rules: Lord Howe shifts by half an hour, UTC not at all.
    for (const QByteArray &id : { QByteArray("Europe/Berlin"), QByteArray("Asia/Damascus"),
                                  QByteArray("Australia/Lord_Howe"), QByteArray("UTC") }) {
        SCOPED_TRACE(id.toStdString());
        const QTimeZone zone(id);
        // Stops here if the system's zone data lacks this name, as the comparisons below would
        // then prove nothing.
        ASSERT_TRUE(zone.isValid());
        for (const bool newestFirst : { true, false }) {
            // One object reads the whole list, so anything it keeps from one time must not spoil
            // the next. Each direction gets a fresh one, and localDate, which takes one time by
            // itself, gives the expected answer.
            FileDates dates(zone);
            QStringList ordered = times;
            if (!newestFirst)
                std::reverse(ordered.begin(), ordered.end());
            for (const QString &utc : ordered)
                EXPECT_EQ(dates.of(utc), PatientFile::localDate(utc, zone)) << utc.toStdString();
        }
    }
}

TEST_F(PatientFileTest, APaymentKeepsTheKeyboardsLineTheFocusAndTheScrollAndMovesNoOtherLine)
{
    const QString id = patient(QStringLiteral("سلمى"));
    for (int k = 0; k < 30; ++k)
        clinic->charge(id, { InvoiceLine { {}, QStringLiteral("كشف"), 1, 100 } }, QStringLiteral("cash"), 20);
    openFile(id);
    LineList *account = screen->body()->accountPanel()->list();
    ASSERT_EQ(account->count(), 30);
    // Down to the fifth invoice with the keyboard.
    account->setFocus(Qt::TabFocusReason);
    // Four presses lead to row 4, so the list must have made row 0 current when it took the focus.
    for (int k = 0; k < 4; ++k)
        QTest::keyClick(account, Qt::Key_Down);
    settle();
    // The line is remembered by key, not by row: the payment comes in above it and moves it from
    // row 4 to row 5.
    const QString chosen = account->line(account->currentIndex().row()).key;
    ASSERT_EQ(account->currentIndex().row(), 4);
    QScrollBar *main = screen->body()->mainScroll()->verticalScrollBar();
    const int mainAt = main->value();

    // The spies start after the file is drawn, so they count nothing but what the payment causes.
    QSignalSpy inserted(account->lines(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(account->lines(), &QAbstractItemModel::dataChanged);
    clinic->payment(id, QStringLiteral("cash"), {}, 50);
    settle();
    ASSERT_EQ(account->count(), 31);
    // One insertion, at row 0, means the model was changed in place. A reset would emit no
    // rowsInserted and would drop the current line.
    ASSERT_EQ(inserted.size(), 1);
    // The payment's line comes in; every other line stays as it was.
    EXPECT_EQ(inserted.first().at(1).toInt(), 0);
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_TRUE(account->hasFocus());
    EXPECT_EQ(account->line(account->currentIndex().row()).key, chosen);
    EXPECT_EQ(main->value(), mainAt);
    // No widget per line: the panel holds the same few widgets however long the account is.
    EXPECT_LT(screen->body()->accountPanel()->findChildren<QWidget *>().size(), 20);
}

TEST_F(PatientFileTest, TheKeyboardOpensAnInvoiceAndAVisit)
{
    const QString id = patient(QStringLiteral("ديما"));
    clinic->charge(id, { InvoiceLine { {}, QStringLiteral("كشف"), 1, 100 } }, QStringLiteral("cash"));
    clinic->payment(id, QStringLiteral("cash"), {}, 10);
    // Started through the clinic and not the button, so the file is opened with the visit already
    // in its list.
    const QString visitId = clinic->startVisit(id);
    openFile(id);
    LineList *account = screen->body()->accountPanel()->list();
    ASSERT_EQ(account->count(), 2);
    account->setFocus(Qt::TabFocusReason);
    QTest::keyClick(account, Qt::Key_Return); // the payment: nothing opens
    settle();
    EXPECT_FALSE(shown<QDialog>());
    // Moves from the payment to the invoice below it, where the same key that did nothing before
    // must open the dialog.
    QTest::keyClick(account, Qt::Key_Down);
    QTest::keyClick(account, Qt::Key_Return);
    settle();
    QDialog *invoice = shown<QDialog>();
    ASSERT_TRUE(invoice);
    // Closes the invoice before the visits list takes the focus and the next key.
    invoice->reject();
    settle();

    LineList *visits = screen->body()->visitsPanel()->list();
    ASSERT_EQ(visits->count(), 1);
    visits->setFocus(Qt::TabFocusReason);
    // Space opens a line just as Return does; the invoice above covers the one key and this visit
    // the other.
    QTest::keyClick(visits, Qt::Key_Space);
    settle();
    EXPECT_EQ(qobject_cast<QLabel *>(stack->top())->text(), visitId);
}
