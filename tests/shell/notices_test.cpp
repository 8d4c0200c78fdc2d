#include "shell_fixture.h"
#include "value.h"
#include "widgets/shell.h"
#include "widgets/shell_notices.h"
#include "widgets/shell_status.h"

#include <QJsonObject>
#include <QPushButton>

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
    service().addNotice(clinic.workspaceId, QStringLiteral("offer"), QStringLiteral("عرض"), QString(), true);
    QCoro::waitFor(desk->loadNotices());
    EXPECT_EQ(bell.badgeText(), QStringLiteral("1"));
    EXPECT_EQ(bell.iconName(), QStringLiteral("bell-ring"));

    // A tap on the bell loads the notices again and shows them at once.
    service().clearJournal();
    bell.show();
    QTest::mouseClick(&bell, Qt::LeftButton);
    NoticesDialog *dialog = bell.findChild<NoticesDialog *>();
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
    ASSERT_TRUE(QTest::qWaitFor([this] { return reads() == 2; }, 10000));
    EXPECT_EQ(service().journal(QStringLiteral("notices/read")).last().json(), QJsonObject());
    ASSERT_TRUE(QTest::qWaitFor([this] { return desk->unread == 0; }, 10000));
}

TEST_F(BellTest, EmptyListSaysSo)
{
    NoticesDialog *dialog = showNotices(nullptr, *desk);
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
    EXPECT_TRUE(desk->syncRunning());
    settle(*desk);
    EXPECT_FALSE(service().journal(QStringLiteral("changes")).isEmpty());
    EXPECT_EQ(card.title(), QStringLiteral("متزامن"));
    EXPECT_TRUE(card.detail().startsWith(QStringLiteral("آخر مزامنة ")));
}
