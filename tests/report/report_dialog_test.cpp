/*
 * Fills in the report form through its widgets, then checks the rows in cl_medical_reports and the
 * PDF that reaches the fake print service. SetUp leaves one member and one patient, and visit()
 * adds past visits with the clock moved back. openDialog() returns while the form is still waiting
 * for an answer, so a test has to save or reject it and let events settle before it opens another.
 * Saving and printing finish later, so the tests poll for a print job, a list entry or a toast
 * before they read results.
 */
#include "clinic/screens/report/medical_report_form.h"
#include "clinic/screens/report/new_medical_report.h"
#include "clinic/screens/report/report_data.h"
#include "clinic/screens/report/reports_panel.h"
#include "clinic_screen_fixture.h"
#include "date_field.h"
#include "dropdown.h"
#include "error_box.h"
#include "field.h"
#include "form_dialog.h"
#include "live.h"
#include "pdf_reader.h"
#include "segmented.h"
#include "text.h"
#include "toast.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

// The report dialog and the reports panel on the real store, offline (no service): saving,
// what is stored, and the A4 print-out that follows.
class ReportDialogTest : public ClinicScreenTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because desk and clinic, used right below, come from it.
        ClinicScreenTest::SetUp();
        // This member's id is expected later in doctor_id, and the name on the print-out.
        desk->members = { QVariantMap { { QStringLiteral("id"), QStringLiteral("doc") },
                                        { QStringLiteral("role"), QStringLiteral("owner") },
                                        { QStringLiteral("name"), QStringLiteral("د. سامر") } } };
        patientId = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("سلمى") },
                                          { QStringLiteral("gender"), QStringLiteral("f") },
                                          { QStringLiteral("birth_date"), QStringLiteral("1995-01-10") } });
        // The dialog and the panel take the patient's whole row, not the id, so it is read back
        // after saving.
        patientRow = row(QStringLiteral("cl_patients"), patientId);
    }

    // A visit of the patient started at the given local time, with a diagnosis, plan and
    // invoice lines.
    QString visit(const QString &at, const QString &diagnosis, const QString &plan,
                  const QStringList &lines = {})
    {
        // The clock moves before startVisit so that the visit is dated by "at": 2025-05-20 10:00
        // here becomes 2025-05-20 in the form's date of attendance.
        setNow(at);
        const QString id = clinic->startVisit(patientId);
        VisitValues values;
        values.diagnosis = diagnosis;
        values.plan = plan;
        clinic->saveVisit(id, values);
        // Without lines nothing is charged, and a draft made from such a visit has no treatment
        // line.
        if (!lines.isEmpty()) {
            QList<InvoiceLine> invoice;
            // A name passed twice gives two invoice lines; the draft test relies on this to see a
            // repeated service named once.
            for (const QString &name : lines)
                invoice << InvoiceLine { {}, name, 1, 1000 };
            // The visit's id ties the invoice to it, which is how the draft finds the treatments
            // of that visit.
            clinic->charge(patientId, invoice, QStringLiteral("cash"), 0, id);
        }
        clinic->finishVisit(id);
        // Back to the day the tests treat as today, so that a dialog opened next proposes
        // 2025-06-02 where no visit is chosen.
        setNow(QStringLiteral("2025-06-02 09:00"));
        return id;
    }

    // Opens the dialog (not awaited) and answers it.
    FormDialog *openDialog(const QString &visitId = {})
    {
        // The returned task is not kept: the dialog is answered by the test itself, so waiting for
        // it here would never end.
        newMedicalReport(stack->currentWidget(), *clinic, patientRow, visitId);
        settle();
        // The lookup goes by object name, so an earlier dialog that is still alive could be
        // returned in place of the new one.
        return window->findChild<FormDialog *>(QStringLiteral("medicalReportDialog"));
    }

    static MedicalReportForm *formOf(FormDialog *dialog) { return dialog->findChild<MedicalReportForm *>(); }

    static void typeInto(QLineEdit *edit, const QString &text)
    {
        edit->selectAll();
        edit->insert(text);
    }

    QString patientId;
    Row patientRow;
};

