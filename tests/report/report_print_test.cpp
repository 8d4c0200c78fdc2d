/*
 * Checks which way printMedicalReport takes for a report that was saved after the desk was linked.
 * Each test puts the service in a certain state, prints, and then reads two signs: the depth of
 * the page stack, where 2 means that a web window opened, and the jobs of the fake print service.
 * A fault on the sync or on the link has to end in exactly one local job, with the stack still at
 * 1.
 */
#include "clinic/repo.h"
#include "clinic/screens/report/print_medical_report.h"
#include "clinic/screens/report/report_data.h"
#include "page_stack.h"
#include "shell_fixture.h"
#include "time_limit.h"
#include "wait_task.h"
#include "warning_log.h"
#include "web/web_window.h"

#include <QVBoxLayout>

// Printing a report against the reference service: online and in sync the service's page in
// a web window (after the report has been pushed); otherwise the local A4 print-out.
class ReportPrintTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // The seeded doctor and slug are what the desk is linked with, so seeding comes first.
        seeded = service().seedClinic();
        linkAndDownload(seeded.doctor, seeded.slug);
        clinic = std::make_unique<Clinic>(*desk);
        window = new QWidget;
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The stack starts with one page, hence a depth of 1 as long as no web window is open.
        stack = new PageStack(new QWidget, window);
        layout->addWidget(stack);
        window->resize(1100, 680);
        window->show();
        const QString patient = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("أحمد") },
                                                      { QStringLiteral("gender"), QStringLiteral("m") } });
        ReportValues values;
        values.patientId = patient;
        values.kind = QStringLiteral("report");
        values.seenOn = QStringLiteral("2025-06-02");
        // Saved after the download, so the service does not have this report until a sync pushes
        // it.
        reportId = ReportWork::saveReport(*clinic, values);
    }

    void TearDown() override
    {
        // The clinic was built on the desk, so it goes before the base fixture tears down.
        clinic.reset();
        ShellFixture::TearDown();
    }

    // The local print-out's job: its kind and number, the patient and the day it was issued.
    QString jobName() const
    {
        // The number is 1 because this is the clinic's first report. The date comes from the
        // stored row, so the expected name does not depend on the day the test runs.
        return QStringLiteral("تقرير طبي 1 - أحمد - ")
            + s(desk->db()
                    .find(QStringLiteral("cl_medical_reports"), reportId)
                    .value_or(Row {})
                    .value(QStringLiteral("issued_on")));
    }

    SeededClinic seeded;
    std::unique_ptr<Clinic> clinic;
    QWidget *window = nullptr;
    PageStack *stack = nullptr;
    QString reportId;
};

TEST_F(ReportPrintTest, OnlineThePushComesFirstThenTheServicePageInAWindow)
{
    // Linking has already made requests of its own; clearing them leaves only those caused by the
    // printing.
    service().clearJournal();
    QPointer<QWidget> caller = stack->currentWidget();
    bool finished = false;
    // All values come in as parameters: a coroutine keeps its parameters in its frame, but not the
    // captures of a lambda.
    const auto run = [](QWidget *context, Clinic *repo, QString id, bool *done) -> QCoro::Task<void> {
        QCoro::Task<void> printing = printMedicalReport(context, *repo, id);
        co_await std::move(printing);
        *done = true;
    };
    // Not awaited, since it ends only after the test itself has closed the window further down.
    run(caller, clinic.get(), reportId, &finished);
    ASSERT_TRUE(QTest::qWaitFor([this] { return stack->depth() == 2; }, 20000));
    auto *shown = qobject_cast<WebWindow *>(stack->top());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title(), QStringLiteral("تقرير طبي"));
    EXPECT_TRUE(shown->url().path().endsWith(QStringLiteral("/clinic-report/") + reportId));

    // The report reached the service before its link was asked for.
    QStringList order;
    for (const JournalEntry &entry : service().journal()) {
        // Other requests are ignored. The last part of the path is kept, so a path ending in
        // "/push" is noted as "push".
        if (entry.path.endsWith(QStringLiteral("/push")) || entry.path.endsWith(QStringLiteral("/web-link")))
            order << entry.path.section(QLatin1Char('/'), -1);
    }
    // There may be more than two such requests, so only the first and the last are compared.
    ASSERT_GE(order.size(), 2);
    EXPECT_EQ(order.first(), QStringLiteral("push"));
    EXPECT_EQ(order.last(), QStringLiteral("web-link"));
    EXPECT_TRUE(
        service().row(seeded.workspaceId, QStringLiteral("cl_medical_reports"), reportId).has_value());
    EXPECT_EQ(
        service().journal(QStringLiteral("web-link")).last().json().value(QStringLiteral("path")).toString(),
        QStringLiteral("/clinic-report/") + reportId);

    // Finished only when the window has been closed; nothing printed here.
    EXPECT_FALSE(finished);
    // Going back closes the window, which lets the waiting print call return.
    shown->goBack();
    ASSERT_TRUE(QTest::qWaitFor([&finished] { return finished; }, 10000));
    EXPECT_TRUE(fakes.printing->jobs.isEmpty());
}

