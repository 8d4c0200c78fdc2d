// Pages of changes that a sound service never sends: the pull changes nothing they do not carry,
// keeps this computer's unsent lines, and stores no cursor it could not send back.
#include "api.h"
#include "desk_test_access.h"
#include "sync_fixture.h"
#include "sync_values.h"
#include "test_tables.h"
#include "wait_task.h"

#include <QJsonDocument>

namespace {

using TestTables::invoices;
using TestTables::lines;
using TestTables::patients;

// The next "changes" page is this body, with status 200.
Fault page(const QByteArray &body)
{
    Fault fault;
    fault.status = 200;
    fault.body = body;
    // One request uses this answer up, so later requests of the endpoint reach the service's real
    // answer again. That is why each loop below sets a page anew before its pull; a test that
    // wants the page repeated has to change this field itself.
    fault.times = 1;
    return fault;
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Serves both sides: toVariantMap() turns it into a row for a local insert, and a page carries it
// as it is, so the two have the same columns. The amounts agree with each other and with
// newInvoice: 1 × 5 gives a total of 5, which is also the invoice's total.
QJsonObject line(const QString &id, const QString &invoiceId, const QString &name)
{
    return { { QStringLiteral("id"), id },     { QStringLiteral("invoice_id"), invoiceId },
             { QStringLiteral("name"), name }, { QStringLiteral("qty"), 1 },
             { QStringLiteral("price"), 5 },   { QStringLiteral("total"), 5 } };
}

} // namespace

class SyncHostilePages : public SyncFixture
{
protected:
    // Reads the table directly and leaves out no row, so a line that a page slipped in shows up as
    // an additional name. Sorting by name makes the result comparable whatever order the rows were
    // stored in.
    QStringList lineNames(Desk &desk, const QString &invoiceId)
    {
        QStringList names;
        for (const Row &row : desk.db().q(
                 QStringLiteral("SELECT name FROM cl_invoice_lines WHERE invoice_id = ? ORDER BY name"),
                 { invoiceId }))
            names << s(row.value(QStringLiteral("name")));
        return names;
    }

