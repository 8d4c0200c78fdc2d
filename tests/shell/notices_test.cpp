/*
 * Drives the bell, the notices dialog and the sync card against a seeded test service, and checks
 * both what they show and which requests they cause. SetUp links the desk as the clinic's doctor,
 * so each test starts with a linked workspace to add notices to. Notices reach the desk through
 * loadNotices or an opened dialog, and the widgets then reflect the desk's state. The service's
 * journal shows what was sent, so a test clears it or counts from a known point before it acts.
 */
#include "shell.h"
#include "shell_fixture.h"
#include "shell_notices.h"
#include "shell_status.h"
#include "text.h"
#include "value.h"

#include <QHelpEvent>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QToolTip>

class BellTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        clinic = service().seedClinic();
        linkAndDownload(clinic.doctor, clinic.slug);
    }

    int reads() { return int(service().journal(QStringLiteral("notices/read")).size()); }

    SeededClinic clinic;
};

TEST_F(BellTest, BadgeCountsUnreadNoticesAndTheDialogMarksThemRead)
{
    ShellBell bell(*desk);
    QCoro::waitFor(desk->loadNotices());
    EXPECT_EQ(bell.badgeText(), QString());
    EXPECT_EQ(bell.iconName(), QStringLiteral("bell"));

    const qint64 first
        = service().addNotice(clinic.workspaceId, QStringLiteral("order"), QStringLiteral("طلبية جديدة"),
                              QStringLiteral("وصلت طلبية المستلزمات."));
    // The last argument adds this notice as already read. It takes a row in the dialog but stays
    // out of the badge: two rows, badge "1".
    service().addNotice(clinic.workspaceId, QStringLiteral("offer"), QStringLiteral("عرض"), QString(), true);
    QCoro::waitFor(desk->loadNotices());
    EXPECT_EQ(bell.badgeText(), QStringLiteral("1"));
    EXPECT_EQ(bell.iconName(), QStringLiteral("bell-ring"));

    // A tap on the bell loads the notices again and shows them at once.
    service().clearJournal();
    bell.show();
    QTest::mouseClick(&bell, Qt::LeftButton);
    NoticesDialog *dialog = bell.findChild<NoticesDialog *>();
    // The dialog may be a child of the bell or a window of its own, so both places are searched.
    // The loop keeps the first match.
    if (!dialog) {
        for (QWidget *window : QApplication::topLevelWidgets())
            dialog = dialog ? dialog : qobject_cast<NoticesDialog *>(window);
    }
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return !service().journal(QStringLiteral("notices")).isEmpty(); }, 10000));
    EXPECT_EQ(dialog->rowCount(), 2);
    EXPECT_FALSE(dialog->markAllButton()->isHidden());

    // The read notice does nothing on tap; the unread one is marked by its id as text.
    const int readIndex
        = s(desk->notices.at(0).toMap().value(QStringLiteral("read"))) == QLatin1String("true") ? 0 : 1;
    dialog->tapRow(readIndex);
    QCoreApplication::processEvents();
    EXPECT_EQ(reads(), 0);
    dialog->tapRow(1 - readIndex);
    ASSERT_TRUE(QTest::qWaitFor([this] { return reads() == 1; }, 10000));
    EXPECT_EQ(service().journal(QStringLiteral("notices/read")).first().json(),
              (QJsonObject { { QStringLiteral("id"), QString::number(first) } }));
    ASSERT_TRUE(QTest::qWaitFor([this] { return desk->unread == 0; }, 10000));
    EXPECT_EQ(bell.badgeText(), QString());
    EXPECT_TRUE(dialog->markAllButton()->isHidden());

    // "تعليم الكل كمقروء" sends an empty object.
    service().addNotice(clinic.workspaceId, QStringLiteral("money"), QStringLiteral("دفعة"), QString());
    QCoro::waitFor(desk->loadNotices());
    ASSERT_FALSE(dialog->markAllButton()->isHidden());
    QTest::mouseClick(dialog->markAllButton(), Qt::LeftButton);
    // The count runs on from the single tap above, so 2 means one new request, and last() is the
    // one for the whole list.
    ASSERT_TRUE(QTest::qWaitFor([this] { return reads() == 2; }, 10000));
    EXPECT_EQ(service().journal(QStringLiteral("notices/read")).last().json(), QJsonObject());
    ASSERT_TRUE(QTest::qWaitFor([this] { return desk->unread == 0; }, 10000));
}