// With no visits there is nothing to choose from, so visitChoice() is null and the form falls back
// to its defaults: a sick leave of one day starting today.
TEST_F(ReportDialogTest, WithoutVisitsNoVisitChoiceAnEmptyBodyAndToday)
{
    FormDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleText()->text(), QStringLiteral("تقرير طبي — سلمى"));
    EXPECT_EQ(dialog->saveButton()->text(), QStringLiteral("حفظ وطباعة"));
    MedicalReportForm *form = formOf(dialog);
    EXPECT_FALSE(form->visitChoice());
    EXPECT_EQ(form->kind(), QStringLiteral("sick_leave"));
    EXPECT_TRUE(form->body()->text().isEmpty());
    EXPECT_EQ(form->seenOn()->text(), QStringLiteral("2025-06-02"));
    EXPECT_EQ(form->restFrom()->text(), QStringLiteral("2025-06-02"));
    EXPECT_EQ(form->restDays()->text(), QStringLiteral("1"));
    // The kind decides which fields show: a sick leave has rest days and hides the times.
    EXPECT_TRUE(form->restDays()->isVisible());
    EXPECT_FALSE(form->fromTime()->isVisible());
    dialog->reject();
    settle();
}

TEST_F(ReportDialogTest, DraftFromTheVisitAndNoVisit)
{
    // The first service is charged twice but the draft names it once, giving two names from three
    // lines. The plan is empty, so the draft has no recommendations line.
    const QString older = visit(QStringLiteral("2025-05-20 10:00"), QStringLiteral("التهاب لوزات"), QString(),
                                { QStringLiteral("كشف"), QStringLiteral("كشف"), QStringLiteral("تحليل") });
    // The spaces around the diagnosis must be gone both in the draft and in the drop-down entry.
    visit(QStringLiteral("2025-05-28 11:00"), QStringLiteral(" زكام "), QStringLiteral("راحة وسوائل"));
    FormDialog *dialog = openDialog();
    MedicalReportForm *form = formOf(dialog);
    ASSERT_TRUE(form->visitChoice());
    // The newest visit is proposed.
    EXPECT_EQ(form->body()->text(), QStringLiteral("التشخيص: زكام\nتوصيات واقتراحات: راحة وسوائل"));
    EXPECT_EQ(form->seenOn()->text(), QStringLiteral("2025-05-28"));
    QComboBox *combo = form->visitChoice()->comboBox();
    // Two visits and the "no visit" entry, which comes first; the visits follow with the newest at
    // index 1 and the older one at index 2.
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("بدون زيارة"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("\u20682025/05/28\u2069 — زكام"));

    // Picking the older visit in the drop-down.
    combo->setCurrentIndex(2);
    // Qt emits activated only when the user picks an entry, not for setCurrentIndex, so the signal
    // is sent by hand to stand for the user's choice.
    Q_EMIT combo->activated(2);
    EXPECT_EQ(form->body()->text(), QStringLiteral("التشخيص: التهاب لوزات\nالعلاج: كشف، تحليل"));
    EXPECT_EQ(form->seenOn()->text(), QStringLiteral("2025-05-20"));
    // The start of the rest follows the chosen visit too, not only the date of attendance.
    EXPECT_EQ(form->restFrom()->text(), QStringLiteral("2025-05-20"));

    // Choosing no visit takes the drafted text away again and puts the date back to today.
    form->chooseVisit(std::nullopt);
    EXPECT_TRUE(form->body()->text().isEmpty());
    EXPECT_EQ(form->seenOn()->text(), QStringLiteral("2025-06-02"));
    dialog->reject();
    settle();
    // From a given visit the dialog proposes that one.
    dialog = openDialog(older);
    // The newest visit would be proposed by default, so getting the older id shows that the
    // argument wins.
    EXPECT_EQ(formOf(dialog)->visitId(), older);
    dialog->reject();
    settle();
}

TEST_F(ReportDialogTest, ValidationKeepsTheDialogOpen)
{
    FormDialog *dialog = openDialog();
    MedicalReportForm *form = formOf(dialog);
    // The rows in turn: a date without its day, zero rest days, rest without a start, a time
    // written with a dot, and an hour past 23. Both attendance rows also have zero rest days and
    // no start, yet the message expected is the one about the time.
    const struct
    {
        const char *kind;
        const char *seen;
        const char *rest;
        const char *restFrom;
        const char *from;
        const char *to;
        const char *error;
    } cases[] = {
        { "sick_leave", "2025-06", "1", "2025-06-02", "", "", "اكتب تاريخ المراجعة." },
        { "sick_leave", "2025-06-02", "0", "2025-06-02", "", "", "اكتب عدد أيام الراحة وتاريخ بدايتها." },
        { "sick_leave", "2025-06-02", "2", "", "", "", "اكتب عدد أيام الراحة وتاريخ بدايتها." },
        { "attendance", "2025-06-02", "0", "", "4.30", "", "اكتب الوقت هكذا \u206816:30\u2069." },
        { "attendance", "2025-06-02", "0", "", "16:30", "25:00", "اكتب الوقت هكذا \u206816:30\u2069." },
    };
    for (const auto &c : cases) {
        // One dialog serves every row, so all fields are set each time; otherwise a wrong value
        // from one row would still be there in the next.
        form->setKind(QString::fromUtf8(c.kind));
        form->seenOn()->setText(QString::fromUtf8(c.seen));
        form->restDays()->setText(QString::fromUtf8(c.rest));
        form->restFrom()->setText(QString::fromUtf8(c.restFrom));
        form->fromTime()->setText(QString::fromUtf8(c.from));
        form->toTime()->setText(QString::fromUtf8(c.to));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        settle();
        // This has to stop the test, since the next rows go on using the same dialog.
        ASSERT_TRUE(dialog->isVisible()) << c.error;
        EXPECT_EQ(dialog->error(), QString::fromUtf8(c.error));
    }
    // Counted after all five attempts, so a row stored by any refused save would show here.
    EXPECT_EQ(count(QStringLiteral("cl_medical_reports")), 0);
    dialog->reject();
    settle();
}

