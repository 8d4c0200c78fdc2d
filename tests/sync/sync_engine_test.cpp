// Push, pull and apply between two computers of one clinic, over HTTP to the reference service.
#include "api.h"
#include "desk_test_access.h"
#include "sync_fixture.h"
#include "sync_pass.h"
#include "test_tables.h"
#include "turn_trace.h"

#include <QFile>
#include <QTimer>

namespace {

using TestTables::appointments;
using TestTables::invoices;
using TestTables::lines;
using TestTables::patients;
using TestTables::prescriptions;
using TestTables::visits;
const QString attachmentsTable = QStringLiteral("cl_attachments");

// An invoice with its lines, written as the clinic writes it: one transaction.
QString newInvoice(Desk &desk, const QString &patientId, int number, const QList<double> &prices)
{
    // The id returned by the lambda comes out through tx as the result of newInvoice. Passing &tx
    // to both inserts puts the invoice and its lines into this transaction.
    return desk.db().tx([&](Tx &tx) {
        // The sum is taken before the insert because the invoice row carries it. Prices { 100, 50
        // } give a subtotal and total of 150, and with paid at 0 the whole 150 stays owed, which
        // the balance checks in the tests rely on.
        double total = 0;
        for (double price : prices)
            total += price;
        const QString id = desk.db().insert(invoices,
                                            { { QStringLiteral("patient_id"), patientId },
                                              { QStringLiteral("number"), number },
                                              { QStringLiteral("subtotal"), total },
                                              { QStringLiteral("total"), total },
                                              { QStringLiteral("paid"), 0 } },
                                            &tx);
        // The lines follow the invoice because they store its id. Quantity is 1, so a line's total
        // equals its price.
        for (double price : prices)
            desk.db().insert(lines,
                             { { QStringLiteral("invoice_id"), id },
                               { QStringLiteral("name"), QStringLiteral("كشف") },
                               { QStringLiteral("qty"), 1 },
                               { QStringLiteral("price"), price },
                               { QStringLiteral("total"), price } },
                             &tx);
        return id;
    });
}

// What each turn of the event loop did, by the marks the program set in it: a timer that fires
// at every turn collects the marks set since it last fired.
class TurnRecorder
{
public:
    TurnRecorder()
    {
        // Marking is switched on before the timer starts, so the first beat already has marks to
        // collect.
        TurnTrace::setEnabled(true);
        m_beat.setInterval(0);
        // The lambda reaches the recorder through this. The timer is a member, so the connection
        // ends with the object.
        QObject::connect(&m_beat, &QTimer::timeout, [this] {
            QStringList turn;
            for (const TurnTrace::Mark &mark : TurnTrace::take())
                turn << QString::fromUtf8(mark.what);
            // Turns that set no mark are left out, so the size of turns is not the number of times
            // the loop turned, and no entry is an empty list.
            if (!turn.isEmpty())
                turns << turn;
        });
        m_beat.start();
    }
    ~TurnRecorder() { TurnTrace::setEnabled(false); }
    // A copy could not work: QTimer is not copyable, and the connected lambda points at this one
    // object.
    TurnRecorder(const TurnRecorder &) = delete;
    TurnRecorder &operator=(const TurnRecorder &) = delete;

    QList<QStringList> turns;

private:
    QTimer m_beat;
};

// Ordering by id makes the lists of two computers directly comparable, whatever order the lines
// were written in.
QStringList lineIds(Desk &desk, const QString &invoiceId)
{
    QStringList ids;
    for (const Row &line :
         desk.db().q(QStringLiteral("SELECT id FROM cl_invoice_lines WHERE invoice_id = ? ORDER BY id"),
                     { invoiceId }))
        ids << s(line.value(QStringLiteral("id")));
    return ids;
}

} // namespace

// Adds nothing to SyncFixture; it gives these tests their suite name, and the helpers they share,
// such as linked, sync, pull, row and dirty, come from the base.
class SyncEngine : public SyncFixture
{
};

