// Attachments against the reference service: adding a picked file (copy, entry, row), the size
// limit, the push that carries the bytes, and another computer that downloads the file on
// first opening. Rows that arrive by sync never choose where a file is written or what the
// system is asked to open.
#include "clinic/repo.h"
#include "clinic/screens/patients/attachment_files_data.h"
#include "clinic/screens/patients/files_panel.h"
#include "clinic/screens/patients/lines_panel.h"
#include "clock.h"
#include "desk.h"
#include "fake_platform.h"
#include "line_list.h"
#include "qt_services.h"
#include "test_service.h"
#include "text.h"
#include "theme.h"
#include "toast.h"
#include "toast_shown.h"
#include "wait_task.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

// Gives each test a temporary home, a seeded service, fake platform services and a visible window
// for the panel. A test creates its computers with computer(), puts one panel at a time in the
// window with panelFor(), and acts on it through addPicked() and clickLine(). Those helpers and
// lines() work on the current panel, so panelFor() has to come first.
class AttachmentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        installDeskFrame(*qApp);
        m_oldHome = qgetenv("HOME");
        // Set before a desk is booted, so that whatever is resolved from the home folder lands in
        // the temporary one; TearDown() puts the old value back.
        qputenv("HOME", m_dir.path().toUtf8());
        fakes = FakePlatform::install();
        m_service = std::make_unique<TestService>();
        seeded = m_service->seedClinic();
        window = std::make_unique<QWidget>();
        new QVBoxLayout(window.get());
        window->resize(1000, 700);
        // The window has to be shown and sized, because clickLine() aims at the place where a line
        // is laid out.
        window->show();
    }

    // The order matters. The window goes first, as its panel works on a Clinic; running syncs then
    // get time to end while the service still answers; the clinics go before the desks they refer
    // to, and the service goes after both.
    void TearDown() override
    {
        window.reset();
        settleEvents();
        // Up to 30 seconds for each desk. The result is dropped, so a sync that is still running
        // then does not fail the test here.
        for (const auto &desk : m_desks)
            (void)QTest::qWaitFor([&desk] { return !desk->syncRunning(); }, 30000);
        m_clinics.clear();
        m_desks.clear();
        m_service.reset();
        Platform::reset();
        qputenv("HOME", m_oldHome);
    }

    // processEvents() by itself does not carry out every deleteLater(), so deferred deletions are
    // sent explicitly. The second pass handles events that those deletions caused.
    static void settleEvents()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // A computer linked as the clinic's doctor, with its first download done.
    Desk &computer()
    {
        // Numbered by the desks made so far: pc0/store.db, then pc1/store.db. Copies of
        // attachments are kept beside the database, so each computer needs a folder of its own.
        const QString path = m_dir.filePath(QStringLiteral("pc%1/store.db").arg(m_desks.size()));
        m_desks.push_back(Desk::boot(path));
        // Refers to the desk itself rather than to the vector's slot, so it stays valid when a
        // later computer makes the vector grow.
        Desk &desk = *m_desks.back();
        const QVariantList choices = QCoro::waitFor(
            desk.link(seeded.doctor.email, m_service->url(), seeded.doctor.password, seeded.slug));
        // The clinic's slug is passed along, so the link is expected to finish without offering
        // workspaces to choose from.
        EXPECT_TRUE(choices.isEmpty());
        QCoro::waitFor(desk.firstSync());
        // Waits until no sync is running, so that a test starts from a desk at rest.
        EXPECT_TRUE(QTest::qWaitFor([&desk] { return !desk.syncRunning(); }, 30000));
        m_clinics.push_back(std::make_unique<Clinic>(desk));
        return desk;
    }

    Clinic &clinicOf(Desk &desk)
    {
        // Matches by the address of the desk, as every Clinic holds a reference to its own. The
        // fallback after the loop needs at least one computer to exist.
        for (const auto &clinic : m_clinics)
            if (&clinic->desk == &desk)
                return *clinic;
        return *m_clinics.front();
    }

    static void sync(Desk &desk) { waitTask(desk.syncNow()); }

    // The panel of a patient on a computer, shown in the window.
    FilesPanel *panelFor(Desk &desk, const QString &patientId)
    {
        // Only one panel exists at a time. The pointer is a QPointer, so it is null on the first
        // call and also after a test has deleted the panel itself, and deleting null does nothing.
        delete panel;
        panel = new FilesPanel(clinicOf(desk), Row { { QStringLiteral("id"), patientId } }, window.get());
        window->layout()->addWidget(panel);
        // Lets the layout place the new panel, so that its lines have their rectangles before a
        // click is aimed at one.
        settleEvents();
        return panel;
    }

    // Writes a file outside the program's own folders, as a user's file would be. Reusing a name
    // replaces the earlier file, since opening for writing truncates it.
    QString pickedFile(const QString &name, qint64 size)
    {
        const QString path = m_dir.filePath(QStringLiteral("picked/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Up to 1 MiB the bytes follow a pattern: 3, 10, 17 and so on, modulo 256, so a wrong or
        // shortened copy is noticed. Larger files are only stretched to their size, because the
        // tests that use them look at the size and not at the content.
        if (size <= 1 << 20) {
            QByteArray bytes(size, '\0');
            for (qint64 k = 0; k < size; ++k)
                bytes[k] = char(k * 7 + 3);
            file.write(bytes);
        } else {
            file.resize(size);
        }
        return path;
    }

    // Hashes from the open file in pieces, without loading it whole as bytesOf() does.
    static QByteArray digest(const QString &path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        return hash.result();
    }

    static QByteArray bytesOf(const QString &path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    void addPicked(const QString &path)
    {
        // The fake picker returns this list when add() asks for files, so it must be set before
        // the call.
        fakes.files->answer = { path };
        waitTask(panel->add());
        settleEvents();
    }

    LineList *lineList() const { return panel->findChild<LineList *>(QStringLiteral("attachmentLines")); }

    // The attachments' lines as the panel shows them.
    QList<ListLine> lines() const
    {
        // An empty result covers both a missing list and a hidden one, the state in which the
        // panel shows its empty line. Visibility is asked relative to the panel, so the state of
        // the window does not matter.
        LineList *list = lineList();
        if (!list || !list->isVisibleTo(panel))
            return {};
        return list->lines()->lines();
    }

    // A click on a line, where it is drawn.
    void clickLine(int row)
    {
        // A failed ASSERT here leaves only this helper and the calling test goes on; it still
        // keeps lineRect() from being asked for a row that does not exist.
        LineList *list = lineList();
        ASSERT_TRUE(list);
        ASSERT_LT(row, list->count());
        // The click goes to the viewport, whose coordinates the line's rectangle uses.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->lineRect(row).center());
    }

    // Empty while no toast is up, which tests use both as the sign of success and as the condition
    // to wait on.
    QString toastText() const { return toastShownIn(window.get()); }

    // A folder that does not exist gives an empty list as well, so this also serves tests in which
    // no copy was ever made.
    static QStringList filesIn(Desk &desk)
    {
        return QDir(AttachmentFiles(desk).dir()).entryList(QDir::Files);
    }

    // Returns the new patient's id. The patient exists only on this computer until a sync pushes
    // it, so tests that place an attachment on the service sync first.
    QString patientOn(Desk &desk, const QString &name)
    {
        return clinicOf(desk).savePatient({ { QStringLiteral("name"), name } });
    }

    // An attachment of the patient that another computer added: its row and its file on the
    // service, synced to this computer.
    Row servedAttachment(Desk &desk, const QString &patientId, const QString &id, const QByteArray &bytes,
                         const QJsonValue &size)
    {
        service().putRow(seeded.workspaceId, QStringLiteral("cl_attachments"),
                         QJsonObject { { QStringLiteral("id"), id },
                                       { QStringLiteral("patient_id"), patientId },
                                       { QStringLiteral("title"), QStringLiteral("أشعة") },
                                       { QStringLiteral("mime"), QStringLiteral("application/pdf") },
                                       { QStringLiteral("path"),
                                         QStringLiteral("clinic/1/desktop/") + id + QStringLiteral(".pdf") },
                                       { QStringLiteral("size"), size } });
        // The bytes wait on the service: the sync below brings only the row, and the file is
        // fetched when the attachment is opened.
        service().putFile(seeded.workspaceId, id, bytes);
        sync(desk);
        // Read back from the local database, so a test gets the row as the sync stored it and can
        // pass it to the panel's open().
        const std::optional<Row> row = desk.db().find(QStringLiteral("cl_attachments"), id);
        EXPECT_TRUE(row);
        return row.value_or(Row {});
    }

    // Text that compresses very well, as the plain areas of a scan do: `size` bytes of it.
    static QByteArray compressible(qsizetype size)
    {
        QByteArray bytes;
        // A line is at most 39 bytes long, so the text runs at most 38 bytes past `size` before it
        // is cut; the 64 spare bytes cover that without a second allocation.
        bytes.reserve(size + 64);
        for (int line = 0; bytes.size() < size; ++line)
            bytes += "scan line " + QByteArray::number(line % 500) + " of the clinic's own file\n";
        bytes.truncate(size);
        return bytes;
    }

    TestService &service() { return *m_service; }

    FakePlatform fakes;
    SeededClinic seeded;
    std::unique_ptr<QWidget> window;
    // Owned by the window once shown. The QPointer turns null when either the window or a test
    // destroys the panel.
    QPointer<FilesPanel> panel;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    std::unique_ptr<TestService> m_service;
    std::vector<std::unique_ptr<Desk>> m_desks;
    // Declared after the desks, so that clinics are destroyed before the desks they refer to even
    // without TearDown().
    std::vector<std::unique_ptr<Clinic>> m_clinics;
};

TEST_F(AttachmentsTest, AddingAPickedFileStoresTheRowTheCopyAndItsEntry)
{
    Desk &desk = computer();
    const QString patientId = patientOn(desk, QStringLiteral("سهى"));
    panelFor(desk, patientId);
    ASSERT_TRUE(panel->panel());
    EXPECT_TRUE(panel->panel()->findChild<Text *>(QStringLiteral("emptyLine"))->isVisibleTo(panel));

    const QString picked = pickedFile(QStringLiteral("Scan.JPG"), 1536);
    QTest::mouseClick(panel->addButton(), Qt::LeftButton);
    fakes.files->answer = { picked };
    addPicked(picked);
    EXPECT_EQ(fakes.files->lastExtensions, AttachmentFiles::extensions());

    const Rows rows = desk.db().q(QStringLiteral("SELECT * FROM cl_attachments"));
    ASSERT_EQ(rows.size(), 1);
    const Row row = rows.first();
    const QString id = s(row.value(QStringLiteral("id")));
    // The title is the picked name without its extension, with its case kept. Type and kind follow
    // from the extension whatever its case, and the stored path uses it in lower case.
    EXPECT_EQ(s(row.value(QStringLiteral("title"))), QStringLiteral("Scan"));
    EXPECT_EQ(s(row.value(QStringLiteral("mime"))), QStringLiteral("image/jpeg"));
    EXPECT_EQ(s(row.value(QStringLiteral("kind"))), QStringLiteral("image"));
    EXPECT_EQ(i(row.value(QStringLiteral("size"))), 1536);
    EXPECT_EQ(s(row.value(QStringLiteral("patient_id"))), patientId);
    EXPECT_EQ(s(row.value(QStringLiteral("path"))),
              QStringLiteral("clinic/") + QString::number(desk.db().workspaceId) + QStringLiteral("/desktop/")
                  + id + QStringLiteral(".jpg"));
    EXPECT_EQ(s(row.value(QStringLiteral("user_id"))), s(desk.user->value(QStringLiteral("id"))));
    EXPECT_TRUE(row.value(QStringLiteral("visit_id")).isNull());

    // The copy is named after the row's id and not after the picked file, so two files with the
    // same name do not collide.
    const QString copy = QDir(AttachmentFiles(desk).dir()).filePath(id + QStringLiteral(".jpg"));
    // The entry under "file:" and the id holds the full path of the local copy. It is kept in this
    // computer's own database, and open() finds the copy through it.
    EXPECT_EQ(desk.db().get(QStringLiteral("file:") + id), std::optional<QString>(copy));
    EXPECT_EQ(digest(copy), digest(picked));
    // The folder of copies sits next to the database file.
    EXPECT_EQ(QFileInfo(copy).absolutePath(),
              QFileInfo(desk.db().path).absoluteDir().filePath(QStringLiteral("clinic-files")));

    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(lines().first().title, QStringLiteral("Scan"));
    // 1536 bytes are 1.5 KB, which is shown rounded up to 2.
    EXPECT_TRUE(lines().first().subtitle.endsWith(QStringLiteral(" · 2 KB")));

    // The copy opens at once, without a request.
    service().clearJournal();
    clickLine(0);
    settleEvents();
    ASSERT_EQ(fakes.opener->opened.size(), 1);
    EXPECT_EQ(fakes.opener->opened.first(), QUrl::fromLocalFile(copy));
    EXPECT_TRUE(service().journal(QStringLiteral("file/") + id).isEmpty());
}

TEST_F(AttachmentsTest, TheSizeLimitIsTwentyMebibytes)
{
    Desk &desk = computer();
    panelFor(desk, patientOn(desk, QStringLiteral("كبير")));
    // The limit itself is allowed: 20971520 bytes go in and 20971521 do not. The refused file
    // comes first.
    const struct
    {
        qint64 size;
        bool added;
    } cases[] = { { AttachmentFiles::sizeLimit + 1, false }, { AttachmentFiles::sizeLimit, true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        // Counted anew for each case, so the expectations are about the change and not about a
        // total.
        const double before = desk.db().scalar(QStringLiteral("SELECT COUNT(*) FROM cl_attachments"));
        const int copies = int(filesIn(desk).size());
        addPicked(pickedFile(QStringLiteral("big.pdf"), c.size));
        EXPECT_EQ(desk.db().scalar(QStringLiteral("SELECT COUNT(*) FROM cl_attachments")),
                  before + (c.added ? 1 : 0));
        EXPECT_EQ(filesIn(desk).size(), copies + (c.added ? 1 : 0));
        EXPECT_EQ(toastText(), c.added ? QString() : QStringLiteral("الملف أكبر من 20 ميغا."));
        // Removes the toast of the refused file; otherwise the accepted one, which expects no
        // toast, would still find it.
        if (ToastBar *bar = ToastBar::current(window.get()))
            delete bar;
    }
    const Row pdf = desk.db().q(QStringLiteral("SELECT * FROM cl_attachments")).first();
    EXPECT_EQ(s(pdf.value(QStringLiteral("mime"))), QStringLiteral("application/pdf"));
    EXPECT_EQ(s(pdf.value(QStringLiteral("kind"))), QStringLiteral("document"));
    // Skips the part before the first separator. 20971520 / 1024 gives 20480.
    EXPECT_EQ(lines().first().subtitle.section(QStringLiteral(" · "), 1), QStringLiteral("20480 KB"));
}

TEST_F(AttachmentsTest, AFailingCopyOrInsertKeepsNothing)
{
    Desk &desk = computer();
    const QString patientId = patientOn(desk, QStringLiteral("فشل"));
    panelFor(desk, patientId);

    // The folder of copies cannot be made: a plain file holds its name.
    const QString folder = QFileInfo(desk.db().path).absoluteDir().filePath(QStringLiteral("clinic-files"));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    addPicked(pickedFile(QStringLiteral("scan.png"), 500));
    EXPECT_EQ(toastText(), QStringLiteral("تعذّر إضافة الملف."));
    EXPECT_EQ(desk.db().scalar(QStringLiteral("SELECT COUNT(*) FROM cl_attachments")), 0);
    EXPECT_EQ(desk.db().scalar(QStringLiteral("SELECT COUNT(*) FROM kv WHERE k LIKE 'file:%'")), 0);
    // Frees the name again, so the later adds can create the folder and fail, or be refused, for
    // their own reason.
    ASSERT_TRUE(QFile::remove(folder));

    // The insert fails: the copy and its entry go again.
    desk.db().exec(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON cl_attachments BEGIN SELECT RAISE(ABORT, 'full'); END"));
    // Calls the file layer directly, because its outcome tells a failure from a refused type,
    // while the panel would only show a toast.
    AttachmentFiles files(desk);
    const AttachmentFiles::Added added = files.add(patientId, pickedFile(QStringLiteral("scan.webp"), 500));
    EXPECT_EQ(added.outcome, AttachmentFiles::Outcome::Failed);
    // The copy and its entry exist outside the failed insert, so add() has to take both back
    // itself. A leftover entry would belong to no row.
    EXPECT_EQ(desk.db().scalar(QStringLiteral("SELECT COUNT(*) FROM kv WHERE k LIKE 'file:%'")), 0);
    EXPECT_TRUE(filesIn(desk).isEmpty());

    // A name the picker's filter let through but that is no picture or PDF.
    desk.db().exec(QStringLiteral("DROP TRIGGER refuse"));
    EXPECT_EQ(files.add(patientId, pickedFile(QStringLiteral("run.sh"), 10)).outcome,
              AttachmentFiles::Outcome::NotAllowed);
    EXPECT_TRUE(filesIn(desk).isEmpty());
}

TEST_F(AttachmentsTest, AnotherComputerDownloadsOnFirstOpening)
{
    Desk &first = computer();
    const QString patientId = patientOn(first, QStringLiteral("مشترك"));
    panelFor(first, patientId);
    const QString picked = pickedFile(QStringLiteral("xray.png"), 3000);
    addPicked(picked);
    const QString id = s(
        first.db().q(QStringLiteral("SELECT id FROM cl_attachments")).first().value(QStringLiteral("id")));
    // One sync carries the row and the bytes; the service must then hold exactly what was picked.
    sync(first);
    EXPECT_EQ(service().file(seeded.workspaceId, id), std::optional<QByteArray>(bytesOf(picked)));

    // Created only after the push, so its first download already brings the row.
    Desk &second = computer();
    ASSERT_TRUE(second.db().find(QStringLiteral("cl_attachments"), id));
    // Replaces the first computer's panel, so the lines and clicks from here on belong to the
    // second.
    panelFor(second, patientId);
    ASSERT_EQ(lines().size(), 1);

    // Offline: the toast, no entry, nothing opened.
    Fault drop;
    // Not limited to one use, so the fault is taken away explicitly before the online part.
    drop.drop = true;
    service().fault(QStringLiteral("file/"), drop);
    clickLine(0);
    // The click only starts the download, so its outcome has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !toastText().isEmpty(); }, 30000));
    EXPECT_EQ(toastText(), QStringLiteral("الملف على حسابك ويحتاج إنترنت لتنزيله أول مرة."));
    EXPECT_FALSE(second.db().get(QStringLiteral("file:") + id));
    EXPECT_TRUE(fakes.opener->opened.isEmpty());
    service().clearFaults();

    // Online: downloaded under its id with the extension of its path, then opened.
    const QString target = QDir(AttachmentFiles(second).dir()).filePath(id + QStringLiteral(".png"));
    clickLine(0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return fakes.opener->opened.size() == 1; }, 30000));
    // The opener gets the local copy, not an address on the service.
    EXPECT_EQ(fakes.opener->opened.first(), QUrl::fromLocalFile(target));
    EXPECT_EQ(bytesOf(target), bytesOf(picked));
    EXPECT_EQ(second.db().get(QStringLiteral("file:") + id), std::optional<QString>(target));

    // The third click opens the copy without a request.
    service().clearJournal();
    clickLine(0);
    settleEvents();
    EXPECT_EQ(fakes.opener->opened.size(), 2);
    EXPECT_TRUE(service().journal(QStringLiteral("file/") + id).isEmpty());

    // A copy removed outside the program is fetched again.
    QFile::remove(target);
    // The entry in the database still names the removed file, so opening must look at the disk
    // too. Exactly one request shows that the file was fetched once more.
    clickLine(0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return fakes.opener->opened.size() == 3; }, 30000));
    EXPECT_EQ(service().journal(QStringLiteral("file/") + id).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(AttachmentsTest, AFileTheServiceDoesNotHoldLeavesNothing)
{
    Desk &desk = computer();
    const QString patientId = patientOn(desk, QStringLiteral("ناقص"));
    // Pushes the patient, so the service knows it before a row there refers to it.
    sync(desk);
    const QString id = QStringLiteral("01hzzzzzzzzzzzzzzzzzzzzzzz");
    // Only the row is placed and no bytes with it, so the service is reachable but has nothing to
    // send. The user sees the same toast as when offline.
    service().putRow(seeded.workspaceId, QStringLiteral("cl_attachments"),
                     QJsonObject { { QStringLiteral("id"), id },
                                   { QStringLiteral("patient_id"), patientId },
                                   { QStringLiteral("title"), QStringLiteral("تحليل") },
                                   { QStringLiteral("mime"), QStringLiteral("application/pdf") },
                                   { QStringLiteral("path"),
                                     QStringLiteral("clinic/1/desktop/") + id + QStringLiteral(".pdf") },
                                   { QStringLiteral("size"), 10 } });
    sync(desk);
    panelFor(desk, patientId);
    ASSERT_EQ(lines().size(), 1);
    clickLine(0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !toastText().isEmpty(); }, 30000));
    EXPECT_EQ(toastText(), QStringLiteral("الملف على حسابك ويحتاج إنترنت لتنزيله أول مرة."));
    // A failed download must leave neither a file nor an entry, or the next click would take the
    // remains for the copy.
    EXPECT_TRUE(filesIn(desk).isEmpty());
    EXPECT_FALSE(desk.db().get(QStringLiteral("file:") + id));
    EXPECT_TRUE(fakes.opener->opened.isEmpty());
}

