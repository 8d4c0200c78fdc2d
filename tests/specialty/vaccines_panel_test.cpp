// The vaccination panel on the real store, driven offscreen: the schedule against the birth
// date, recording doses, which record of a dose counts, and the redraw at midnight.
#include "clinic/screens/specialty/vaccines_panel.h"
#include "clinic_screen_fixture.h"
#include "field.h"
#include "form_dialog.h"
#include "icon_view.h"
#include "list_row.h"
#include "live.h"
#include "text.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Tests the panel through what a user sees and does: each row's icon, colours, subtitle and
// button, and the dose form opened from it. The fixture saves a child with a chosen birth date,
// opens the panel on a bare page and reads rows by their place in the schedule. Time comes from
// the test clock, so setNow() decides which doses are late, due soon or far off. Moving the clock
// redraws nothing by itself: a reload, a saved dose or the midnight timer does that.
const QColor green { 0x0f, 0x7b, 0x6c };
// A late dose. In these tests 13 days past due is still amber and 14 days is red.
const QColor red { 0xc4, 0x30, 0x2b };
// Due soon: from 30 days ahead, through the due date, until the dose counts as late.
const QColor amber { 0x9a, 0x67, 0x00 };
// Not due for more than 30 days.
const QColor grey { 0xa5, 0xa4, 0xa0 };

} // namespace

class VaccinesPanelTest : public ClinicScreenTest
{
protected:
    // The date is passed on as typed, so a test can also save one that can't be read. All children
    // share one name; only the returned id tells them apart.
    QString child(const QString &birthDate)
    {
        return clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("يوسف إبراهيم حمدان") },
                                     { QStringLiteral("gender"), QStringLiteral("m") },
                                     { QStringLiteral("birth_date"), birthDate } });
    }

    VaccinesPanel *openPanel(const QString &patientId)
    {
        auto *page = new QWidget;
        auto *panel = new VaccinesPanel(*clinic, row(QStringLiteral("cl_patients"), patientId), page);
        // The page has no layout, so the panel needs its size set by hand.
        panel->setGeometry(24, 24, 700, 800);
        open(page);
        // Without a readable birth date the panel has no live part, and there is no content to
        // wait for.
        if (panel->live()) {
            EXPECT_TRUE(QTest::qWaitFor([panel] { return panel->live()->content() != nullptr; }, 10000));
        }
        return panel;
    }

    // Looks for a visible dose form only, so giveDose() can use it both to find the form and to
    // check that it has closed.
    static FormDialog *doseDialog()
    {
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *found = qobject_cast<FormDialog *>(widget);
                found && found->isVisible() && found->objectName() == QStringLiteral("doseDialog"))
                return found;
        return nullptr;
    }

    // A copy of what one row shows at the moment of reading. It doesn't follow later redraws, so a
    // test has to call shown() again after each change.
    struct Shown
    {
        QString icon;
        QColor color;
        QString subtitle;
        QColor subtitleColor;
        bool giveButton;
    };

    static Shown shown(VaccinesPanel *panel, int index)
    {
        ListRow *row = panel->row(index);
        EXPECT_TRUE(row) << index;
        // A missing row gives empty values and no button, so the caller's comparisons fail instead
        // of crashing on a null row.
        if (!row)
            return {};
        auto *icon = row->findChild<IconView *>();
        return { icon->name(), icon->color(), row->subtitleText()->text(), row->subtitleText()->style().color,
                 row->trailing() && row->trailing()->isVisibleTo(row) };
    }

    // Opens the dose form from the row's "أُعطي", types the batch number and saves.
    void giveDose(VaccinesPanel *panel, int index, const QString &lot)
    {
        ListRow *row = panel->row(index);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(row);
        QTest::mouseClick(qobject_cast<QPushButton *>(row->trailing()), Qt::LeftButton);
        settle();
        FormDialog *form = doseDialog();
        ASSERT_TRUE(form);
        EXPECT_EQ(form->titleText()->text(), row->titleText()->text());
        EXPECT_EQ(form->saveButton()->text(), QStringLiteral("أُعطي اليوم"));
        QLineEdit *edit = form->findChild<Field *>(QStringLiteral("lot"))->lineEdit();
        // The form must put the cursor in the lot field by itself, as nothing here clicks on it.
        EXPECT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }, 5000));
        for (const QChar c : lot) {
            // The line edit inserts the event's text, so any character can be typed without a
            // matching key code.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        settle();
        EXPECT_FALSE(doseDialog());
    }
};

