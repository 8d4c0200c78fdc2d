// The service API client against the reference service on 127.0.0.1, with its faults.
#include "api.h"
#include "bodycompression.h"
#include "test_service.h"
#include "wait_task.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The client's sentences for a request without an answer and for a 5xx answer. The tests compare
// them word for word, so a change of wording in the client has to be made here too.
const QString noConnection = QStringLiteral("لا يوجد اتصال بالإنترنت أو الخادم لا يستجيب.");
const QString busy = QStringLiteral("الخادم مشغول حالياً. سنعيد المحاولة تلقائياً.");

// One answer in place of the real one.
Fault answerOnce(int status, const QByteArray &body, int delayMs = 0)
{
    // The count of 1 removes the fault with the first request it meets, so a test sets it anew for
    // each answer it wants, and a request after that reaches the real service.
    Fault fault;
    fault.status = status;
    fault.body = body;
    fault.delayMs = delayMs;
    fault.times = 1;
    return fault;
}

// The connection closed without an answer, for every request until the faults are cleared.
Fault dropAlways()
{
    // times keeps its default of -1, so a second attempt by the client would be dropped as well
    // and could not turn the failure into a success.
    Fault fault;
    fault.drop = true;
    return fault;
}

// The failure of a request, or nothing when it succeeded.
template<typename Run> std::optional<ApiError> failureOf(Run &&run)
{
    // Only ApiError is turned into a value. An exception of another type travels on and fails the
    // test, so a wrong kind of failure is not taken for the expected one.
    try {
        run();
    } catch (const ApiError &error) {
        return error;
    }
    return std::nullopt;
}

// Text that compresses very well, as the plain areas of a scan do: `size` bytes of it.
QByteArray compressible(qsizetype size)
{
    // The loop may run past `size` by part of a line. The longest line has 39 bytes and starts at
    // `size` - 1 at the latest, so the overshoot is at most 38 bytes and fits the 64 spare ones;
    // truncate() then cuts it off.
    QByteArray bytes;
    bytes.reserve(size + 64);
    for (int line = 0; bytes.size() < size; ++line)
        bytes += "scan line " + QByteArray::number(line % 500) + " of the clinic's own file\n";
    bytes.truncate(size);
    return bytes;
}

// A file that cannot be opened gives the same empty array as an empty file, so compare the result
// with content that is not empty.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ApiTest : public ::testing::Test
{
protected:
    // The time-outs are static and so shared by every client. They are put back here because
    // TearDown also runs when an ASSERT leaves a test early, and shortened values would otherwise
    // reach the tests that follow.
    void TearDown() override { Api::timeouts = Api::Timeouts {}; }

    // The token of a device of a new clinic whose service holds `bytes` as the attachment `id`.
    QString deviceHolding(const QString &id, const QByteArray &bytes)
    {
        // The file and the device are put in the same workspace, so the token belongs to the
        // clinic that holds the attachment and a download can get the real file instead of a
        // scripted answer.
        const SeededClinic clinic = service.seedClinic();
        service.putFile(clinic.workspaceId, id, bytes);
        return service.linkDevice(clinic.workspaceId, clinic.doctor.id).token;
    }

    // GoogleTest builds a new fixture for each test, so each one works with its own TestService
    // object.
    TestService service;
};

