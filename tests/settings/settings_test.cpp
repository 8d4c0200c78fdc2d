/*
 * Drives the settings page through its widgets and checks what the page shows, what the local
 * store holds and what the test service received. A test links the computer as one member, opens
 * the page in its own window, then finds controls by their visible text and clicks them. The page
 * takes its state from the shared desk, so some tests set desk fields by hand and call notify() to
 * see the page follow. Linking comes before opening, and a service fault has to be set before the
 * click it should affect.
 */
#include "choice_chips.h"
#include "clock.h"
#include "field.h"
#include "icon_view.h"
#include "money.h"
#include "page_stack.h"
#include "panel.h"
#include "pdf_reader.h"
#include "settings_account_panel.h"
#include "settings_print_panel.h"
#include "settings_profile_panel.h"
#include "settings_row.h"
#include "settings_screen.h"
#include "settings_sync_log_panel.h"
#include "shell_fixture.h"
#include "text.h"
#include "toast.h"
#include "toast_shown.h"
#include "toggle_switch.h"
#include "wait_task.h"
#include "warning_log.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The settings page against the reference service: what it shows, what it saves and sends,
// and unlinking.
class SettingsTest : public ShellFixture
{
protected:
    // The base set-up runs first because the seeding goes through service(). Linking is left to
    // the tests, since the member's role decides what the page offers.
    void SetUp() override
    {
        ShellFixture::SetUp();
        clinic = service().seedClinic();
    }

    void linkAs(const SeededMember &member) { linkAndDownload(member, clinic.slug); }

    // Builds a fresh window, puts the page on a stack that starts with a blank widget, and returns
    // the page. The window stays in the fixture because toastText() reads from it. Call it once
    // per test and after linkAs(): a second call would overwrite both pointers.
    SettingsScreen *openSettings()
    {
        window = new QWidget;
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack(new QWidget, window);
        layout->addWidget(stack);
        window->resize(1360, 860);
        window->show();
        auto *screen = new SettingsScreen(*desk, {});
        stack->push(screen);
        // Lets the pending show and layout events run, so that sizes are settled before a test
        // measures panels or clicks.
        QCoreApplication::processEvents();
        return screen;
    }

    QString toastText() const { return toastShownIn(window); }

    // Returns the first button under root with exactly this text, or null. A hidden button counts
    // as not found, so the tests use a null result to show that an action is not offered.
    static QAbstractButton *button(QWidget *root, const QString &text)
    {
        for (QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
            if (b->isVisibleTo(root) && b->text() == text)
                return b;
        }
        return nullptr;
    }

    static QString rowValue(QWidget *root, const QString &label)
    {
        for (SettingsRow *row : root->findChildren<SettingsRow *>()) {
            if (row->label() == label)
                return row->value();
        }
        // A marker for a label that no row has. It differs from the dash the page shows for an
        // empty value, so the two cases cannot be confused.
        return QStringLiteral("<none>");
    }

    // Replaces the whole text: select, delete, insert. With an empty text the last step adds
    // nothing and the field stays cleared, which is how the profile test blanks the coordinates.
    static void type(Field *field, const QString &text)
    {
        field->lineEdit()->selectAll();
        QTest::keyClick(field->lineEdit(), Qt::Key_Delete);
        field->lineEdit()->insert(text); // as typed (key clicks carry only Latin letters)
    }

    SeededClinic clinic;
    QWidget *window = nullptr;
    PageStack *stack = nullptr;
};

