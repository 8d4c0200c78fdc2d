// Two computers editing the same rows against the reference service, with the clock standing
// still: whole rows go out, and still no edit to a column the other computer left alone is lost.
#include "sync_fixture.h"
#include "test_tables.h"
#include "wait_task.h"

#include <random>

namespace {

using TestTables::patients;

void edit(Desk &desk, const QString &id, const QString &column, const QString &value)
{
    desk.db().update(patients, id, { { column, value } });
}

// A sync run that may fail (offline); the failure shows in the desk's state.
void trySync(Desk &desk)
{
    try {
        waitTask(desk.syncNow());
    } catch (...) { }
}

} // namespace

class SyncMerge : public SyncFixture
{
protected:
    // Both computers linked, quiet, and sharing one patient.
    void SetUp() override
    {
        SyncFixture::SetUp();
        if (HasFatalFailure())
            return;
        a = &linked(clinic.doctor);
        b = &linked(clinic.doctor);
        quiet(*a);
        quiet(*b);
        patient = a->db().insert(patients,
                                 { { QStringLiteral("name"), QStringLiteral("هدى سليم") },
                                   { QStringLiteral("file_no"), 1 },
                                   { QStringLiteral("phone"), QStringLiteral("0911000000") },
                                   { QStringLiteral("allergies"), QStringLiteral("لا شيء") },
                                   { QStringLiteral("notes"), QStringLiteral("—") } });
        sync(*a);
        sync(*b);
    }

    // The column's value on the service and on both computers (one text when they agree).
    QString agreed(const QString &column)
    {
        const QString onService = service()
                                      .row(clinic.workspaceId, patients, patient)
                                      .value_or(QJsonObject())
                                      .value(column)
                                      .toVariant()
                                      .toString();
        const QString onA = s(row(*a, patients, patient)->value(column));
        const QString onB = s(row(*b, patients, patient)->value(column));
        if (onService == onA && onA == onB)
            return onA;
        return QStringLiteral("service %1, A %2, B %3").arg(onService, onA, onB);
    }

    Desk *a = nullptr;
    Desk *b = nullptr;
    QString patient;
};

