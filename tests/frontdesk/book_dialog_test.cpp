// The booking dialog: offered times, busy times, its title, its refusals and what it stores.
#include "clinic/screens/appointments/book_dialog.h"
#include "clinic_screen_fixture.h"
#include "dropdown.h"
#include "error_box.h"
#include "field.h"
#include "text.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Opens the booking dialog over the fixture's window and checks the times it offers as chips, the
// ones it disables, its title, the messages that refuse a save and the row a good save stores. A
// test first sets the working hours, and the clock where it matters, because the offered times
// depend on both; openDialog then shows the dialog. From there chip finds one time to click, texts
// lists the chips that meet a condition, and slot() tells which time the dialog holds as chosen.
class BookDialogTest : public ClinicScreenTest
{
protected:
    void hours(const QString &starts, const QString &ends, int slot)
    {
        // Puts a new settings map in place of the old one, so only these three values remain in
        // it. Call it before openDialog, so that the dialog starts from these hours.
        desk->workspace.insert(QStringLiteral("settings"),
                               QVariantMap { { QStringLiteral("day_starts"), starts },
                                             { QStringLiteral("day_ends"), ends },
                                             { QStringLiteral("slot_minutes"), slot } });
    }

    BookDialog *openDialog(const BookRequest &request)
    {
        bookDialog(window.get(), *clinic, request);
        settle();
        // The dialog is looked up by type among the window's children, so one opened earlier must
        // be gone by now or it could be found instead. The check below does not stop the test,
        // which is why callers assert the pointer again.
        auto *dialog = window->findChild<BookDialog *>();
        EXPECT_TRUE(dialog && dialog->isVisible());
        return dialog;
    }

    // Keeps the order of the chips. The condition is a plain function pointer, so a lambda passed
    // here cannot capture anything.
    static QStringList texts(const QList<QPushButton *> &chips, bool (*keep)(const QPushButton *))
    {
        QStringList out;
        for (const QPushButton *chip : chips) {
            if (keep(chip))
                out << chip->text();
        }
        return out;
    }

    QPushButton *chip(BookDialog *dialog, const QString &text)
    {
        // Searches the dialog's current chips on each call, so the result is right even after a
        // change of day has replaced them.
        for (QPushButton *c : dialog->chips()) {
            if (c->text() == text)
                return c;
        }
        ADD_FAILURE() << "no chip " << text.toStdString();
        return nullptr;
    }

    // Types text key by key (QTest's own typing knows Latin letters only).
    static void type(QWidget *target, const QString &text)
    {
        target->setFocus();
        for (const QChar c : text) {
            // The letter travels as the event's text, which is what a line edit inserts; the key
            // code stays unknown. One event goes out per QChar, which suits Arabic letters, as
            // each fits in one.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &release);
        }
    }

    Row patientRow(const QString &name)
    {
        // patient() stores the patient and gives its id; the row is read back because setPatient
        // takes a whole Row.
        return row(QStringLiteral("cl_patients"), patient(name, QStringLiteral("0933111222")));
    }
};