TEST_F(VaccinesPanelTest, WithoutAReadableBirthDateOnlyTheHint)
{
    // No date, a day the calendar doesn't have, and a word instead of a date must all lead to the
    // same hint.
    for (const QString &birth : { QString(), QStringLiteral("2024-02-30"), QStringLiteral("قريباً") }) {
        VaccinesPanel *panel = openPanel(child(birth));
        EXPECT_FALSE(panel->live());
        EXPECT_FALSE(panel->row(0));
        auto *hint = panel->findChild<Text *>(QStringLiteral("birthDateHint"));
        ASSERT_TRUE(hint) << birth.toStdString();
        EXPECT_EQ(hint->text(),
                  QStringLiteral("أضف تاريخ ميلاد الطفل ليظهر جدول اللقاحات (الجدول الوطني السوري)."));
        EXPECT_FALSE(panel->findChild<ListRow *>());
    }
}

TEST_F(VaccinesPanelTest, GivenDueAndLateDoses)
{
    // Now 2 June 2025 09:00: the birth doses are 71 days late, the 2-month doses 10 days
    // past due (still due soon), the 4-month doses 51 days ahead.
    const QString patientId = child(QStringLiteral("2025-03-23"));
    VaccinesPanel *panel = openPanel(patientId);
    EXPECT_EQ(panel->findChildren<ListRow *>().size(), 21);
    // The first and last titles pin the order, which matters because the tests address doses by
    // index: 0 to 2 are the birth doses, 3 is a 2-month dose and 6 a 4-month one.
    EXPECT_EQ(panel->row(0)->titleText()->text(), QStringLiteral("السل (BCG)"));
    EXPECT_EQ(panel->row(20)->titleText()->text(), QStringLiteral("ثنائي كهلي (الصف السادس)"));

    Shown bcg = shown(panel, 0);
    EXPECT_EQ(bcg.icon, QStringLiteral("error"));
    EXPECT_EQ(bcg.color, red);
    // The invisible characters around the date are Unicode isolates, which keep its digits and
    // slashes in order inside right-to-left text. They are part of the expected string.
    EXPECT_EQ(bcg.subtitle, QStringLiteral("موعده \u20682025/03/23\u2069 — متأخر"));
    EXPECT_EQ(bcg.subtitleColor, red);
    EXPECT_TRUE(bcg.giveButton);
    const Shown dtp1 = shown(panel, 3);
    EXPECT_EQ(dtp1.icon, QStringLiteral("clock"));
    EXPECT_EQ(dtp1.color, amber);
    EXPECT_EQ(dtp1.subtitle, QStringLiteral("موعده \u20682025/05/23\u2069"));
    EXPECT_NE(dtp1.subtitleColor, red);
    const Shown dtp2 = shown(panel, 6);
    EXPECT_EQ(dtp2.color, grey);
    EXPECT_EQ(dtp2.subtitle, QStringLiteral("موعده \u20682025/07/23\u2069"));

    // A dose with a batch number, one without.
    giveDose(panel, 0, QStringLiteral(" A-12 "));
    giveDose(panel, 3, QString());
    // If both records carry the same creation time, the code decides, and bcg sorts before dtp-1.
    const Rows rows = db().q(QStringLiteral("SELECT * FROM cl_vaccinations ORDER BY created_at, code"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(s(rows.at(0).value(QStringLiteral("patient_id"))), patientId);
    EXPECT_EQ(s(rows.at(0).value(QStringLiteral("given_on"))), QStringLiteral("2025-06-02"));
    EXPECT_EQ(s(rows.at(0).value(QStringLiteral("user_id"))), QStringLiteral("doc"));
    // Typed with a space on each side and stored without them.
    EXPECT_EQ(s(rows.at(0).value(QStringLiteral("lot"))), QStringLiteral("A-12"));
    EXPECT_EQ(s(rows.at(1).value(QStringLiteral("code"))), QStringLiteral("dtp-1"));
    EXPECT_EQ(s(rows.at(1).value(QStringLiteral("lot"))), QString());
    EXPECT_TRUE(rows.at(1).value(QStringLiteral("notes")).isNull());
    EXPECT_TRUE(rows.at(1).value(QStringLiteral("visit_id")).isNull());

    bcg = shown(panel, 0);
    EXPECT_EQ(bcg.icon, QStringLiteral("check-circle"));
    EXPECT_EQ(bcg.color, green);
    EXPECT_EQ(bcg.subtitle, QStringLiteral("أُعطي \u20682025/06/02\u2069 · رقم الطبخة \u2068A-12\u2069"));
    EXPECT_NE(bcg.subtitleColor, red);
    EXPECT_FALSE(bcg.giveButton);
    // With no lot, the separator and the batch part are left out altogether.
    EXPECT_EQ(shown(panel, 3).subtitle, QStringLiteral("أُعطي \u20682025/06/02\u2069"));
    EXPECT_EQ(shown(panel, 1).color, red); // the other birth doses are still late
}

TEST_F(VaccinesPanelTest, AChildBornTodayAndUnknownCodes)
{
    const QString patientId = child(QStringLiteral("2025-06-02"));
    // A code outside the schedule is not shown.
    db().insert(QStringLiteral("cl_vaccinations"),
                { { QStringLiteral("patient_id"), patientId },
                  { QStringLiteral("code"), QStringLiteral("rota-1") },
                  { QStringLiteral("given_on"), QStringLiteral("2025-06-02") } });
    VaccinesPanel *panel = openPanel(patientId);
    EXPECT_EQ(panel->findChildren<ListRow *>().size(), 21);
    for (int k = 0; k < 21; ++k) {
        const Shown dose = shown(panel, k);
        // The button is offered on grey rows too, so a dose can be recorded before it is due.
        EXPECT_TRUE(dose.giveButton) << k;
        // The three birth doses fall due today, which is amber and not yet late.
        EXPECT_EQ(dose.color, k < 3 ? amber : grey) << k;
    }
    // The 2-month doses turn amber 30 days before they fall due.
    setNow(QStringLiteral("2025-07-03 00:00:01"));
    // Due on 2 August, the 2-month doses are exactly 30 days away on 3 July. The reload makes the
    // panel look at the new date.
    panel->live()->reload();
    settle();
    EXPECT_EQ(shown(panel, 3).color, amber);
}

TEST_F(VaccinesPanelTest, TheLatestRecordOfADoseCounts)
{
    const QString patientId = child(QStringLiteral("2025-03-23"));
    const auto record = [&](const QString &givenOn, const QString &lot, const QString &at) {
        // The insert below passes no creation time, so the clock has to be set first to give the
        // record its place in time.
        setNow(at);
        db().insert(QStringLiteral("cl_vaccinations"),
                    { { QStringLiteral("patient_id"), patientId },
                      { QStringLiteral("code"), QStringLiteral("bcg") },
                      { QStringLiteral("given_on"), givenOn },
                      { QStringLiteral("lot"), lot } });
    };
    // Recorded later but given earlier, then two on the same day.
    record(QStringLiteral("2025-04-10"), QStringLiteral("late-record"), QStringLiteral("2025-05-01 10:00"));
    record(QStringLiteral("2025-03-25"), QStringLiteral("early-record"), QStringLiteral("2025-04-01 10:00"));
    record(QStringLiteral("2025-04-20"), QStringLiteral("first"), QStringLiteral("2025-04-20 10:00"));
    record(QStringLiteral("2025-04-20"), QStringLiteral("second"), QStringLiteral("2025-04-20 11:00"));
    setNow(QStringLiteral("2025-06-02 09:00"));
    VaccinesPanel *panel = openPanel(patientId);
    // The latest given date wins: 20 April beats 10 April, although the 10 April dose was recorded
    // last of all, on 1 May. Of the two given on 20 April, the one recorded at 11:00 beats the one
    // from 10:00.
    EXPECT_EQ(shown(panel, 0).subtitle,
              QStringLiteral("أُعطي \u20682025/04/20\u2069 · رقم الطبخة \u2068second\u2069"));
}

TEST_F(VaccinesPanelTest, ADoseGivenJustAfterMidnightIsDatedTheNewDay)
{
    setNow(QStringLiteral("2025-06-02 23:59:50"));
    const QString patientId = child(QStringLiteral("2025-03-23"));
    VaccinesPanel *panel = openPanel(patientId);
    ListRow *bcg = panel->row(0);
    QTest::mouseClick(qobject_cast<QPushButton *>(bcg->trailing()), Qt::LeftButton);
    settle();
    FormDialog *form = doseDialog();
    ASSERT_TRUE(form);
    // Midnight passes while the form is open. The date has to be taken when the dose is saved, not
    // when the form was opened.
    setNow(QStringLiteral("2025-06-03 00:00:05"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(text(QStringLiteral("cl_vaccinations"),
                   s(db().one(QStringLiteral("SELECT id FROM cl_vaccinations"))
                         .value_or(Row {})
                         .value(QStringLiteral("id"))),
                   QStringLiteral("given_on")),
              QStringLiteral("2025-06-03"));
    EXPECT_EQ(shown(panel, 0).subtitle, QStringLiteral("أُعطي \u20682025/06/03\u2069"));
}

TEST_F(VaccinesPanelTest, RedrawsAtLocalMidnight)
{
    // Born 21 March: the 2-month doses fall due on 21 May and are more than 14 days past due
    // from the first moment of 4 June.
    setNow(QStringLiteral("2025-06-02 10:00"));
    VaccinesPanel *later = openPanel(child(QStringLiteral("2025-03-21")));
    // From 10:00 to midnight is 14 hours, here in milliseconds.
    EXPECT_EQ(later->midnightTimer()->interval(), 14 * 3600 * 1000);

    setNow(QStringLiteral("2025-06-03 23:59:59"));
    VaccinesPanel *panel = openPanel(child(QStringLiteral("2025-03-21")));
    // On 3 June the dose is 13 days past its date of 21 May; one day later it turns red.
    EXPECT_EQ(shown(panel, 3).color, amber);
    EXPECT_LE(panel->midnightTimer()->interval(), 1000);
    EXPECT_TRUE(panel->midnightTimer()->isActive());
    // The timer runs in real time and fires within about a second. The test clock must already be
    // past midnight by then, or the redraw would still see 3 June.
    setNow(QStringLiteral("2025-06-04 00:00:01"));
    // The row is looked up afresh on each try, so no pointer to it is held across the redraw.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(panel, 3).color == red; }, 10000));
    EXPECT_EQ(shown(panel, 3).subtitle, QStringLiteral("موعده \u20682025/05/21\u2069 — متأخر"));
    // And it waits for the next midnight.
    EXPECT_TRUE(panel->midnightTimer()->isActive());
    // The redraw happened one second into the new day, so the next wait is a full day less that
    // second: 86,399,000 ms.
    EXPECT_EQ(panel->midnightTimer()->interval(), 24 * 3600 * 1000 - 1000);
}
