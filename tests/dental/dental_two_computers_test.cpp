// The same finished dental work on two computers of one clinic, over the reference service on
// 127.0.0.1 and a real store per computer: billing it on one must keep the other from billing
// it again, and work that both billed before they synced is told to the clinic on the computers
// that see it, naming both invoices, with nothing voided.
#include "alerts.h"
#include "clinic/clinic_alerts.h"
#include "clinic/repo.h"
#include "clinic/screens/dental/dental_data.h"
#include "clinic/screens/dental/dental_plan.h"
#include "clinic/twice_billed.h"
#include "desk.h"
#include "desk_test_access.h"
#include "fake_platform.h"
#include "platform.h"
#include "scoped_globals.h"
#include "test_service.h"
#include "theme.h"
#include "toast_shown.h"
#include "wait_task.h"

#include <gtest/gtest.h>
#include <memory>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Runs two desks in one process against a local service, so a test decides exactly when each of
// them syncs. The fixture links both desks, records finished work on the first and syncs it to the
// second; the tests then bill through DentalWork or through the plan panel's button. Results are
// read from three places: each computer's own store, the service's rows, and the notifications
// caught by the fake platform. The order of syncs is what the cases depend on, since it decides
// which invoice the work ends up stamped with. Background sync is switched off while linking,
// because a run started by a timer would blur that order.
const QString kItems = QStringLiteral("cl_dental_items");
const QString kInvoices = QStringLiteral("cl_invoices");

// One linked computer: its desk with the clinic's sync hooks, as the program starts them.
struct Computer
{
    // The clinic is built on the desk. Members are destroyed in reverse order, so declaring the
    // desk first lets it outlive the clinic.
    std::unique_ptr<Desk> desk;
    std::unique_ptr<Clinic> clinic;
    // Names the store's file when linking and labels failures in loops that visit both computers.
    QString name;
};

// The patient and the window are shared state: the helpers act on whichever patient newWork()
// recorded last and whichever panel showPlan() built last.
class DentalTwoComputersTest : public ::testing::Test
{
protected:
    // The order matters: HOME points into the temporary directory before a desk boots, and the
    // service is seeded before link() uses the seeded doctor's credentials.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        installDeskFrame(*qApp);
        m_home.emplace("HOME", m_dir.path().toUtf8());
        fakes = FakePlatform::install();
        Alerts::reset();
        Alerts::init(QStringLiteral("Clinic"));
        m_service = std::make_unique<TestService>();
        seeded = m_service->seedClinic();
        link(a, QStringLiteral("a"));
        link(b, QStringLiteral("b"));