TEST_F(SettingsTest, PanelsInOrderAndTheirRows)
{
    linkAs(clinic.doctor);
    SettingsScreen *screen = openSettings();
    QStringList titles;
    for (QWidget *panel : screen->panels()) {
        auto *asPanel = qobject_cast<Panel *>(panel);
        ASSERT_TRUE(asPanel);
        EXPECT_EQ(asPanel->width(), 460);
        // The first Text found in a panel is taken as its title, so a Text placed ahead of the
        // title would change this list.
        titles << asPanel->findChild<Text *>()->text();
    }
    EXPECT_EQ(titles,
              QStringList({ QStringLiteral("الحساب"), QStringLiteral("المزامنة"),
                            QStringLiteral("الملف والتواصل"), QStringLiteral("الطباعة"),
                            QStringLiteral("سجل المزامنة"), QStringLiteral("هذا الجهاز") }));

    EXPECT_EQ(rowValue(screen, QStringLiteral("الاسم")), clinic.name);
    EXPECT_EQ(rowValue(screen, QStringLiteral("العملة")),
              QStringLiteral("SYP (") + Money::symbol() + QStringLiteral(")"));
    EXPECT_EQ(rowValue(screen, QStringLiteral("المستخدم الحالي")), clinic.doctor.name);
    EXPECT_EQ(rowValue(screen, QStringLiteral("الخادم")), service().url());
    EXPECT_EQ(rowValue(screen, QStringLiteral("بانتظار الإرسال")), QStringLiteral("0"));
    EXPECT_EQ(rowValue(screen, QStringLiteral("البرنامج")), QStringLiteral("هالفورا للعيادات 3.6.0"));

    // Updated in place on the desk's notifications.
    const struct
    {
        SyncState state;
        std::optional<QString> message;
        // The text expected in the status row. Offline keeps its own wording even when there is a
        // message ("x" must not appear), while an error shows its message if it has one and a
        // general word if not.
        const char *shown;
    } states[] = {
        { SyncState::idle, std::nullopt, "متزامن" },
        { SyncState::syncing, std::nullopt, "جارٍ المزامنة…" },
        { SyncState::offline, QStringLiteral("x"), "بدون إنترنت — العمل مستمر على الجهاز" },
        { SyncState::error, std::nullopt, "خطأ" },
        { SyncState::error, QStringLiteral("رفض الخادم."), "رفض الخادم." },
    };
    // The state is set by hand and announced with notify(), so no sync is needed to reach it, and
    // the page stays the same object from one state to the next.
    for (const auto &c : states) {
        desk->syncState = c.state;
        desk->syncMessage = c.message;
        desk->notify();
        EXPECT_EQ(rowValue(screen, QStringLiteral("الحالة")), QString::fromUtf8(c.shown));
    }
    desk->workspace.insert(QStringLiteral("city"), QString());
    desk->notify();
    EXPECT_EQ(rowValue(screen, QStringLiteral("المدينة")), QStringLiteral("—"));

    // The account's pages open at the linked server (this computer's service here).
    QTest::mouseClick(button(screen, QStringLiteral("إدارة الحساب والموظفين على الموقع")), Qt::LeftButton);
    ASSERT_EQ(fakes.opener->opened.size(), 1);
    EXPECT_EQ(fakes.opener->opened.first(), QUrl(service().url()));
}

TEST_F(SettingsTest, ProfileSaveSendsHoursKeepsOtherSettingsAndLeavesEmptyCoordinatesOut)
{
    linkAs(clinic.doctor);
    SettingsScreen *screen = openSettings();
    auto *profile = screen->findChild<SettingsProfilePanel *>();
    ASSERT_TRUE(profile);
    EXPECT_TRUE(button(profile, QStringLiteral("حفظ")));
    type(profile->hours(), QStringLiteral("السبت – الخميس 10 – 8"));
    type(profile->phone(), QStringLiteral(" 0933 "));
    // Cleared coordinates mean "not given": the push must leave them out, not send them as zero or
    // as empty text.
    type(profile->lat(), QString());
    type(profile->lng(), QString());
    QTest::mouseClick(button(profile, QStringLiteral("حفظ")), Qt::LeftButton);
    EXPECT_EQ(toastText(), QStringLiteral("حُفظ، ويصل إلى الموقع مع المزامنة."));

    // A notification does not touch what is typed.
    type(profile->city(), QStringLiteral("حمص"));
    // Now the desk holds one city and the input another. If a notification refilled the inputs,
    // text typed since the last save would be lost.
    desk->workspace.insert(QStringLiteral("city"), QStringLiteral("حلب"));
    desk->notify();
    EXPECT_EQ(profile->city()->text(), QStringLiteral("حمص"));

    waitTask(desk->syncNow());
    const QJsonObject sent = service().accounts().workspace(clinic.workspaceId);
    EXPECT_EQ(sent.value(QStringLiteral("phone")).toString(), QStringLiteral("0933"));
    const QJsonObject settings = sent.value(QStringLiteral("settings")).toObject();
    EXPECT_EQ(settings.value(QStringLiteral("hours")).toString(), QStringLiteral("السبت – الخميس 10 – 8"));
    // The slot length was never typed here. Finding 20 shows that saving the hours did not replace
    // the whole settings object with one that holds hours alone.
    EXPECT_EQ(settings.value(QStringLiteral("slot_minutes")).toInt(), 20) << "other settings keys go along";
    const QList<JournalEntry> pushes = service().journal(QStringLiteral("push"));
    ASSERT_FALSE(pushes.isEmpty());
    // Searching the raw body finds the key at any depth and even with a null value, which could
    // look like absence once the workspace is read back.
    EXPECT_FALSE(QString::fromUtf8(pushes.last().body).contains(QStringLiteral("latitude")));
}