TEST_F(ApiTest, SuccessfulAnswersWithoutAnObjectGiveAnEmptyMap)
{
    struct Case
    {
        int status;
        QByteArray body;
    };
    // Answers of a megabyte are decoded away from the event loop: the same rules hold.
    const QByteArray padding = QByteArray(1 << 20, 'x');
    // Only the bodies that are JSON objects give a filled map. An array, a string, an empty body
    // and text that is not JSON all count as success with nothing in it, and no exception is
    // expected for them.
    const Case cases[] = { { 200, "[1, 2]" },
                           { 200, "\"text\"" },
                           { 200, "" },
                           { 200, "not json" },
                           { 204, "" },
                           { 201, "{\"a\": 1}" },
                           { 200, "[\"" + padding + "\"]" },
                           { 200, "{\"a\": 1, \"pad\": \"" + padding + "\"}" } };
    Api api(service.url(), QStringLiteral("token"));
    for (const Case &c : cases) {
        // Cut to 40 bytes so that a failing case with the megabyte of padding does not fill the
        // test's output.
        SCOPED_TRACE(c.body.left(40).toStdString() + " " + std::to_string(c.status));
        service.fault(QStringLiteral("notices"), answerOnce(c.status, c.body));
        const QVariantMap answer = waitTask(api.get(QStringLiteral("notices")));
        // The first byte tells which result to expect, as the objects in the table are the only
        // bodies that start with a brace. A new object case therefore needs "a" set to 1.
        if (c.body.startsWith('{'))
            EXPECT_EQ(answer.value(QStringLiteral("a")).toInt(), 1);
        else
            EXPECT_TRUE(answer.isEmpty());
    }
}

TEST_F(ApiTest, UnsuccessfulStatusesBecomeSentences)
{
    struct Case
    {
        int status;
        QByteArray body;
        QString message;
        bool offline;
    };
    // A 401 keeps its own sentence although the body carries a message. A 422 shows the body's
    // message only when it is a string with text in it: "", 5 and a missing message all fall back
    // to the general sentence with the number. The 5xx cases count as offline although the service
    // did answer.
    const Case cases[] = {
        { 401, "{\"message\": \"ignored\"}", QStringLiteral("انتهى ربط هذا الجهاز. سجّل الدخول من جديد."),
          false },
        { 429, "{}", QStringLiteral("محاولات كثيرة. انتظر دقيقة ثم حاول مرة أخرى."), false },
        { 422, "{\"message\": \"الاسم مطلوب.\"}", QStringLiteral("الاسم مطلوب."), false },
        { 422, "{\"message\": \"\"}", QStringLiteral("حدث خطأ (422)."), false },
        { 422, "{\"message\": 5}", QStringLiteral("حدث خطأ (422)."), false },
        { 422, "{}", QStringLiteral("حدث خطأ (422)."), false },
        { 404, "<html>", QStringLiteral("حدث خطأ (404)."), false },
        { 500, "{\"detail\": \"x\"}", busy, true },
        { 502, "{\"detail\": \"x\"}", busy, true },
        { 503, "{\"detail\": \"x\"}", busy, true },
    };
    Api api(service.url(), QStringLiteral("token"));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body.toStdString());
        service.fault(QStringLiteral("push"), answerOnce(c.status, c.body));
        const std::optional<ApiError> error = failureOf([&api] {
            waitTask(api.post(QStringLiteral("push"), { { QStringLiteral("a"), 1 } }));
        });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->message, c.message);
        EXPECT_EQ(error->status, std::optional<int>(c.status));
        EXPECT_EQ(error->offline, c.offline);
        // An answered request has a body even when the text was not JSON, as with "<html>".
        // Together with the status this tells a refusal from a request that got no answer, where
        // both are unset.
        ASSERT_TRUE(error->body.has_value());
        if (c.status >= 500) {
            EXPECT_EQ(error->body->value(QStringLiteral("detail")).toString(), QStringLiteral("x"));
        }
        EXPECT_STREQ(error->what(), c.message.toUtf8().constData());
    }
}

