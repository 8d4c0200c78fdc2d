/*
 * Tries the side services of the test server over real requests: injected faults, the request
 * journal, notices, web links, attachment bytes and the announced update. The fixture seeds one
 * clinic and links a device for its doctor, so client speaks with that device's token. Tests set
 * up state directly on service and then check what client gets back, or send with client and look
 * into service. GoogleTest builds a fresh fixture for each test, so the members are not carried
 * from one test to the next.
 */
#include "service_client.h"
#include "test_service.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QUrl>

class ServiceExtras : public ::testing::Test
{
protected:
    ServiceExtras()
        : clinic(service.seedClinic())
        , client(service.url(), service.linkDevice(clinic.workspaceId, clinic.doctor.id).token)
    { }

    // Members are initialised in the order they are declared, and each needs the ones above it:
    // clinic is seeded by service, and client takes the url of service and the ids of clinic.
    // Changing the order would read members that are not built yet.
    TestService service;
    SeededClinic clinic;
    ServiceClient client;
};

TEST_F(ServiceExtras, FaultsAnswerInsteadOfTheEndpoint)
{
    // With times at 1 the fault answers one request only: the first get sees 503 and the fault's
    // body, the second reaches the real endpoint and sees 200.
    Fault busy;
    busy.status = 503;
    busy.body = QByteArrayLiteral("{\"message\":\"busy\"}");
    busy.times = 1;
    service.fault(QStringLiteral("notices"), busy);
    const auto first = client.get(QStringLiteral("notices"));
    EXPECT_EQ(first.status, 503);
    EXPECT_EQ(first.json.value(QStringLiteral("message")).toString(), QStringLiteral("busy"));
    EXPECT_EQ(client.get(QStringLiteral("notices")).status, 200); // used up

    // No times is set here, and the key "file/" also covers "file/abc". Status 0 is how the client
    // reports a dropped connection, while other endpoints go on answering.
    Fault drop;
    drop.drop = true;
    service.fault(QStringLiteral("file/"), drop);
    EXPECT_EQ(client.get(QStringLiteral("file/abc")).status, 0); // no answer at all
    EXPECT_EQ(client.get(QStringLiteral("notices")).status, 200);
    service.clearFaults();
    // The 404 comes from the endpoint itself, as no such file exists, which shows that the fault
    // is gone.
    EXPECT_EQ(client.get(QStringLiteral("file/abc")).status, 404);
}

TEST_F(ServiceExtras, JournalKeepsWhatWasSent)
{
    // Clearing first makes the total of 2 at the end count just the get and the post below.
    service.clearJournal();
    // The resume value is JSON with quotes and braces, so finding it unchanged in the journal
    // shows that it survived the encoding of the query.
    client.get(QStringLiteral("changes"),
               { { "since", "7.200" }, { "resume", "{\"table\":\"cl_visits\"}" } });
    client.post(QStringLiteral("notices/read"), { { QStringLiteral("id"), QStringLiteral("1") } });
    const QList<JournalEntry> changes = service.journal(QStringLiteral("changes"));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).method, QStringLiteral("GET"));
    EXPECT_EQ(changes.at(0).query.value(QStringLiteral("resume")),
              QStringLiteral("{\"table\":\"cl_visits\"}"));
    // The test passes no such header; the client adds it by itself, so this text has to follow the
    // client's version.
    EXPECT_EQ(changes.at(0).header(QStringLiteral("X-App-Version")), QStringLiteral("Clinic 3.6.0"));
    const QList<JournalEntry> read = service.journal(QStringLiteral("notices/read"));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.at(0).json().value(QStringLiteral("id")).toString(), QStringLiteral("1"));
    EXPECT_EQ(service.journal().size(), 2);
}

TEST_F(ServiceExtras, NoticesAreListedAndMarkedRead)
{
    const qint64 first
        = service.addNotice(clinic.workspaceId, QStringLiteral("patient"), QStringLiteral("أ"), {});
    service.addNotice(clinic.workspaceId, QStringLiteral("money"), QStringLiteral("ب"), QStringLiteral("نص"));
    auto list = client.get(QStringLiteral("notices"));
    EXPECT_EQ(list.json.value(QStringLiteral("unread")).toInt(), 2);
    // Only the presence of the keys is checked, so a notice without a body must still carry
    // "body".
    const QJsonObject newest = list.json.value(QStringLiteral("notices")).toArray().at(0).toObject();
    for (const char *key : { "id", "kind", "title", "body", "at", "read" })
        EXPECT_TRUE(newest.contains(QLatin1String(key))) << key;
    // An id marks that one notice, taking unread from 2 to 1; the empty message further down marks
    // the rest, taking it to 0.
    client.post(QStringLiteral("notices/read"), { { QStringLiteral("id"), QString::number(first) } });
    EXPECT_EQ(client.get(QStringLiteral("notices")).json.value(QStringLiteral("unread")).toInt(), 1);
    client.post(QStringLiteral("notices/read"), {});
    EXPECT_EQ(client.get(QStringLiteral("notices")).json.value(QStringLiteral("unread")).toInt(), 0);
}

