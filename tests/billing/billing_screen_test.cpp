// The cash-day page: tiles, the invoice table and its pills, stepping between days and the
// calendar, driven through its buttons on the real store.
#include "choice_chips.h"
#include "clinic/edition/nav.h"
#include "clinic/screens/billing/billing_screen.h"
#include "clinic/screens/billing/charge_form.h"
#include "clinic/screens/patient_pick/pick_patient.h"
#include "clinic_screen_fixture.h"
#include "data_list.h"
#include "desk_page.h"
#include "form_dialog.h"
#include "live.h"
#include "scoped_globals.h"
#include "stat_card.h"
#include "text.h"

#include <ctime>

#include <QCalendarWidget>
#include <QPushButton>
#include <QToolButton>

// Drives the cash-day page through its own buttons on the real store and reads the results back
// from its tiles, table and date button. Tests first write invoices at chosen local times, then
// set the clock to the moment the page is to be opened, since the page starts on the current day.
// Loading and later updates arrive through the event loop, so the helpers wait for content or for
// an expected value instead of reading at once.
class BillingScreenTest : public ClinicScreenTest
{
protected:
    QString invoiceAt(const QString &localTime, const QString &patientId, double price,
                      std::optional<double> paid = {}, const QString &method = QStringLiteral("cash"))
    {
        // The clock stays at this time afterwards, so a test must set its own "now" again before
        // opening the page.
        setNow(localTime);
        InvoiceLine line;
        line.name = QStringLiteral("كشف");
        line.price = price;
        // With no paid amount the invoice counts as paid in full: the 2,500 by card below adds
        // 2,500 to the money received.
        return clinic->charge(patientId, { line }, method, paid);
    }

    BillingScreen *openScreen()
    {
        auto *screen = open(new BillingScreen(*clinic));
        waitLoaded(screen);
        return screen;
    }

    static void waitLoaded(BillingScreen *screen)
    {
        // Content appears once the first load is done. The failure is only recorded, so the test
        // goes on to its own checks.
        EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->body()->content() != nullptr; }, 5000));
        settle();
    }

    static QString tile(BillingScreen *screen, const char *name)
    {
        auto *card = screen->findChild<StatCard *>(QString::fromLatin1(name));
        // A missing tile gives a text that no amount can equal, so the comparison fails with a
        // readable message instead of a crash.
        return card ? card->valueText()->text() : QStringLiteral("<none>");
    }

    static DataList *table(BillingScreen *screen)
    {
        return screen->findChild<DataList *>(QStringLiteral("invoiceTable"));
    }

    // The texts of one column of the invoice table, top to bottom.
    static QStringList column(BillingScreen *screen, int col)
    {
        QStringList texts;
        DataList *list = table(screen);
        // With no table the list stays empty, and the caller's comparison fails.
        for (int row = 0; list && row < list->rowCount(); ++row)
            texts << list->model()->row(row).at(col).text;
        return texts;
    }

    // The assertion ends only this helper, not the test that called it. Settling afterwards lets
    // the click take effect before the page is read.
    static void clickButton(QAbstractButton *target)
    {
        ASSERT_TRUE(target);
        QTest::mouseClick(target, Qt::LeftButton);
        settle();
    }
};