// Both computers create rows before either syncs, then both edit, and after each round the two
// stores must agree. The order a, b, a matters in both rounds: A's first run cannot bring what B
// has not sent yet, so A needs a second one.
TEST_F(SyncEngine, TwoComputersConvergeBothWays)
{
    Desk &a = linked(clinic.doctor);
    Desk &b = linked(clinic.doctor);

    const QString patient = newPatient(a, QStringLiteral("سارة خليل"), 1);
    const QString invoice = newInvoice(a, patient, 1, { 100, 50 });
    // B has not synced yet, so this appointment names a patient that B's own store does not hold
    // at this moment.
    const QString appointment = b.db().insert(appointments,
                                              { { QStringLiteral("patient_id"), patient },
                                                { QStringLiteral("status"), QStringLiteral("booked") } });
    sync(a);
    sync(b);
    sync(a);

    for (Desk *desk : { &a, &b }) {
        ASSERT_TRUE(row(*desk, patients, patient));
        EXPECT_EQ(s(row(*desk, patients, patient)->value(QStringLiteral("name"))),
                  QStringLiteral("سارة خليل"));
        EXPECT_EQ(i(row(*desk, invoices, invoice)->value(QStringLiteral("total"))), 150);
        EXPECT_EQ(lineIds(*desk, invoice).size(), 2);
        EXPECT_TRUE(row(*desk, appointments, appointment));
        EXPECT_EQ(desk->pending, 0);
        EXPECT_EQ(dirty(*desk, patients, patient), 0);
    }
    // Two lines on each side could still be different lines; equal ids show that they kept their
    // identity on the way.
    EXPECT_EQ(lineIds(a, invoice), lineIds(b, invoice));
    // The service owns the balance: the unpaid invoice shows on both computers.
    EXPECT_EQ(i(row(b, patients, patient)->value(QStringLiteral("balance"))), 150);

    // Edits, a new set of lines and a hard deletion travel too.
    b.db().update(patients, patient, { { QStringLiteral("phone"), QStringLiteral("0933000111") } });
    // The old lines, the new line and the new total change in one transaction, so the store never
    // holds the 80 line beside the old total of 150.
    a.db().tx([&](Tx &tx) {
        tx.exec(QStringLiteral("DELETE FROM cl_invoice_lines WHERE invoice_id = ?"), { invoice });
        a.db().insert(lines,
                      { { QStringLiteral("invoice_id"), invoice },
                        { QStringLiteral("name"), QStringLiteral("تنظيف") },
                        { QStringLiteral("qty"), 1 },
                        { QStringLiteral("price"), 80 },
                        { QStringLiteral("total"), 80 } },
                      &tx);
        a.db().update(invoices, invoice, { { QStringLiteral("total"), 80 } }, &tx);
    });
    a.db().remove(appointments, appointment);
    sync(a);
    sync(b);
    sync(a);

    for (Desk *desk : { &a, &b }) {
        EXPECT_EQ(s(row(*desk, patients, patient)->value(QStringLiteral("phone"))),
                  QStringLiteral("0933000111"));
        // The new set replaces the old one: the lines of 100 and 50 are gone and the one of 80 is
        // left. Adding the arriving lines to those already there would give three.
        EXPECT_EQ(lineIds(*desk, invoice).size(), 1);
        EXPECT_FALSE(row(*desk, appointments, appointment));
        EXPECT_EQ(desk->pending, 0);
    }
    EXPECT_EQ(
        s(b.db()
              .one(QStringLiteral("SELECT name FROM cl_invoice_lines WHERE invoice_id = ?"), { invoice })
              ->value(QStringLiteral("name"))),
        QStringLiteral("تنظيف"));
}

// An edit made while a push is under way must not be taken as sent when that push is confirmed.
// The patient goes through three names: the first is synced, the second is in the held push, and
// the third is written before the reply.
TEST_F(SyncEngine, SecondEditDuringPushInTheSameSecondStaysDirty)
{
    Desk &a = linked(clinic.doctor);
    Desk &b = linked(clinic.doctor);
    const QString patient = newPatient(a, QStringLiteral("أول"));
    sync(a);

    // The clock stands still, so both edits carry the same updated_at.
    a.db().update(patients, patient, { { QStringLiteral("name"), QStringLiteral("ثانٍ") } });
    // The gate is shared between the test and the fault: the push stops at the service until the
    // test calls open(), which makes the overlap certain instead of a matter of timing.
    const auto gate = std::make_shared<FaultGate>();
    service().fault(QStringLiteral("push"), Fault::held(gate));
    auto run = a.syncNow();
    // Waiting turns the event loop, which the running sync needs to get its request out. Once the
    // gate is reached the push has left with the second name, so the next update falls between
    // request and reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->reached() > 0; }, 30000));
    a.db().update(patients, patient, { { QStringLiteral("name"), QStringLiteral("ثالث") } });
    gate->open();
    QCoro::waitFor(std::move(run));

    // The reply confirms the second name, but the row now holds the third. With equal updated_at
    // values a comparison of times would see no difference, clear the mark and leave the third
    // name unsent.
    EXPECT_GT(dirty(a, patients, patient), 0);
    EXPECT_EQ(s(row(a, patients, patient)->value(QStringLiteral("name"))), QStringLiteral("ثالث"));

    sync(a);
    sync(b);
    EXPECT_EQ(dirty(a, patients, patient), 0);
    EXPECT_EQ(s(row(b, patients, patient)->value(QStringLiteral("name"))), QStringLiteral("ثالث"));
}

