// The pregnancy panel on the real store, driven offscreen like a user: recording, editing and
// ending a pregnancy, the form's refusals, and what the panel shows at each stage.
#include "clinic/screens/specialty/pregnancy_form.h"
#include "clinic/screens/specialty/pregnancy_panel.h"
#include "clinic_screen_fixture.h"
#include "date_field.h"
#include "error_box.h"
#include "field.h"
#include "form_dialog.h"
#include "live.h"
#include "stat_card.h"
#include "text.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

// Each test opens the panel for one female patient, works its buttons and dialogs, and then
// compares two things: the rows in cl_pregnancies and the texts on the panel. Rows a test needs
// beforehand are inserted before openPanel(). Later changes, whether saved through a form or
// written straight to the store, are followed by settle() before the panel is read.
class PregnancyPanelTest : public ClinicScreenTest
{
protected:
    // The base fixture is set up first because the patient is saved through its clinic.
    void SetUp() override
    {
        ClinicScreenTest::SetUp();
        patientId = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("هبة سليمان درويش") },
                                          { QStringLiteral("gender"), QStringLiteral("f") } });
    }

    // Puts the panel on a plain page and returns once its content has been built, so callers can
    // look for texts and buttons at once.
    PregnancyPanel *openPanel()
    {
        auto *page = new QWidget;
        auto *panel = new PregnancyPanel(*clinic, row(QStringLiteral("cl_patients"), patientId), page);
        panel->setGeometry(24, 24, 700, 320);
        open(page);
        // The content arrives later than the constructor, hence the wait. EXPECT is used because a
        // gtest ASSERT returns without a value and cannot stand in a function that returns a
        // pointer.
        EXPECT_TRUE(QTest::qWaitFor([panel] { return panel->live()->content() != nullptr; }, 10000));
        return panel;
    }

    // Searches every widget of the application by object name, so no link from the panel to its
    // dialog is needed. Hidden dialogs are passed over, which lets the tests use a null result as
    // proof that a dialog has closed.
    template<typename W = FormDialog> static W *dialog(const QString &name)
    {
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *found = qobject_cast<FormDialog *>(widget);
                found && found->isVisible() && found->objectName() == name)
                return found;
        return nullptr;
    }

    // Replaces the field's content through key events, as a user would.
    static void typeInto(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        // Selecting alone would clear nothing when the new text is empty, because no key would
        // then follow to overwrite the selection. The key press makes an empty text mean an
        // emptied field.
        QTest::keyClick(edit, Qt::Key_Backspace);
        typeText(edit, text);
    }

    // Types the text a character at a time, as a keyboard of any layout does.
    static void typeText(QWidget *target, const QString &text)
    {
        for (const QChar c : text) {
            // The key code names no key, so the edit takes what to insert from the event's text.
            // sendEvent delivers the event before it returns, which keeps the characters in order.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &release);
        }
    }

    // Reads a named value from the panel: the value of a stat card if there is one by that name,
    // otherwise a text. An absent or hidden text gives an empty string, so a test can check that a
    // line is not shown without caring how it was left out.
    static QString shown(PregnancyPanel *panel, const QString &name)
    {
        if (auto *card = panel->findChild<StatCard *>(name))
            return card->valueText()->text();
        auto *text = panel->findChild<Text *>(name);
        return text && text->isVisibleTo(panel) ? text->text() : QString();
    }

    // Reads the small line on the gestational age card, empty when it is hidden. The card is used
    // without a check, so call this while a pregnancy is running and the card exists.
    static QString note(PregnancyPanel *panel)
    {
        auto *card = panel->findChild<StatCard *>(QStringLiteral("gestationalAge"));
        // The card's texts: the value, the note, then the label.
        Text *noteText = card->findChildren<Text *>().at(1);
        return noteText->isVisibleTo(card) ? noteText->text() : QString();
    }

    // Clicks the real save button, so the form's own checks run. Callers read the store and the
    // panel right after, hence the settle() at the end.
    static void save(FormDialog *form)
    {
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        settle();
    }

    // Oldest first, so a test can tell an ended pregnancy from the newer one by its position.
    Rows pregnancies() const
    {
        return db().q(QStringLiteral("SELECT * FROM cl_pregnancies ORDER BY created_at"));
    }

    QString patientId;
};