TEST_F(BellTest, EmptyListSaysSo)
{
    NoticesDialog *dialog = showNotices(nullptr, *desk);
    // An empty list looks the same before and after loading. Only noticesAt tells that the load
    // has finished.
    ASSERT_TRUE(QTest::qWaitFor([this] { return desk->noticesAt.has_value(); }, 10000));
    EXPECT_EQ(dialog->rowCount(), 0);
    EXPECT_TRUE(dialog->findChild<QWidget *>(QStringLiteral("noNotices")));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("closeNotices")), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(BellTest, ClickOnTheSyncCardStartsASync)
{
    ShellSyncCard card(*desk);
    card.resize(220, 56);
    card.show();
    service().clearJournal();
    QTest::mouseClick(&card, Qt::LeftButton);
    // Checked before any event loop runs, so the click itself must start the sync, not a later
    // timer or queued call.
    EXPECT_TRUE(desk->syncRunning());
    settle(*desk);
    EXPECT_FALSE(service().journal(QStringLiteral("changes")).isEmpty());
    EXPECT_EQ(card.title(), QStringLiteral("متزامن"));
    EXPECT_TRUE(card.detail().startsWith(QStringLiteral("آخر مزامنة ")));
}

TEST_F(BellTest, MegabyteNoticeIsShownCutAndNotRebuiltOnEverySync)
{
    const QString body = QString(1 << 20, QChar(0x0628)); // a megabyte of one Arabic letter
    service().addNotice(clinic.workspaceId, QStringLiteral("order"), QStringLiteral("طويل"), body);
    NoticesDialog *dialog = showNotices(nullptr, *desk);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !desk->notices.isEmpty(); }, 10000));
    ASSERT_EQ(dialog->rowCount(), 1);
    auto *shown = dialog->findChild<Text *>(QStringLiteral("noticeBody"));
    ASSERT_TRUE(shown);
    // At most 1000 characters of the body plus the ellipsis.
    EXPECT_LE(shown->text().size(), 1001);
    EXPECT_TRUE(shown->text().endsWith(QStringLiteral("…")));

    // Notifications that leave the notices as they are (every sync) keep the rows as built.
    const QPointer<QWidget> row = dialog->findChild<QWidget *>(QStringLiteral("noticeRow"));
    for (int round = 0; round < 5; ++round)
        desk->notify();
    // Rows dropped with deleteLater would still be alive here, so pending deletions are carried
    // out before the pointer is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(row);
    dialog->close();
}

TEST_F(BellTest, SyncCardShowsTheServiceMessageAsPlainText)
{
    ShellSyncCard card(*desk);
    card.resize(220, 56);
    card.show();
    const QString message = QStringLiteral("<h1>عنوان</h1><a href=\"https://example.org\">رابط</a>");
    desk->syncMessage = message;
    desk->notify();
    // The property holds the message unescaped; the escaping is seen only in the tip that the
    // event below brings up.
    EXPECT_EQ(card.toolTip(), message);

    QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), card.mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(&card, &help);
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 10000));
    // Shown literally: the markup arrives escaped, so no heading and no link are drawn.
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("&lt;h1&gt;"))) << QToolTip::text().toStdString();
    EXPECT_FALSE(QToolTip::text().contains(QStringLiteral("<h1>")));
    QToolTip::hideText();
}