// The edit here falls inside a pull, not a push: B's request for changes is held, B renames the
// patient, and then the answer with A's name and the new balance is let through.
TEST_F(SyncEngine, EditMadeWhileAnotherComputersChangeArrivesIsKept)
{
    Desk &a = linked(clinic.doctor);
    Desk &b = linked(clinic.doctor);
    const QString patient = newPatient(a, QStringLiteral("مريم"));
    sync(a);
    sync(b);

    // A renames the patient and bills her; B renames her while A's change is on its way to B.
    a.db().update(patients, patient, { { QStringLiteral("name"), QStringLiteral("من أ") } });
    newInvoice(a, patient, 1, { 70 });
    sync(a);

    const auto gate = std::make_shared<FaultGate>();
    service().fault(QStringLiteral("changes"), Fault::held(gate));
    auto run = b.syncNow();
    // The rename below must come after B's run has reached its request for changes. Made earlier,
    // it could go out with a push of the same run and there would be no conflict to test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->reached() > 0; }, 30000));
    b.db().update(patients, patient, { { QStringLiteral("name"), QStringLiteral("من ب") } });
    gate->open();
    QCoro::waitFor(std::move(run));

    // B keeps its own name and takes only the service's balance.
    EXPECT_EQ(s(row(b, patients, patient)->value(QStringLiteral("name"))), QStringLiteral("من ب"));
    // The two fields of one row have different owners: the name stays B's, while the balance of 70
    // from A's invoice is taken although the row is dirty.
    EXPECT_EQ(i(row(b, patients, patient)->value(QStringLiteral("balance"))), 70);
    EXPECT_GT(dirty(b, patients, patient), 0);

    // B goes first so that its name reaches the service before A asks for changes.
    sync(b);
    sync(a);
    EXPECT_EQ(s(row(a, patients, patient)->value(QStringLiteral("name"))), QStringLiteral("من ب"));
    EXPECT_EQ(i(row(a, patients, patient)->value(QStringLiteral("balance"))), 70);
}