TEST_F(ApiTest, FailuresWithoutAnAnswerAreOffline)
{
    // Port 0 lets the system pick a free port. Closing the server again leaves a port number on
    // which nothing listens, so the connection below is refused without relying on a fixed number.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    probe.close();

    Api unreachable(QStringLiteral("http://127.0.0.1:%1").arg(port));
    std::optional<ApiError> error
        = failureOf([&unreachable] { waitTask(unreachable.get(QStringLiteral("notices"))); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message, noConnection);
    EXPECT_TRUE(error->offline);
    // This separates an unreachable service from a 5xx answer: both are offline, but only the
    // answer has a status and a body.
    EXPECT_FALSE(error->status.has_value());
    EXPECT_FALSE(error->body.has_value());

    // A connection closed without an answer.
    Api api(service.url(), QStringLiteral("token"));
    service.fault(QStringLiteral("notices"), dropAlways());
    error = failureOf([&api] { waitTask(api.get(QStringLiteral("notices"))); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message, noConnection);
    EXPECT_TRUE(error->offline);
    service.clearFaults();
    EXPECT_FALSE(error->status.has_value());
}

TEST_F(ApiTest, ReceiveTimeOutEndsASilentServerButNotASlowConnection)
{
    Api::timeouts = { .connectMs = 1000, .receiveMs = 400, .sendMs = 10000 };
    Api api(service.url(), QStringLiteral("token"));
    // The answer would come after 3000 ms, well past the 400 ms allowed for receiving, while
    // connecting to the local service succeeds. The failure therefore comes from the receive
    // limit.
    service.fault(QStringLiteral("notices"), answerOnce(200, "{}", 3000));
    const std::optional<ApiError> error = failureOf([&api] { waitTask(api.get(QStringLiteral("notices"))); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message, noConnection);
    EXPECT_TRUE(error->offline);

    // Once connected, an answer slower than the connect time-out still arrives.
    Api::timeouts = { .connectMs = 300, .receiveMs = 10000, .sendMs = 10000 };
    // 1200 ms is four times the connect limit but far below the receive limit, so the answer fails
    // if connectMs is applied to the whole request. The client is the one built above: with its
    // earlier 400 ms limit it would fail too, so changed time-outs have to reach an existing
    // client.
    service.fault(QStringLiteral("notices"), answerOnce(200, "{\"late\": true}", 1200));
    const QVariantMap answer = waitTask(api.get(QStringLiteral("notices")));
    EXPECT_TRUE(answer.value(QStringLiteral("late")).toBool());
}

TEST_F(ApiTest, HeadersWithAndWithoutToken)
{
    service.clearJournal();
    Api anonymous(service.url());
    // The outcome is of no interest here, so failureOf() only keeps an ApiError from ending the
    // test. The headers are read from the journal, which has the request whether it was refused or
    // not.
    failureOf([&anonymous] { waitTask(anonymous.post(QStringLiteral("pair"), {})); });
    Api linked(service.url(), QStringLiteral("tok-9"));
    failureOf([&linked] { waitTask(linked.get(QStringLiteral("notices"))); });

    const QList<JournalEntry> pair = service.journal(QStringLiteral("pair"));
    ASSERT_EQ(pair.size(), 1);
    EXPECT_TRUE(pair.first().header(QStringLiteral("Authorization")).isEmpty());
    EXPECT_TRUE(pair.first().header(QStringLiteral("X-Device-Token")).isEmpty());
    const QList<JournalEntry> notices = service.journal(QStringLiteral("notices"));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().header(QStringLiteral("Authorization")), QStringLiteral("Bearer tok-9"));
    EXPECT_EQ(notices.first().header(QStringLiteral("X-Device-Token")), QStringLiteral("tok-9"));
    // These headers do not depend on the token, so the anonymous request has to carry them as well
    // as the linked one.
    for (const JournalEntry &entry : { pair.first(), notices.first() }) {
        EXPECT_EQ(entry.header(QStringLiteral("Accept")), QStringLiteral("application/json"));
        EXPECT_EQ(entry.header(QStringLiteral("X-Offline-Login")), QStringLiteral("local"));
        EXPECT_EQ(entry.header(QStringLiteral("X-App-Version")), QStringLiteral("Clinic 3.6.0"));
        EXPECT_EQ(entry.header(QStringLiteral("User-Agent")), QStringLiteral("Halvora-Clinic/3.6.0 (macOS)"));
    }
}

TEST_F(ApiTest, QueryAndBodyArriveAsSent)
{
    service.clearJournal();
    Api api(service.url(), QStringLiteral("token"));
    service.fault(QStringLiteral("changes"), answerOnce(200, "{}"));
    // The value holds characters with a meaning in a query. Sent unescaped, "&" would end it and
    // start a parameter "y", and "+" could be read as a space. The null "resume" must still go out
    // as a parameter with an empty value instead of being left out.
    waitTask(api.get(QStringLiteral("changes"),
                     { { QStringLiteral("since"), QStringLiteral("2024-05-01 10:00:00+x&y=1") },
                       { QStringLiteral("resume"), QString() } }));
    service.fault(QStringLiteral("push"), answerOnce(200, "{}"));
    waitTask(api.post(
        QStringLiteral("push"),
        { { QStringLiteral("name"), QStringLiteral("عيادة") }, { QStringLiteral("none"), QVariant() } }));

    const QList<JournalEntry> changes = service.journal(QStringLiteral("changes"));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().method, QStringLiteral("GET"));
    EXPECT_EQ(changes.first().path, QStringLiteral("/api/desktop/changes"));
    EXPECT_EQ(changes.first().query.value(QStringLiteral("since")),
              QStringLiteral("2024-05-01 10:00:00+x&y=1"));
    EXPECT_TRUE(changes.first().query.contains(QStringLiteral("resume")));
    const QList<JournalEntry> push = service.journal(QStringLiteral("push"));
    ASSERT_EQ(push.size(), 1);
    EXPECT_EQ(push.first().method, QStringLiteral("POST"));
    const QJsonObject body = push.first().json();
    EXPECT_EQ(body.value(QStringLiteral("name")).toString(), QStringLiteral("عيادة"));
    // A missing key would give an undefined value, for which isNull() is false. This therefore
    // proves that the invalid QVariant was sent as an explicit null.
    EXPECT_TRUE(body.value(QStringLiteral("none")).isNull());
}

TEST_F(ApiTest, DownloadJudgesOnlyStatus200AsSuccess)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("file.bin"));
    Api api(service.url(), QStringLiteral("token"));

    // The body is not JSON on purpose: a download stores the bytes of a 200 answer without judging
    // what they are.
    service.fault(QStringLiteral("file/"), answerOnce(200, "anything at all"));
    waitTask(api.download(QStringLiteral("file/01HXYZ"), target));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("anything at all"));
    written.close();

    // A refusal fails with its status and leaves the earlier file as it was.
    service.fault(QStringLiteral("file/"), answerOnce(404, "{\"message\": \"gone\"}"));
    const std::optional<ApiError> error
        = failureOf([&] { waitTask(api.download(QStringLiteral("file/01HXYZ"), target)); });
    ASSERT_TRUE(error.has_value());
    // The sentence is the download's own with the status in it; the "gone" of the body is not
    // shown, unlike the message of a 422 answer to a post.
    EXPECT_EQ(error->message, QStringLiteral("تعذّر تنزيل الملف (404)."));
    EXPECT_EQ(error->status, std::optional<int>(404));
    EXPECT_FALSE(error->offline);
    // Opened anew after the close above, so this reads what is at the path now and not what the
    // first open saw.
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("anything at all"));

    // Without an answer the client's own failure comes through.
    service.fault(QStringLiteral("file/"), dropAlways());
    // A download that gets no answer throws HttpClientError, where get() and post() report the
    // same event as an offline ApiError. Callers of download() have to be ready for both types.
    EXPECT_THROW(waitTask(api.download(QStringLiteral("file/01HXYZ"), dir.filePath(QStringLiteral("other")))),
                 HttpClientError);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("other"))));
}