        newWork(QStringLiteral("هالة نصر"));
    }

    // Finished work of 500 on two teeth of a new patient, recorded on A and known to both.
    void newWork(const QString &name)
    {
        // Saved on A alone, so B learns of the patient and the work through the two syncs below.
        patient = a.clinic->savePatient({ { QStringLiteral("name"), name } });
        // The price is per tooth: two teeth at 250 make the 500 that the balance checks count on.
        DentalWork(*a.clinic).addDental(patient, { 16, 26 }, QStringLiteral("crown"), QStringLiteral("both"),
                                        250, QStringLiteral("done"), {});
        // A has to send before B fetches; the other way round, B would finish its run without the
        // new work.
        sync(a);
        sync(b);
        // Guards the starting point: if B did not hold both items, a later "nothing to bill" on B
        // would prove nothing.
        ASSERT_EQ(DentalWork(*b.clinic).dentalUnbilled(patient).size(), 2);
    }

    // Bills the work on that computer without a sync, nothing paid now.
    QString billHere(Computer &computer)
    {
        // An explicit zero leaves the whole 500 as debt, so the number of standing invoices can be
        // read from the patient's balance.
        return DentalWork(*computer.clinic).dentalBill(patient, QStringLiteral("cash"), 0.0);
    }

    // A set folds equal stamps together: two items on one invoice give one entry. Comparing it
    // with a single id therefore proves that both items carry that id, since an unstamped item
    // would add an entry of its own.
    QSet<QString> stamps(Computer &computer) const
    {
        QSet<QString> found;
        for (const Row &row : computer.desk->db().q(
                 QStringLiteral("SELECT invoice_id FROM cl_dental_items WHERE patient_id = ?"), { patient }))
            found.insert(s(row.value(QStringLiteral("invoice_id"))));
        return found;
    }

    // Also runs when SetUp() stopped early, so a computer may still have no desk here.
    void TearDown() override
    {
        // The panel reads the clinic and listens to the desk's store, so it goes before either of
        // them.
        window.reset();
        // Objects waiting for a deferred delete are removed now, while the desks they may refer to
        // still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (Computer *computer : { &a, &b }) {
            // A run still in progress is waited for, so the desk is not destroyed in the middle of
            // it.
            if (computer->desk)
                settle(*computer->desk);
            computer->clinic.reset();
            computer->desk.reset();
        }
        // The service goes after both desks, so the runs waited for above still had something to
        // answer them.
        m_service.reset();
        Alerts::reset();
        Platform::reset();
        m_home.reset();
    }

    // Boots a store, links it to the seeded clinic and leaves it synced and idle. The hooks are
    // attached before the link, so the first sync already passes through them.
    void link(Computer &computer, const QString &name)
    {
        computer.name = name;
        computer.desk = Desk::boot(m_dir.filePath(name + QStringLiteral(".db")));
        ASSERT_TRUE(computer.desk);
        Desk &desk = *computer.desk;
        TwiceBilled::watch(desk);
        // The hook captures the desk by reference; the desk sits on the heap behind a unique_ptr,
        // so its address stays the same.
        desk.afterSync.append([&desk] { return clinicAlerts(desk); });
        const QVariantList choices = QCoro::waitFor(
            desk.link(seeded.doctor.email, m_service->url(), seeded.doctor.password, seeded.slug));
        ASSERT_TRUE(choices.isEmpty());
        QCoro::waitFor(desk.firstSync());
        // Waits out whatever the first sync set going before the loop is stopped; otherwise a late
        // run could overlap the test's own.
        settle(desk);
        // Runs happen when the test says so: no timer and no debounce starts one.
        DeskTestAccess::stopLoop(desk);
        DeskTestAccess::setDebounce(desk, std::chrono::hours(24));
        computer.clinic = std::make_unique<Clinic>(desk);
    }

    // Spins the event loop until no run is in progress, for up to 30 seconds. A timeout is
    // recorded as a failure but does not stop the caller.
    static void settle(Desk &desk)
    {
        EXPECT_TRUE(QTest::qWaitFor([&desk] { return !desk.syncRunning(); }, 30000));
    }

    // One sync run of the computer; answers the alerts it raised, as "title | body".
    QStringList sync(Computer &computer)
    {
        // Both computers notify through the same fake platform, so the list keeps growing over the
        // test. With 2 entries already there, reading starts at index 2 and earlier alerts are not
        // counted again.
        const qsizetype before = fakes.notifications->shown.size();
        waitTask(computer.desk->syncNow());
        QStringList raised;
        for (qsizetype k = before; k < fakes.notifications->shown.size(); ++k)
            raised << fakes.notifications->shown.at(k).first + QStringLiteral(" | ")
                    + fakes.notifications->shown.at(k).second;
        return raised;
    }

    // The plan panel of the current patient on that computer, reloaded after every change of
    // its store as the chart does.
    PlanPanel *showPlan(Computer &computer)
    {
        // Replacing the window destroys the previous panel with it, so pointers to that panel or
        // its buttons must not be used after another showPlan().
        window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(window.get());
        Clinic *clinic = computer.clinic.get();
        const QString pid = patient;
        // Queries afresh on each call, so a reload shows the store as it is then and not as it was
        // when the panel was built.
        const auto items = [clinic, pid] {
            return clinic->desk.db().q(
                QStringLiteral("SELECT * FROM cl_dental_items WHERE patient_id = ? AND deleted_at IS NULL "
                               "ORDER BY created_at, rowid"),
                { pid });
        };
        const auto patientRow = [clinic, pid] {
            return clinic->desk.db().find(QStringLiteral("cl_patients"), pid).value_or(Row {});
        };
        auto *plan = new PlanPanel(*clinic, pid, items(), DentalWork(*clinic).openPlan(pid), {}, true,
                                   patientRow(), window.get());
        column->addWidget(plan);
        // The panel is the connection's context object, so destroying it also ends the connection.
        QObject::connect(&clinic->desk.db(), &LocalDb::changed, plan, [plan, clinic, pid, items, patientRow] {
            // The reload is queued, so it runs from the event loop and not inside the store's
            // change signal. Tests have to process events before they look at the panel.
            QMetaObject::invokeMethod(
                plan,
                [plan, clinic, pid, items, patientRow] {
                    plan->setData(items(), DentalWork(*clinic).openPlan(pid), patientRow());
                },
                Qt::QueuedConnection);
        });
        window->resize(1200, 700);
        window->show();
        QCoreApplication::processEvents();
        return plan;
    }

    // Finds the button by its text, hidden or not, and gives nullptr when there is none; whether
    // it can be pressed is for the caller to check.
    static QPushButton *billButton(PlanPanel *plan)
    {
        for (QPushButton *button : plan->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("فوترة المنجز"))
                return button;
        }
        return nullptr;
    }

    // Presses "فوترة المنجز" and waits until the bill (after its sync) is done.
    static void pressBill(PlanPanel *plan)
    {
        QPushButton *button = billButton(plan);
        ASSERT_TRUE(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        // Billing is asynchronous because it syncs first, so the click returns long before the
        // result is there.
        ASSERT_TRUE(QTest::qWaitFor([plan] { return !plan->isBilling(); }, 30000));
        // Lets the reloads queued by the bill reach the panel before the test inspects it.
        QCoreApplication::processEvents();
    }

    QString toastText() const { return toastShownIn(window.get()); }

    // Counts over all patients of the store, so it suits tests that stay with one patient.
    static int liveInvoices(Computer &computer)
    {
        return int(computer.desk->db().scalar(
            QStringLiteral("SELECT COUNT(*) FROM cl_invoices WHERE deleted_at IS NULL")));
    }

    // The service's invoices of the patient: (id, whether it stands).
    QHash<QString, bool> invoicesOnService()
    {
        QHash<QString, bool> found;
        // Ids are collected from both stores and looked up on the service. An invoice not sent yet
        // is left out, while a voided one stays in with false.
        for (Computer *computer : { &a, &b }) {
            for (const Row &row : computer->desk->db().q(
                     QStringLiteral("SELECT id FROM cl_invoices WHERE patient_id = ?"), { patient })) {
                const QString id = s(row.value(QStringLiteral("id")));
                const std::optional<QJsonObject> stored = m_service->row(seeded.workspaceId, kInvoices, id);
                if (stored)
                    found.insert(id, stored->value(QStringLiteral("deleted_at")).toString().isEmpty());
            }
        }
        return found;
    }

    // The patient's row must already be on the service, as it is after newWork(); the result is
    // dereferenced unchecked.
    double balanceOnService()
    {
        return m_service->row(seeded.workspaceId, QStringLiteral("cl_patients"), patient)
            ->value(QStringLiteral("balance"))
            .toDouble();
    }

    double balance(Computer &computer) const
    {
        return n(computer.desk->db()
                     .find(QStringLiteral("cl_patients"), patient)
                     ->value(QStringLiteral("balance")));
    }

    // The invoice must have reached this computer, or there is no row to read the number from.
    qint64 numberOf(Computer &computer, const QString &invoiceId) const
    {
        return i(computer.desk->db().find(kInvoices, invoiceId)->value(QStringLiteral("number")));
    }

    // Handles to the installed fakes; sync() reads the notifications through them.
    FakePlatform fakes;
    SeededClinic seeded;
    Computer a;
    Computer b;
    QString patient;
    std::unique_ptr<QWidget> window;
    TestService &service() { return *m_service; }

private:
    // Declared after the computers, so member order would remove it first; TearDown() closes the
    // stores before that happens.
    QTemporaryDir m_dir;
    std::optional<ScopedEnv> m_home;
    std::unique_ptr<TestService> m_service;
};