// A syncs first and so keeps file number 7 and invoice number 1. B's push then brings the same
// numbers, and B must end up with others, clean rows and one log entry for each of the two.
TEST_F(SyncEngine, ClashingNumbersAreRenumberedAndLogged)
{
    Desk &a = linked(clinic.doctor);
    Desk &b = linked(clinic.doctor);

    // Both computers number offline from the same local state.
    const QString patientA = newPatient(a, QStringLiteral("على أ"), 7);
    newInvoice(a, patientA, 1, { 10 });
    const QString patientB = newPatient(b, QStringLiteral("على ب"), 7);
    const QString invoiceB = newInvoice(b, patientB, 1, { 20 });
    sync(a);
    // Taken after B's rows are written and just before its sync, so that the difference of two
    // counts the entries of this run alone.
    const qsizetype logBefore = b.log.size();
    sync(b);

    const qint64 fileNo = i(row(b, patients, patientB)->value(QStringLiteral("file_no")));
    const qint64 number = i(row(b, invoices, invoiceB)->value(QStringLiteral("number")));
    EXPECT_NE(fileNo, 7);
    EXPECT_NE(number, 1);
    // The new numbers leave the rows clean, so they are not waiting to be sent a second time.
    EXPECT_EQ(dirty(b, patients, patientB), 0);
    EXPECT_EQ(dirty(b, invoices, invoiceB), 0);

    ASSERT_EQ(b.log.size(), logBefore + 2);
    // The newest entries stand at the front, so the first two are this run's. Keying them by table
    // keeps the test free of the order in which patients and invoices were logged.
    QMap<QString, QVariantMap> byTable;
    for (qsizetype k = 0; k < 2; ++k)
        byTable.insert(s(b.log.at(k).toMap().value(QStringLiteral("table"))), b.log.at(k).toMap());
    const QVariantMap invoiceEntry = byTable.value(invoices);
    EXPECT_EQ(s(invoiceEntry.value(QStringLiteral("type"))), QStringLiteral("renumbered"));
    EXPECT_EQ(s(invoiceEntry.value(QStringLiteral("id"))), invoiceB);
    EXPECT_EQ(s(invoiceEntry.value(QStringLiteral("text"))),
              QStringLiteral("فاتورة أُعطي الرقم ") + QString::number(number)
                  + QStringLiteral(" لأن رقمه استُخدم على جهاز آخر"));
    EXPECT_EQ(s(byTable.value(patients).value(QStringLiteral("text"))),
              QStringLiteral("ملف مريض أُعطي الرقم ") + QString::number(fileNo)
                  + QStringLiteral(" لأن رقمه استُخدم على جهاز آخر"));

    // The log survives in the store, newest first.
    const QVariantList stored
        = b.db().getJson(QStringLiteral("sync_log"))->value(QStringLiteral("list")).toList();
    ASSERT_EQ(stored.size(), b.log.size());
    EXPECT_EQ(stored.first().toMap().value(QStringLiteral("text")),
              b.log.first().toMap().value(QStringLiteral("text")));

    sync(a);
    // A also receives B's invoice under its new number, so both computers show the same one.
    EXPECT_EQ(i(row(a, invoices, invoiceB)->value(QStringLiteral("number"))), number);
}

// A row the service refuses for lack of rights must not stay waiting. The computer logs the
// refusal, marks the row clean and has nothing pending, and the visit does not reach the doctor's
// computer.
TEST_F(SyncEngine, ReceptionVisitIsRejectedLoggedAndMarkedClean)
{
    Desk &doctor = linked(clinic.doctor);
    Desk &reception = linked(clinic.reception);
    const QString visit
        = reception.db().insert(visits, { { QStringLiteral("status"), QStringLiteral("open") } });
    sync(reception);

    // The log is newest first, so the refusal just received is its first entry. The check for an
    // empty log comes before first(), which needs at least one element.
    ASSERT_FALSE(reception.log.isEmpty());
    const QVariantMap entry = reception.log.first().toMap();
    EXPECT_EQ(s(entry.value(QStringLiteral("type"))), QStringLiteral("rejected"));
    EXPECT_EQ(s(entry.value(QStringLiteral("text"))),
              QStringLiteral("لم يُقبل سجل من الزيارات: ليس من صلاحيات هذا المستخدم"));
    EXPECT_EQ(s(entry.value(QStringLiteral("table"))), visits);
    EXPECT_EQ(s(entry.value(QStringLiteral("id"))), visit);
    EXPECT_EQ(dirty(reception, visits, visit), 0);
    EXPECT_EQ(reception.pending, 0);

    sync(doctor);
    EXPECT_FALSE(row(doctor, visits, visit));
}

// Both appointments are deleted on the service, and B differs on them in one point: it has an
// unsent note on one. That one survives the pull and the other is removed.
TEST_F(SyncEngine, ServiceDeletionSparesRowsWithUnsentChanges)
{
    Desk &a = linked(clinic.doctor);
    Desk &b = linked(clinic.doctor);
    const QString kept
        = a.db().insert(appointments, { { QStringLiteral("status"), QStringLiteral("booked") } });
    const QString gone
        = a.db().insert(appointments, { { QStringLiteral("status"), QStringLiteral("booked") } });
    sync(a);
    sync(b);

    b.db().update(appointments, kept, { { QStringLiteral("notes"), QStringLiteral("اتصل قبل الموعد") } });
    a.db().remove(appointments, kept);
    a.db().remove(appointments, gone);
    sync(a);
    // A pull alone, so that B's note is still unsent when the deletions arrive.
    pull(b);

    ASSERT_TRUE(row(b, appointments, kept));
    EXPECT_EQ(s(row(b, appointments, kept)->value(QStringLiteral("notes"))),
              QStringLiteral("اتصل قبل الموعد"));
    // The spared row stays dirty, so its note is still waiting to go out.
    EXPECT_GT(dirty(b, appointments, kept), 0);
    EXPECT_FALSE(row(b, appointments, gone));
}