TEST_F(ApiTest, ALargeCompressedAnswerDownloadsWhole)
{
    // 12 MiB that shrink more than a hundredfold: Qt's own decoding stops such an answer as a
    // possible archive bomb once it passes 10 MiB.
    const QByteArray content = compressible(12 * 1024 * 1024);
    const QString id = QStringLiteral("01HLARGE");
    Api api(service.url(), deviceHolding(id, content));
    QTemporaryDir dir;
    for (const QByteArray &encoding : { QByteArrayLiteral("gzip"), QByteArrayLiteral("deflate") }) {
        SCOPED_TRACE(encoding.toStdString());
        Fault compressed;
        compressed.encoding = encoding;
        compressed.times = 1;
        service.fault(QStringLiteral("file/"), compressed);
        service.clearJournal();
        // Each encoding gets its own target, so the second download cannot pass by finding the
        // first one's bytes, and the listing at the end can name both files.
        const QString target = dir.filePath(QString::fromLatin1(encoding) + QStringLiteral(".pdf"));
        waitTask(api.download(QStringLiteral("file/") + id, target));
        const QByteArray written = bytesOf(target);
        EXPECT_EQ(written.size(), content.size());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both arrays on a failure, 12
        // MiB each.
        EXPECT_TRUE(written == content);
        const QList<JournalEntry> asked = service.journal(QStringLiteral("file/") + id);
        ASSERT_EQ(asked.size(), 1);
        // The fault compresses whatever the request accepts, so a good download alone would not
        // show that the client offered this encoding. The header has to be checked separately.
        EXPECT_TRUE(
            asked.first().header(QStringLiteral("Accept-Encoding")).contains(QString::fromLatin1(encoding)));
    }
    // Nothing but the two files: no temporary file stays behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList { QStringLiteral("deflate.pdf"), QStringLiteral("gzip.pdf") }));
}

