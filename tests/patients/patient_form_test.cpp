// The new-patient and edit-patient form: what a typed birth text stores, the refusals that
// keep the dialog open, what an edit leaves alone, and the gender switch.
#include "clinic/screens/patient_pick/patient_form.h"
#include "error_box.h"
#include "patients_fixture.h"
#include "segmented.h"

namespace {

// One table of birth texts is checked twice here: straight through birthDateText, and typed into
// the real dialog with the saved row read back from cl_patients. The dialog tests start
// editPatient as a task and keep its shared state, so they can tell an open dialog (done is false)
// from a finished one. After a cancelled dialog the state holds an empty inner value; after a save
// it holds the patient's id. The fixture's click and start helpers settle pending work before
// returning, which is why the results can be read on the next line.
const QString birthRefusal
    = QStringLiteral("اكتب تاريخ الميلاد هكذا \u20681990-05-14\u2069، أو العمر بالسنوات.");

struct BirthCase
{
    QString typed;
    // An empty string is a different outcome from nothing: the text is accepted, no date is known,
    // and the form test expects a null column.
    std::optional<QString> stored; // nothing: refused
};

// Today is 2025-06-02 in the fixture.
const BirthCase birthCases[] = {
    { QStringLiteral("٣٤"), QStringLiteral("1991-01-01") },
    { QStringLiteral("0"), QStringLiteral("2025-01-01") },
    { QStringLiteral(" 1990/05/14 "), QStringLiteral("1990-05-14") },
    { QStringLiteral("١٩٩٠-٠٥-١٤"), QStringLiteral("1990-05-14") },
    { QStringLiteral("1990-05-14 10:30"), QStringLiteral("1990-05-14 10:30") },
    { QStringLiteral("1990-05-14T10:30:00Z"), QStringLiteral("1990-05-14T10:30:00Z") },
    { QString(), QString() },
    { QStringLiteral("   "), QString() },
    { QStringLiteral("14/05/1990"), std::nullopt },
    { QStringLiteral("1234"), std::nullopt },
    { QStringLiteral("19900514"), std::nullopt },
    { QStringLiteral("+1990-05-14"), std::nullopt },
    { QStringLiteral("1990-02-31"), std::nullopt },
    { QStringLiteral("1990-05-14 25:00"), std::nullopt },
    { QStringLiteral("1990-05-14x"), std::nullopt },
    { QStringLiteral("أمس"), std::nullopt },
};

} // namespace

TEST(BirthText, TypedTextToStoredValue)
{
    // Must agree with the fixture's date, because the age rows are worked out from it and both
    // tests share them: 34 gives 2025 - 34 = 1991, stored as 1 January, and 0 gives 2025-01-01.
    const QDate today(2025, 6, 2);
    for (const BirthCase &c : birthCases)
        EXPECT_EQ(birthDateText(c.typed, today), c.stored) << c.typed.toStdString();
}

class PatientFormTest : public PatientsTest
{
protected:
    // Opens the new-patient form and answers it.
    std::shared_ptr<Started<std::optional<QString>>> newPatient(const QString &name = {})
    {
        // The check below is an EXPECT because an ASSERT cannot be used in a function that returns
        // a value. Callers therefore still get the state when no dialog appeared.
        auto state = start(editPatient(window.get(), *clinic, name));
        EXPECT_TRUE(form());
        return state;
    }
};

