// Pictures of the patients screens on the demo clinic: the list, the picker with no match,
// the form, the file as the owner and as reception sees it (and with a phone written in groups),
// and the attachments panel.
#include "clinic/edition/main.h"
#include "clinic/repo.h"
#include "clinic/screens/dental/dental_chart.h"
#include "clinic/screens/dental/dental_slot.h"
#include "clinic/screens/dental/mouth_slot.h"
#include "clinic/screens/patient_pick/patient_form.h"
#include "clinic/screens/patient_pick/pick_patient.h"
#include "clinic/screens/patients/files_panel.h"
#include "clinic/screens/patients/patient_file_body.h"
#include "clinic/screens/patients/patient_file_slots.h"
#include "clinic/screens/patients/patient_screen.h"
#include "clinic/screens/patients/patients_screen.h"
#include "clinic/screens/perio/perio_panel.h"
#include "clinic/screens/report/reports_panel.h"
#include "clinic/screens/visit/open_visit.h"
#include "data_list.h"
#include "demo_clinic_fixture.h"
#include "field.h"
#include "form_dialog.h"
#include "line_list.h"
#include "list_cursor.h"
#include "search_box.h"

#include <iostream>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

class PatientsGallery : public DemoClinicTest
{
protected:
    // The file shows the panels the program has: its screens are plugged in as at start.
    void SetUp() override
    {
        DemoClinicTest::SetUp();
        installClinicSlots();
    }

    void TearDown() override
    {
        closeWindows();
        DentalSlot::setFactory({});
        MouthSlot::setFactory({});
        setVisitPageFactory({});
        for (const auto panel : { PatientFileSlots::Panel::Perio, PatientFileSlots::Panel::Reports,
                                  PatientFileSlots::Panel::Pregnancy, PatientFileSlots::Panel::Vaccines })
            PatientFileSlots::setPanel(panel, {});
        PatientFileSlots::setReportAction({});
        DemoClinicTest::TearDown();
    }

    PatientsScreen *listPage()
    {
        PageStack *stack = openEntry(QStringLiteral("المرضى"));
        settleAll();
        return stack ? qobject_cast<PatientsScreen *>(stack->widget(0)) : nullptr;
    }

    QString demoPatient() const
    {
        return s(desk->db()
                     .one(QStringLiteral("SELECT id FROM cl_patients WHERE name = ?"),
                          { QStringLiteral("أحمد محمود العلي") })
                     .value_or(Row {})
                     .value(QStringLiteral("id")));
    }

    // Opens the demo patient's file from the list, as a click on the row does.
    PatientScreen *openDemoFile()
    {
        PatientsScreen *list = listPage();
        EXPECT_TRUE(list);
        if (!list)
            return nullptr;
        list->searchBox()->setText(QStringLiteral("أحمد محمود"));
        settleAll();
        DataList *table = list->table();
        const QRect at = table->view()->visualRect(table->model()->index(0));
        QTest::mouseClick(table->view()->viewport(), Qt::LeftButton, {}, at.center());
        settleAll();
        auto *file = qobject_cast<PatientScreen *>(PageStack::of(list)->top());
        EXPECT_TRUE(file);
        return file;
    }

    std::unique_ptr<Clinic> clinic;
};

TEST_F(PatientsGallery, List)
{
    openDemo();
    ASSERT_TRUE(listPage());
    picture(QStringLiteral("patients-list"));
}

TEST_F(PatientsGallery, PickerWithNoMatch)
{
    openDemo();
    PatientsScreen *list = listPage();
    ASSERT_TRUE(list);
    clinic = std::make_unique<Clinic>(*desk);
    pickPatient(list, *clinic);
    settleAll();
    PickPatient *picker = list->window()->findChild<PickPatient *>();
    ASSERT_TRUE(picker);
    picker->searchBox()->setText(QStringLiteral("زكريا"));
    settleAll();
    picture(QStringLiteral("patients-picker-none"));
}

TEST_F(PatientsGallery, PickerWithKeyboardSelection)
{
    openDemo();
    PatientsScreen *list = listPage();
    ASSERT_TRUE(list);
    clinic = std::make_unique<Clinic>(*desk);
    pickPatient(list, *clinic);
    settleAll();
    PickPatient *picker = list->window()->findChild<PickPatient *>();
    ASSERT_TRUE(picker);
    // Down twice from the search box: the second tile is selected, the focus stays in the box.
    QTest::keyClick(picker->searchBox(), Qt::Key_Down);
    QTest::keyClick(picker->searchBox(), Qt::Key_Down);
    settleAll();
    EXPECT_EQ(picker->cursor()->current(), 1);
    picture(QStringLiteral("patients-picker-keys"));
}