// Takes the panel from no pregnancy to a running one. The offered buttons swap with the state:
// recording is possible while none is running, editing and ending while one is.
TEST_F(PregnancyPanelTest, RecordingAPregnancyWithArabicDigitsAndSlashes)
{
    PregnancyPanel *panel = openPanel();
    EXPECT_EQ(shown(panel, QStringLiteral("pregnancyLine")), QStringLiteral("لا حمل مسجّل."));
    EXPECT_FALSE(button(QStringLiteral("تعديل")));
    EXPECT_FALSE(button(QStringLiteral("انتهى الحمل")));

    click(QStringLiteral("تسجيل حمل"));
    FormDialog *form = dialog(QStringLiteral("pregnancyDialog"));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->titleText()->text(), QStringLiteral("تسجيل حمل"));
    auto *inputs = form->findChild<PregnancyForm *>();
    EXPECT_TRUE(inputs->lmp()->text().isEmpty());
    EXPECT_TRUE(inputs->gravida()->text().isEmpty());
    // The calendar offers the last 320 days up to today.
    EXPECT_TRUE(QTest::qWaitFor([inputs] { return inputs->lmp()->lineEdit()->hasFocus(); }, 5000));

    // Nothing typed: refused, the form stays.
    save(form);
    // The refusal appears inside the dialog, which stays open so that the same form can be filled
    // in below.
    EXPECT_EQ(form->error(), QStringLiteral("اكتب تاريخ آخر دورة أو موعد الولادة المتوقع."));
    EXPECT_TRUE(form->isVisible());

    // The date is typed in Arabic digits with slashes but must be stored as 2025-03-01, so that
    // the stored form does not depend on the keyboard used.
    typeInto(inputs->lmp()->lineEdit(), QStringLiteral("٢٠٢٥/٠٣/٠١"));
    typeInto(inputs->gravida()->lineEdit(), QStringLiteral("٣"));
    typeInto(inputs->para()->lineEdit(), QStringLiteral("1"));
    typeInto(inputs->living()->lineEdit(), QStringLiteral("1"));
    typeInto(inputs->rh()->lineEdit(), QStringLiteral("−"));
    typeInto(inputs->risks()->lineEdit(), QStringLiteral(" ضغط مرتفع "));
    save(form);
    // Searches again by name rather than asking the old pointer, so the check holds whether the
    // closed dialog is merely hidden or already deleted.
    EXPECT_FALSE(dialog(QStringLiteral("pregnancyDialog")));

    const Rows rows = pregnancies();
    ASSERT_EQ(rows.size(), 1);
    const Row &stored = rows.first();
    EXPECT_EQ(s(stored.value(QStringLiteral("patient_id"))), patientId);
    EXPECT_EQ(s(stored.value(QStringLiteral("lmp"))), QStringLiteral("2025-03-01"));
    // No delivery date was typed, so it is worked out: 1 March plus 280 days is 6 December, and
    // edd_by says it came from the last period.
    EXPECT_EQ(s(stored.value(QStringLiteral("edd"))), QStringLiteral("2025-12-06"));
    EXPECT_EQ(s(stored.value(QStringLiteral("edd_by"))), QStringLiteral("lmp"));
    EXPECT_EQ(i(stored.value(QStringLiteral("gravida"))), 3);
    // The abortions field was never touched, and an empty count is stored as 0.
    EXPECT_EQ(i(stored.value(QStringLiteral("abortions"))), 0);
    EXPECT_EQ(s(stored.value(QStringLiteral("rh"))), QStringLiteral("−"));
    EXPECT_EQ(s(stored.value(QStringLiteral("risks"))), QStringLiteral("ضغط مرتفع"));
    EXPECT_EQ(s(stored.value(QStringLiteral("status"))), QStringLiteral("active"));

    // At 2 June 09:00, 186 whole days before the EDD: 94 days.
    EXPECT_EQ(shown(panel, QStringLiteral("gestationalAge")), QStringLiteral("13 أسبوع و 3 يوم"));
    EXPECT_EQ(note(panel), QStringLiteral("الثلث 1"));
    // The panel shows dates with slashes, while the store keeps them with dashes.
    EXPECT_EQ(shown(panel, QStringLiteral("expectedDelivery")), QStringLiteral("2025/12/06"));
    EXPECT_EQ(shown(panel, QStringLiteral("obstetricHistory")), QStringLiteral("G3 P1 A0 L1 · Rh −"));
    EXPECT_EQ(shown(panel, QStringLiteral("riskFactors")), QStringLiteral("عوامل خطورة: ضغط مرتفع"));
    EXPECT_TRUE(button(QStringLiteral("تعديل")));
    EXPECT_TRUE(button(QStringLiteral("انتهى الحمل")));
    EXPECT_FALSE(button(QStringLiteral("تسجيل حمل")));
}