TEST_F(SyncMerge, TwoComputersAgreeAndKeepEveryEditToAnUntouchedColumn)
{
    // Each step runs in order; the expected values are what every side holds at the end.
    enum class Step {
        EditA, // A writes its column
        EditB, // B writes its column
        SyncA,
        SyncB,
        HeldPushA, // A syncs, the service applies its push but holds the answer while B edits and syncs
        LostAnswerA, // A syncs, the service applies its push and the answer never arrives
    };
    struct Case
    {
        const char *name;
        QString columnA;
        QString columnB;
        QList<Step> steps;
        QString expectedA; // the final value of columnA
        QString expectedB; // the final value of columnB
    };
    const QString phone = QStringLiteral("phone");
    const QString allergies = QStringLiteral("allergies");
    const QString valueA = QStringLiteral("من أ");
    const QString valueB = QStringLiteral("من ب");
    const Case cases[] = {
        { "different columns in the same second, A first",
          phone,
          allergies,
          { Step::EditA, Step::EditB, Step::SyncA, Step::SyncB, Step::SyncA },
          valueA,
          valueB },
        { "different columns in the same second, B first",
          phone,
          allergies,
          { Step::EditA, Step::EditB, Step::SyncB, Step::SyncA, Step::SyncB },
          valueA,
          valueB },
        { "interleaved edits and syncs",
          phone,
          allergies,
          { Step::EditA, Step::SyncA, Step::EditB, Step::EditA, Step::SyncB, Step::SyncA, Step::SyncB },
          valueA,
          valueB },
        { "the same column: the last push decides",
          phone,
          phone,
          { Step::EditA, Step::EditB, Step::SyncA, Step::SyncB, Step::SyncA },
          valueB,
          valueB },
        { "an edit while the other's push is held",
          phone,
          allergies,
          { Step::EditA, Step::HeldPushA, Step::SyncA, Step::SyncB },
          valueA,
          valueB },
        { "a push applied whose answer is lost",
          phone,
          allergies,
          { Step::EditA, Step::LostAnswerA, Step::EditB, Step::SyncB, Step::SyncA, Step::SyncB },
          valueA,
          valueB },
    };

    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        const QString mineA = valueA + QString::number(round);
        const QString mineB = valueB + QString::number(round);
        for (const Step step : c.steps) {
            switch (step) {
            case Step::EditA:
                edit(*a, patient, c.columnA, mineA);
                break;
            case Step::EditB:
                edit(*b, patient, c.columnB, mineB);
                break;
            case Step::SyncA:
                sync(*a);
                break;
            case Step::SyncB:
                sync(*b);
                break;
            case Step::HeldPushA: {
                Fault held;
                held.answerGate = std::make_shared<FaultGate>();
                held.times = 1;
                service().fault(QStringLiteral("push"), held);
                auto run = a->syncNow();
                ASSERT_TRUE(QTest::qWaitFor([&] { return held.answerGate->reached() == 1; }, 30000));
                edit(*b, patient, c.columnB, mineB);
                sync(*b);
                held.answerGate->open();
                QCoro::waitFor(std::move(run));
                break;
            }
            case Step::LostAnswerA: {
                Fault lost;
                lost.dropAnswer = true;
                lost.times = 1;
                service().fault(QStringLiteral("push"), lost);
                trySync(*a);
                EXPECT_EQ(a->syncState, SyncState::offline);
                EXPECT_GT(a->pending, 0);
                break;
            }
            }
        }
        EXPECT_EQ(agreed(c.columnA), c.expectedA + QString::number(round));
        EXPECT_EQ(agreed(c.columnB), c.expectedB + QString::number(round));
        EXPECT_EQ(agreed(QStringLiteral("name")), QStringLiteral("هدى سليم"));
        EXPECT_EQ(a->db().pending(), 0);
        EXPECT_EQ(b->db().pending(), 0);
    }
}

TEST_F(SyncMerge, BasesSurviveARestart)
{
    edit(*a, patient, QStringLiteral("phone"), QStringLiteral("0999"));
    edit(*b, patient, QStringLiteral("notes"), QStringLiteral("يفضّل المساء"));
    sync(*b);

    // A closes with its edit unsent; the base it needs is in its file.
    Desk &again = restart(*a);
    a = &again;
    sync(again);
    sync(*b);
    EXPECT_EQ(agreed(QStringLiteral("phone")), QStringLiteral("0999"));
    EXPECT_EQ(agreed(QStringLiteral("notes")), QStringLiteral("يفضّل المساء"));
}

TEST_F(SyncMerge, APullReportsAWatchedColumnWhereTheServiceDiffersFromHere)
{
    const auto add = [this](const QString &name) {
        return a->db().insert(
            patients, { { QStringLiteral("name"), name }, { QStringLiteral("phone"), QStringLiteral("1") } });
    };
    const QString renamedHere = add(QStringLiteral("سعاد"));
    const QString phoneOnly = add(QStringLiteral("باسل"));
    sync(*a);
    sync(*b);

    QStringList reported;
    bool insideTheApply = true;
    b->pullWatches.append({ patients, QStringLiteral("name"), [&](const QList<Desk::PulledChange> &changes) {
                               insideTheApply = insideTheApply && b->db().inTransaction();
                               for (const Desk::PulledChange &change : changes)
                                   reported << change.id + QLatin1Char(' ') + s(change.local)
                                           + QStringLiteral(" > ") + s(change.pulled);
                           } });
    edit(*a, patient, QStringLiteral("name"), QStringLiteral("من أ"));
    edit(*a, renamedHere, QStringLiteral("name"), QStringLiteral("سعاد من أ"));
    edit(*a, phoneOnly, QStringLiteral("phone"), QStringLiteral("2"));
    add(QStringLiteral("جديد"));
    sync(*a);
    // B renamed one of them too and has not sent it.
    edit(*b, renamedHere, QStringLiteral("name"), QStringLiteral("سعاد من ب"));
    pull(*b);

    reported.sort();
    QStringList expected { patient + QStringLiteral(" هدى سليم > من أ"),
                           renamedHere + QStringLiteral(" سعاد من ب > سعاد من أ") };
    expected.sort();
    EXPECT_EQ(reported, expected) << "a row new here, or one whose name did not change, is not reported";
    EXPECT_TRUE(insideTheApply);
    // The report changes nothing of the merge: the unsent name stays.
    EXPECT_EQ(s(row(*b, patients, renamedHere)->value(QStringLiteral("name"))), QStringLiteral("سعاد من ب"));
    EXPECT_EQ(s(row(*b, patients, patient)->value(QStringLiteral("name"))), QStringLiteral("من أ"));
}