    // Writes the invoice and its one line in a single transaction, so no sync can find an invoice
    // without its line. The caller picks the line's id because a page may have to name that same
    // line later; the invoice's id comes from the insert and is returned.
    QString newInvoice(Desk &desk, int number, const QString &lineId, const QString &lineName)
    {
        return desk.db().tx([&](Tx &tx) {
            // The invoice goes in first because the line needs the id that this insert returns.
            // Both inserts are handed the open transaction.
            const QString id = desk.db().insert(
                invoices, { { QStringLiteral("number"), number }, { QStringLiteral("total"), 5 } }, &tx);
            desk.db().insert(lines, line(lineId, id, lineName).toVariantMap(), &tx);
            return id;
        });
    }
};

// A key that is absent from an answer means that nothing was said about it, not that it was
// emptied. The test records what the desk knows, pulls five answers that carry nothing, and
// compares after each one. None of these pulls may throw either, since nothing here catches an
// error.
TEST_F(SyncHostilePages, AnswerThatIsNoObjectChangesNothingItDoesNotCarry)
{
    Desk &desk = linked(clinic.doctor);
    ASSERT_EQ(desk.userRole(), QStringLiteral("owner"));
    // Gives the store a list of rates, so that a page without rates has something it could wrongly
    // wipe.
    desk.db().putJson(QStringLiteral("rates"), { { QStringLiteral("list"), QVariantList { 1.5 } } });
    const QVariantList members = desk.members;
    const QVariantMap account = desk.account;
    const QVariantMap workspace = desk.workspace;
    const std::optional<QString> cursor = desk.db().get(QStringLiteral("cursor"));
    // With an empty list the comparisons below would also pass after the members had been wiped.
    ASSERT_FALSE(members.isEmpty());

    // An array, a string, no bytes at all and null are not objects; the last body is an object,
    // but without a single key.
    for (const QByteArray &body : { QByteArray("[1, 2]"), QByteArray("\"text\""), QByteArray(""),
                                    QByteArray("null"), QByteArray("{}") }) {
        SCOPED_TRACE(body.toStdString());
        service().fault(QStringLiteral("changes"), page(body));
        pull(desk);
        EXPECT_EQ(desk.members, members);
        EXPECT_EQ(desk.userRole(), QStringLiteral("owner"));
        EXPECT_EQ(desk.account, account);
        EXPECT_EQ(desk.workspace, workspace);
        // The members are kept twice, in the desk and in its store. Both are compared, because a
        // wiped store would not show in the desk's own list.
        EXPECT_EQ(desk.db().getJson(QStringLiteral("members"))->value(QStringLiteral("list")).toList(),
                  members);
        EXPECT_EQ(desk.db().getJson(QStringLiteral("rates"))->value(QStringLiteral("list")).toList(),
                  QVariantList { 1.5 });
        // An unmoved cursor makes the next pull ask from the same place, so the empty answer skips
        // no changes.
        EXPECT_EQ(desk.db().get(QStringLiteral("cursor")), cursor);
        EXPECT_EQ(desk.stage, Stage::ready);
    }
}

// An invoice and its lines count as one unit: while the invoice has unsent changes, a page may
// neither add a line to it nor take one away. Each case sends one misplaced line beside a correct
// invoice, and the last part checks that the following push was not affected.
TEST_F(SyncHostilePages, LinesOfUnsentInvoicesStayAsTheyAre)
{
    Desk &desk = linked(clinic.doctor);
    // One invoice the service knows (clean here) and one with unsent changes.
    const QString known = newInvoice(desk, 1, QStringLiteral("line-known"), QStringLiteral("كشف"));
    sync(desk);
    // Written after the sync on purpose: before it, this invoice would have been pushed too and
    // would no longer count as unsent.
    const QString unsent = newInvoice(desk, 2, QStringLiteral("line-unsent"), QStringLiteral("حشوة"));

    struct Case
    {
        const char *name;
        QJsonObject line;
        QStringList knownLines; // the clean invoice's lines afterwards
        QStringList unsentLines; // the unsent invoice's lines afterwards
    };
    // Taken at face value, the first line would give the unsent invoice two lines, the second
    // would move its only line over to the clean invoice, and the third would leave a line without
    // an invoice. The expected lists are therefore the same in all three cases.
    const Case cases[] = {
        { "a new line for the unsent invoice, which is not on the page",
          line(QStringLiteral("line-new"), unsent, QStringLiteral("غريب")),
          { QStringLiteral("كشف") },
          { QStringLiteral("حشوة") } },
        { "a line that takes the id of the unsent invoice's line",
          line(QStringLiteral("line-unsent"), known, QStringLiteral("منقول")),
          { QStringLiteral("كشف") },
          { QStringLiteral("حشوة") } },
        { "a line for an invoice nobody here knows",
          line(QStringLiteral("line-orphan"), QStringLiteral("no-such-invoice"), QStringLiteral("يتيم")),
          { QStringLiteral("كشف") },
          { QStringLiteral("حشوة") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The page carries the clean invoice as it is, with its own line and the hostile one.
        QJsonObject invoice = service().row(clinic.workspaceId, invoices, known).value_or(QJsonObject());
        // Rows and child lines travel under separate keys, each grouped by table. The clean
        // invoice's own line is sent along, so its expected list stays at that one name and a
        // second name could only come from the hostile line.
        const QJsonObject body {
            { QStringLiteral("rows"), QJsonObject { { invoices, QJsonArray { invoice } } } },
            { QStringLiteral("children"),
              QJsonObject { { lines,
                              QJsonArray { line(QStringLiteral("line-known"), known, QStringLiteral("كشف")),
                                           c.line } } } },
        };
        service().fault(QStringLiteral("changes"), page(json(body)));
        pull(desk);
        EXPECT_EQ(lineNames(desk, known), c.knownLines);
        EXPECT_EQ(lineNames(desk, unsent), c.unsentLines);
        // Looked up by id, because lineNames reads one invoice at a time and would miss a line
        // that belongs to neither of the two.
        EXPECT_FALSE(desk.db().find(lines, QStringLiteral("line-orphan")));
    }

    // The next push sends the unsent invoice with its own line only.
    service().clearJournal();
    sync(desk);
    const QList<JournalEntry> pushes = service().journal(QStringLiteral("push"));
    ASSERT_EQ(pushes.size(), 1);
    const QJsonArray sent
        = pushes.first().json().value(QStringLiteral("children")).toObject().value(lines).toArray();
    // Two lines here would mean that "line-new" had been stored, or that the line of the clean
    // invoice went out although nothing in it changed.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("حشوة"));
}

// The cursor is stored and returned as the "since" value of the next pull, so an unusable one
// would break the pulls after it. A page with such a cursor has to fail as a whole and leave the
// stored cursor alone.
TEST_F(SyncHostilePages, CursorThatCouldNotBeSentBackIsRefused)
{
    Desk &desk = linked(clinic.doctor);
    const std::optional<QString> cursor = desk.db().get(QStringLiteral("cursor"));
    // Without a stored cursor, "unchanged" would only compare two empty values, and the last check
    // reads through this optional.
    ASSERT_TRUE(cursor);
    // One string of 13824 characters, then a number, an object, an array and a boolean. The page
    // holds nothing but the cursor, so the cursor alone is the reason for the refusal.
    const QJsonValue refused[] = { QString(13824, QLatin1Char('x')), 42,
                                   QJsonObject { { QStringLiteral("a"), 1 } }, QJsonArray { 1 }, true };
    for (const QJsonValue &value : refused) {
        // Only the first 40 bytes label the case; otherwise a failure would print the whole long
        // string.
        SCOPED_TRACE(
            QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact).left(40).toStdString());
        service().fault(QStringLiteral("changes"), page(json({ { QStringLiteral("cursor"), value } })));
        try {
            waitTask(DeskTestAccess::pull(desk));
            // Reached only when the pull returns without an error. It records the failure and lets
            // the remaining values still be tried.
            ADD_FAILURE() << "the page was taken";
        } catch (const ApiError &error) {
            EXPECT_EQ(error.message, QStringLiteral("ردّ الخادم غير صالح."));
            // The service did answer, so the error must not be shown as a lost connection.
            EXPECT_FALSE(error.offline);
        }
        EXPECT_EQ(desk.db().get(QStringLiteral("cursor")), cursor);
    }

    // Pulls go on from the stored cursor.
    service().clearJournal();
    pull(desk);
    const QList<JournalEntry> pages = service().journal(QStringLiteral("changes"));
    ASSERT_FALSE(pages.isEmpty());
    // Shows that the old cursor is still in use for requests, not merely still in the store.
    EXPECT_EQ(pages.first().query.value(QStringLiteral("since")), *cursor);
}

// Only a faulty service can name a row that this computer made and never sent: such a row keeps
// every value it has here, and goes out as it was written.
TEST_F(SyncHostilePages, RowMadeHereKeepsItsValuesUntilItIsSent)
{
    Desk &desk = linked(clinic.doctor);
    // A sync started by the loop or the debounce would push the patient between the pages, and the
    // row would no longer be one that the service has never received.
    quiet(desk);
    const QString patient = desk.db().insert(patients,
                                             { { QStringLiteral("name"), QStringLiteral("سلمى عيسى") },
                                               { QStringLiteral("file_no"), 1 },
                                               { QStringLiteral("phone"), QStringLiteral("0911222333") } });
    // A copy of the whole row, including the columns the insert above did not name, to compare
    // with after each page.
    const Row written = *desk.db().find(patients, patient);

    // The first page names the row with one value; the next one fills what is empty here.
    const QJsonObject pages[] = {
        { { QStringLiteral("id"), patient }, { QStringLiteral("name"), QStringLiteral("غريب") } },
        { { QStringLiteral("id"), patient },
          { QStringLiteral("name"), QStringLiteral("غريب") },
          { QStringLiteral("phone"), QStringLiteral("0000") },
          { QStringLiteral("notes"), QStringLiteral("دخيل") },
          { QStringLiteral("balance"), 999 },
          { QStringLiteral("deleted_at"), QStringLiteral("2025-01-01 00:00:00") } },
    };
    for (const QJsonObject &named : pages) {
        const QJsonObject body { { QStringLiteral("rows"),
                                   QJsonObject { { patients, QJsonArray { named } } } } };
        service().fault(QStringLiteral("changes"), page(json(body)));
        pull(desk);
        // Comparing the rows as text covers all columns at once: the replaced name and phone, the
        // filled notes, the balance and the deletion date.
        EXPECT_EQ(SyncValues::jsonText(*desk.db().find(patients, patient)), SyncValues::jsonText(written));
        // The row still waits for its push. Had the page marked it as sent, the service would
        // never receive what was written here.
        EXPECT_GT(dirty(desk, patients, patient), 0);
    }

    // Leaves the coming push as the first journal entry, which value(0) below relies on.
    service().clearJournal();
    sync(desk);
    EXPECT_EQ(desk.syncState, SyncState::idle);
    const QJsonObject sent = service()
                                 .journal(QStringLiteral("push"))
                                 .value(0)
                                 .json()
                                 .value(QStringLiteral("tables"))
                                 .toObject()
                                 .value(patients)
                                 .toArray()
                                 .first()
                                 .toObject();
    EXPECT_EQ(sent.value(QStringLiteral("name")).toString(), QStringLiteral("سلمى عيسى"));
    // The deletion date and the notes came only from the page. If either went out, the computer
    // would be confirming values that nobody entered here.
    EXPECT_FALSE(sent.contains(QStringLiteral("deleted_at")));
    EXPECT_FALSE(sent.contains(QStringLiteral("notes")));
    const QJsonObject stored = service().row(clinic.workspaceId, patients, patient).value_or(QJsonObject());
    EXPECT_EQ(stored.value(QStringLiteral("phone")).toString(), QStringLiteral("0911222333"));
    EXPECT_FALSE(stored.contains(QStringLiteral("deleted_at")));
    const Row after = *desk.db().find(patients, patient);
    EXPECT_TRUE(after.value(QStringLiteral("deleted_at")).isNull());
    EXPECT_TRUE(after.value(QStringLiteral("notes")).isNull());
    EXPECT_EQ(s(after.value(QStringLiteral("name"))), QStringLiteral("سلمى عيسى"));
    // Only the accepted push clears the mark; both pages left it in place.
    EXPECT_EQ(dirty(desk, patients, patient), 0);
}

// A service that answers "there is more" forever: the pass ends with an error instead of
// holding every later push behind it, and once the service is sound again the next pass pushes.
TEST_F(SyncHostilePages, PagesThatNeverEndStopThePassAndALaterPassPushes)
{
    Desk &desk = linked(clinic.doctor);
    quiet(desk);
    // Sets the most pages one pull may fetch to 25, which is the count the second case expects.
    const ScopedLimit pageLimit(DeskTestAccess::pullPageLimit(), 25);

    // Each answer names the same table and the same position as the next page, so following it
    // leads nowhere.
    Fault sameNext = page(
        json({ { QStringLiteral("cursor"), QStringLiteral("1.0") },
               { QStringLiteral("rows"), QJsonObject() },
               { QStringLiteral("next"),
                 QJsonObject { { QStringLiteral("table"), patients }, { QStringLiteral("after"), 1 } } } }));
    // Overrides the single use set by page(): this answer has to come back for every request until
    // the faults are cleared.
    sameNext.times = -1;
    struct Case
    {
        const char *name;
        Fault fault;
        int pages; // fetched before the pass gives up
    };
    // A repeated position shows only once a second page names it again, hence 2 requests. A
    // position that moves on gives no such sign, so that case runs up to the limit of 25.
    const Case cases[] = {
        { "the same next page named again and again", sameNext, 2 },
        { "a next page that moves on with every page", Fault::endless(), 25 },
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        // Each case needs a new unsent row, because the previous case ends by pushing its own.
        const QString patient
            = desk.db().insert(patients,
                               { { QStringLiteral("name"), QStringLiteral("مريض %1").arg(round) },
                                 { QStringLiteral("file_no"), round } });
        service().clearJournal();
        service().fault(QStringLiteral("changes"), c.fault);
        const qsizetype logged = desk.log.size();
        sync(desk);
        EXPECT_EQ(desk.syncState, SyncState::error);
        EXPECT_EQ(desk.syncMessage, QStringLiteral("ردّ الخادم غير صالح."));
        // The whole pass adds one line to the log, not one per page. New lines go to the front, so
        // first() is that line.
        ASSERT_EQ(desk.log.size(), logged + 1);
        EXPECT_EQ(desk.log.first().toMap().value(QStringLiteral("type")), QStringLiteral("error"));
        EXPECT_EQ(service().journal(QStringLiteral("changes")).size(), c.pages);
        // A pass pulls before it pushes, so the pull that gave up ended the pass before the
        // patient could go out. The row stays marked and waits for a later pass.
        EXPECT_TRUE(service().journal(QStringLiteral("push")).isEmpty());
        EXPECT_GT(dirty(desk, patients, patient), 0);

        // Both faults would go on answering the next pass as well, so they have to go before the
        // recovery is tried.
        service().clearFaults();
        sync(desk);
        EXPECT_EQ(desk.syncState, SyncState::idle);
        // The journal was not cleared in between and held no push a moment ago, so this push
        // belongs to the second pass.
        EXPECT_FALSE(service().journal(QStringLiteral("push")).isEmpty());
        EXPECT_TRUE(service().row(clinic.workspaceId, patients, patient));
        EXPECT_EQ(dirty(desk, patients, patient), 0);
    }
}

// A row with unsent changes reads a column missing from the service's row as emptied there, but
// not the columns that every sound row carries: those stay as they are here.
TEST_F(SyncHostilePages, RowWithUnsentChangesKeepsTheColumnsEverySoundRowCarries)
{
    Desk &desk = linked(clinic.doctor);
    quiet(desk);
    const QString patient = desk.db().insert(patients,
                                             { { QStringLiteral("name"), QStringLiteral("رامي") },
                                               { QStringLiteral("file_no"), 1 },
                                               { QStringLiteral("notes"), QStringLiteral("قديمة") } });
    // Makes the patient known to the service and clean here. The phone number written next is then
    // the only unsent change, which sets it apart from the notes.
    sync(desk);
    desk.db().update(patients, patient, { { QStringLiteral("phone"), QStringLiteral("0944") } });
    const Row before = *desk.db().find(patients, patient);
    // If the balance were null from the start, keeping it and emptying it would look the same
    // below.
    ASSERT_FALSE(before.value(QStringLiteral("balance")).isNull());

    // Leaves out the notes, the phone and all four columns of the loop below, so one page covers
    // the three outcomes: emptied, kept as an edit, and kept as a column that is never missing.
    const QJsonObject named { { QStringLiteral("id"), patient },
                              { QStringLiteral("name"), QStringLiteral("رامي") },
                              { QStringLiteral("file_no"), 1 } };
    service().fault(
        QStringLiteral("changes"),
        page(json({ { QStringLiteral("rows"), QJsonObject { { patients, QJsonArray { named } } } } })));
    pull(desk);

    const Row after = *desk.db().find(patients, patient);
    EXPECT_TRUE(after.value(QStringLiteral("notes")).isNull()); // emptied on the service
    EXPECT_EQ(s(after.value(QStringLiteral("phone"))), QStringLiteral("0944")); // this computer's edit
    for (const char *column : { "balance", "workspace_id", "created_at", "updated_at" })
        EXPECT_EQ(s(after.value(QLatin1String(column))), s(before.value(QLatin1String(column)))) << column;
    // Merging the page does not count as sending: the phone number still has to go out with the
    // next push.
    EXPECT_GT(dirty(desk, patients, patient), 0);
}
