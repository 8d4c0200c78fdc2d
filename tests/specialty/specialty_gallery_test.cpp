// Pictures of the pregnancy and vaccination panels in the demo clinic's patient files: a
// running pregnancy, the same one ended, a woman without any, the pregnancy form, a baby's
// schedule with doses given, late, due soon and later, and a dose whose lot was typed with
// Arabic-Indic digits.
#include "clinic/repo.h"
#include "clinic/screens/patients/patient_file_body.h"
#include "clinic/screens/patients/patient_file_slots.h"
#include "clinic/screens/patients/patient_screen.h"
#include "clinic/screens/specialty/pregnancy_form.h"
#include "clinic/screens/specialty/pregnancy_panel.h"
#include "clinic/screens/specialty/specialty_slots.h"
#include "clinic/screens/specialty/vaccines_panel.h"
#include "demo_clinic_fixture.h"
#include "field.h"
#include "form_dialog.h"
#include "live.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

// Takes each panel picture from a real patient file, not from a panel built on its own. A test
// looks up a demo patient by name, pushes the file onto the page stack, finds the panel among the
// screen's children, scrolls it into view and calls picture(). The fixture owns the Clinic those
// screens are built on. It also fills the shared panel slots before the demo opens and empties
// them afterwards, so they don't carry over into the next fixture.
class SpecialtyGallery : public DemoClinicTest
{
protected:
    // The Clinic is built from *desk, so it comes last, once the demo is open.
    void SetUp() override
    {
        DemoClinicTest::SetUp();
        SpecialtySlots::install();
        openDemo();
        clinic = std::make_unique<Clinic>(*desk);
    }

    // Teardown runs in reverse: the windows showing screens built on the Clinic close first, then
    // the Clinic goes, and the base fixture ends last because the Clinic was made from its desk.
    void TearDown() override
    {
        closeWindows();
        clinic.reset();
        PatientFileSlots::setPanel(PatientFileSlots::Panel::Pregnancy, {});
        PatientFileSlots::setPanel(PatientFileSlots::Panel::Vaccines, {});
        DemoClinicTest::TearDown();
    }

    // Opens the file of the demo patient of that name from the patients entry.
    PatientScreen *openFile(const QString &name)
    {
        // An unknown name falls back to an empty row and so to an empty id, which the check below
        // reports under the patient's name.
        const QString id = s(desk->db()
                                 .one(QStringLiteral("SELECT id FROM cl_patients WHERE name = ?"), { name })
                                 .value_or(Row {})
                                 .value(QStringLiteral("id")));
        EXPECT_FALSE(id.isEmpty()) << name.toStdString();
        PageStack *stack = openEntry(QStringLiteral("المرضى"));
        if (!stack)
            return nullptr;
        auto *screen = new PatientScreen(*clinic, id);
        stack->push(screen);
        // EXPECT, since ASSERT can't be used in a function that returns a value. After a timeout
        // the screen is still returned, with the failure recorded.
        EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->live()->content() != nullptr; }, 10000));
        settleAll();
        return screen;
    }

    // Scrolls the file's main column so that the panel's top shows.
    static void scrollTo(PatientScreen *screen, QWidget *panel)
    {
        QScrollArea *column = screen->body()->mainScroll();
        // The position is measured within the scrolled widget, so it doesn't depend on where the
        // column stands now. The scroll bar clamps it: a panel at 900 with a maximum of 600 ends
        // up lower in the view, not at its top.
        column->verticalScrollBar()->setValue(panel->mapTo(column->widget(), QPoint(0, 0)).y());
        settleAll();
    }

    // Only a visible dialog counts, so nullptr also serves as proof that a dialog has closed.
    static FormDialog *dialog(const QString &name)
    {
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *found = qobject_cast<FormDialog *>(widget);
                found && found->isVisible() && found->objectName() == name)
                return found;
        return nullptr;
    }

    std::unique_ptr<Clinic> clinic;
};

TEST_F(SpecialtyGallery, PregnancyActiveThenEnded)
{
    PatientScreen *screen = openFile(QStringLiteral("مريم عبد الله الشامي"));
    ASSERT_TRUE(screen);
    auto *panel = screen->findChild<PregnancyPanel *>();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->live()->content() != nullptr; }, 10000));
    scrollTo(screen, panel);
    picture(QStringLiteral("specialty-pregnancy-active"));

    panel->edit();
    settleAll();
    FormDialog *form = dialog(QStringLiteral("pregnancyDialog"));
    ASSERT_TRUE(form);
    picture(QStringLiteral("specialty-pregnancy-form"));
    // Cancelled, not saved: the next step needs the pregnancy still running.
    form->reject();
    settleAll();

    panel->end();
    settleAll();
    FormDialog *ending = dialog(QStringLiteral("pregnancyEndDialog"));
    ASSERT_TRUE(ending);
    ending->findChild<Field *>(QStringLiteral("outcome"))
        ->lineEdit()
        ->insert(QStringLiteral("ولادة طبيعية، طفلة بصحة جيدة"));
    QTest::mouseClick(ending->saveButton(), Qt::LeftButton);
    settleAll();
    ASSERT_FALSE(dialog(QStringLiteral("pregnancyEndDialog")));
    // Scrolled again, because the ended pregnancy may lay the column out differently.
    scrollTo(screen, panel);
    picture(QStringLiteral("specialty-pregnancy-ended"));
}

TEST_F(SpecialtyGallery, PregnancyEmpty)
{
    PatientScreen *screen = openFile(QStringLiteral("هبة سليمان درويش"));
    ASSERT_TRUE(screen);
    auto *panel = screen->findChild<PregnancyPanel *>();
    ASSERT_TRUE(panel);
    scrollTo(screen, panel);
    picture(QStringLiteral("specialty-pregnancy-empty"));
}

TEST_F(SpecialtyGallery, VaccinationSchedule)
{
    PatientScreen *screen = openFile(QStringLiteral("يامن يوسف حمدان"));
    ASSERT_TRUE(screen);
    auto *panel = screen->findChild<VaccinesPanel *>();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->live());
    // The owner receives the baby's five doses and the running pregnancy.
    EXPECT_EQ(desk->db().scalar(QStringLiteral("SELECT COUNT(*) FROM cl_vaccinations")), 5);
    // Both counts cover the whole table, not one patient, so a dose or pregnancy added to the demo
    // data changes them.
    EXPECT_EQ(desk->db().scalar(QStringLiteral("SELECT COUNT(*) FROM cl_pregnancies")), 1);
    scrollTo(screen, panel);
    picture(QStringLiteral("specialty-vaccines"));
}

TEST_F(SpecialtyGallery, VaccineLotAsTyped)
{
    // A lot typed on an Arabic keyboard: Latin letters, then Arabic-Indic digits.
    desk->db().update(QStringLiteral("cl_vaccinations"),
                      s(desk->db()
                            .one(QStringLiteral("SELECT id FROM cl_vaccinations WHERE code = 'hepb-1'"))
                            .value_or(Row {})
                            .value(QStringLiteral("id"))),
                      { { QStringLiteral("lot"), QStringLiteral("HB-٩٩٢١") } });
    // Opened only after the lot is written, so the panel's first load already has it.
    PatientScreen *screen = openFile(QStringLiteral("يامن يوسف حمدان"));
    ASSERT_TRUE(screen);
    auto *panel = screen->findChild<VaccinesPanel *>();
    ASSERT_TRUE(panel);
    scrollTo(screen, panel);
    picture(QStringLiteral("specialty-vaccine-lot"));
}