// Many random edits on a small clinic, each computer writing its own columns, with syncs and
// lost push answers in between; at the end every column holds the last value written to it.
TEST_F(SyncMerge, RandomizedSoakLosesNoEditToAColumnTheOtherLeftAlone)
{
    constexpr int edits = 300;
    const QStringList columnsOfA
        = { QStringLiteral("phone"), QStringLiteral("allergies"), QStringLiteral("medications") };
    const QStringList columnsOfB
        = { QStringLiteral("notes"), QStringLiteral("address"), QStringLiteral("conditions") };
    QStringList ids = { patient };
    for (int k = 0; k < 3; ++k)
        ids << a->db().insert(patients,
                              { { QStringLiteral("name"), QStringLiteral("مريض %1").arg(k) },
                                { QStringLiteral("file_no"), k + 2 } });
    sync(*a);
    sync(*b);

    std::mt19937 random(13);
    const auto pick
        = [&random](int count) { return int(std::uniform_int_distribution<int>(0, count - 1)(random)); };
    QHash<QString, QString> last; // "id/column" -> the last value written
    int written = 0;
    int lostAnswers = 0;
    while (written < edits) {
        switch (pick(10)) {
        case 0:
        case 1:
            sync(*a);
            break;
        case 2:
        case 3:
            sync(*b);
            break;
        case 4: {
            Fault lost;
            lost.dropAnswer = true;
            lost.times = 1;
            service().fault(QStringLiteral("push"), lost);
            Desk &desk = pick(2) == 0 ? *a : *b;
            if (desk.db().pending() == 0) {
                service().clearFaults();
                break;
            }
            trySync(desk);
            service().clearFaults();
            ++lostAnswers;
            break;
        }
        default: {
            const bool onA = pick(2) == 0;
            const QString id = ids.at(pick(ids.size()));
            const QString column = (onA ? columnsOfA : columnsOfB).at(pick(3));
            const QString value
                = QStringLiteral("%1-%2").arg(onA ? QStringLiteral("أ") : QStringLiteral("ب")).arg(written);
            edit(onA ? *a : *b, id, column, value);
            last.insert(id + QLatin1Char('/') + column, value);
            ++written;
            break;
        }
        }
    }
    for (int k = 0; k < 2; ++k) {
        sync(*a);
        sync(*b);
    }

    int lost = 0;
    for (auto it = last.cbegin(); it != last.cend(); ++it) {
        const QString id = it.key().section(QLatin1Char('/'), 0, 0);
        const QString column = it.key().section(QLatin1Char('/'), 1);
        const QString onService = service()
                                      .row(clinic.workspaceId, patients, id)
                                      .value_or(QJsonObject())
                                      .value(column)
                                      .toVariant()
                                      .toString();
        for (const QString &held : { onService, s(row(*a, patients, id)->value(column)),
                                     s(row(*b, patients, id)->value(column)) }) {
            if (held != it.value()) {
                ++lost;
                break;
            }
        }
    }
    RecordProperty("edits", written);
    RecordProperty("lost_answers", lostAnswers);
    RecordProperty("lost_edits", lost);
    std::printf("soak: %d edits, %d lost push answers, %d edits lost\n", written, lostAnswers, lost);
    EXPECT_GT(lostAnswers, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(a->db().pending(), 0);
    EXPECT_EQ(b->db().pending(), 0);
}

// E empties a column and F edits another: the push leaves the emptied column out, and F, which
// takes in the service's row before pushing its own whole, must read the missing column as empty.
TEST_F(SyncMerge, ColumnEmptiedOnOneComputerStaysEmptyEverywhere)
{
    a->db().update(patients, patient, { { QStringLiteral("allergies"), QVariant() } });
    edit(*b, patient, QStringLiteral("notes"), QStringLiteral("يفضّل المساء"));
    sync(*a);
    sync(*b);
    sync(*a);

    const QJsonObject onService
        = service().row(clinic.workspaceId, patients, patient).value_or(QJsonObject());
    EXPECT_FALSE(onService.contains(QStringLiteral("allergies")));
    EXPECT_TRUE(row(*a, patients, patient)->value(QStringLiteral("allergies")).isNull());
    EXPECT_TRUE(row(*b, patients, patient)->value(QStringLiteral("allergies")).isNull());
    EXPECT_EQ(agreed(QStringLiteral("notes")), QStringLiteral("يفضّل المساء"));
    EXPECT_EQ(agreed(QStringLiteral("phone")), QStringLiteral("0911000000"));
    EXPECT_EQ(a->db().pending(), 0);
    EXPECT_EQ(b->db().pending(), 0);
}

// A page that is no page (a 200 whose body is not a sound page of changes) on the pull before
// the push ends the pass: the push would otherwise send back a column it never saw.
TEST_F(SyncMerge, MalformedPullBeforeThePushEndsThePassAndKeepsTheOtherComputersPhone)
{
    const QByteArray bodies[] = {
        "<html>خطأ مؤقت</html>",
        "",
        "[1, 2]",
        "null",
        "{}",
        R"({"cursor": "1.0", "rows": [1]})",
        R"({"cursor": "1.0", "rows": {}, "children": "x"})",
    };
    int round = 0;
    for (const QByteArray &body : bodies) {
        SCOPED_TRACE(body.toStdString());
        ++round;
        const QString phone = QStringLiteral("09220000%1").arg(round);
        const QString notes = QStringLiteral("ملاحظة %1").arg(round);
        edit(*b, patient, QStringLiteral("phone"), phone);
        sync(*b);
        edit(*a, patient, QStringLiteral("notes"), notes);

        service().clearJournal();
        service().fault(QStringLiteral("changes"), answering(200, body));
        const qsizetype logged = a->log.size();
        sync(*a);
        EXPECT_EQ(a->syncState, SyncState::error);
        EXPECT_EQ(a->syncMessage, QStringLiteral("ردّ الخادم غير صالح."));
        ASSERT_EQ(a->log.size(), std::min<qsizetype>(logged + 1, 60));
        EXPECT_EQ(a->log.first().toMap().value(QStringLiteral("type")), QStringLiteral("error"));
        EXPECT_EQ(a->log.first().toMap().value(QStringLiteral("text")),
                  QStringLiteral("ردّ الخادم غير صالح."));
        EXPECT_TRUE(service().journal(QStringLiteral("push")).isEmpty());
        EXPECT_EQ(service()
                      .row(clinic.workspaceId, patients, patient)
                      .value_or(QJsonObject())
                      .value(QStringLiteral("phone"))
                      .toString(),
                  phone);
        EXPECT_GT(dirty(*a, patients, patient), 0);

        // The next pass takes the phone in and sends the notes.
        sync(*a);
        sync(*b);
        EXPECT_EQ(a->syncState, SyncState::idle);
        EXPECT_EQ(agreed(QStringLiteral("phone")), phone);
        EXPECT_EQ(agreed(QStringLiteral("notes")), notes);
    }
}