// Runs every refusal through one open dialog, since a refused save leaves it in place. The dates
// fail for different reasons: a day that does not exist, a missing part, plain words. In the
// second row the delivery date is good, yet the unreadable last period still stops the save.
TEST_F(PregnancyPanelTest, UnreadableDatesAreRefusedAndKept)
{
    openPanel();
    const struct
    {
        const char *lmp;
        const char *edd;
        const char *error;
    } cases[] = {
        { "2025-02-30", "", "اكتب تاريخ آخر دورة هكذا \u20682025-03-07\u2069." },
        { "2025-13", "2025-11-20", "اكتب تاريخ آخر دورة هكذا \u20682025-03-07\u2069." },
        { "2025-03-01", "قريباً", "اكتب موعد الولادة المتوقع هكذا \u20682025-03-07\u2069." },
        { "", "2025/11/31", "اكتب موعد الولادة المتوقع هكذا \u20682025-03-07\u2069." },
    };
    click(QStringLiteral("تسجيل حمل"));
    FormDialog *form = dialog(QStringLiteral("pregnancyDialog"));
    ASSERT_TRUE(form);
    auto *inputs = form->findChild<PregnancyForm *>();
    for (const auto &item : cases) {
        typeInto(inputs->lmp()->lineEdit(), QString::fromUtf8(item.lmp));
        typeInto(inputs->edd()->lineEdit(), QString::fromUtf8(item.edd));
        save(form);
        EXPECT_EQ(form->error(), QString::fromUtf8(item.error)) << item.lmp << "|" << item.edd;
        EXPECT_TRUE(form->isVisible());
        // Both fields must still hold exactly what was typed, slashes included, so the user can
        // correct it instead of starting again.
        EXPECT_EQ(inputs->lmp()->text(), QString::fromUtf8(item.lmp));
        EXPECT_EQ(inputs->edd()->text(), QString::fromUtf8(item.edd));
    }
    // Counted after all the attempts: none of the refused saves may have written a row.
    EXPECT_EQ(count(QStringLiteral("cl_pregnancies")), 0);
    // A refused form does not close by itself, so the test closes it.
    form->reject();
    settle();
}