TEST_F(ApiTest, ADownloadCutShortAfterItsStatusFailsAndKeepsTheEarlierCopy)
{
    const QByteArray content = compressible(300 * 1024);
    const QString id = QStringLiteral("01HCUT");
    Api api(service.url(), deviceHolding(id, content));
    QTemporaryDir dir;
    const QString earlier = dir.filePath(QStringLiteral("earlier.pdf"));
    const QString fresh = dir.filePath(QStringLiteral("fresh.pdf"));
    // No fault is set yet, so this puts a complete copy in place. The cases below need it to show
    // that a failed download does not touch a file that is already there.
    waitTask(api.download(QStringLiteral("file/") + id, earlier));
    ASSERT_TRUE(bytesOf(earlier) == content);

    struct Case
    {
        const char *name;
        QByteArray encoding;
        qint64 cutAfter; // the connection closes after this many bytes of the body
        qint64 shortenTo; // the body ends here and its length says so
    };
    // -1 switches a limit off, so each row tests one kind of damage. With cutAfter the length in
    // the headers gives the loss away; with shortenTo the length agrees with what arrives and only
    // the decoder can notice that the stream has not ended.
    const Case cases[] = {
        { "plain body cut off", {}, 1000, -1 },
        { "gzip body cut off", "gzip", 1000, -1 },
        { "deflate body cut off", "deflate", 1000, -1 },
        { "gzip stream ends early in a well-framed answer", "gzip", -1, 1000 },
        { "deflate stream ends early in a well-framed answer", "deflate", -1, 1000 },
        { "gzip trailer missing", "gzip", -1, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fault fault;
        fault.encoding = c.encoding;
        fault.cutAfter = c.cutAfter;
        fault.shortenTo = c.shortenTo;
        // Zero is a marker in the table, since the compressed length is known only after encoding:
        // a body of 5000 bytes would give 4999. At that point all the compressed data has arrived
        // and just the gzip trailer is incomplete, so the file would look whole if the end of the
        // stream were not checked.
        if (c.shortenTo == 0) {
            // All of the compressed body but its last byte.
            fault.shortenTo = qint64(BodyCompression::encode(content, c.encoding).size()) - 1;
        }
        // One use for each target: `earlier` exists and must survive, `fresh` does not exist and
        // must not appear.
        fault.times = 2;
        service.fault(QStringLiteral("file/"), fault);
        for (const QString &target : { earlier, fresh })
            EXPECT_THROW(waitTask(api.download(QStringLiteral("file/") + id, target)), HttpClientError);
        EXPECT_TRUE(bytesOf(earlier) == content);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("earlier.pdf") });
        // Keeps a use that was not taken from reaching the next case or the final download.
        service.clearFaults();
    }

    // Asked again without a fault, the whole file comes.
    waitTask(api.download(QStringLiteral("file/") + id, fresh));
    EXPECT_TRUE(bytesOf(fresh) == content);
}