TEST_F(PatientsGallery, Form)
{
    openDemo();
    PatientsScreen *list = listPage();
    ASSERT_TRUE(list);
    clinic = std::make_unique<Clinic>(*desk);
    editPatient(list, *clinic, {}, desk->db().find(QStringLiteral("cl_patients"), demoPatient()));
    settleAll();
    picture(QStringLiteral("patients-form"));
}

TEST_F(PatientsGallery, FileForTheOwner)
{
    openDemo();
    PatientScreen *file = openDemoFile();
    ASSERT_TRUE(file);
    // The doctor's clinical column as the program shows it.
    EXPECT_TRUE(file->findChild<DentalChart *>());
    EXPECT_TRUE(file->findChild<PerioPanel *>());
    EXPECT_TRUE(file->findChild<ReportsPanel *>());
    const QList<QAbstractButton *> buttons = file->findChildren<QAbstractButton *>();
    EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(), [](const QAbstractButton *b) {
        return b->isVisible() && b->text() == QStringLiteral("تقرير طبي");
    }));
    picture(QStringLiteral("patient-file-owner"));
}

TEST_F(PatientsGallery, FileWithAPhoneInGroups)
{
    openDemo();
    desk->db().update(QStringLiteral("cl_patients"), demoPatient(),
                      { { QStringLiteral("phone"), QStringLiteral("0944 123 456") } });
    ASSERT_TRUE(openDemoFile());
    picture(QStringLiteral("patient-file-phone-in-groups"));
}

TEST_F(PatientsGallery, FileForReception)
{
    openDemo(true);
    PatientScreen *file = openDemoFile();
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->findChild<DentalChart *>());
    EXPECT_FALSE(file->findChild<PerioPanel *>());
    EXPECT_FALSE(file->findChild<ReportsPanel *>());
    picture(QStringLiteral("patient-file-reception"));
}

TEST_F(PatientsGallery, Attachments)
{
    openDemo();
    PatientScreen *file = openDemoFile();
    ASSERT_TRUE(file && file->body());
    auto *files = file->findChild<FilesPanel *>();
    ASSERT_TRUE(files);
    file->body()->mainScroll()->ensureWidgetVisible(files, 0, 0);
    settleAll();
    picture(QStringLiteral("patient-attachments"));
}

// A payment recorded in the demo patient's file at the usual window size. The time from the
// click on the dialog's save button to the file drawn again is printed, for the record; it is
// not checked (it depends on the machine).
TEST_F(PatientsGallery, PaymentInTheFile)
{
    openDemo();
    PatientScreen *file = openDemoFile();
    ASSERT_TRUE(file && file->body());
    root->resize(1360, 860);
    settleAll();
    QAbstractButton *pay = nullptr;
    for (QAbstractButton *button : file->findChildren<QAbstractButton *>())
        if (button->isVisible() && button->text() == QStringLiteral("دفعة"))
            pay = button;
    ASSERT_TRUE(pay);
    QTest::mouseClick(pay, Qt::LeftButton);
    settleAll();
    FormDialog *dialog = nullptr;
    for (FormDialog *candidate : root->window()->findChildren<FormDialog *>())
        if (candidate->isVisible())
            dialog = candidate;
    if (!dialog)
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<FormDialog *>(widget); candidate && candidate->isVisible())
                dialog = candidate;
    ASSERT_TRUE(dialog);
    auto *amount = dialog->findChild<Field *>(QStringLiteral("amount"));
    ASSERT_TRUE(amount && amount->lineEdit());
    amount->lineEdit()->selectAll();
    QTest::keyClicks(amount->lineEdit(), QStringLiteral("5000"));
    LineList *account = file->body()->accountPanel()->list();
    const int before = account->count();

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // The new line shows once the save has gone through; then the window is drawn.
    for (int turns = 0; account->count() == before && turns < 100000; ++turns)
        QCoreApplication::processEvents();
    root->repaint();
    const qint64 elapsed = clock.elapsed();
    ASSERT_EQ(account->count(), before + 1);
    std::cout << "payment in the file, click to drawn: " << elapsed << " ms" << std::endl;
    RecordProperty("payment_ms", int(elapsed));
    settleAll();
    picture(QStringLiteral("patient-file-after-payment"));
}