TEST_F(AttachmentsTest, ALargeCompressedFileIsDownloadedWholeAndOpened)
{
    Desk &desk = computer();
    const QString patientId = patientOn(desk, QStringLiteral("صورة كبيرة"));
    sync(desk);
    // 12582912 bytes of repetitive text, which shrink to a small fraction when compressed.
    const QByteArray content = compressible(12 * 1024 * 1024);
    const QString id = QStringLiteral("01hlargezzzzzzzzzzzzzzzzzz");
    servedAttachment(desk, patientId, id, content, content.size());
    Fault compressed;
    // The service sends the same file in gzip encoding, so the number of bytes on the wire differs
    // from the size in the row. What counts is the unpacked length.
    compressed.encoding = "gzip";
    compressed.times = 1;
    service().fault(QStringLiteral("file/"), compressed);

    panelFor(desk, patientId);
    ASSERT_EQ(lines().size(), 1);
    clickLine(0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return fakes.opener->opened.size() == 1; }, 60000));
    const QString target = QDir(AttachmentFiles(desk).dir()).filePath(id + QStringLiteral(".pdf"));
    EXPECT_EQ(fakes.opener->opened.first(), QUrl::fromLocalFile(target));
    const QByteArray written = bytesOf(target);
    EXPECT_EQ(written.size(), content.size());
    // Compared as a plain condition, so that a mismatch does not print megabytes into the test's
    // output.
    EXPECT_TRUE(written == content);
    EXPECT_EQ(desk.db().get(QStringLiteral("file:") + id), std::optional<QString>(target));
    // Exactly one file: nothing temporary from the download stays beside the finished copy.
    EXPECT_EQ(filesIn(desk), QStringList { id + QStringLiteral(".pdf") });
    EXPECT_TRUE(toastText().isEmpty());
}