TEST_F(ApiTest, DroppedReusedConnectionSendsEachRequestOnce)
{
    // The service reads the request, then closes the kept-alive connection without answering.
    // Qt would send the request again on a new connection; it must go out once and fail as
    // no connection.
    struct Case
    {
        const char *endpoint; // as the journal names it
        const char *path; // as the client asks for it
        bool post;
    };
    // Reading and writing requests are both listed, because the rule must hold for each of them: a
    // GET that is sent twice fails the test just as a push does.
    const Case cases[] = {
        { "pair", "pair", true },
        { "verify", "verify", true },
        { "unpair", "unpair", true },
        { "push", "push", true },
        { "changes", "changes", false },
        { "notices", "notices", false },
        { "notices/read", "notices/read", true },
        { "web-link", "web-link", true },
        { "file/01HXYZ", "file/01HXYZ", false },
    };
    QTemporaryDir dir;
    Api api(service.url(), QStringLiteral("token"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.endpoint);
        // A first answered request leaves a connection open for the next one to reuse.
        service.fault(QStringLiteral("latest"), answerOnce(200, "{}"));
        // Waiting for the whole answer matters: the connection is free for reuse only after that,
        // and dropReused acts only on a connection that has carried an earlier request.
        waitTask(api.get(QStringLiteral("latest")));
        service.clearJournal();
        Fault drop;
        drop.dropReused = true;
        // A request sent again would find the fault used up and get past it, so a hidden second
        // attempt shows as a missing failure and as a second journal entry.
        drop.times = 1;
        service.fault(QString::fromLatin1(c.endpoint), drop);

        const QString path = QString::fromLatin1(c.path);
        // Downloads throw another exception type than get() and post(), so they need their own
        // check.
        if (QString::fromLatin1(c.endpoint).startsWith(QStringLiteral("file/"))) {
            EXPECT_THROW(waitTask(api.download(path, dir.filePath(QStringLiteral("file.bin")))),
                         HttpClientError);
        } else {
            const std::optional<ApiError> error = failureOf([&] {
                if (c.post)
                    waitTask(api.post(path, { { QStringLiteral("a"), 1 } }));
                else
                    waitTask(api.get(path, { { QStringLiteral("since"), QStringLiteral("1.0") } }));
            });
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->message, noConnection);
            EXPECT_TRUE(error->offline);
            EXPECT_FALSE(error->status.has_value());
        }
        // The service records the one attempt although it never answered it. Two entries would
        // mean that the request was repeated behind the caller's back, which for a push could
        // store the same data twice.
        EXPECT_EQ(service.journal(QString::fromLatin1(c.endpoint)).size(), 1);
        service.clearFaults();
    }
}

// A plain TEST without the fixture, since acceptableServer() is static and needs no running
// service.
TEST(ApiServers, OnlyHttpsOrLoopbackHttp)
{
    struct Case
    {
        const char *server;
        bool acceptable;
    };
    const Case cases[] = {
        { "https://clinic.example.org", true },
        { "https://clinic.example.org/", true },
        { "http://127.0.0.1:8765", true },
        { "http://localhost:8765", true },
        { "http://[::1]:8765", true },
        { "http://clinic.example.org", false },
        { "http://10.0.0.5", false },
        { "ftp://clinic.example.org", false },
        { "file:///etc/passwd", false },
        { "https://clinic.example.org/api", false },
        { "https://user:pw@clinic.example.org", false },
        { "clinic.example.org", false },
        { "", false },
        { "https://clinic.example.org?x=1", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server);
        EXPECT_EQ(Api::acceptableServer(QString::fromLatin1(c.server)), c.acceptable);
    }
}