TEST_F(SettingsTest, CoordinatesThatAreNotNumbersInRangeAreRefused)
{
    const struct
    {
        // The rows cover a plain pair, Arabic digits with the Arabic decimal sign (read as 33.5),
        // the lower limits -90 and -180, which are still accepted, text that is no number, and a
        // value past each upper limit: 91 for latitude, 180.5 for longitude.
        const char *lat;
        const char *lng;
        bool saved;
        double latitude;
    } cases[] = {
        { "33.5138", "36.2765", true, 33.5138 },
        { "٣٣٫٥", "36", true, 33.5 },
        { "-90", "-180", true, -90 },
        { ".", "36", false, 0 },
        { "abc", "36", false, 0 },
        { "91", "36", false, 0 },
        { "33", "180.5", false, 0 },
    };
    for (const auto &c : cases) {
        // A static call with the other five values empty, so the table needs no desk, link or
        // window.
        const SettingsProfilePanel::Changes result = SettingsProfilePanel::changesFor(
            {}, {}, {}, {}, {}, QString::fromUtf8(c.lat), QString::fromUtf8(c.lng));
        EXPECT_EQ(result.refusal.isEmpty(), c.saved) << c.lat << " " << c.lng;
        if (c.saved) {
            EXPECT_DOUBLE_EQ(result.changes.value(QStringLiteral("latitude")).toDouble(), c.latitude)
                << c.lat;
        }
    }

    // On screen the refusal says why and nothing is recorded.
    linkAs(clinic.doctor);
    SettingsScreen *screen = openSettings();
    auto *profile = screen->findChild<SettingsProfilePanel *>();
    // 95 parses as a number, so it is the range check that must refuse it.
    type(profile->lat(), QStringLiteral("95"));
    type(profile->lng(), QStringLiteral("36"));
    QTest::mouseClick(button(profile, QStringLiteral("حفظ")), Qt::LeftButton);
    EXPECT_EQ(toastText(), QStringLiteral("خط العرض رقم بين ‎-90 و90، مثل 33.5138."));
    EXPECT_TRUE(ToastBar::current(window)->isError());
    EXPECT_FALSE(desk->db().get(QStringLiteral("workspace_changes")).has_value());
    // Both coordinates typed: the map opens at them.
    QTest::mouseClick(button(profile, QStringLiteral("على الخريطة")), Qt::LeftButton);
    // The map button passes on the typed texts as they are: 95 was refused for saving and still
    // goes into the address.
    ASSERT_EQ(fakes.opener->opened.size(), 1);
    EXPECT_EQ(fakes.opener->opened.first(), QUrl(QStringLiteral("https://www.google.com/maps?q=95,36")));
}