TEST_F(ReportDialogTest, StoredValuesAndOneNumberSequenceThenTheA4PrintOut)
{
    // A sick leave typed in Arabic-Indic digits.
    FormDialog *dialog = openDialog();
    MedicalReportForm *form = formOf(dialog);
    // The Arabic-Indic digit three must be stored as the number 3.
    form->restDays()->setText(QStringLiteral("٣"));
    // An addressee of spaces alone is stored as null, and the print-out then uses the general "to
    // whom it may concern" line.
    form->addressedTo()->setText(QStringLiteral("  "));
    // Outer spaces are cut off while the line break inside the text stays.
    form->body()->setText(QStringLiteral("  التهاب حاد\nراحة  "));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // One click both stores and prints. The print job comes after the report is stored, so the row
    // can be read once the job is there.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !fakes.printing->jobs.isEmpty(); }, 20000));
    const Rows first = db().q(QStringLiteral("SELECT * FROM cl_medical_reports"));
    ASSERT_EQ(first.size(), 1);
    const Row sick = first.first();
    EXPECT_EQ(i(sick.value(QStringLiteral("rest_days"))), 3);
    EXPECT_EQ(s(sick.value(QStringLiteral("rest_from"))), QStringLiteral("2025-06-02"));
    EXPECT_EQ(s(sick.value(QStringLiteral("seen_on"))), QStringLiteral("2025-06-02"));
    EXPECT_EQ(s(sick.value(QStringLiteral("issued_on"))), QStringLiteral("2025-06-02"));
    EXPECT_EQ(s(sick.value(QStringLiteral("doctor_id"))), QStringLiteral("doc"));
    EXPECT_EQ(s(sick.value(QStringLiteral("body"))), QStringLiteral("التهاب حاد\nراحة"));
    EXPECT_TRUE(sick.value(QStringLiteral("addressed_to")).isNull());
    EXPECT_TRUE(sick.value(QStringLiteral("visit_id")).isNull());
    // A sick leave stores no times.
    EXPECT_TRUE(sick.value(QStringLiteral("from_time")).isNull());
    EXPECT_EQ(i(sick.value(QStringLiteral("number"))), 1);
    EXPECT_EQ(i(sick.value(QStringLiteral("_dirty"))), 1);

    // The A4 print-out, read back.
    ASSERT_EQ(fakes.printing->jobs.size(), 1);
    PdfReader pdf(fakes.printing->jobs.first().pdf);
    ASSERT_EQ(pdf.pages(), 1);
    // PDF sizes are in points, 72 to the inch: A4 is 210 by 297 mm, and 210 / 25.4 * 72 is about
    // 595, 297 / 25.4 * 72 about 842.
    EXPECT_NEAR(pdf.pageSize().width(), 595, 2);
    EXPECT_NEAR(pdf.pageSize().height(), 842, 2);
    EXPECT_TRUE(pdf.has(QStringLiteral("تقرير إجازة مرضية")));
    EXPECT_TRUE(pdf.has(QStringLiteral("إلى من يهمه الأمر")));
    EXPECT_TRUE(pdf.has(QStringLiteral("د. سامر")));
    // Both sides go through compact(), so the expected text and the page's text are compared in
    // the same form. Three days take the Arabic plural; the panel test covers the other form with
    // 11.
    EXPECT_TRUE(pdf.compact().contains(PdfReader::compact(QStringLiteral("3 أيام"))));

    // An attendance statement next: the next number, the times kept, no rest.
    dialog = openDialog();
    form = formOf(dialog);
    form->setKind(QStringLiteral("attendance"));
    form->fromTime()->setText(QStringLiteral("١٦:٣٠"));
    form->addressedTo()->setText(QStringLiteral("الجامعة"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return fakes.printing->jobs.size() == 2; }, 20000));
    // If the row is missing, an empty one takes its place, so the number check below fails instead
    // of an empty optional being read.
    const Row attendance
        = db().one(QStringLiteral("SELECT * FROM cl_medical_reports WHERE kind = 'attendance'"))
              .value_or(Row());
    EXPECT_EQ(i(attendance.value(QStringLiteral("number"))), 2);
    // The time was typed in Arabic-Indic digits and is stored in plain ones.
    EXPECT_EQ(s(attendance.value(QStringLiteral("from_time"))), QStringLiteral("16:30"));
    // The end time was left empty: an attendance statement may have a start alone, and the other
    // is stored as null.
    EXPECT_TRUE(attendance.value(QStringLiteral("to_time")).isNull());
    // The form starts with one rest day from today, but that default must not be stored for a kind
    // that has no rest.
    EXPECT_TRUE(attendance.value(QStringLiteral("rest_days")).isNull());
    EXPECT_TRUE(attendance.value(QStringLiteral("rest_from")).isNull());
    EXPECT_EQ(s(attendance.value(QStringLiteral("addressed_to"))), QStringLiteral("الجامعة"));

    // Deleted reports still count in the sequence.
    db().remove(QStringLiteral("cl_medical_reports"), s(attendance.value(QStringLiteral("id"))));
    // This report skips the dialog and is saved directly. Numbers 1 and 2 were given out and 2 has
    // just been removed, so counting the reports that are left would give 2 again; 3 is expected.
    ReportValues values;
    values.patientId = patientId;
    values.kind = QStringLiteral("report");
    values.seenOn = QStringLiteral("2025-06-02");
    const QString third = ReportWork::saveReport(*clinic, values);
    EXPECT_EQ(i(row(QStringLiteral("cl_medical_reports"), third).value(QStringLiteral("number"))), 3);
}