// The number of rows is one more than a push takes, so a single run has to go round again: 401
// rows leave as 400 and then 1.
TEST_F(SyncEngine, FourHundredAndOneRowsGoOutInTwoPushesOfOneRun)
{
    Desk &a = linked(clinic.doctor);
    Desk &b = linked(clinic.doctor);
    a.db().tx([&](Tx &tx) {
        for (int k = 0; k < 401; ++k)
            a.db().insert(patients,
                          { { QStringLiteral("name"), QStringLiteral("مريض %1").arg(k) },
                            { QStringLiteral("file_no"), k + 1 } },
                          &tx);
    });
    // Empties the journal so that the pushes counted below belong to the run that follows.
    service().clearJournal();
    sync(a);

    const QList<JournalEntry> pushes = service().journal(QStringLiteral("push"));
    ASSERT_EQ(pushes.size(), 2);
    EXPECT_EQ(pushes.at(0).json().value(QStringLiteral("tables")).toObject().value(patients).toArray().size(),
              400);
    EXPECT_EQ(pushes.at(1).json().value(QStringLiteral("tables")).toObject().value(patients).toArray().size(),
              1);
    EXPECT_EQ(a.pending, 0);
    EXPECT_EQ(service().rowCount(clinic.workspaceId, patients), 401);

    sync(b);
    EXPECT_EQ(i(b.db().scalar(QStringLiteral("SELECT COUNT(*) FROM cl_patients"))), 401);
}

TEST_F(SyncEngine, PushWithNothingToSendMakesNoRequestAndWorkspaceEditsGoAlone)
{
    Desk &a = linked(clinic.doctor);
    service().clearJournal();
    // Calls the push step by itself, without the rest of a sync, to show that an empty store of
    // changes causes no request.
    QCoro::waitFor(DeskTestAccess::push(a));
    EXPECT_TRUE(service().journal(QStringLiteral("push")).isEmpty());

    a.changeWorkspace({ { QStringLiteral("phone"), QStringLiteral("011 222 333") } });
    QCoro::waitFor(DeskTestAccess::push(a));
    const QList<JournalEntry> pushes = service().journal(QStringLiteral("push"));
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject message = pushes.first().json();
    // An absent key also reads as an empty object here, so these two checks accept either form.
    // The deletions, in contrast, must be present as an array.
    EXPECT_TRUE(message.value(QStringLiteral("tables")).toObject().isEmpty());
    EXPECT_TRUE(message.value(QStringLiteral("children")).toObject().isEmpty());
    EXPECT_TRUE(message.value(QStringLiteral("deletions")).isArray());
    EXPECT_EQ(message.value(QStringLiteral("workspace")).toObject().value(QStringLiteral("phone")).toString(),
              QStringLiteral("011 222 333"));
    EXPECT_FALSE(message.contains(QStringLiteral("files")));
    // The workspace edit waits in the store under this key; once the push has gone through, the
    // key is gone and the edit is not sent again.
    EXPECT_FALSE(a.db().get(QStringLiteral("workspace_changes")));
}

