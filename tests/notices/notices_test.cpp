/*
 * Runs a linked desk against the reference service and checks how a fetched list becomes a count,
 * a stored record and system notifications. A test adds rows on the service, calls load(), then
 * reads the desk's fields and the fake notifier's list. The first load on a store only fills the
 * remembered ids, so a test that expects an announcement loads once before adding its rows. Faults
 * placed on the service stand for refusals and outages, and its journal shows which requests went
 * out.
 */
#include "notices_fixture.h"
#include "test_service.h"
#include "warning_log.h"

#include <QCoroTask>
#include <QSignalSpy>

namespace {
using Pair = QPair<QString, QString>;
}

class NoticesServiceTest : public LinkedNoticesTest
{
protected:
    qint64 addNotice(const QString &title, const QString &body = {}, bool read = false)
    {
        return service.addNotice(clinic.workspaceId, QStringLiteral("order"), title, body, read);
    }

    // Blocks until the coroutine has ended, so expectations may follow directly without waiting
    // for a signal.
    void load() { QCoro::waitFor(desk->loadNotices()); }
    // A reference to the fake's own list, which grows over the whole test; clearing it through
    // here starts a new comparison.
    QList<Pair> &shown() { return fakes.notifications->shown; }
};

TEST_F(NoticesServiceTest, FirstLoadRemembersAndShowsNothing)
{
    addNotice(QStringLiteral("طلب جديد"), QStringLiteral("وصل طلب"));
    addNotice(QStringLiteral("عرض"), {}, true);
    QSignalSpy changed(desk.get(), &Desk::changed);
    load();

    EXPECT_TRUE(shown().isEmpty());
    ASSERT_EQ(desk->notices.size(), 2);
    EXPECT_EQ(desk->unread, 1);
    ASSERT_TRUE(desk->noticesAt);
    EXPECT_GE(changed.count(), 1);
    const auto toasted = desk->db().getJson(QStringLiteral("toasted"));
    ASSERT_TRUE(toasted);
    // Both ids are stored, the read one included, although only one of the two counts as unread.
    EXPECT_EQ(toasted->value(QStringLiteral("ids")).toStringList().size(), 2);

    // Nothing new: nothing shown.
    load();
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(NoticesServiceTest, NewNoticesAreAnnouncedOneByOneUpToThree)
{
    addNotice(QStringLiteral("قديم"));
    // Takes the old notice in silently. Without this load the next one would be the first, and
    // nothing would be announced.
    load();

    addNotice(QStringLiteral("أول"), QStringLiteral("نص أول"));
    load();
    EXPECT_EQ(shown(), (QList<Pair> { { QStringLiteral("أول"), QStringLiteral("نص أول") } }));

    shown().clear();
    addNotice(QStringLiteral("أ"), QStringLiteral("1"));
    addNotice(QStringLiteral("ب"));
    addNotice(QStringLiteral("ج"), QStringLiteral("3"));
    load();
    // In the service's order (newest first); a missing body is the empty text.
    EXPECT_EQ(shown(),
              (QList<Pair> { { QStringLiteral("ج"), QStringLiteral("3") },
                             { QStringLiteral("ب"), QString() },
                             { QStringLiteral("أ"), QStringLiteral("1") } }));
}

// Three is the largest batch shown singly. Here 4 are new, so one notification carries the number
// in its title and the newest notice's title as its text; that notice's own body appears nowhere.
TEST_F(NoticesServiceTest, FourNewNoticesGiveOneSummary)
{
    // A first load of an empty list counts as the first too, so the four rows added next are new.
    load();
    for (const QString &title : { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3") })
        addNotice(title);
    addNotice(QStringLiteral("أحدث طلب"), QStringLiteral("body"));
    load();
    EXPECT_EQ(shown(), (QList<Pair> { { QStringLiteral("4 تنبيهات جديدة"), QStringLiteral("أحدث طلب") } }));
}

TEST_F(NoticesServiceTest, ReadNoticesAreRememberedButNeverAnnounced)
{
    load();
    const qint64 read = addNotice(QStringLiteral("مقروء"), {}, true);
    load();
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_TRUE(desk->db()
                    .getJson(QStringLiteral("toasted"))
                    ->value(QStringLiteral("ids"))
                    .toStringList()
                    .contains(QString::number(read)));
}

TEST_F(NoticesServiceTest, MarkingReadUpdatesTheCount)
{
    const qint64 first = addNotice(QStringLiteral("أ"));
    addNotice(QStringLiteral("ب"));
    load();
    EXPECT_EQ(desk->unread, 2);

    // The count must drop from 2 to 1 through readNotices() alone, as no load() follows. The id
    // travels as text, which is how the posted body is compared.
    QCoro::waitFor(desk->readNotices(QString::number(first)));
    EXPECT_EQ(desk->unread, 1);
    const auto posts = service.journal(QStringLiteral("notices/read"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().json().value(QStringLiteral("id")).toString(), QString::number(first));

    QCoro::waitFor(desk->readNotices());
    EXPECT_EQ(desk->unread, 0);
    // Without an id the posted object is empty, and the service then marks the whole list.
    EXPECT_TRUE(service.journal(QStringLiteral("notices/read")).last().json().isEmpty());
}

TEST_F(NoticesServiceTest, FailedFetchKeepsTheLastList)
{
    addNotice(QStringLiteral("أ"));
    load();
    const auto at = desk->noticesAt;
    Fault unavailable;
    unavailable.status = 503;
    service.fault(QStringLiteral("notices"), unavailable);
    // This row is on the service, so a list that still holds 1 entry shows that the failed fetch
    // changed nothing.
    addNotice(QStringLiteral("ب"));
    load();
    EXPECT_EQ(desk->notices.size(), 1);
    EXPECT_EQ(desk->noticesAt, at);
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(NoticesServiceTest, SuccessfulAnswerWithoutAListKeepsTheLastList)
{
    addNotice(QStringLiteral("أ"));
    load();
    const auto at = desk->noticesAt;
    const qint64 unread = desk->unread;
    // Valid JSON of the wrong shape, no text at all, and an object that lacks the list. The last
    // one says unread is 0 while the desk holds 1, so the count must not be taken from it either.
    for (const QByteArray &body : { QByteArray("[1, 2]"), QByteArray("\"text\""), QByteArray(""),
                                    QByteArray("null"), QByteArray("{\"unread\": 0}") }) {
        SCOPED_TRACE(body.toStdString());
        Fault odd;
        odd.status = 200;
        odd.body = body;
        // One use only: the single load() below consumes it, and the next round sets its own.
        odd.times = 1;
        service.fault(QStringLiteral("notices"), odd);
        load();
        EXPECT_EQ(desk->notices.size(), 1);
        EXPECT_EQ(desk->unread, unread);
        EXPECT_EQ(desk->noticesAt, at);
    }
}

TEST_F(NoticesServiceTest, UnlinkedComputerFetchesNothing)
{
    boot(); // the same store, still linked: forget the link instead
    // The desk reads its link when it boots, so the entry is removed first and the second boot
    // then comes up without an api.
    desk->db().put(QStringLiteral("link"), std::nullopt);
    boot();
    ASSERT_FALSE(desk->api);
    load();
    QCoro::waitFor(desk->readNotices());
    EXPECT_FALSE(desk->noticesAt);
    EXPECT_TRUE(service.journal(QStringLiteral("notices")).isEmpty());
}

TEST_F(NoticesServiceTest, ARefusedFetchOrMarkIsNotedAndBeingOfflineIsNot)
{
    addNotice(QStringLiteral("أ"));
    load();
    ASSERT_EQ(desk->unread, 1);
    // Status 422 is a refusal with a reason and must leave a warning; 503 is treated as being
    // offline and must leave none.
    const struct
    {
        const char *label;
        QString endpoint;
        int status;
        std::function<QCoro::Task<void>(Desk &)> run;
        QString noted; // the start of the warning; empty when none is expected
    } cases[] = {
        { "refused fetch", QStringLiteral("notices"), 422, [](Desk &d) { return d.loadNotices(); },
          QStringLiteral("Notices could not be loaded") },
        { "offline fetch", QStringLiteral("notices"), 503, [](Desk &d) { return d.loadNotices(); }, {} },
        { "refused mark", QStringLiteral("notices/read"), 422, [](Desk &d) { return d.readNotices(); },
          QStringLiteral("Notices could not be marked read") },
        { "offline mark", QStringLiteral("notices/read"), 503, [](Desk &d) { return d.readNotices(); }, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Fault fault;
        fault.status = c.status;
        fault.body = R"({"message":"ممنوع الآن"})";
        fault.times = 1;
        service.fault(c.endpoint, fault);
        const WarningLog warnings;
        QCoro::waitFor(c.run(*desk));
        if (c.noted.isEmpty()) {
            // Only lines about notices are looked at, so an unrelated warning does not fail the
            // case.
            EXPECT_TRUE(warnings.lines().filter(QStringLiteral("Notices")).isEmpty());
        } else {
            EXPECT_TRUE(warnings.has({ c.noted, QStringLiteral("ممنوع الآن") }))
                << warnings.lines().join(u'\n').toStdString();
        }
        // Nothing failed for the user: the list and the count are the last good ones.
        EXPECT_EQ(desk->notices.size(), 1);
        EXPECT_EQ(desk->unread, 1);
        // Keeps a fault that was not used up from reaching the next case.
        service.clearFaults();
    }
}