TEST_F(DentalTwoComputersTest, TheBillPullsFirstSoWorkBilledElsewhereIsNotBilledAgain)
{
    const QString billed = billHere(a);
    // Puts A's invoice on the service while B, which has not synced since, still holds the work as
    // unbilled.
    sync(a);

    // B still shows the work as unbilled when its press lands.
    PlanPanel *plan = showPlan(b);
    ASSERT_EQ(plan->unbilled().size(), 2);
    auto *paid = plan->findChild<QLineEdit *>(QStringLiteral("paidNow"));
    ASSERT_TRUE(paid);
    // Typed so the test can tell a refused bill from a finished one: the amount must still be in
    // the field afterwards.
    QTest::keyClicks(paid, QStringLiteral("500"));
    pressBill(plan);

    EXPECT_EQ(toastText(), QStringLiteral("لا أعمال منجزة غير مفوترة."));
    EXPECT_EQ(paid->text(), QStringLiteral("500"));
    // The one invoice is A's, brought in by the sync that the press started; a second would be B's
    // own.
    EXPECT_EQ(liveInvoices(b), 1);
    EXPECT_EQ(stamps(b), QSet<QString> { billed });
    EXPECT_TRUE(plan->unbilled().isEmpty());
    EXPECT_FALSE(billButton(plan)->isVisible());
    // B sends first and A fetches after it, so an invoice wrongly made on B would show up as a
    // second entry and a balance of 1000.
    sync(b);
    sync(a);
    EXPECT_EQ(invoicesOnService(), (QHash<QString, bool> { { billed, true } }));
    EXPECT_DOUBLE_EQ(balanceOnService(), 500);
    EXPECT_DOUBLE_EQ(balance(a), 500);
    EXPECT_DOUBLE_EQ(balance(b), 500);
}