// A new computer downloads the workspace in three pages, and the test watches three things: which
// requests carry resume, how the progress rises, and that no cursor is stored before the last page
// has been shown. A cursor stored earlier would make a broken download look complete.
TEST_F(SyncEngine, ThreePagesStoreTheFirstCursorOnceAfterTheLast)
{
    Desk &a = linked(clinic.doctor);
    a.db().tx([&](Tx &tx) {
        for (int k = 0; k < 12; ++k)
            a.db().insert(patients,
                          { { QStringLiteral("name"), QStringLiteral("ص %1").arg(k) },
                            { QStringLiteral("file_no"), k + 1 } },
                          &tx);
    });
    sync(a);

    // Counts the rows of every table in the schema, not just the 12 patients, because the pages
    // cover the whole workspace. Adding 2 before dividing rounds up: 14 rows give a page size of 5
    // and pages of 5, 5 and 4.
    int rows = 0;
    for (const TableDef &def : Schema::forKind())
        rows += service().rowCount(clinic.workspaceId, def.name);
    service().setPageSize((rows + 2) / 3); // the whole workspace comes in three pages
    service().clearJournal();

    QTemporaryDir dir;
    std::unique_ptr<Desk> fresh = Desk::boot(dir.filePath(QStringLiteral("fresh.db")));
    QCoro::waitFor(fresh->link(clinic.doctor.email, service().url(), clinic.doctor.password, clinic.slug));
    QList<double> progress;
    QList<bool> cursorStored;
    // Each notification with a progress value records whether the cursor exists at that moment, so
    // the two lists run in step and share their indexes.
    QObject::connect(fresh.get(), &Desk::changed, fresh.get(), [&] {
        if (fresh->progress) {
            progress << *fresh->progress;
            cursorStored << fresh->db().get(QStringLiteral("cursor")).has_value();
        }
    });
    QCoro::waitFor(fresh->firstSync());

    // Only the new computer's requests: the first one's own sync loop may pull meanwhile.
    const QString freshToken = fresh->api->token.value_or(QString());
    // Picks requests by the device token in their header. It is called again after settle, when
    // the journal has grown.
    const auto freshPages = [this, &freshToken] {
        QList<JournalEntry> own;
        for (const JournalEntry &entry : service().journal(QStringLiteral("changes")))
            if (entry.header(QStringLiteral("X-Device-Token")) == freshToken)
                own << entry;
        return own;
    };
    const QList<JournalEntry> pages = freshPages();
    ASSERT_GE(pages.size(), 3);
    const QList<JournalEntry> firstSyncPages = pages.mid(0, 3);
    EXPECT_FALSE(firstSyncPages.at(0).query.contains(QStringLiteral("resume")));
    EXPECT_TRUE(firstSyncPages.at(1).query.contains(QStringLiteral("resume")));
    EXPECT_TRUE(firstSyncPages.at(2).query.contains(QStringLiteral("resume")));
    // The first notification is the "preparing" one, then one per page up to the last (later
    // ones, such as the notices', repeat the last value); the cursor is absent throughout.
    const qsizetype last = progress.indexOf(1.0);
    // Four notifications in all up to the first 1.0: preparing at index 0, then the three pages at
    // 1, 2 and 3.
    ASSERT_EQ(last, 3);
    EXPECT_EQ(progress.at(0), 0.0);
    EXPECT_GE(progress.at(1), 0.05);
    EXPECT_LE(progress.at(1), progress.at(2));
    EXPECT_LE(progress.at(2), 1.0);
    EXPECT_FALSE(cursorStored.mid(0, last + 1).contains(true));
    EXPECT_EQ(fresh->stage, Stage::ready);
    EXPECT_FALSE(fresh->progress);

    const std::optional<QString> cursor = fresh->db().get(QStringLiteral("cursor"));
    ASSERT_TRUE(cursor);
    settle(*fresh);
    // Skips the three download pages. The next request must start from the cursor just read, which
    // shows that the stored value is the one really used.
    const QList<JournalEntry> later = freshPages().mid(3);
    ASSERT_FALSE(later.isEmpty());
    EXPECT_EQ(later.first().query.value(QStringLiteral("since")), *cursor);
    EXPECT_EQ(i(fresh->db().scalar(QStringLiteral("SELECT COUNT(*) FROM cl_patients"))), 12);
    // The test inserts no drugs itself, so these rows show that the first sync fills this table as
    // well.
    EXPECT_GT(i(fresh->db().scalar(QStringLiteral("SELECT COUNT(*) FROM drugs"))), 0);
}