TEST_F(AttachmentsTest, ATransferCutShortKeepsNothingAndTheNextClickOpensTheWholeFile)
{
    Desk &desk = computer();
    const QString patientId = patientOn(desk, QStringLiteral("انقطاع"));
    sync(desk);
    // 409600 bytes, which still take well over the 1000 sent before the cut when compressed.
    const QByteArray content = compressible(400 * 1024);
    const QString id = QStringLiteral("01hcutzzzzzzzzzzzzzzzzzzzz");
    servedAttachment(desk, patientId, id, content, content.size());
    panelFor(desk, patientId);
    ASSERT_EQ(lines().size(), 1);

    // Status 200, then the connection closes part-way through the compressed body.
    Fault cut;
    cut.encoding = "gzip";
    cut.cutAfter = 1000;
    // The fault is spent on the first click, so the second gets a normal answer.
    cut.times = 1;
    service().fault(QStringLiteral("file/"), cut);
    clickLine(0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !toastText().isEmpty(); }, 30000));
    EXPECT_EQ(toastText(), QStringLiteral("الملف على حسابك ويحتاج إنترنت لتنزيله أول مرة."));
    EXPECT_TRUE(fakes.opener->opened.isEmpty());
    EXPECT_FALSE(desk.db().get(QStringLiteral("file:") + id));
    EXPECT_TRUE(filesIn(desk).isEmpty());
    delete ToastBar::current(window.get());

    // The next click fetches it again, whole.
    clickLine(0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return fakes.opener->opened.size() == 1; }, 30000));
    const QString target = QDir(AttachmentFiles(desk).dir()).filePath(id + QStringLiteral(".pdf"));
    EXPECT_EQ(fakes.opener->opened.first(), QUrl::fromLocalFile(target));
    EXPECT_TRUE(bytesOf(target) == content);
    EXPECT_EQ(desk.db().get(QStringLiteral("file:") + id), std::optional<QString>(target));
    // One request was cut short and one was complete. The journal is not cleared in between, so it
    // shows both.
    EXPECT_EQ(service().journal(QStringLiteral("file/") + id).size(), 2);
}