TEST_F(SettingsTest, ManagerSeesTheNoteAndNoSave)
{
    // Added before linking, because linking signs in with this member's own credentials.
    const SeededMember manager = service().addMember(
        clinic.workspaceId, QStringLiteral("د. هالة"), QStringLiteral("hala@clinic.test"),
        QStringLiteral("hala-pass-1"), QStringLiteral("manager"));
    linkAs(manager);
    SettingsScreen *screen = openSettings();
    auto *profile = screen->findChild<SettingsProfilePanel *>();
    QStringList texts;
    for (Text *text : profile->findChildren<Text *>())
        texts << text->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("يعدّلها مالك الحساب فقط.")));
    EXPECT_FALSE(button(profile, QStringLiteral("حفظ")));
}

TEST_F(SettingsTest, SyncLogShowsTheNewestTwelveAndClears)
{
    linkAs(clinic.doctor);
    SettingsScreen *screen = openSettings();
    auto *logPanel = screen->findChild<SettingsSyncLogPanel *>();
    ASSERT_TRUE(logPanel);
    EXPECT_FALSE(button(logPanel, QStringLiteral("مسح")));
    QVariantList log;
    for (int i = 0; i < 15; ++i) {
        QVariantMap entry { { QStringLiteral("type"),
                              i == 0       ? QStringLiteral("renumbered")
                                  : i == 1 ? QStringLiteral("rejected")
                                           : QStringLiteral("error") },
                            { QStringLiteral("text"), QStringLiteral("سطر %1").arg(i) } };
        // Entry 2 gets no time, to bring out the dash. The others use their index as a two-digit
        // minute: entry 0 is 09:00, entry 11 is 09:11.
        if (i != 2)
            entry.insert(QStringLiteral("at"),
                         QStringLiteral("2025-06-02T09:%1:00.000").arg(i, 2, 10, QLatin1Char('0')));
        log << entry;
    }
    desk->log = log;
    desk->notify();
    // The panel takes the first twelve entries by place in the list, 0 to 11. The times here rise
    // with the index, so picking the latest times would have kept entries 3 to 14 instead.
    EXPECT_EQ(logPanel->rowCount(), 12);
    QStringList shown;
    for (Text *text : logPanel->findChildren<Text *>()) {
        if (text->isVisibleTo(logPanel))
            shown << text->text();
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("سطر 11")));
    EXPECT_FALSE(shown.contains(QStringLiteral("سطر 12")));
    EXPECT_TRUE(shown.contains(QStringLiteral("2025/06/02  09:00")));
    EXPECT_TRUE(shown.contains(QStringLiteral("—"))) << "an entry without a time";
    QList<IconView *> icons;
    for (IconView *icon : logPanel->findChildren<IconView *>()) {
        if (icon->isVisibleTo(logPanel))
            icons << icon;
    }
    ASSERT_GE(icons.size(), 3);
    EXPECT_EQ(icons.at(0)->name(), QStringLiteral("tag"));
    EXPECT_EQ(icons.at(0)->color(), QColor(0x9A, 0x67, 0x00));
    EXPECT_EQ(icons.at(1)->name(), QStringLiteral("blocked"));
    EXPECT_EQ(icons.at(2)->name(), QStringLiteral("error"));
    EXPECT_EQ(icons.at(2)->color(), QColor(0xC4, 0x30, 0x2B));

    QTest::mouseClick(button(logPanel, QStringLiteral("مسح")), Qt::LeftButton);
    // Clearing has to empty the list in memory, the stored copy and the rows on screen together,
    // and then the button goes too.
    EXPECT_TRUE(desk->log.isEmpty());
    EXPECT_EQ(desk->db().getJson(QStringLiteral("sync_log"))->value(QStringLiteral("list")).toList().size(),
              0);
    EXPECT_EQ(logPanel->rowCount(), 0);
    EXPECT_FALSE(button(logPanel, QStringLiteral("مسح")));
}

// Reception is refused by role before a sync starts, so the toast can be read straight after the
// click, without the wait the next tests need.
TEST_F(SettingsTest, ReceptionCannotUnlink)
{
    linkAs(clinic.reception);
    SettingsScreen *screen = openSettings();
    service().clearJournal();
    QTest::mouseClick(button(screen, QStringLiteral("فك ربط هذا الجهاز")), Qt::LeftButton);
    EXPECT_EQ(toastText(), QStringLiteral("فك ربط الجهاز للطبيب المسؤول."));
    EXPECT_FALSE(desk->syncRunning()) << "no sync starts";
    EXPECT_EQ(desk->stage, Stage::ready);
}

