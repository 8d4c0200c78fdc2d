// The services page and its dialog on the real store, driven through clicks and typing.
#include "clinic/edition/nav.h"
#include "clinic/screens/billing/services_screen.h"
#include "clinic_screen_fixture.h"
#include "data_list.h"
#include "dropdown.h"
#include "error_box.h"
#include "field.h"
#include "form_dialog.h"
#include "live.h"
#include "toggle_switch.h"
#include "typing.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

// Drives the services list and its edit dialog with real clicks and key presses, then compares
// what the screen shows with what the cl_services table holds. Rows are put straight into the
// table before the screen opens, which also allows values the dialog does not offer. From there a
// test opens the dialog from a row or the new button, edits, saves and reads the row back. The
// list refreshes some time after a save, so checks on it poll, while checks on the store read at
// once.
class ServicesScreenTest : public ClinicScreenTest
{
protected:
    // Writes past the dialog and its checks, so a test can leave columns out or store a kind the
    // dialog does not know. Returns the new row's id.
    QString service(const QVariantMap &values) { return db().insert(QStringLiteral("cl_services"), values); }

    ServicesScreen *openScreen()
    {
        auto *screen = open(new ServicesScreen(*clinic));
        // The body has no content until the first load is done, and table() reads that content, so
        // the wait has to come before any look at the list.
        EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->body()->content() != nullptr; }, 5000));
        settle();
        return screen;
    }

    static DataList *table(ServicesScreen *screen)
    {
        // The cast gives null when the body holds something other than a DataList, for example
        // before loading has finished.
        return qobject_cast<DataList *>(screen->body()->content());
    }

    // Opens the dialog of the row at index (or of a new service) and answers it.
    FormDialog *openDialog(ServicesScreen *screen, std::optional<int> index = std::nullopt)
    {
        if (index) {
            DataList *list = table(screen);
            // An item view takes its mouse events on the viewport, so the click goes there and not
            // to the view itself. Column 0 stands for the whole row.
            QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {},
                              list->cellRect(*index, 0).center());
        } else {
            QTest::mouseClick(screen->newButton(), Qt::LeftButton);
        }
        settle();
        FormDialog *dialog = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // The search starts from the window, not the screen, and repeats until the dialog
                // is both found and visible.
                dialog = screen->window()->findChild<FormDialog *>(QStringLiteral("serviceDialog"));
                return dialog && dialog->isVisible();
            },
            5000);
        // ASSERT_TRUE cannot be used in a function that returns a value. The failure is recorded
        // here and null is returned, so callers assert on the result themselves.
        EXPECT_TRUE(dialog);
        return dialog;
    }

    static Field *field(QWidget *dialog, const QString &name) { return dialog->findChild<Field *>(name); }

    static void save(FormDialog *dialog)
    {
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // Without deferred deletions: a closed dialog can still be asked whether it shows.
        QCoreApplication::processEvents();
    }

    static QStringList cells(ServicesScreen *screen, int index)
    {
        QStringList texts;
        // Reads the model's texts and not painted pixels. The order is that of the columns: name,
        // kind, minutes, state, price.
        for (const Cell &cell : table(screen)->model()->row(index))
            texts << cell.text;
        return texts;
    }
};

TEST_F(ServicesScreenTest, RowsShowKindDurationStateAndPrice)
{
    service({ { QStringLiteral("name"), QStringLiteral("معاينة") },
              { QStringLiteral("kind"), QStringLiteral("consultation") },
              { QStringLiteral("price"), 25000 },
              { QStringLiteral("minutes"), 20 },
              { QStringLiteral("is_active"), 1 },
              { QStringLiteral("sort"), 1 } });
    // Leaves is_active out and uses a kind outside the known ones, to see how the list falls back.
    service({ { QStringLiteral("name"), QStringLiteral("أشعة") },
              { QStringLiteral("kind"), QStringLiteral("xray") },
              { QStringLiteral("price"), 1500 },
              { QStringLiteral("minutes"), 0 },
              { QStringLiteral("sort"), 2 } });
    // Switched off and without minutes: a missing duration must show the same dash as a stored 0.
    service({ { QStringLiteral("name"), QStringLiteral("Whitening") },
              { QStringLiteral("kind"), QStringLiteral("procedure") },
              { QStringLiteral("price"), 90000 },
              { QStringLiteral("is_active"), 0 },
              { QStringLiteral("sort"), 3 } });
    const QString gone
        = service({ { QStringLiteral("name"), QStringLiteral("محذوفة") }, { QStringLiteral("sort"), 4 } });
    // Marks the fourth service as deleted while its row stays in the table, so the list has to
    // filter it out.
    db().update(QStringLiteral("cl_services"), gone, { { QStringLiteral("deleted_at"), nowUtc() } });

    ServicesScreen *screen = openScreen();
    // Four rows were inserted. The deleted one is left out, but the inactive one still counts.
    ASSERT_EQ(table(screen)->rowCount(), 3);
    EXPECT_EQ(cells(screen, 0),
              (QStringList { QStringLiteral("معاينة"), QStringLiteral("معاينة"), QStringLiteral("20 د"),
                             QStringLiteral("فعّالة"), QStringLiteral("25,000 ل.س") }));
    // An unknown kind shows as "other", 0 minutes as a dash, an empty state as active.
    EXPECT_EQ(cells(screen, 1),
              (QStringList { QStringLiteral("أشعة"), QStringLiteral("أخرى"), QStringLiteral("—"),
                             QStringLiteral("فعّالة"), QStringLiteral("1,500 ل.س") }));
    EXPECT_EQ(cells(screen, 2),
              (QStringList { QStringLiteral("Whitening"), QStringLiteral("إجراء"), QStringLiteral("—"),
                             QStringLiteral("موقوفة"), QStringLiteral("90,000 ل.س") }));
}