TEST_F(BillingScreenTest, TilesAndPillsOfADay)
{
    // Labels for two methods only. The third invoice uses one without a label, to show what the
    // table falls back to.
    desk->account = { { QStringLiteral("payment_methods"),
                        QVariantMap { { QStringLiteral("cash"), QStringLiteral("كاش") },
                                      { QStringLiteral("card"), QStringLiteral("بطاقة مصرفية") } } } };
    const QString salma = patient(QStringLiteral("سلمى"));
    const QString omar = patient(QStringLiteral("عمر"));
    invoiceAt(QStringLiteral("2025-06-02 08:40"), salma, 1000, 400);
    invoiceAt(QStringLiteral("2025-06-02 09:15"), omar, 2500, {}, QStringLiteral("card"));
    invoiceAt(QStringLiteral("2025-06-02 09:30"), omar, 600, {}, QStringLiteral("crypto"));
    const QString deleted = invoiceAt(QStringLiteral("2025-06-02 09:40"), omar, 9000);
    // Marked as deleted rather than removed, so each figure and the table have to leave the 9,000
    // out themselves.
    db().update(QStringLiteral("cl_invoices"), deleted, { { QStringLiteral("deleted_at"), nowUtc() } });
    // Belongs to the day before: it must stay out of the day's figures and the table but count for
    // the month.
    invoiceAt(QStringLiteral("2025-06-01 18:00"), salma, 700);
    // The previous invoice moved the clock back to 1 June. It has to return to 2 June before the
    // payment is written and the page opened.
    setNow(QStringLiteral("2025-06-02 10:00"));
    clinic->payment(salma, QStringLiteral("cash"), {}, 250);

    BillingScreen *screen = openScreen();
    EXPECT_EQ(screen->page()->titleText()->text(), QStringLiteral("الصندوق والفواتير"));
    EXPECT_EQ(screen->dateButton()->text(), QStringLiteral("2025/06/02"));
    // 1,000 + 2,500 + 600, whether paid or not.
    EXPECT_EQ(tile(screen, "invoicedTile"), QStringLiteral("4,100 ل.س"));
    EXPECT_EQ(tile(screen, "receivedTile"), QStringLiteral("3,750 ل.س")); // paid 3,500 and the payment
    // 1,000 less the 400 paid with the invoice. The separate payment of 250 raises the money
    // received but doesn't lower this figure.
    EXPECT_EQ(tile(screen, "unpaidTile"), QStringLiteral("600 ل.س"));
    // The month adds up money received, not invoiced: 3,750 for this day and 700 for the day
    // before.
    EXPECT_EQ(tile(screen, "monthTile"), QStringLiteral("4,450 ل.س")); // the deleted invoice left out
    bool counted = false;
    // The count is in one of the tile's labels, so all of them are searched. Neither the deleted
    // invoice nor the earlier day's is among the three.
    for (Text *text : screen->findChild<StatCard *>(QStringLiteral("invoicedTile"))->findChildren<Text *>())
        counted = counted || text->text() == QStringLiteral("3 فاتورة");
    EXPECT_TRUE(counted);

    // The newest invoice comes first, and the columns below rely on the same order.
    EXPECT_EQ(column(screen, 0),
              (QStringList { QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1") }));
    EXPECT_EQ(column(screen, 1),
              (QStringList { QStringLiteral("09:30"), QStringLiteral("09:15"), QStringLiteral("08:40") }));
    EXPECT_EQ(column(screen, 2),
              (QStringList { QStringLiteral("عمر"), QStringLiteral("عمر"), QStringLiteral("سلمى") }));
    // An unknown method shows as its key, a known one by the account's label, a remainder in amber.
    EXPECT_EQ(column(screen, 3),
              (QStringList { QStringLiteral("crypto"), QStringLiteral("بطاقة مصرفية"),
                             QStringLiteral("باقي \u2068600 ل.س\u2069") }));
    // The amount column shows the full total, so the partly paid invoice still reads 1,000.
    EXPECT_EQ(column(screen, 4),
              (QStringList { QStringLiteral("600 ل.س"), QStringLiteral("2,500 ل.س"),
                             QStringLiteral("1,000 ل.س") }));

    // An invoice written anywhere shows without a reload.
    invoiceAt(QStringLiteral("2025-06-02 10:30"), salma, 50);
    // Three rows and the new one. Waiting is needed because the page hears of the change through
    // the event loop.
    EXPECT_TRUE(QTest::qWaitFor([screen] { return table(screen)->rowCount() == 4; }, 5000));
    EXPECT_EQ(tile(screen, "invoicedTile"), QStringLiteral("4,150 ل.س"));
}

TEST_F(BillingScreenTest, AThousandthDecidesBetweenRemainderAndMethodInDollars)
{
    // The currency is set in the workspace and in the global Money setting, both before the page
    // is built.
    desk->workspace.insert(QStringLiteral("currency"), QStringLiteral("USD"));
    Money::currency = QStringLiteral("USD");
    const QString salma = patient(QStringLiteral("سلمى"));
    const QString almost = invoiceAt(QStringLiteral("2025-06-02 08:00"), salma, 100);
    // Both invoices start as fully paid. Their paid amounts are then overwritten directly in the
    // table.
    const QString short_ = invoiceAt(QStringLiteral("2025-06-02 08:30"), salma, 100);
    // Stored figures as another computer may have written them.
    db().exec(QStringLiteral("UPDATE cl_invoices SET paid = 99.9995 WHERE id = ?"), { almost });
    db().exec(QStringLiteral("UPDATE cl_invoices SET paid = 99 WHERE id = ?"), { short_ });
    setNow(QStringLiteral("2025-06-02 09:00"));
    BillingScreen *screen = openScreen();
    // Newest first: 100 less 99 leaves a remainder of 1, while 100 less 99.9995 leaves 0.0005,
    // under a thousandth, and shows the method instead. The isolate characters around the amount
    // keep its direction apart from the Arabic text.
    EXPECT_EQ(column(screen, 3),
              (QStringList { QStringLiteral("باقي \u20681 $\u2069"), QStringLiteral("نقداً") }));
}

TEST_F(BillingScreenTest, TheArrowsStepOneCalendarDateAndStopAtToday)
{
    // After 20:00: today still has no next day.
    setNow(QStringLiteral("2025-06-02 21:15"));
    BillingScreen *screen = openScreen();
    EXPECT_EQ(screen->day(), QDate(2025, 6, 2));
    EXPECT_FALSE(screen->nextButton()->isEnabled());
    clickButton(screen->previousButton());
    EXPECT_EQ(screen->day(), QDate(2025, 6, 1));
    EXPECT_EQ(screen->dateButton()->text(), QStringLiteral("2025/06/01"));
    EXPECT_TRUE(screen->nextButton()->isEnabled());
    clickButton(screen->nextButton());
    EXPECT_EQ(screen->day(), QDate(2025, 6, 2));
    EXPECT_FALSE(screen->nextButton()->isEnabled());
    // Called directly, past the disabled button: the method itself must also refuse to go beyond
    // today.
    screen->nextDay();
    EXPECT_EQ(screen->day(), QDate(2025, 6, 2));
}

TEST_F(BillingScreenTest, SteppingBackAcrossTheAutumnChangeVisitsEveryDateOnce)
{
    // Must be in place before the first local time is set, since the times below are read in this
    // zone.
    const ScopedZone zone("Asia/Beirut");
    const QString salma = patient(QStringLiteral("سلمى"));
    // Clocks go back at midnight ending 25 October: its last, repeated hour still belongs to it.
    invoiceAt(QStringLiteral("2025-10-25 23:30"), salma, 1000);
    setNow(QStringLiteral("2025-10-28 09:00"));
    BillingScreen *screen = openScreen();
    // Starts with the opening day, so five steps back give six dates, from 28 down to 23 October.
    QList<QDate> seen { screen->day() };
    for (int step = 0; step < 5; ++step) {
        clickButton(screen->previousButton());
        seen << screen->day();
        // Only this date has an invoice. Finding its row shows that the day's range reaches into
        // the late evening, not just that the date label is right.
        if (screen->day() == QDate(2025, 10, 25)) {
            waitLoaded(screen);
            EXPECT_TRUE(QTest::qWaitFor([screen] { return table(screen)->rowCount() == 1; }, 5000));
        }
    }
    const QList<QDate> expected { QDate(2025, 10, 28), QDate(2025, 10, 27), QDate(2025, 10, 26),
                                  QDate(2025, 10, 25), QDate(2025, 10, 24), QDate(2025, 10, 23) };
    EXPECT_EQ(seen, expected);
    // 25 October lasts 25 hours here, so its midnight plus 24 hours is 23:00 on the same date.
    // Stepping by hours could stay there; five steps by date lead from 23 back to 28.
    for (int step = 0; step < 5; ++step)
        clickButton(screen->nextButton());
    EXPECT_EQ(screen->day(), QDate(2025, 10, 28));
}

TEST_F(BillingScreenTest, TheCalendarOffersTheDaysFrom2024ToTodayAndShowsThePickedOne)
{
    const QString salma = patient(QStringLiteral("سلمى"));
    invoiceAt(QStringLiteral("2025-05-10 10:00"), salma, 1000);
    invoiceAt(QStringLiteral("2025-06-01 10:00"), salma, 5000);
    setNow(QStringLiteral("2025-06-02 09:00"));
    BillingScreen *screen = openScreen();
    // The opening day has no invoice of its own. The 5,000 comes from 1 June, and the invoice from
    // May stays out.
    EXPECT_EQ(tile(screen, "monthTile"), QStringLiteral("5,000 ل.س"));

    const struct
    {
        QDate pick;
        QString month;
    } cases[] = { { QDate(2025, 6, 1), QStringLiteral("5,000 ل.س") },
                  // A day of an earlier month counts that month only.
                  { QDate(2025, 5, 20), QStringLiteral("1,000 ل.س") } };
    for (const auto &c : cases) {
        clickButton(screen->dateButton());
        QCalendarWidget *calendar = nullptr;
        // The calendar opens in a window of its own, so it is looked for among the visible
        // top-level widgets rather than under the page. The pointer starts as null in each round,
        // so a calendar from the round before isn't reused.
        ASSERT_TRUE(QTest::qWaitFor(
            [&calendar] {
                for (QWidget *widget : QApplication::topLevelWidgets()) {
                    if (!calendar && widget->isVisible())
                        calendar = widget->findChild<QCalendarWidget *>(QStringLiteral("calendar"));
                }
                return calendar != nullptr;
            },
            5000));
        // The upper limit follows the clock set above, so a later day can't be picked here either.
        EXPECT_EQ(calendar->minimumDate(), QDate(2024, 1, 1));
        EXPECT_EQ(calendar->maximumDate(), QDate(2025, 6, 2));
        // The calendar opens on the day being shown: 2 June in the first round, 1 June in the
        // second.
        EXPECT_EQ(calendar->selectedDate(), screen->day());
        calendar->setSelectedDate(c.pick);
        click(QStringLiteral("اختيار"));
        EXPECT_EQ(screen->day(), c.pick);
        // Both picks lie before today, so there is a next day to go to.
        EXPECT_TRUE(screen->nextButton()->isEnabled());
        // The figures load after the day has changed. The second pick takes the tile from 5,000 to
        // 1,000, the invoice of 10 May.
        EXPECT_TRUE(QTest::qWaitFor([&] { return tile(screen, "monthTile") == c.month; }, 5000))
            << tile(screen, "monthTile").toStdString();
    }
}

TEST_F(BillingScreenTest, ARowOpensItsInvoice)
{
    const QString salma = patient(QStringLiteral("سلمى"));
    invoiceAt(QStringLiteral("2025-06-02 08:40"), salma, 1000);
    setNow(QStringLiteral("2025-06-02 09:00"));
    BillingScreen *screen = openScreen();
    DataList *list = table(screen);
    ASSERT_EQ(list->rowCount(), 1);
    // Column 2 holds the patient's name. Item views take mouse events on their viewport, so the
    // click goes there and not to the list widget.
    const QRect cell = list->cellRect(0, 2);
    QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, cell.center());
    settle();
    // The close button stands for the opened invoice, and clicking it leaves no dialog behind for
    // the next test.
    EXPECT_TRUE(QTest::qWaitFor([] { return button(QStringLiteral("إغلاق")) != nullptr; }, 5000));
    click(QStringLiteral("إغلاق"));
}

TEST_F(BillingScreenTest, AnEmptyDayShowsTheEmptyState)
{
    BillingScreen *screen = openScreen();
    EXPECT_EQ(table(screen)->rowCount(), 0);
    bool shown = false;
    // The text has to be visible, as a label that merely exists would prove nothing.
    for (Text *text : screen->findChildren<Text *>())
        shown = shown || (text->text() == QStringLiteral("لا فواتير في هذا اليوم") && text->isVisible());
    EXPECT_TRUE(shown);
}

TEST_F(BillingScreenTest, TheSideBarBuildsTheCashDayOnF4)
{
    for (const NavItem &item : clinicNav(*desk)) {
        if (item.label != QStringLiteral("الصندوق والفواتير"))
            continue;
        EXPECT_EQ(item.shortcut, std::optional<Qt::Key>(Qt::Key_F4));
        // Handed to the builder as parent and kept on the stack, so it lasts just as long as the
        // check.
        QWidget host;
        EXPECT_TRUE(qobject_cast<BillingScreen *>(item.builder(&host)));
        return;
    }
    // Reached only when no entry has the label, so a renamed or missing entry fails instead of
    // passing without a check.
    ADD_FAILURE() << "no cash-day entry";
}

TEST_F(BillingScreenTest, ANewInvoiceForAPickedPatientShowsWithoutAReload)
{
    patient(QStringLiteral("سلمى"));
    // The only service, which gives the invoice form a chip with the key 0 to click later.
    db().insert(QStringLiteral("cl_services"),
                { { QStringLiteral("name"), QStringLiteral("كشف") },
                  { QStringLiteral("price"), 25000 },
                  { QStringLiteral("is_active"), 1 } });
    BillingScreen *screen = openScreen();
    clickButton(screen->newInvoiceButton());
    QWidget *tile = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto *picker = window->findChild<PickPatient *>(QStringLiteral("pickPatient"));
            // There is one patient in the store, so the first tile found is the right one. The
            // tile is looked up again on each try, because the picker may not have filled its list
            // yet.
            tile = picker ? picker->findChild<QWidget *>(QStringLiteral("patientTile")) : nullptr;
            return tile && tile->isVisible();
        },
        5000));
    QTest::mouseClick(tile, Qt::LeftButton);
    settle();
    FormDialog *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            dialog = window->findChild<FormDialog *>(QStringLiteral("chargeDialog"));
            return dialog && dialog->isVisible();
        },
        5000));
    // The name in the title shows that the patient picked in the first dialog was carried into the
    // second.
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("فاتورة — سلمى"));
    QTest::mouseClick(dialog->findChild<ChargeForm *>()->serviceChips()->chip(QStringLiteral("0")),
                      Qt::LeftButton);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // Nothing reloads the page here: the saved invoice has to reach the table through the store's
    // own change notice.
    EXPECT_TRUE(QTest::qWaitFor([screen] { return table(screen)->rowCount() == 1; }, 5000));
    EXPECT_EQ(column(screen, 2), QStringList { QStringLiteral("سلمى") });
    const std::optional<Row> stored = db().one(QStringLiteral("SELECT * FROM cl_invoices"));
    ASSERT_TRUE(stored);
    // An invoice started from the cash day belongs to no appointment or visit, and both columns
    // must hold null.
    EXPECT_TRUE(stored->value(QStringLiteral("appointment_id")).isNull());
    EXPECT_TRUE(stored->value(QStringLiteral("visit_id")).isNull());
}