// The form opens with the stored delivery date already in its field. On saving, that date counts
// as typed, so it is kept and edd_by changes from "lmp" to "manual".
TEST_F(PregnancyPanelTest, EditingStartsFromTheStoredValuesAndKeepsTheTypedDelivery)
{
    // The counts other than gravida are left out on purpose of the checks below, which expect them
    // to read as 0 in both the form and the panel.
    db().insert(QStringLiteral("cl_pregnancies"),
                { { QStringLiteral("patient_id"), patientId },
                  { QStringLiteral("lmp"), QStringLiteral("2025-03-01") },
                  { QStringLiteral("edd"), QStringLiteral("2025-12-06") },
                  { QStringLiteral("edd_by"), QStringLiteral("lmp") },
                  { QStringLiteral("gravida"), 2 },
                  { QStringLiteral("rh"), QStringLiteral("+") },
                  { QStringLiteral("status"), QStringLiteral("active") } });
    PregnancyPanel *panel = openPanel();
    click(QStringLiteral("تعديل"));
    FormDialog *form = dialog(QStringLiteral("pregnancyDialog"));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->titleText()->text(), QStringLiteral("تعديل الحمل"));
    auto *inputs = form->findChild<PregnancyForm *>();
    EXPECT_EQ(inputs->lmp()->text(), QStringLiteral("2025-03-01"));
    EXPECT_EQ(inputs->edd()->text(), QStringLiteral("2025-12-06"));
    EXPECT_EQ(inputs->gravida()->text(), QStringLiteral("2"));
    // An existing pregnancy shows 0 for a count it lacks, whereas the form for a new one starts
    // with its fields empty.
    EXPECT_EQ(inputs->para()->text(), QStringLiteral("0"));
    EXPECT_EQ(inputs->rh()->text(), QStringLiteral("+"));

    // A moved period does not move the typed delivery date.
    typeInto(inputs->lmp()->lineEdit(), QStringLiteral("2025-03-05"));
    typeInto(inputs->gravida()->lineEdit(), QStringLiteral("3"));
    save(form);
    EXPECT_FALSE(dialog(QStringLiteral("pregnancyDialog")));
    const Rows rows = pregnancies();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(s(rows.first().value(QStringLiteral("lmp"))), QStringLiteral("2025-03-05"));
    // Working the date out again from 5 March would have given 2025-12-10.
    EXPECT_EQ(s(rows.first().value(QStringLiteral("edd"))), QStringLiteral("2025-12-06"));
    EXPECT_EQ(s(rows.first().value(QStringLiteral("edd_by"))), QStringLiteral("manual"));
    EXPECT_EQ(shown(panel, QStringLiteral("obstetricHistory")), QStringLiteral("G3 P0 A0 L0 · Rh +"));
    // The row has no risk factors, so the line must not appear with its label alone.
    EXPECT_TRUE(shown(panel, QStringLiteral("riskFactors")).isEmpty());
}

// Follows one patient through ending a pregnancy and starting the next, checking that the second
// is a new row and does not overwrite the first.
TEST_F(PregnancyPanelTest, EndingThenANewPregnancy)
{
    db().insert(QStringLiteral("cl_pregnancies"),
                { { QStringLiteral("patient_id"), patientId },
                  { QStringLiteral("edd"), QStringLiteral("2025-06-20") },
                  { QStringLiteral("status"), QStringLiteral("active") } });
    PregnancyPanel *panel = openPanel();
    click(QStringLiteral("انتهى الحمل"));
    FormDialog *ending = dialog(QStringLiteral("pregnancyEndDialog"));
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->titleText()->text(), QStringLiteral("انتهاء الحمل"));
    // The clock passes midnight while the dialog is open. The end date must be the day of saving,
    // 3 June, not 2 June when the dialog was opened.
    setNow(QStringLiteral("2025-06-03 00:10"));
    save(ending); // with an empty outcome
    EXPECT_FALSE(dialog(QStringLiteral("pregnancyEndDialog")));
    Rows rows = pregnancies();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(s(rows.first().value(QStringLiteral("status"))), QStringLiteral("ended"));
    EXPECT_EQ(s(rows.first().value(QStringLiteral("ended_on"))), QStringLiteral("2025-06-03"));
    EXPECT_EQ(s(rows.first().value(QStringLiteral("outcome"))), QString());
    // Without an outcome the sentence stops after the date, with no dangling dash.
    EXPECT_EQ(shown(panel, QStringLiteral("pregnancyLine")),
              QStringLiteral("آخر حمل انتهى \u20682025/06/03\u2069."));
    EXPECT_FALSE(button(QStringLiteral("تعديل")));

    // An outcome is shown after the date.
    db().update(QStringLiteral("cl_pregnancies"), s(rows.first().value(QStringLiteral("id"))),
                { { QStringLiteral("outcome"), QStringLiteral("ولادة قيصرية") } });
    // The row was changed directly in the store, so this also checks that the open panel picks up
    // the change without being reopened.
    settle();
    EXPECT_EQ(shown(panel, QStringLiteral("pregnancyLine")),
              QStringLiteral("آخر حمل انتهى \u20682025/06/03\u2069 — ولادة قيصرية."));

    // A new pregnancy is recorded anew and shown, the ended one kept.
    setNow(QStringLiteral("2026-01-10 10:00"));
    click(QStringLiteral("تسجيل حمل"));
    FormDialog *form = dialog(QStringLiteral("pregnancyDialog"));
    ASSERT_TRUE(form);
    auto *inputs = form->findChild<PregnancyForm *>();
    // The new form must start empty and not carry over the delivery date of the ended pregnancy.
    EXPECT_TRUE(inputs->edd()->text().isEmpty());
    typeInto(inputs->edd()->lineEdit(), QStringLiteral("٢٠٢٦/٠٨/٠١"));
    save(form);
    rows = pregnancies();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(s(rows.at(0).value(QStringLiteral("status"))), QStringLiteral("ended"));
    EXPECT_EQ(s(rows.at(1).value(QStringLiteral("status"))), QStringLiteral("active"));
    // With just a delivery date typed, the last period stays null. It is not worked backwards from
    // the delivery.
    EXPECT_TRUE(rows.at(1).value(QStringLiteral("lmp")).isNull());
    EXPECT_EQ(s(rows.at(1).value(QStringLiteral("edd_by"))), QStringLiteral("manual"));
    EXPECT_EQ(shown(panel, QStringLiteral("expectedDelivery")), QStringLiteral("2026/08/01"));
    EXPECT_TRUE(button(QStringLiteral("انتهى الحمل")));
}