TEST_F(ServicesScreenTest, NoServicesShowTheEmptyState)
{
    ServicesScreen *screen = openScreen();
    EXPECT_EQ(table(screen)->rowCount(), 0);
    // An empty list still has its DataList as content; the hint is a widget of that list, so
    // table() works here too.
    EXPECT_TRUE(table(screen)->empty()->isVisible());
}

TEST_F(ServicesScreenTest, ANewServiceWithAPriceTypedInArabicDigits)
{
    ServicesScreen *screen = openScreen();
    FormDialog *dialog = openDialog(screen);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("خدمة جديدة"));
    EXPECT_TRUE(dialog->findChild<ToggleSwitch *>(QStringLiteral("serviceActive"))->isChecked());
    // The name is required.
    save(dialog);
    // No error at all becomes an empty string, so the comparison fails cleanly instead of reading
    // an empty optional.
    EXPECT_EQ(dialog->error().value_or(QString()), QStringLiteral("اكتب اسم الخدمة."));
    // The refusal also moves the cursor to the field that needs filling.
    EXPECT_TRUE(field(dialog, QStringLiteral("serviceName"))->lineEdit()->hasFocus());
    // The spaces at both ends are there to be trimmed; the stored name is compared without them
    // below.
    typeInto(field(dialog, QStringLiteral("serviceName"))->lineEdit(), QStringLiteral("  معاينة أولى "));
    typeInto(field(dialog, QStringLiteral("servicePrice"))->lineEdit(), QStringLiteral("١٥٠٠٫٥"));
    // Checked before saving: the field itself turns Arabic digits and the Arabic decimal sign into
    // Latin ones as they are typed.
    EXPECT_EQ(field(dialog, QStringLiteral("servicePrice"))->text(), QStringLiteral("1500.5"));
    save(dialog);
    EXPECT_FALSE(dialog->isVisible());
    const Rows stored = db().q(QStringLiteral("SELECT * FROM cl_services"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(s(stored.at(0).value(QStringLiteral("name"))), QStringLiteral("معاينة أولى"));
    EXPECT_DOUBLE_EQ(n(stored.at(0).value(QStringLiteral("price"))), 1500.5);
    // Minutes left blank are stored as null, not as 0.
    EXPECT_TRUE(stored.at(0).value(QStringLiteral("minutes")).isNull());
    // The kind was never touched, so this is the dialog's starting choice for a new service.
    EXPECT_EQ(s(stored.at(0).value(QStringLiteral("kind"))), QStringLiteral("consultation"));
    EXPECT_EQ(i(stored.at(0).value(QStringLiteral("is_active"))), 1);
    EXPECT_EQ(i(stored.at(0).value(QStringLiteral("sort"))), 0);
    // The list reloads after the write, so its new row is waited for, unlike the stored row, which
    // is there as soon as save returns.
    EXPECT_TRUE(QTest::qWaitFor([screen] { return table(screen)->rowCount() == 1; }, 5000));
}

TEST_F(ServicesScreenTest, AnUnchangedSaveKeepsPriceSortCodeAndAnUnknownKind)
{
    // Carries a sort, a code and a kind that the dialog cannot show as a choice, so a save that
    // rebuilt the row from its fields alone would lose them. is_active is left out.
    const QString id = service({ { QStringLiteral("name"), QStringLiteral("أشعة") },
                                 { QStringLiteral("kind"), QStringLiteral("xray") },
                                 { QStringLiteral("price"), 1500 },
                                 { QStringLiteral("minutes"), 0 },
                                 { QStringLiteral("code"), QStringLiteral("X-1") },
                                 { QStringLiteral("sort"), 7 } });
    ServicesScreen *screen = openScreen();
    FormDialog *dialog = openDialog(screen, 0);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("تعديل الخدمة"));
    EXPECT_EQ(field(dialog, QStringLiteral("serviceName"))->text(), QStringLiteral("أشعة"));
    EXPECT_EQ(field(dialog, QStringLiteral("servicePrice"))->text(), QStringLiteral("1500"));
    // A stored 0 opens as a blank field, not as "0".
    EXPECT_EQ(field(dialog, QStringLiteral("serviceMinutes"))->text(), QString());
    // The unknown kind shows no choice; an empty state opens switched on.
    EXPECT_EQ(dialog->findChild<Dropdown *>(QStringLiteral("serviceKind"))->comboBox()->currentIndex(), -1);
    EXPECT_TRUE(dialog->findChild<ToggleSwitch *>(QStringLiteral("serviceActive"))->isChecked());
    save(dialog);
    EXPECT_FALSE(dialog->isVisible());
    const Row stored = row(QStringLiteral("cl_services"), id);
    EXPECT_DOUBLE_EQ(n(stored.value(QStringLiteral("price"))), 1500);
    EXPECT_EQ(i(stored.value(QStringLiteral("sort"))), 7);
    EXPECT_EQ(s(stored.value(QStringLiteral("code"))), QStringLiteral("X-1"));
    // With no choice selected, saving must leave the stored kind alone instead of clearing it.
    EXPECT_EQ(s(stored.value(QStringLiteral("kind"))), QStringLiteral("xray"));
    // Two columns do change although nothing was edited: the missing state is written as 1, as the
    // switch showed it, and below the 0 minutes become null, as the blank field showed them.
    EXPECT_EQ(i(stored.value(QStringLiteral("is_active"))), 1);
    EXPECT_TRUE(stored.value(QStringLiteral("minutes")).isNull());
}