TEST_F(PatientFormTest, BirthTextsAreStoredOrRefusedWithTheDialogOpen)
{
    for (const BirthCase &c : birthCases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Taken again for each row of the table, since the accepted rows before it have already
        // added patients.
        const double before = count(QStringLiteral("cl_patients"));
        auto state = newPatient();
        FormDialog *dialog = form();
        ASSERT_TRUE(dialog);
        // A blank name is refused with its own message, so a valid one leaves the birth text as
        // the sole reason for a refusal.
        retype(field(dialog, QStringLiteral("name")), QStringLiteral("سارة"));
        retype(field(dialog, QStringLiteral("birth")), c.typed);
        clickWidget(dialog->saveButton());
        if (!c.stored) {
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->errorBox()->isVisible(), true);
            EXPECT_EQ(dialog->error(), birthRefusal);
            EXPECT_EQ(count(QStringLiteral("cl_patients")), before);
            EXPECT_FALSE(state->done);
            // The refused dialog has to go before the next row: form() looks for a visible dialog
            // and could otherwise find this old one.
            clickWidget(dialog->cancelButton());
            EXPECT_TRUE(state->done);
            // The outer optional says that the task finished with a result; the inner one, checked
            // next, is empty because no patient was saved.
            ASSERT_TRUE(state->value);
            EXPECT_FALSE(*state->value);
            continue;
        }
        ASSERT_TRUE(state->done);
        ASSERT_TRUE(state->value && *state->value);
        // The first dereference takes the task's result, the second the id inside it.
        const Row saved = row(QStringLiteral("cl_patients"), **state->value);
        if (c.stored->isEmpty())
            EXPECT_TRUE(saved.value(QStringLiteral("birth_date")).isNull());
        else
            EXPECT_EQ(s(saved.value(QStringLiteral("birth_date"))), *c.stored);
    }
}

TEST_F(PatientFormTest, ANameOfSpacesIsRefusedAndTheTypedValuesStay)
{
    auto state = newPatient();
    FormDialog *dialog = form();
    retype(field(dialog, QStringLiteral("name")), QStringLiteral("   "));
    retype(field(dialog, QStringLiteral("phone")), QStringLiteral("0933"));
    // Ctrl+Return in the name field asks for the save without the button. Unlike clickWidget,
    // keyClick does not settle, so the next line must.
    QTest::keyClick(field(dialog, QStringLiteral("name"))->lineEdit(), Qt::Key_Return, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->error(), QStringLiteral("اكتب اسم المريض."));
    EXPECT_EQ(field(dialog, QStringLiteral("phone"))->text(), QStringLiteral("0933"));
    EXPECT_EQ(count(QStringLiteral("cl_patients")), 0);
    clickWidget(dialog->cancelButton());
}

TEST_F(PatientFormTest, SavingANewPatientStoresTheTrimmedValuesWithAFileNumber)
{
    // Takes file number 1, so the patient saved below is expected to get 2.
    patient(QStringLiteral("الأول"));
    auto state = newPatient(QStringLiteral(" ليلى "));
    FormDialog *dialog = form();
    EXPECT_EQ(dialog->titleText()->text(), QStringLiteral("مريض جديد"));
    // The name passed in is shown with its spaces; trimming shows up in the stored row, not in the
    // field.
    EXPECT_EQ(field(dialog, QStringLiteral("name"))->text(), QStringLiteral(" ليلى "));
    // Covers two changes at once: the outer spaces go, and the Arabic digits are stored as 093312.
    retype(field(dialog, QStringLiteral("phone")), QStringLiteral(" ٠٩٣٣١٢ "));
    clickWidget(dialog->saveButton());
    ASSERT_TRUE(state->done && state->value && *state->value);
    const Row saved = row(QStringLiteral("cl_patients"), **state->value);
    EXPECT_EQ(s(saved.value(QStringLiteral("name"))), QStringLiteral("ليلى"));
    EXPECT_EQ(s(saved.value(QStringLiteral("phone"))), QStringLiteral("093312"));
    EXPECT_EQ(i(saved.value(QStringLiteral("file_no"))), 2);
    EXPECT_EQ(n(saved.value(QStringLiteral("balance"))), 0);
    // The untouched choice is stored as null, while the untouched allergies text below is compared
    // with an empty string.
    EXPECT_TRUE(saved.value(QStringLiteral("gender")).isNull());
    EXPECT_EQ(saved.value(QStringLiteral("allergies")), QVariant(QString()));
}