TEST_F(AttachmentsTest, ACopyShorterThanItsRowIsFetchedAgainBeforeOpening)
{
    Desk &desk = computer();
    const QString patientId = patientOn(desk, QStringLiteral("نسخة ناقصة"));
    sync(desk);
    panelFor(desk, patientId);
    const QByteArray content = compressible(64 * 1024);
    // One state of the local copy against what the row records. `fetched` says whether opening has
    // to ask the service before it hands the file over.
    struct Case
    {
        const char *name;
        QByteArray served; // the file on the service
        QJsonValue size; // what its row records
        QByteArray copy; // what an earlier download left here
        bool fetched;
    };
    // The content is 65536 bytes. A copy of 0 or 32768 is shorter than the row says and is
    // fetched; one of 65536 is opened as it is.
    const Case cases[] = {
        { "empty copy of a file", content, content.size(), {}, true },
        { "copy cut half-way", content, content.size(), content.left(content.size() / 2), true },
        { "whole copy", content, content.size(), content, false },
        // Nothing tells these apart from a whole empty file: they are opened as they are.
        { "empty file", {}, 0, {}, false },
        { "row without a size", content, QJsonValue(), {}, false },
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new id for each case gives it a row, a file and an entry of its own, so no case meets
        // the copy of another.
        const QString id = QStringLiteral("01hshort%1zzzzzzzzzzzzzzzzz").arg(++number);
        const Row row = servedAttachment(desk, patientId, id, c.served, c.size);
        const QString target = QDir(AttachmentFiles(desk).dir()).filePath(id + QStringLiteral(".pdf"));
        // Sets up the copy and its entry by hand, as an earlier download would have left them,
        // with the length the case asks for.
        QFile left(target);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write(c.copy);
        left.close();
        desk.db().put(QStringLiteral("file:") + id, target);

        service().clearJournal();
        // The opener's list grows over all cases, so the check is for one more than before.
        const qsizetype opened = fakes.opener->opened.size();
        // Awaited directly instead of clicked: the whole open has ended when this returns, and the
        // line's position does not matter.
        waitTask(panel->open(row));
        ASSERT_EQ(fakes.opener->opened.size(), opened + 1);
        EXPECT_EQ(fakes.opener->opened.last(), QUrl::fromLocalFile(target));
        EXPECT_EQ(service().journal(QStringLiteral("file/") + id).size(), c.fetched ? 1 : 0);
        // After a fetch the copy must equal the service's file; otherwise it must be untouched.
        EXPECT_TRUE(bytesOf(target) == (c.fetched ? c.served : c.copy));
        EXPECT_TRUE(toastText().isEmpty());
    }

    // Offline, a short copy is not opened: the toast asks for a connection instead.
    const QString id = QStringLiteral("01hshortofflinezzzzzzzzzzz");
    // The row records 65536 bytes and the copy made below has none, so it counts as short and
    // needs the service, which the fault then cuts off.
    const Row row = servedAttachment(desk, patientId, id, content, content.size());
    const QString target = QDir(AttachmentFiles(desk).dir()).filePath(id + QStringLiteral(".pdf"));
    QFile left(target);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    desk.db().put(QStringLiteral("file:") + id, target);
    Fault drop;
    drop.drop = true;
    service().fault(QStringLiteral("file/"), drop);
    const qsizetype opened = fakes.opener->opened.size();
    waitTask(panel->open(row));
    EXPECT_EQ(toastText(), QStringLiteral("الملف على حسابك ويحتاج إنترنت لتنزيله أول مرة."));
    EXPECT_EQ(fakes.opener->opened.size(), opened);
    service().clearFaults();
}