TEST_F(ApiTest, RefusesUnsafeServersAndPathsWithoutSending)
{
    service.clearJournal();
    Api plain(QStringLiteral("http://clinic.example.org"));
    // The constructor takes the address without complaint; the refusal comes as an ApiError when a
    // request is made.
    EXPECT_THROW(waitTask(plain.get(QStringLiteral("notices"))), ApiError);

    Api api(service.url(), QStringLiteral("token"));
    EXPECT_THROW(waitTask(api.download(QStringLiteral("file/../../etc"), QStringLiteral("/tmp/x"))),
                 ApiError);
    // Characters of an id stay inside its path segment.
    service.fault(QStringLiteral("file/"), answerOnce(404, "{}"));
    // Left unescaped, "?" would start a query and "#" a fragment, and the service would be asked
    // for "file/a". The 404 ends the download with an ApiError.
    EXPECT_THROW(waitTask(api.download(QStringLiteral("file/a?b#c"), QStringLiteral("/nonexistent/x"))),
                 ApiError);
    const QList<JournalEntry> sent = service.journal();
    // The one entry belongs to the last download, which shows that the path with ".." was refused
    // before anything was sent to the service.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().path, QStringLiteral("/api/desktop/file/a?b#c"));
    EXPECT_TRUE(sent.first().query.isEmpty());
}

} // namespace

namespace {

// The two references are kept across the suspension, so the caller's variables must live until
// `finished` is set.
QCoro::Task<void> getAndRecord(Api *api, std::optional<ApiError> &failure, bool &finished)
{
    const QString path = QStringLiteral("notices");
    try {
        // The client may be deleted while the coroutine waits here, so nothing after this line may
        // use `api`.
        co_await api->get(path);
    } catch (const ApiError &error) {
        failure = error;
    }
    // Set after success and after an ApiError alike. Another exception would skip it, and the
    // waiting test would then run into its time limit.
    finished = true;
}

TEST_F(ApiTest, RequestsStillRunningEndWhenTheClientGoesAway)
{
    auto *api = new Api(service.url(), QStringLiteral("token"));
    service.fault(QStringLiteral("notices"), answerOnce(200, "{}", 3000));
    std::optional<ApiError> failure;
    bool finished = false;
    // A QCoro task starts at once, so the request is already under way when this returns. It is
    // not awaited here because the client has to be deleted while it runs.
    const QCoro::Task<void> running = getAndRecord(api, failure, finished);
    // 100 ms falls well inside the 3000 ms delay of the answer, so the client goes away in the
    // middle of the request. The lambda is the only place that frees it.
    QTimer::singleShot(100, [api] { delete api; });
    // qWaitFor() runs the event loop, without which neither the timer nor the network would make
    // progress.
    EXPECT_TRUE(QTest::qWaitFor([&finished] { return finished; }, 10000));
    // `finished` alone would also be true after a normal answer; the recorded failure proves that
    // the request was ended by the client's deletion.
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->offline);
    EXPECT_FALSE(failure->status.has_value());
}

} // namespace

TEST_F(ApiTest, PaymentMethodsKeepTheOrderTheServiceWroteThem)
{
    // Qt sorts the keys of a decoded object; the order of the account's methods travels beside them.
    const QByteArray body = R"({"workspace": {"payment_methods": {"a": "x"}},
        "account": {"modules": [], "payment_methods": {"sham_cash": "شام كاش", "cash": "نقداً",
        "wallet": {"nested": "\"}"}, "bank": "تحويل"}}})";
    Api api(service.url(), QStringLiteral("token"));
    service.fault(QStringLiteral("changes"), answerOnce(200, body));
    const QVariantMap answer = waitTask(api.get(QStringLiteral("changes")));
    const QVariantMap account = answer.value(QStringLiteral("account")).toMap();
    // Sorted keys would read bank, cash, sham_cash, wallet, so this list can only come from the
    // text of the answer. The value of "wallet" holds an escaped quote and a brace inside a
    // string, which must not be taken for the end of the object.
    EXPECT_EQ(account.value(QStringLiteral("payment_methods_order")).toStringList(),
              (QStringList { QStringLiteral("sham_cash"), QStringLiteral("cash"), QStringLiteral("wallet"),
                             QStringLiteral("bank") }));
    // The key "nested" lies one level deeper and does not count as a method.
    EXPECT_EQ(account.value(QStringLiteral("payment_methods")).toMap().size(), 4);
    // The workspace has an object of the same name earlier in the text. It must neither receive an
    // order of its own nor be mistaken for the account's methods.
    EXPECT_FALSE(
        answer.value(QStringLiteral("workspace")).toMap().contains(QStringLiteral("payment_methods_order")));
}