TEST_F(ServicesScreenTest, EditingMinutesKindAndStateOfAService)
{
    const QString id = service({ { QStringLiteral("name"), QStringLiteral("تنظيف") },
                                 { QStringLiteral("kind"), QStringLiteral("procedure") },
                                 { QStringLiteral("price"), 60000 },
                                 { QStringLiteral("minutes"), 40 },
                                 { QStringLiteral("is_active"), 1 } });
    ServicesScreen *screen = openScreen();
    FormDialog *dialog = openDialog(screen, 0);
    ASSERT_TRUE(dialog);
    Field *minutes = field(dialog, QStringLiteral("serviceMinutes"));
    EXPECT_EQ(minutes->text(), QStringLiteral("40"));
    // Without clearing, 45 would be typed next to the old 40.
    minutes->lineEdit()->clear();
    typeInto(minutes->lineEdit(), QStringLiteral("45"));
    QComboBox *kind = dialog->findChild<Dropdown *>(QStringLiteral("serviceKind"))->comboBox();
    EXPECT_EQ(kind->currentText(), QStringLiteral("إجراء"));
    // Position 3 in the list must stand for the kind "lab"; the check on the stored row below ties
    // the two together, so reordering the choices breaks this test.
    kind->setCurrentIndex(3);
    // The service was stored as active, so a single click switches it off.
    QTest::mouseClick(dialog->findChild<ToggleSwitch *>(QStringLiteral("serviceActive")), Qt::LeftButton);
    save(dialog);
    const Row stored = row(QStringLiteral("cl_services"), id);
    EXPECT_EQ(i(stored.value(QStringLiteral("minutes"))), 45);
    EXPECT_EQ(s(stored.value(QStringLiteral("kind"))), QStringLiteral("lab"));
    EXPECT_EQ(i(stored.value(QStringLiteral("is_active"))), 0);
    // Column 3 is the state. The text is polled because the row still shows the old state until
    // the list has reloaded.
    EXPECT_TRUE(
        QTest::qWaitFor([screen] { return cells(screen, 0).at(3) == QStringLiteral("موقوفة"); }, 5000));
}

TEST_F(ServicesScreenTest, TheSideBarBuildsTheServicesPage)
{
    for (const NavItem &item : clinicNav(*desk)) {
        if (item.label != QStringLiteral("الخدمات والأسعار"))
            continue;
        EXPECT_FALSE(item.shortcut.has_value());
        QWidget host;
        // Builds the page through the menu entry itself, which proves that the entry leads to this
        // screen and not just that its label exists.
        EXPECT_TRUE(qobject_cast<ServicesScreen *>(item.builder(&host)));
        // Leaves at the first match, so the failure below is reached when no entry has the label.
        return;
    }
    ADD_FAILURE() << "no services entry";
}