TEST_F(AttachmentsTest, HostileIdsAndPathsWriteAndOpenNothing)
{
    Desk &desk = computer();
    const QString patientId = patientOn(desk, QStringLiteral("حذر"));
    sync(desk);
    // A wrong id or a path whose last part has no extension gives the download toast, even though
    // no download is tried. An extension outside the allowed ones gives the toast about the file
    // type. The .jpg in the middle of the second path does not count, since only the last part
    // does.
    const struct
    {
        QString id;
        QString path;
        QString toast;
    } cases[] = {
        { QStringLiteral("../../escape"), QStringLiteral("clinic/1/desktop/x.jpg"),
          QStringLiteral("الملف على حسابك ويحتاج إنترنت لتنزيله أول مرة.") },
        { QStringLiteral("plainid01"), QStringLiteral("clinic/1/desktop/x.jpg/../../../evil"),
          QStringLiteral("الملف على حسابك ويحتاج إنترنت لتنزيله أول مرة.") },
        { QStringLiteral("plainid02"), QStringLiteral("clinic/1/desktop/plainid02.desktop"),
          QStringLiteral("لا يفتح البرنامج هذا النوع من الملفات.") },
        { QStringLiteral("plainid03"), QStringLiteral("clinic/1/desktop/plainid03.sh"),
          QStringLiteral("لا يفتح البرنامج هذا النوع من الملفات.") },
        { QStringLiteral("plainid04"), QStringLiteral("clinic/1/desktop/noextension"),
          QStringLiteral("الملف على حسابك ويحتاج إنترنت لتنزيله أول مرة.") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id.toStdString() + " " + c.path.toStdString());
        // Every row claims to be a JPEG, so the claimed type must not be enough to get a file
        // written or opened.
        service().putRow(seeded.workspaceId, QStringLiteral("cl_attachments"),
                         QJsonObject { { QStringLiteral("id"), c.id },
                                       { QStringLiteral("patient_id"), patientId },
                                       { QStringLiteral("title"), QString() },
                                       { QStringLiteral("mime"), QStringLiteral("image/jpeg") },
                                       { QStringLiteral("path"), c.path },
                                       { QStringLiteral("size"), 10 } });
        // The service does hold bytes for each id, so a request would find something. That nothing
        // is written therefore comes from the checks and not from a missing file.
        service().putFile(seeded.workspaceId, c.id, QByteArray("#!/bin/sh\necho owned\n"));
    }
    sync(desk);
    panelFor(desk, patientId);
    ASSERT_EQ(lines().size(), int(std::size(cases)));
    // The titles are empty, and the panel puts a general word in their place.
    EXPECT_EQ(lines().first().title, QStringLiteral("ملف"));
    // Forgets the requests of the sync, so the journal covers only the openings.
    service().clearJournal();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        // Each case has to raise its own toast; one left from the case before could hide that none
        // came.
        if (ToastBar *bar = ToastBar::current(window.get()))
            delete bar;
        // The value is there: the number of lines checked above shows that every row arrived.
        const Row attachment = *desk.db().find(QStringLiteral("cl_attachments"), c.id);
        waitTask(panel->open(attachment));
        EXPECT_EQ(toastText(), c.toast);
    }
    // Nothing was even asked for: a refusal comes before the request, not after the bytes have
    // arrived.
    for (const JournalEntry &entry : service().journal())
        EXPECT_FALSE(entry.path.contains(QStringLiteral("/file/"))) << entry.path.toStdString();
    EXPECT_TRUE(fakes.opener->opened.isEmpty());
    EXPECT_TRUE(filesIn(desk).isEmpty());
    EXPECT_EQ(desk.db().scalar(QStringLiteral("SELECT COUNT(*) FROM kv WHERE k LIKE 'file:%'")), 0);
}