TEST_F(BookDialogTest, OfferedTimesSelectionAndTitle)
{
    // The counts follow from the hours: 10:00 to 18:00 is 480 minutes, so 20-minute slots give 24
    // starts, the last at 17:40 because closing time itself is not offered. At 14:05 today the
    // first start left is 14:20, which leaves 11. A requested 09:50 lies outside the 32
    // quarter-hour starts and is added, making 33.
    const struct
    {
        const char *name;
        QString starts;
        QString ends;
        int slot;
        QString now;
        // Days from the date of now: 0 is today, where past times drop out, and -1 is yesterday,
        // where none do.
        int dayOffset;
        std::optional<QTime> at;
        int count;
        QString first;
        QString last;
        // Empty when no chip should be checked, which holds for the cases that request no time.
        QString selected;
        // With a requested time the title names the day and the time. The marks U+2068 and U+2069
        // isolate the time, so its digits keep their order inside right-to-left text.
        QString title;
    } cases[] = {
        { "10:00 to 18:00 in 20 minutes",
          QStringLiteral("10:00"),
          QStringLiteral("18:00"),
          20,
          QStringLiteral("2025-06-02 09:00"),
          1,
          std::nullopt,
          24,
          QStringLiteral("10:00"),
          QStringLiteral("17:40"),
          {},
          QStringLiteral("حجز موعد") },
        { "today at 14:05 starts at 14:20",
          QStringLiteral("10:00"),
          QStringLiteral("18:00"),
          20,
          QStringLiteral("2025-06-02 14:05"),
          0,
          std::nullopt,
          11,
          QStringLiteral("14:20"),
          QStringLiteral("17:40"),
          {},
          QStringLiteral("حجز موعد") },
        { "the current minute stays",
          QStringLiteral("10:00"),
          QStringLiteral("18:00"),
          20,
          QStringLiteral("2025-06-02 14:20"),
          0,
          std::nullopt,
          11,
          QStringLiteral("14:20"),
          QStringLiteral("17:40"),
          {},
          QStringLiteral("حجز موعد") },
        { "a time before the hours comes first, chosen", QStringLiteral("10:00"), QStringLiteral("18:00"), 15,
          QStringLiteral("2025-06-02 09:00"), 1, QTime(9, 50), 33, QStringLiteral("09:50"),
          QStringLiteral("17:45"), QStringLiteral("09:50"),
          QStringLiteral("حجز الثلاثاء 3 حزيران 2025 · \u206809:50\u2069") },
        { "a time among the slots is chosen in place", QStringLiteral("10:00"), QStringLiteral("12:00"), 30,
          QStringLiteral("2025-06-02 09:00"), 2, QTime(11, 0), 4, QStringLiteral("10:00"),
          QStringLiteral("11:30"), QStringLiteral("11:00"),
          QStringLiteral("حجز الأربعاء 4 حزيران 2025 · \u206811:00\u2069") },
        { "an earlier day offers everything",
          QStringLiteral("10:00"),
          QStringLiteral("11:00"),
          15,
          QStringLiteral("2025-06-02 09:00"),
          -1,
          std::nullopt,
          4,
          QStringLiteral("10:00"),
          QStringLiteral("10:45"),
          {},
          QStringLiteral("حجز موعد") },
        { "a slot below 5 minutes is 15",
          QStringLiteral("10:00"),
          QStringLiteral("11:00"),
          4,
          QStringLiteral("2025-06-02 09:00"),
          1,
          std::nullopt,
          4,
          QStringLiteral("10:00"),
          QStringLiteral("10:45"),
          {},
          QStringLiteral("حجز موعد") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        hours(c.starts, c.ends, c.slot);
        setNow(c.now);
        const QDate day = local(c.now).date().addDays(c.dayOffset);
        BookDialog *dialog = openDialog(BookRequest { day, c.at, std::nullopt });
        ASSERT_TRUE(dialog);
        const QList<QPushButton *> chips = dialog->chips();
        ASSERT_EQ(chips.size(), c.count);
        EXPECT_EQ(chips.first()->text(), c.first);
        EXPECT_EQ(chips.last()->text(), c.last);
        // Joining the checked chips also catches a double choice: two of them would give a text
        // with a comma, which matches no case.
        EXPECT_EQ(texts(chips, [](const QPushButton *b) { return b->isChecked(); }).join(u','), c.selected);
        EXPECT_EQ(dialog->titleText()->text(), c.title);
        // Closes this dialog before the next round, since openDialog would otherwise find two in
        // the window.
        dialog->reject();
        settle();
    }
}

TEST_F(BookDialogTest, BusyTimesAreGreyAndCannotBeChosen)
{
    // Gives eight chips, 10:00 to 11:45.
    hours(QStringLiteral("10:00"), QStringLiteral("12:00"), 15);
    const QString p = patient(QStringLiteral("سامي"));
    const auto at = [&](const QString &time, const QString &status) {
        const QString id = clinic->book(p, local(QStringLiteral("2025-06-03 ") + time));
        if (status != QLatin1String("booked"))
            clinic->setStatus(id, status);
    };
    at(QStringLiteral("10:30"), QStringLiteral("booked"));
    at(QStringLiteral("10:45"), QStringLiteral("arrived"));
    at(QStringLiteral("11:00"), QStringLiteral("cancelled"));
    at(QStringLiteral("11:10"), QStringLiteral("booked")); // marks no quarter-hour chip
    at(QStringLiteral("11:30"), QStringLiteral("no_show"));

    BookDialog *dialog = openDialog(BookRequest { QDate(2025, 6, 3), std::nullopt, std::nullopt });
    ASSERT_TRUE(dialog);
    // Booked and arrived appointments hold their time, while cancelled and no-show ones free it.
    // The 11:10 booking leaves both 11:00 and 11:15 enabled, so a chip turns grey for an
    // appointment that starts exactly at its time.
    EXPECT_EQ(texts(dialog->chips(), [](const QPushButton *b) { return !b->isEnabled(); }),
              QStringList({ QStringLiteral("10:30"), QStringLiteral("10:45") }));
    // A disabled button ignores the click, so nothing becomes chosen.
    QTest::mouseClick(chip(dialog, QStringLiteral("10:30")), Qt::LeftButton);
    EXPECT_FALSE(dialog->slot().has_value());
    QTest::mouseClick(chip(dialog, QStringLiteral("11:00")), Qt::LeftButton);
    // A checkable button on its own would be unchecked by this second click.
    QTest::mouseClick(chip(dialog, QStringLiteral("11:00")), Qt::LeftButton); // a second click keeps it
    EXPECT_EQ(dialog->slot(), QTime(11, 0));
    EXPECT_TRUE(chip(dialog, QStringLiteral("11:00"))->isChecked());

    // Another day reads its own busy times and clears the choice.
    dialog->setDay(QDate(2025, 6, 4));
    EXPECT_FALSE(dialog->slot().has_value());
    // No settle comes after setDay, so the chips must be up to date when it returns. The bookings
    // are all on 3 June, which leaves 4 June with nothing grey.
    EXPECT_EQ(texts(dialog->chips(), [](const QPushButton *b) { return !b->isEnabled(); }), QStringList());
    dialog->reject();
}

TEST_F(BookDialogTest, RefusesInlineThenStoresTheLocalStart)
{
    hours(QStringLiteral("10:00"), QStringLiteral("12:00"), 15);
    // 40 minutes differs from the 15-minute slot on purpose of the check below: the stored end
    // shows which of the two lengths was used.
    const QString service = db().insert(QStringLiteral("cl_services"),
                                        { { QStringLiteral("name"), QStringLiteral("تنظيف") },
                                          { QStringLiteral("price"), 25000 },
                                          { QStringLiteral("minutes"), 40 } });
    BookDialog *dialog = openDialog(BookRequest { QDate(2025, 6, 3), std::nullopt, std::nullopt });
    ASSERT_TRUE(dialog);
    // Patient and time are both missing here, and the message names the patient, so that check
    // comes first.
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(dialog->errorBox()->message(), QStringLiteral("اختر المريض."));
    EXPECT_TRUE(dialog->isVisible());

    dialog->setPatient(patientRow(QStringLiteral("ليلى")));
    EXPECT_EQ(dialog->patientButton()->text(), QStringLiteral("ليلى — ملف \u20681\u2069"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(dialog->errorBox()->message(), QStringLiteral("اختر الوقت."));
    // Neither refused save has written anything.
    EXPECT_EQ(count(QStringLiteral("cl_appointments")), 0);

    QTest::mouseClick(chip(dialog, QStringLiteral("11:15")), Qt::LeftButton);
    dialog->service()->setValue(service);
    // The spaces at both ends are there to be trimmed; the stored note must come back without
    // them.
    type(dialog->notes()->lineEdit(), QStringLiteral("  أول مرة  "));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    settle();
    // findChild also finds hidden widgets, so null means the dialog was destroyed after the save
    // and not merely hidden.
    EXPECT_EQ(window->findChild<BookDialog *>(), nullptr);
    const Rows stored = db().q(QStringLiteral("SELECT * FROM cl_appointments"));
    ASSERT_EQ(stored.size(), 1);
    // 11:15 in Berlin in June is 09:15 UTC; the service sets the length.
    EXPECT_EQ(s(stored[0].value(QStringLiteral("starts_at"))), QStringLiteral("2025-06-03 09:15:00"));
    EXPECT_EQ(s(stored[0].value(QStringLiteral("ends_at"))), QStringLiteral("2025-06-03 09:55:00"));
    EXPECT_EQ(s(stored[0].value(QStringLiteral("notes"))), QStringLiteral("أول مرة"));
    EXPECT_EQ(s(stored[0].value(QStringLiteral("service_id"))), service);
    // The test never picks a source, so "phone" is what the dialog stores by itself.
    EXPECT_EQ(s(stored[0].value(QStringLiteral("source"))), QStringLiteral("phone"));
}

} // namespace