TEST_F(DentalTwoComputersTest, OfflineTheBillGoesByWhatIsHere)
{
    PlanPanel *plan = showPlan(b);
    // Answers requests of any kind with 503, so the sync that precedes the bill fails.
    service().fault(QStringLiteral("*"), Fault { .status = 503 });
    pressBill(plan);

    EXPECT_EQ(b.desk->syncState, SyncState::offline);
    EXPECT_EQ(toastText(), QStringLiteral("صدرت الفاتورة، والباقي دين على المريض إن وُجد."));
    ASSERT_EQ(liveInvoices(b), 1);
    // The items were stamped along with the invoice, so a second press could not bill them again
    // while offline.
    EXPECT_TRUE(DentalWork(*b.clinic).dentalUnbilled(patient).isEmpty());

    service().clearFaults();
    sync(b);
    // Once the service answers again, the invoice made offline arrives there, and arrives once.
    EXPECT_EQ(invoicesOnService().size(), 1);
}

TEST_F(DentalTwoComputersTest, PressesWaitForTheSyncAndASlowOneDoesNotHoldTheBill)
{
    PlanPanel *plan = showPlan(b);
    QPushButton *button = billButton(plan);
    ASSERT_TRUE(button);

    // The sync is held: a second press (and a double click) while it runs bills nothing more.
    auto gate = std::make_shared<FaultGate>();
    service().fault(QStringLiteral("changes"), Fault::held(gate));
    QTest::mouseClick(button, Qt::LeftButton);
    // Waits until the request is really held at the gate, so the checks below run in the middle of
    // the sync.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->arrived(); }, 30000));
    EXPECT_TRUE(plan->isBilling());
    EXPECT_FALSE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseDClick(button, Qt::LeftButton);
    // The bill is written after the sync, so nothing may exist while the gate is closed.
    EXPECT_EQ(liveInvoices(b), 0);
    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !plan->isBilling(); }, 30000));
    settle(*b.desk);
    // One press and the later clicks during the hold add up to a single invoice.
    EXPECT_EQ(liveInvoices(b), 1);
    EXPECT_TRUE(button->isEnabled());
    service().clearFaults();

    // A sync that does not answer in time: the bill goes by what is here.
    newWork(QStringLiteral("رامي خوري"));
    // The patient has changed, so a new panel is needed; the old one and its button are gone after
    // this call.
    plan = showPlan(b);
    // Shortens the wait for the sync to 300 ms until the end of the test, so the timeout is
    // reached quickly.
    const ScopedLimit limit(DentalWork::catchUpMs, 300);
    // The earlier gate is already open and would hold nothing.
    gate = std::make_shared<FaultGate>();
    service().fault(QStringLiteral("changes"), Fault::held(gate));
    pressBill(plan);
    EXPECT_TRUE(gate->arrived());
    EXPECT_TRUE(b.desk->syncRunning()) << "the sync goes on by itself";
    // Counted for this patient, because the first half of the test left an invoice in the same
    // store.
    EXPECT_EQ(int(b.desk->db().scalar(QStringLiteral("SELECT COUNT(*) FROM cl_invoices WHERE patient_id = ?"),
                                      { patient })),
              1);
    // The run is still held here; without opening the gate, settle() would wait its full 30
    // seconds and fail.
    gate->open();
    settle(*b.desk);
    service().clearFaults();
}