// The system's file dialog as the user meets it: the active modal window.
static QFileDialog *activeFileDialog()
{
    QFileDialog *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            // Null while another kind of window, or none, is modal. After 10 seconds without a
            // visible dialog the last result is returned, so callers check the pointer before
            // using it.
            found = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            return found && found->isVisible();
        },
        10000);
    return found;
}

// A panel that goes away while its file dialog is open (its page was left, or rebuilt by a
// sync) adds nothing when the user then chooses a file.
TEST_F(AttachmentsTest, APanelGoneWhileTheFileDialogIsOpenAddsNothing)
{
    // Replaces the fake picker with the real one for this test; TearDown() resets the platform
    // services.
    Platform::registerFilePicker(std::make_unique<QtFilePicker>());
    Desk &desk = computer();
    panelFor(desk, patientOn(desk, QStringLiteral("سهى")));
    const QString picked = pickedFile(QStringLiteral("scan.jpg"), 1536);
    QTest::mouseClick(panel->addButton(), Qt::LeftButton);
    QPointer<QFileDialog> dialog = activeFileDialog();
    ASSERT_TRUE(dialog);
    dialog->selectFile(picked);
    // At this point add() is suspended on the dialog's answer, and the object it belongs to
    // disappears. The dialog must outlive the panel, because the key press below is still sent to
    // it.
    delete panel.data();
    QTest::keyClick(dialog, Qt::Key_Return);
    // The pointer turns null once the dialog is destroyed, so the answer has been given by then;
    // the events after it give a late continuation the chance to run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 10000));
    settleEvents();
    EXPECT_EQ(desk.db().scalar(QStringLiteral("SELECT COUNT(*) FROM cl_attachments")), 0);
    EXPECT_TRUE(filesIn(desk).isEmpty());
}