// The expected message is about unsent rows, not about the role, so a manager gets past the check
// that stops reception.
TEST_F(SettingsTest, UnsentChangesKeepTheComputerLinked)
{
    const SeededMember manager = service().addMember(
        clinic.workspaceId, QStringLiteral("د. هالة"), QStringLiteral("hala@clinic.test"),
        QStringLiteral("hala-pass-1"), QStringLiteral("manager"));
    linkAs(manager);
    for (int i = 0; i < 3; ++i)
        desk->db().insert(QStringLiteral("cl_services"),
                          { { QStringLiteral("name"), QStringLiteral("خدمة %1").arg(i) } });
    // With pushes answered by 503, the sync that unlinking tries first cannot send the three rows,
    // and the message below must count exactly those.
    service().fault(QStringLiteral("push"), fault(503));
    SettingsScreen *screen = openSettings();
    QTest::mouseClick(button(screen, QStringLiteral("فك ربط هذا الجهاز")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !toastText().isEmpty(); }, 20000));
    EXPECT_EQ(toastText(), QStringLiteral("هناك 3 تغيير لم يُرسل بعد. اتصل بالإنترنت وزامن أولاً، وإلا يضيع."));
    EXPECT_EQ(desk->stage, Stage::ready);
    // The rows must still carry their unsent mark: a refused unlinking neither drops them nor
    // takes them as sent.
    EXPECT_EQ(desk->db().scalar(QStringLiteral("SELECT COUNT(*) FROM cl_services WHERE _dirty > 0")), 3);
}

// Two failures in a row: the service refuses the request for changes, then the store refuses to
// log that failure. Unlinking must get past both and still count the unsent row.
TEST_F(SettingsTest, ASyncWhoseFailureCannotBeLoggedIsNotedAndUnsentChangesStillKeepTheLink)
{
    linkAs(clinic.doctor);
    desk->db().insert(QStringLiteral("cl_services"), { { QStringLiteral("name"), QStringLiteral("خدمة") } });
    service().fault(QStringLiteral("changes"), fault(400, R"({"message":"مرفوض"})"));
    // The trigger aborts inserts into kv for the key sync_log alone, so other values can still be
    // stored. It is created after linking, which therefore runs undisturbed.
    desk->db().exec(QStringLiteral("CREATE TRIGGER refuse_log BEFORE INSERT ON kv WHEN NEW.k = 'sync_log' "
                                   "BEGIN SELECT RAISE(ABORT, 'the log is refused'); END"));
    SettingsScreen *screen = openSettings();
    // Must exist before the click, so that it is there to catch the warning raised while
    // unlinking.
    const WarningLog warnings;
    QTest::mouseClick(button(screen, QStringLiteral("فك ربط هذا الجهاز")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !toastText().isEmpty(); }, 20000));
    EXPECT_EQ(toastText(), QStringLiteral("هناك 1 تغيير لم يُرسل بعد. اتصل بالإنترنت وزامن أولاً، وإلا يضيع."));
    EXPECT_TRUE(warnings.has({ QStringLiteral("unlinking"), QStringLiteral("the log is refused") }))
        << warnings.lines().join(u'\n').toStdString();
    EXPECT_EQ(desk->stage, Stage::ready);
}

TEST_F(SettingsTest, OwnerWithNothingUnsentUnlinksAfterConfirming)
{
    linkAs(clinic.doctor);
    SettingsScreen *screen = openSettings();
    QTest::mouseClick(button(screen, QStringLiteral("فك ربط هذا الجهاز")), Qt::LeftButton);
    QAbstractButton *sure = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The question opens some time after the click, and its place in the widget tree is
            // not assumed, so each poll goes through the whole application's widgets for a visible
            // button.
            for (QWidget *w : QApplication::allWidgets()) {
                auto *b = qobject_cast<QAbstractButton *>(w);
                if (b && b->isVisible() && b->text() == QStringLiteral("فك الربط"))
                    sure = b;
            }
            return sure != nullptr;
        },
        20000));
    QTest::mouseClick(sure, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return desk->stage == Stage::setup; }, 20000));
    // Returning to set-up on this computer is not enough: the service must have received the
    // unpairing as well.
    EXPECT_FALSE(service().journal(QStringLiteral("unpair")).isEmpty());
}