TEST_F(ReportDialogTest, PanelListsReportsAndAFailedPrintSaysSoWithTheReportKept)
{
    // The panel opens before any report exists, so its empty state is seen first. Its content is
    // null until the first load has finished.
    auto *panel = open(new ReportsPanel(*clinic, patientRow));
    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->live()->content() != nullptr; }, 10000));
    QStringList texts;
    for (Text *text : panel->findChildren<Text *>())
        texts << text->text();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("إجازة مرضية، أو إثبات مراجعة، أو تقرير علاج، بتوقيعك وختم العيادة.")));

    ReportValues values;
    values.patientId = patientId;
    values.kind = QStringLiteral("sick_leave");
    values.seenOn = QStringLiteral("2025-06-02");
    // Eleven is chosen for its grammar: Arabic puts the singular after 11, where 3 takes the
    // plural.
    values.restDays = 11;
    values.restFrom = QStringLiteral("2025-06-02");
    ReportWork::saveReport(*clinic, values);
    // Nobody tells the panel about the new report, so it has to notice the change in the store by
    // itself.
    ASSERT_TRUE(QTest::qWaitFor(
        [panel] {
            // The labels are looked up anew on each poll, because the panel may replace them when
            // it reloads.
            for (Text *text : panel->findChildren<Text *>()) {
                if (text->text() == QStringLiteral("تقرير إجازة مرضية \u2068#1\u2069"))
                    return true;
            }
            return false;
        },
        10000));
    // The list still holds the texts from before the report was saved, so it is gathered again.
    texts.clear();
    for (Text *text : panel->findChildren<Text *>())
        texts << text->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("\u20682025/06/02\u2069 · 11 يوماً")));

    // Set before the click, so that this print attempt is the one that fails.
    fakes.printing->dialogAnswer = FakePrintService::DialogAnswer::fail;
    QAbstractButton *print = nullptr;
    // The button is known by its tooltip; with a single report listed, the match belongs to that
    // report.
    for (QToolButton *b : panel->findChildren<QToolButton *>()) {
        if (b->toolTip() == QStringLiteral("طباعة"))
            print = b;
    }
    ASSERT_TRUE(print);
    QTest::mouseClick(print, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return ToastBar::current(window.get()) != nullptr; }, 10000));
    EXPECT_TRUE(ToastBar::current(window.get())->isError());
    // The user must learn that only the printing failed, so the message also has to say that the
    // report is saved.
    EXPECT_TRUE(ToastBar::current(window.get())->message().contains(QStringLiteral("التقرير محفوظ")));
    EXPECT_EQ(count(QStringLiteral("cl_medical_reports")), 1);
}