TEST_F(PatientFormTest, AnEditKeepsTheColumnsTheFormDoesNotShow)
{
    const QString id = patientWith({ { QStringLiteral("name"), QStringLiteral("هند") },
                                     { QStringLiteral("birth_date"), QStringLiteral("1988-03-09 00:00:00") },
                                     { QStringLiteral("gender"), QStringLiteral("female") },
                                     { QStringLiteral("blood_type"), QStringLiteral("O+") },
                                     { QStringLiteral("history"), QStringLiteral("عملية 2010") },
                                     { QStringLiteral("referred_by"), QStringLiteral("د. سامر") } });
    // Serves both as the row handed to the form and as the baseline for the columns compared at
    // the end.
    const Row before = row(QStringLiteral("cl_patients"), id);
    auto state = start(editPatient(window.get(), *clinic, {}, before));
    FormDialog *dialog = form();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleText()->text(), QStringLiteral("تعديل بيانات هند"));
    EXPECT_EQ(field(dialog, QStringLiteral("birth"))->text(), QStringLiteral("1988-03-09"));
    auto *gender = dialog->findChild<Segmented *>(QStringLiteral("gender"));
    ASSERT_TRUE(gender);
    // The stored word "female" has to select the segment whose value is "f".
    EXPECT_EQ(gender->value(), QStringLiteral("f"));
    // A second click on the chosen segment clears the choice.
    clickWidget(gender, gender->segmentRect(QStringLiteral("f")).center());
    EXPECT_EQ(gender->value(), QString());
    retype(field(dialog, QStringLiteral("name")), QStringLiteral("هند علي"));
    clickWidget(dialog->saveButton());
    ASSERT_TRUE(state->done);
    // An edit returns the id it was given, so no second patient stands in for the first.
    EXPECT_EQ(state->value, std::optional<std::optional<QString>>(id));
    const Row after = row(QStringLiteral("cl_patients"), id);
    EXPECT_EQ(s(after.value(QStringLiteral("name"))), QStringLiteral("هند علي"));
    // Clearing the choice must overwrite the stored "female", not leave it in place.
    EXPECT_TRUE(after.value(QStringLiteral("gender")).isNull());
    // The form showed the date without its midnight time, and saving writes back what the field
    // shows.
    EXPECT_EQ(s(after.value(QStringLiteral("birth_date"))), QStringLiteral("1988-03-09"));
    for (const char *kept : { "blood_type", "history", "referred_by", "file_no" })
        EXPECT_EQ(after.value(QLatin1String(kept)), before.value(QLatin1String(kept))) << kept;
}

TEST_F(PatientFormTest, AShortStoredBirthDateOpensEmptyAndGenderCanBeChosen)
{
    const QString id = patientWith({ { QStringLiteral("name"), QStringLiteral("رامي") },
                                     { QStringLiteral("birth_date"), QStringLiteral("1990") } });
    auto state = start(editPatient(window.get(), *clinic, {}, row(QStringLiteral("cl_patients"), id)));
    FormDialog *dialog = form();
    // "1990" has no month or day to show, so the field starts empty, and the save below still goes
    // through because a blank birth text is accepted.
    EXPECT_EQ(field(dialog, QStringLiteral("birth"))->text(), QString());
    auto *gender = dialog->findChild<Segmented *>(QStringLiteral("gender"));
    EXPECT_EQ(gender->value(), QString());
    // The point is needed because clickWidget otherwise clicks the middle of the whole switch,
    // whichever segment lies there.
    clickWidget(gender, gender->segmentRect(QStringLiteral("m")).center());
    EXPECT_EQ(gender->value(), QStringLiteral("m"));
    clickWidget(dialog->saveButton());
    ASSERT_TRUE(state->done);
    EXPECT_EQ(text(QStringLiteral("cl_patients"), id, QStringLiteral("gender")), QStringLiteral("m"));
}

TEST_F(PatientFormTest, EscapeClosesWithoutSaving)
{
    auto state = newPatient(QStringLiteral("سامي"));
    // The key goes to the dialog itself rather than to a field in it.
    QTest::keyClick(form(), Qt::Key_Escape);
    settle();
    ASSERT_TRUE(state->done);
    EXPECT_FALSE(*state->value);
    EXPECT_EQ(count(QStringLiteral("cl_patients")), 0);
}