// One run has to divide attachments by the size of their files, not just by the number of rows,
// and a row whose file cannot be read must not hold up the others.
TEST_F(SyncEngine, AttachmentBytesAreSpreadOverPushesOfOneRun)
{
    Desk &a = linked(clinic.doctor);
    const QByteArray bytes(7 * 1024 * 1024, 'x'); // three of these exceed one push's share
    QStringList ids;
    for (int k = 0; k < 3; ++k) {
        const QString path = QDir(QDir::homePath()).filePath(QStringLiteral("scan%1.pdf").arg(k));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const QString id = a.db().insert(attachmentsTable,
                                         { { QStringLiteral("title"), QStringLiteral("صورة %1").arg(k) },
                                           { QStringLiteral("size"), bytes.size() } });
        // The path is kept in the local store under the row's id and is not a field of the row;
        // the push finds the file through it.
        a.db().put(QStringLiteral("file:") + id, path);
        ids << id;
    }
    // A row whose file is missing still goes, without bytes.
    const QString missing
        = a.db().insert(attachmentsTable, { { QStringLiteral("title"), QStringLiteral("مفقود") } });
    a.db().put(QStringLiteral("file:") + missing,
               QDir(QDir::homePath()).filePath(QStringLiteral("gone.pdf")));

    service().clearJournal();
    sync(a);

    const QList<JournalEntry> pushes = service().journal(QStringLiteral("push"));
    ASSERT_EQ(pushes.size(), 2);
    const QJsonObject first = pushes.at(0).json();
    const QJsonObject second = pushes.at(1).json();
    // Two files of 7 MiB fit into the first push and the third would bring it to 21 MiB, so it
    // waits for the second. The three rows here are those two and the one without a file; the
    // postponed row travels together with its bytes.
    EXPECT_EQ(first.value(QStringLiteral("files")).toObject().size(), 2);
    EXPECT_EQ(first.value(QStringLiteral("tables")).toObject().value(attachmentsTable).toArray().size(), 3);
    EXPECT_EQ(second.value(QStringLiteral("files")).toObject().size(), 1);
    EXPECT_EQ(second.value(QStringLiteral("tables")).toObject().value(attachmentsTable).toArray().size(), 1);
    // A file the service does not have counts as empty, so it shows up as size 0 against 7340032,
    // with its id in the message.
    for (const QString &id : ids)
        EXPECT_EQ(service().file(clinic.workspaceId, id).value_or(QByteArray()).size(), bytes.size())
            << qPrintable(id);
    EXPECT_EQ(a.pending, 0);
}

// The member is switched off on the service while signed in here. The next pull must lock the
// computer, drop the user, show the reason and delete what is stored under the member's address.
TEST_F(SyncEngine, RemovedOrInactiveMemberIsSignedOutByThePull)
{
    Desk &reception = linked(clinic.reception);
    // Planted so that its disappearance can be checked at the end. The address is lower-cased in
    // the key, and both places must build it the same way.
    reception.db().put(QStringLiteral("pw:") + clinic.reception.email.toLower(), QStringLiteral("{}"));
    service().setMemberActive(clinic.workspaceId, clinic.reception.id, false);
    pull(reception);

    EXPECT_EQ(reception.stage, Stage::locked);
    EXPECT_FALSE(reception.user);
    EXPECT_EQ(reception.lockMessage.value_or(QString()),
              QStringLiteral("أُوقف دخولك إلى ") + clinic.name + QStringLiteral(". راجع الطبيب المسؤول."));
    EXPECT_FALSE(reception.db().get(QStringLiteral("pw:") + clinic.reception.email.toLower()));
}

// A page of 300 changed invoices has to replace the lines of 299 and leave the one that B changed
// itself entirely alone, wherever in the page it stands.
TEST_F(SyncEngine, LargePageIsAppliedInSlicesAndKeepsDirtyParentsLines)
{
    Desk &a = linked(clinic.doctor);
    Desk &b = linked(clinic.doctor);
    const QString patient = newPatient(a, QStringLiteral("كثير الفواتير"));
    QStringList ids;
    for (int k = 0; k < 300; ++k)
        ids << newInvoice(a, patient, k + 1, { 10 });
    sync(a);
    sync(b);

    // A replaces every invoice's line; B changes the lines of one invoice late in the page.
    a.db().tx([&](Tx &tx) {
        for (const QString &id : std::as_const(ids)) {
            tx.exec(QStringLiteral("DELETE FROM cl_invoice_lines WHERE invoice_id = ?"), { id });
            a.db().insert(lines,
                          { { QStringLiteral("invoice_id"), id },
                            { QStringLiteral("name"), QStringLiteral("جديد") },
                            { QStringLiteral("qty"), 2 },
                            { QStringLiteral("price"), 10 },
                            { QStringLiteral("total"), 20 } },
                          &tx);
            // The replaced line is 2 at 10, so the invoice total moves from 10 to 20 along with
            // it.
            a.db().update(invoices, id, { { QStringLiteral("total"), 20 } }, &tx);
        }
    });
    sync(a);
    const QString local = ids.at(290);
    // B adds a line of 5 to the original one of 10 and sets the total to 15. Updating the invoice
    // marks it dirty, and that mark is what protects its lines during the pull.
    b.db().tx([&](Tx &tx) {
        b.db().insert(lines,
                      { { QStringLiteral("invoice_id"), local },
                        { QStringLiteral("name"), QStringLiteral("محلي") },
                        { QStringLiteral("qty"), 1 },
                        { QStringLiteral("price"), 5 },
                        { QStringLiteral("total"), 5 } },
                      &tx);
        b.db().update(invoices, local, { { QStringLiteral("total"), 15 } }, &tx);
    });

    service().setPageSize(1000); // every changed invoice in one page
    pull(b);

    const auto names = [&b](const QString &invoice) {
        QStringList list;
        for (const Row &line :
             b.db().q(QStringLiteral("SELECT name FROM cl_invoice_lines WHERE invoice_id = ? ORDER BY name"),
                      { invoice }))
            list << s(line.value(QStringLiteral("name")));
        return list;
    };
    // Samples the first and last invoice and two neighbours in between. Index 290 is B's own and
    // is checked separately below.
    for (int k : { 0, 249, 250, 299 }) {
        EXPECT_EQ(names(ids.at(k)), QStringList { QStringLiteral("جديد") }) << k;
        EXPECT_EQ(i(row(b, invoices, ids.at(k))->value(QStringLiteral("total"))), 20) << k;
    }
    // The original line and B's addition are both there and A's replacement is not: the lines of a
    // dirty invoice are neither replaced nor mixed with those that arrive.
    EXPECT_EQ(names(local), QStringList({ QStringLiteral("كشف"), QStringLiteral("محلي") }));
    EXPECT_EQ(i(row(b, invoices, local)->value(QStringLiteral("total"))), 15);
    EXPECT_GT(dirty(b, invoices, local), 0);
}