TEST_F(ServiceExtras, WebLinksOpenTheServicesOwnPages)
{
    const QString reportId = ServiceSeed::rowId();
    // The body holds markup on purpose: the page must show it as text, so a raw "<b>" may not turn
    // up below.
    service.putRow(
        clinic.workspaceId, QStringLiteral("cl_medical_reports"),
        { { QStringLiteral("id"), reportId }, { QStringLiteral("body"), QStringLiteral("<b>راحة</b>") } });
    for (const QString &path : { QStringLiteral("/clinic/") + clinic.slug + QStringLiteral("/expenses"),
                                 QStringLiteral("/clinic-report/") + reportId }) {
        SCOPED_TRACE(path.toStdString());
        const auto link = client.post(QStringLiteral("web-link"), { { QStringLiteral("path"), path } });
        ASSERT_EQ(link.status, 200);
        const QUrl url(link.json.value(QStringLiteral("url")).toString());
        EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(url.path(), path);
        // Scheme and authority are cut off because getAbsolute takes a path on the service. The
        // query stays, as it is the only part of the url that can carry the grant once the path
        // equals the requested one.
        const auto page
            = client.getAbsolute(url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString());
        EXPECT_EQ(page.status, 200);
        EXPECT_TRUE(page.body.contains("window.print()"));
        EXPECT_FALSE(page.body.contains("<b>"));
    }
    // A real page with an invented link value is refused with 403, not reported as missing.
    EXPECT_EQ(client.getAbsolute("/clinic/" + clinic.slug.toStdString() + "/expenses?link=forged").status,
              403);
    // Another clinic's slug, a path that is no page of the service and one that climbs with ".."
    // get no link at all.
    for (const char *path : { "/clinic/another-clinic/expenses", "/etc/passwd", "/clinic/../x" }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(client.post(QStringLiteral("web-link"), { { QStringLiteral("path"), QLatin1String(path) } })
                      .status,
                  404);
    }
}

TEST_F(ServiceExtras, PushedAttachmentBytesAreServed)
{
    const QString id = ServiceSeed::rowId();
    // Eight signature bytes and twelve of text make the 20. The leading 0x89 cannot start a UTF-8
    // character, so the bytes travel as base64 inside the JSON.
    const QByteArray bytes("\x89PNG\r\n\x1a\n image bytes", 20);
    // The entry in "files" is keyed by the id of the attachment row, which is what joins the bytes
    // to their row.
    client.post(
        QStringLiteral("push"),
        { { QStringLiteral("tables"),
            QJsonObject { { QStringLiteral("cl_attachments"),
                            QJsonArray { QJsonObject {
                                { QStringLiteral("id"), id },
                                { QStringLiteral("mime"), QStringLiteral("image/png") } } } } } },
          { QStringLiteral("children"), QJsonObject() },
          { QStringLiteral("deletions"), QJsonArray() },
          { QStringLiteral("files"), QJsonObject { { id, QString::fromLatin1(bytes.toBase64()) } } } });
    const auto file = client.get(QStringLiteral("file/") + id);
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, bytes);
    EXPECT_EQ(client.get(QStringLiteral("file/") + ServiceSeed::rowId()).status, 404);
}

TEST_F(ServiceExtras, LatestAnnouncesADownloadWithItsDigest)
{
    const QByteArray image = QByteArrayLiteral("a newer disk image");
    service.publishUpdate(QStringLiteral("3.7.0"), QStringLiteral("ملاحظات"), image);
    // No token is given, so both the announcement and the download must work for a computer that
    // is not linked.
    ServiceClient anonymous(service.url());
    const auto latest = anonymous.get(QStringLiteral("latest"));
    ASSERT_EQ(latest.status, 200);
    EXPECT_EQ(latest.json.value(QStringLiteral("version")).toString(), QStringLiteral("3.7.0"));
    const QJsonObject entry
        = latest.json.value(QStringLiteral("apps")).toObject().value(QStringLiteral("clinic-mac")).toObject();
    EXPECT_EQ(entry.value(QStringLiteral("size")).toInteger(), image.size());
    const QUrl url(entry.value(QStringLiteral("url")).toString());
    const auto download = anonymous.getAbsolute(url.path().toStdString());
    ASSERT_EQ(download.status, 200);
    // The digest is taken over the downloaded bytes, not over image, so one comparison covers the
    // announcement and the transfer. It is lower-case hex, as toHex writes it.
    EXPECT_EQ(
        entry.value(QStringLiteral("sha256")).toString(),
        QString::fromLatin1(QCryptographicHash::hash(download.body, QCryptographicHash::Sha256).toHex()));
}
