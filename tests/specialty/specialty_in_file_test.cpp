// The pregnancy and vaccination panels in the patient file as the program starts it: who gets
// which panel, by role, module, gender and age.
#include "clinic/screens/patients/patient_file_slots.h"
#include "clinic/screens/patients/patient_screen.h"
#include "clinic/screens/specialty/pregnancy_panel.h"
#include "clinic/screens/specialty/specialty_slots.h"
#include "clinic/screens/specialty/vaccines_panel.h"
#include "clinic_screen_fixture.h"
#include "list_row.h"
#include "live.h"

// Checks which panels a patient file offers by opening a real PatientScreen for each row of a
// table of cases. SpecialtySlots::install() has to run before a screen is built, and the slots are
// shared, so TearDown empties them again. Each case signs a member in, sets the modules, saves a
// patient, opens the file and compares what is visible with the table.
class SpecialtyInFileTest : public ClinicScreenTest
{
protected:
    void SetUp() override
    {
        ClinicScreenTest::SetUp();
        SpecialtySlots::install();
    }

    void TearDown() override
    {
        PatientFileSlots::setPanel(PatientFileSlots::Panel::Pregnancy, {});
        PatientFileSlots::setPanel(PatientFileSlots::Panel::Vaccines, {});
        ClinicScreenTest::TearDown();
    }
};

TEST_F(SpecialtyInFileTest, WhoSeesWhichPanel)
{
    const QStringList both { QStringLiteral("pregnancy"), QStringLiteral("vaccines") };
    // The age limit is tested from both sides: with today at 2 June 2025, a birth date of
    // 2012-06-03 still gets the vaccines panel and 2012-06-02 no longer does. Age does not hold
    // back the pregnancy panel, as the 2020 birth date with no gender shows.
    const struct
    {
        const char *member;
        QStringList modules;
        const char *gender;
        const char *birth;
        bool pregnancy;
        bool vaccines;
    } cases[] = {
        { "doc", both, "f", "1990-01-01", true, false },
        { "mgr", both, "", "2020-05-05", true, true }, // no gender recorded
        { "doc", both, "m", "2020-05-05", false, true },
        { "doc", both, "f", "2012-06-03", true, true }, // twelve until tomorrow
        { "doc", both, "f", "2012-06-02", true, false }, // thirteen today
        { "doc", both, "f", "", true, false },
        { "doc", { QStringLiteral("vaccines") }, "f", "2020-05-05", false, true },
        { "doc", {}, "f", "2020-05-05", false, false },
        { "rec", both, "f", "2020-05-05", false, false },
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(std::string(item.member) + " " + item.gender + " " + item.birth);
        signIn(QString::fromLatin1(item.member));
        // Set after signing in and before the screen is built, so the file opens with this case's
        // modules.
        desk->account.insert(QStringLiteral("modules"), item.modules);
        const QString id
            = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("سارة") },
                                    { QStringLiteral("gender"), QString::fromLatin1(item.gender) },
                                    { QStringLiteral("birth_date"), QString::fromLatin1(item.birth) } });
        auto *screen = open(new PatientScreen(*clinic, id));
        ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->live()->content() != nullptr; }, 10000));
        settle();
        auto *pregnancy = screen->findChild<PregnancyPanel *>();
        auto *vaccines = screen->findChild<VaccinesPanel *>();
        // A panel that was never created and one that is hidden both count as not shown.
        EXPECT_EQ(pregnancy && pregnancy->isVisibleTo(screen), item.pregnancy);
        EXPECT_EQ(vaccines && vaccines->isVisibleTo(screen), item.vaccines);
        if (pregnancy) {
            EXPECT_TRUE(
                QTest::qWaitFor([pregnancy] { return pregnancy->live()->content() != nullptr; }, 10000));
        }
        if (vaccines) {
            EXPECT_EQ(vaccines->findChildren<ListRow *>().size(), 21);
        }
        // The page is removed before the next case signs in as another member.
        stack->pop();
        settle();
    }
}