// A pull must leave room for the rest of the program, so its work is cut into slices and the marks
// collected by TurnRecorder show how they fell into turns of the event loop.
TEST_F(SyncEngine, EverySliceOfAPullHasATurnOfTheLoopToItself)
{
    Desk &a = linked(clinic.doctor);
    Desk &b = linked(clinic.doctor);
    quiet(b);
    QStringList ids;
    a.db().tx([&](Tx &tx) {
        for (int k = 0; k < 120; ++k)
            ids << a.db().insert(patients,
                                 { { QStringLiteral("name"), QStringLiteral("مريض %1").arg(k) },
                                   { QStringLiteral("file_no"), k + 1 } },
                                 &tx);
    });
    sync(a);

    service().setPageSize(40);
    // At most 15 rows of one table in a turn of the event loop.
    const ScopedValue<qsizetype> cap(SyncPass::pullSliceCap, 15);
    const std::optional<QString> cursorBefore = b.db().get(QStringLiteral("cursor"));
    QList<QStringList> turns;
    {
        TurnRecorder recorder;
        pull(b);
        // Copied out before the recorder is destroyed at the end of this block, which also
        // switches the marks off again.
        turns = recorder.turns;
    }

    // 120 rows in pages of 40, in slices of at most 15: eight slices at least. No turn holds
    // two of them, and none a page taken up and then one of its slices (a page that came while the
    // one before was applied is taken up in that one's last turn).
    const QString slice = QStringLiteral("a slice of rows applied");
    int slices = 0;
    for (const QStringList &turn : std::as_const(turns)) {
        const QString shown = turn.join(QStringLiteral(" | "));
        slices += int(turn.count(slice));
        EXPECT_LE(turn.count(slice), 1) << shown.toStdString();
        // The search for a slice starts at the page's mark, so the order within a turn counts: a
        // slice followed by a page is accepted, a page followed by a slice is not. Without a page
        // mark the index is -1 and the check passes.
        const qsizetype taken = turn.indexOf(QStringLiteral("a page taken up by the pull"));
        EXPECT_FALSE(taken >= 0 && turn.indexOf(slice, taken) >= 0) << shown.toStdString();
    }
    // Guards against an empty recording, which would pass the loop above without showing anything.
    // Eight is 120 divided by 15, the least possible however the rows are cut.
    EXPECT_GE(slices, 8);

    for (const QString &id : std::as_const(ids)) {
        ASSERT_TRUE(row(b, patients, id)) << id.toStdString();
        EXPECT_EQ(dirty(b, patients, id), 0);
    }
    // The cursor must have moved, so the sliced pull was also completed and the next one does not
    // begin at the old place.
    EXPECT_NE(b.db().get(QStringLiteral("cursor")), cursorBefore);
}