// Age and delivery date are judged separately: an unreadable date blanks both, while one too far
// ahead blanks the age and its note but is itself still shown.
TEST_F(PregnancyPanelTest, AnUnreadableOrFarDeliveryShowsADashWithoutNote)
{
    // Written straight to the store because the form would refuse such a text. The id is kept so
    // the same row can be changed under the open panel.
    const QString id = db().insert(QStringLiteral("cl_pregnancies"),
                                   { { QStringLiteral("patient_id"), patientId },
                                     { QStringLiteral("edd"), QStringLiteral("soon") },
                                     { QStringLiteral("status"), QStringLiteral("active") } });
    PregnancyPanel *panel = openPanel();
    EXPECT_EQ(shown(panel, QStringLiteral("gestationalAge")), QStringLiteral("—"));
    EXPECT_TRUE(note(panel).isEmpty());
    EXPECT_EQ(shown(panel, QStringLiteral("expectedDelivery")), QStringLiteral("—"));
    // With no blood factor stored, the Rh part is left off the line, while missing counts show as
    // 0.
    EXPECT_EQ(shown(panel, QStringLiteral("obstetricHistory")), QStringLiteral("G0 P0 A0 L0"));

    // More than 280 days ahead: the age would be negative.
    db().update(QStringLiteral("cl_pregnancies"), id,
                { { QStringLiteral("edd"), QStringLiteral("2026-03-12") } });
    settle();
    EXPECT_EQ(shown(panel, QStringLiteral("gestationalAge")), QStringLiteral("—"));
    EXPECT_TRUE(note(panel).isEmpty());
    EXPECT_EQ(shown(panel, QStringLiteral("expectedDelivery")), QStringLiteral("2026/03/12"));

    db().update(QStringLiteral("cl_pregnancies"), id,
                { { QStringLiteral("edd"), QStringLiteral("2026-03-09") } });
    settle();
    // The nearest side of the limit: 9 March is 280 calendar days away, of which 279 are whole at
    // this hour, so the age is 1 day. For 12 March it would have been 280 - 282 = -2.
    EXPECT_EQ(shown(panel, QStringLiteral("gestationalAge")), QStringLiteral("0 أسبوع و 1 يوم"));
    EXPECT_EQ(note(panel), QStringLiteral("الثلث 1"));
}