TEST_F(DentalTwoComputersTest, WorkBilledOnBothBeforeTheySyncIsToldNamingBothInvoices)
{
    // The four rows combine who bills first with who syncs first. The outcome must follow the sync
    // order alone.
    const struct
    {
        const char *name;
        bool aBillsFirst;
        bool aSyncsFirst;
    } cases[] = {
        { "A bills first, A syncs first", true, true },
        { "A bills first, B syncs first", true, false },
        { "B bills first, A syncs first", false, true },
        { "B bills first, B syncs first", false, false },
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("مريض %1").arg(++round);
        // The first round renames the patient from SetUp(); later rounds record a new one, so
        // counts and balances start fresh each time.
        if (round > 1)
            newWork(name);
        else
            a.desk->db().update(QStringLiteral("cl_patients"), patient, { { QStringLiteral("name"), name } });
        sync(a);
        sync(b);

        QString onA;
        QString onB;
        if (c.aBillsFirst) {
            onA = billHere(a);
            onB = billHere(b);
        } else {
            onB = billHere(b);
            onA = billHere(a);
        }
        Computer &first = c.aSyncsFirst ? a : b;
        Computer &second = c.aSyncsFirst ? b : a;
        const QString firstInvoice = c.aSyncsFirst ? onA : onB;
        const QString secondInvoice = c.aSyncsFirst ? onB : onA;

        EXPECT_TRUE(sync(first).isEmpty()) << "nothing to see yet";
        // The second takes in the first's stamps over its own unsent ones, then sends its own:
        // the service keeps the second's stamps, and the second computer sees the conflict.
        const QStringList secondSees = sync(second);
        // The first computer's earlier run came before the second's stamps were sent, so it needs
        // another one to see the conflict.
        const QStringList firstSees = sync(first);
        // Numbers are read after these syncs, when both invoices are present on both computers.
        const qint64 kept = numberOf(second, secondInvoice);
        const qint64 other = numberOf(second, firstInvoice);
        ASSERT_NE(kept, other);
        // The first two numbers are sorted, the last two are not. With 1 kept and 2 the other, the
        // text names 1 and 2, says the work is on 1 and asks to void 2.
        const QString told = QStringLiteral("فوترة مكررة — ") + name + QStringLiteral(" | ")
            + QStringLiteral("فُوترت أعمال الأسنان نفسها مرتين: الفاتورتان رقم %1 و%2. الأعمال مسجّلة على "
                             "الفاتورة رقم %3، فألغِ الفاتورة رقم %4.")
                  .arg(std::min(kept, other))
                  .arg(std::max(kept, other))
                  .arg(kept)
                  .arg(other);
        EXPECT_EQ(secondSees, QStringList { told });
        EXPECT_EQ(firstSees, QStringList { told });
        EXPECT_EQ(numberOf(first, secondInvoice), kept);
        EXPECT_EQ(numberOf(first, firstInvoice), other);

        // Once per computer.
        EXPECT_TRUE(sync(second).isEmpty());
        EXPECT_TRUE(sync(first).isEmpty());

        // Nothing was voided: both invoices stand everywhere, and the balance is theirs.
        EXPECT_EQ(invoicesOnService(), (QHash<QString, bool> { { onA, true }, { onB, true } }));
        for (Computer *computer : { &a, &b }) {
            SCOPED_TRACE(computer->name.toStdString());
            EXPECT_EQ(int(computer->desk->db().scalar(
                          QStringLiteral("SELECT COUNT(*) FROM cl_invoices WHERE patient_id = ? AND "
                                         "deleted_at IS NULL"),
                          { patient })),
                      2);
            // Two unpaid invoices of 500 each, so the double billing stays visible as 1000 until
            // someone voids one.
            EXPECT_DOUBLE_EQ(balance(*computer), 1000);
            EXPECT_EQ(stamps(*computer), QSet<QString> { secondInvoice });
        }
        EXPECT_DOUBLE_EQ(balanceOnService(), 1000);
    }
}

TEST_F(DentalTwoComputersTest, VoidingTheNamedInvoiceSettlesIt)
{
    const QString onA = billHere(a);
    const QString onB = billHere(b);
    sync(a);
    // B syncs last and its stamps win, which makes A's invoice the one to void. The counts show
    // that the alert was raised once on each side.
    ASSERT_EQ(sync(b).size(), 1);
    ASSERT_EQ(sync(a).size(), 1);

    // The alert named A's invoice to void; B voids it.
    b.desk->db().remove(kInvoices, onA);
    sync(b);
    EXPECT_TRUE(sync(a).isEmpty());
    // Voiding marks the row instead of removing it, so the service still has A's invoice, now as
    // not standing.
    EXPECT_EQ(invoicesOnService(), (QHash<QString, bool> { { onA, false }, { onB, true } }));
    for (Computer *computer : { &a, &b }) {
        SCOPED_TRACE(computer->name.toStdString());
        // The items carry the stamp of B's invoice, so voiding A's does not free them for another
        // bill.
        EXPECT_TRUE(DentalWork(*computer->clinic).dentalUnbilled(patient).isEmpty())
            << "B's invoice bills it";
        EXPECT_DOUBLE_EQ(balance(*computer), 500);
        // With one invoice gone there is no longer a pair to report, so the notice clears without
        // anyone dismissing it.
        EXPECT_TRUE(TwiceBilled::notices(computer->desk->db()).isEmpty());
    }
}

} // namespace