TEST_F(ReportPrintTest, WithoutTheServicePageTheReportPrintsHere)
{
    // The late link is held at a gate until the printing has given up on it.
    const auto late = std::make_shared<FaultGate>();
    // Each case breaks one step: the link is refused, the link is late, the push fails, or the
    // link comes back with a file address instead of a web one.
    const struct
    {
        const char *name;
        QString endpoint;
        Fault fault;
    } cases[] = {
        { "the service does not hold it", QStringLiteral("web-link"),
          fault(404, QByteArrayLiteral("{\"message\":\"لم يصل هذا التقرير إلى الخدمة بعد.\"}")) },
        { "the link comes too late", QStringLiteral("web-link"), Fault::held(late) },
        { "the sync fails (offline)", QStringLiteral("push"), fault(503) },
        { "an unsafe link", QStringLiteral("web-link"),
          fault(200, QByteArrayLiteral("{\"url\":\"file:///etc/passwd\"}")) },
    };
    // Jobs pile up over the cases, so the expected total grows by one each round, from 1 to 4.
    int printed = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new body gives every round a change to push. Otherwise the report could already be in
        // sync from an earlier round, and the fault on the push would not be met.
        desk->db().update(QStringLiteral("cl_medical_reports"), reportId,
                          { { QStringLiteral("body"), QString::fromUtf8(c.name) } });
        service().fault(c.endpoint, c.fault);
        // Declared outside the condition so that the shorter limit lasts through the print call
        // and ends with the round.
        std::optional<ScopedLimit> limit;
        if (c.fault.gate)
            limit.emplace(WebLimits::reportMs, 500); // the held link cannot come before it
        waitTask(printMedicalReport(stack->currentWidget(), *clinic, reportId));
        // Opened only after the print call has returned, so the late answer cannot win against the
        // time limit.
        if (c.fault.gate)
            c.fault.gate->open();
        // Faults of one case must not reach into the next, which breaks another step.
        service().clearFaults();
        EXPECT_EQ(stack->depth(), 1);
        ASSERT_EQ(fakes.printing->jobs.size(), ++printed);
        // Printing the same report again keeps its number, so the job's name is the same in every
        // round.
        EXPECT_EQ(fakes.printing->jobs.last().name, jobName());
    }
}

TEST_F(ReportPrintTest, ASyncWhoseFailureCannotBeLoggedIsNotedAndTheReportPrintsHere)
{
    // The sync fails at its request for changes, which gives it a failure to log.
    service().fault(QStringLiteral("changes"), fault(400, QByteArrayLiteral("{\"message\":\"مرفوض\"}")));
    // The trigger refuses any insert of the sync_log key into kv, so writing that failure down
    // fails as well. Other keys are not affected.
    desk->db().exec(QStringLiteral("CREATE TRIGGER refuse_log BEFORE INSERT ON kv WHEN NEW.k = 'sync_log' "
                                   "BEGIN SELECT RAISE(ABORT, 'the log is refused'); END"));
    // Created before the print call so that it is there when the warning is given.
    const WarningLog warnings;
    waitTask(printMedicalReport(stack->currentWidget(), *clinic, reportId));
    // The warning must name the report and carry the database's own reason, and the second failure
    // must not stop the local print-out.
    EXPECT_TRUE(warnings.has({ QStringLiteral("report"), QStringLiteral("the log is refused") }))
        << warnings.lines().join(u'\n').toStdString();
    EXPECT_EQ(stack->depth(), 1);
    ASSERT_EQ(fakes.printing->jobs.size(), 1);
    EXPECT_EQ(fakes.printing->jobs.last().name, jobName());
}