// The dialog is awaited, not run in an event loop of its own; the caller hears the answer
// once, after the dialog's own code has returned, and may close its window at once.
TEST(AttachmentPicker, TheSystemDialogAnswersACallerThatClosesItsWindowAtOnce)
{
    QTemporaryDir folder;
    const QString scan = folder.filePath(QStringLiteral("scan.jpg"));
    {
        QFile file(scan);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpg");
    }
    const struct
    {
        const char *name;
        bool choose;
        QStringList answer;
    } cases[] = {
        { "a file chosen, then Enter", true, { scan } },
        { "Esc", false, {} },
    };
    QtFilePicker picker;
    for (const auto &c : cases) {
        // Made anew for each case, since the caller destroys it when it gets its answer.
        auto window = std::make_unique<QWidget>();
        window->resize(900, 600);
        window->show();
        QPointer<QWidget> shown(window.get());
        int resumed = 0;
        // Empty until the caller has been answered. This tells waiting from an answer without
        // files, which is what Esc gives.
        std::optional<QStringList> heard;
        // State is passed as parameters because the coroutine keeps those in its own frame, while
        // captures would stay behind in the lambda object.
        auto caller = [](QtFilePicker *files, std::unique_ptr<QWidget> *owned, int *count,
                         std::optional<QStringList> *out) -> QCoro::Task<void> {
            const QStringList chosen = co_await files->openFiles(owned->get(), QStringLiteral("اختر ملفاً"),
                                                                 AttachmentFiles::extensions(), false);
            // Counted rather than flagged, so that a caller resumed twice is noticed.
            ++*count;
            *out = chosen;
            // Destroys the dialog's parent window from inside the continuation, the moment at
            // which a picker still using its dialog would touch a deleted object.
            owned->reset();
        };
        // A QCoro task starts at once and runs to its first suspension, so the dialog has been
        // requested when this call returns, and control comes back here while the user decides.
        auto running = caller(&picker, &window, &resumed, &heard);
        QPointer<QFileDialog> dialog = activeFileDialog();
        ASSERT_TRUE(dialog) << c.name;
        EXPECT_FALSE(heard) << c.name; // the caller waits without an event loop of the dialog's own
        if (c.choose) {
            dialog->selectFile(scan);
            QTest::keyClick(dialog, Qt::Key_Return);
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, 10000)) << c.name;
        // Gives a second answer, if one were still queued, time to arrive before the count is
        // read.
        QCoreApplication::processEvents();
        EXPECT_EQ(resumed, 1) << c.name;
        EXPECT_EQ(*heard, c.answer) << c.name;
        EXPECT_FALSE(shown) << c.name;
        EXPECT_FALSE(dialog) << c.name;
    }
}

TEST(AttachmentPicker, TheSystemDialogListsUpperCaseNamesToo)
{
    // Each extension appears in lower and upper case, so that a name like Scan.JPG is listed even
    // where patterns are matched by case. The order is that of extensions(), so a change to that
    // list changes this text.
    EXPECT_EQ(QtFilePicker::filterFor(AttachmentFiles::extensions()),
              QStringLiteral("*.jpg *.JPG *.jpeg *.JPEG *.png *.PNG *.pdf *.PDF *.webp *.WEBP"));
}