TEST_F(SettingsTest, PrintSettingsStoreEveryChangeAndTheTestPrintUsesThePaper)
{
    linkAs(clinic.doctor);
    SettingsScreen *screen = openSettings();
    auto *print = screen->findChild<SettingsPrintPanel *>();
    ASSERT_TRUE(print);
    // Nothing stored: the roll, and a printer chosen at every print.
    EXPECT_EQ(print->paper()->value(), QStringLiteral("roll80"));
    EXPECT_EQ(print->printerLine(), QStringLiteral("الطابعة: تُختار عند كل طباعة"));

    QTest::mouseClick(print->paper()->chip(QStringLiteral("a5")), Qt::LeftButton);
    QTest::mouseClick(print->autoPrint(), Qt::LeftButton);
    QLineEdit *footer = print->footer()->lineEdit();
    footer->setFocus();
    // The text arrives in two pieces, giving two changes to store. If the trimmed text were
    // written back into the input after the first, the leading space would be gone by the second.
    for (const QString &typed : { QStringLiteral(" ش"), QStringLiteral("كراً ") })
        footer->insert(typed);
    const std::optional<QVariantMap> stored = desk->db().getJson(QStringLiteral("print"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(QStringLiteral("paper")).toString(), QStringLiteral("a5"));
    EXPECT_TRUE(stored->value(QStringLiteral("auto")).toBool());
    EXPECT_EQ(stored->value(QStringLiteral("footer")).toString(), QStringLiteral("شكراً"));
    EXPECT_EQ(footer->text(), QStringLiteral(" شكراً ")) << "the input keeps what is typed";
    desk->notify();
    EXPECT_EQ(footer->text(), QStringLiteral(" شكراً "));
    // Refilling the input could move the cursor, and further typing would then land in the wrong
    // place.
    EXPECT_EQ(footer->cursorPosition(), footer->text().size());

    fakes.printing->picked = PrinterRef { QStringLiteral("ipp://front"), QStringLiteral("طابعة الاستقبال") };
    QTest::mouseClick(button(print, QStringLiteral("اختيار الطابعة")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [print] { return print->printerLine() == QStringLiteral("الطابعة: طابعة الاستقبال"); }, 10000));

    QTest::mouseClick(button(print, QStringLiteral("طباعة تجربة")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !fakes.printing->jobs.isEmpty(); }, 10000));
    EXPECT_EQ(fakes.printing->jobs.first().name,
              QStringLiteral("تجربة طباعة - ") + Clock::now().toLocalTime().date().toString(Qt::ISODate));
    ASSERT_TRUE(fakes.printing->jobs.first().printer);
    EXPECT_EQ(fakes.printing->jobs.first().printer->url, QStringLiteral("ipp://front"));
    PdfReader pdf(fakes.printing->jobs.first().pdf);
    // A5 is 148 mm wide, and 148 / 25.4 * 72 is about 419.5 points; the tolerance takes in
    // rounding. The 80 mm roll would give about 227, so the stored choice was really used.
    EXPECT_NEAR(pdf.pageSize().width(), 420, 2) << "A5";

    // A printer that fails says so.
    fakes.printing->directFailure = QStringLiteral("نفد الورق.");
    // The direct way and the dialog are both made to fail, so the test print cannot succeed by
    // falling back from one to the other.
    fakes.printing->dialogAnswer = FakePrintService::DialogAnswer::fail;
    QTest::mouseClick(button(print, QStringLiteral("طباعة تجربة")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !toastText().isEmpty(); }, 10000));
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("تعذّرت طباعة التجربة: ")));
}
