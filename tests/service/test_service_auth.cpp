/*
 * Checks over HTTP how a device is paired, how a member's password is verified and when a token
 * stops working. Each test starts its own service and seeds its own clinics. The pairing tests
 * begin without a token, while the others take one from linkDevice and send it in both token
 * headers. The status tells the outcomes apart: 401 for the tokens, 422 for the person, 409 when a
 * workspace has to be chosen.
 */
#include "service_client.h"
#include "test_service.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

// The email goes out in capitals with spaces around it, so pairing succeeds only if the service
// normalises it before looking up the account.
QJsonObject pairBody(const SeededMember &member, const QString &slug = {})
{
    QJsonObject body { { QStringLiteral("email"),
                         QStringLiteral("  ") + member.email.toUpper() + QStringLiteral(" ") },
                       { QStringLiteral("password"), member.password },
                       { QStringLiteral("device_name"), QStringLiteral("reception-pc — Clinic") },
                       { QStringLiteral("platform"), QStringLiteral("macos-clinic") },
                       { QStringLiteral("app_version"), QStringLiteral("3.6.0") },
                       { QStringLiteral("local_login"), true },
                       { QStringLiteral("kind"), QStringLiteral("clinic") } };
    // Without a slug the key is still sent, with a JSON null as its value.
    body.insert(QStringLiteral("workspace"), slug.isEmpty() ? QJsonValue() : QJsonValue(slug));
    return body;
}

} // namespace

TEST(ServiceAuth, PairAnswersTokenWorkspaceAndUser)
{
    TestService service;
    const SeededClinic clinic = service.seedClinic();
    ServiceClient client(service.url());
    const auto paired = client.post(QStringLiteral("pair"), pairBody(clinic.reception));
    ASSERT_EQ(paired.status, 200);
    EXPECT_FALSE(paired.json.value(QStringLiteral("token")).toString().isEmpty());
    EXPECT_FALSE(paired.json.value(QStringLiteral("device_id")).toString().isEmpty());
    const QJsonObject workspace = paired.json.value(QStringLiteral("workspace")).toObject();
    EXPECT_EQ(workspace.value(QStringLiteral("slug")).toString(), clinic.slug);
    EXPECT_EQ(workspace.value(QStringLiteral("id")).toInteger(), clinic.workspaceId);
    // toInt gives 0 for a missing key, so 20 shows that the settings really came with the answer.
    EXPECT_EQ(
        workspace.value(QStringLiteral("settings")).toObject().value(QStringLiteral("slot_minutes")).toInt(),
        20);
    const QJsonObject user = paired.json.value(QStringLiteral("user")).toObject();
    EXPECT_EQ(user.value(QStringLiteral("role")).toString(), QStringLiteral("reception"));
    // Compared with the seeded spelling, not with the padded capitals that pairBody sent.
    EXPECT_EQ(user.value(QStringLiteral("email")).toString(), clinic.reception.email);
    EXPECT_TRUE(user.value(QStringLiteral("is_active")).toBool());
}

TEST(ServiceAuth, PairRefusals)
{
    TestService service;
    const TestService::SharedDoctor shared = service.seedSharedDoctor();
    ServiceClient client(service.url());

    // Works on a copy, so the seeded member keeps the right password for the stranger case below.
    SeededMember wrong = shared.first.reception;
    wrong.password = QStringLiteral("nope");
    const auto refused = client.post(QStringLiteral("pair"), pairBody(wrong));
    EXPECT_EQ(refused.status, 422);
    EXPECT_FALSE(refused.json.value(QStringLiteral("message")).toString().isEmpty());

    // The password is right, but the doctor belongs to two clinics and names neither, so the
    // service answers with the list to choose from instead of a token.
    const auto choose = client.post(QStringLiteral("pair"), pairBody(shared.doctor));
    ASSERT_EQ(choose.status, 409);
    const QJsonArray choices = choose.json.value(QStringLiteral("pharmacies")).toArray();
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices.at(1).toObject().value(QStringLiteral("slug")).toString(), shared.second.slug);
    EXPECT_FALSE(choices.at(1).toObject().value(QStringLiteral("name")).toString().isEmpty());

    const auto chosen = client.post(QStringLiteral("pair"), pairBody(shared.doctor, shared.second.slug));
    ASSERT_EQ(chosen.status, 200);
    EXPECT_EQ(
        chosen.json.value(QStringLiteral("workspace")).toObject().value(QStringLiteral("slug")).toString(),
        shared.second.slug);
    // Read after choosing, so this is the doctor's role in the second clinic.
    EXPECT_EQ(chosen.json.value(QStringLiteral("user")).toObject().value(QStringLiteral("role")).toString(),
              QStringLiteral("manager"));

    // The account and password are valid, but the clinic named is not this member's. The status is
    // 422, as for a wrong password, and the reason is what tells them apart.
    const auto stranger
        = client.post(QStringLiteral("pair"), pairBody(shared.first.reception, shared.second.slug));
    EXPECT_EQ(stranger.status, 422);
    EXPECT_EQ(stranger.json.value(QStringLiteral("reason")).toString(), QStringLiteral("not_member"));
}

TEST(ServiceAuth, EveryRequestNeedsBothTokens)
{
    TestService service;
    const SeededClinic clinic = service.seedClinic();
    const DeviceLink link = service.linkDevice(clinic.workspaceId, clinic.doctor.id);
    ServiceClient client(service.url(), link.token);
    // Shows that the unchanged token works, so the 401 answers below come from the replaced
    // headers alone.
    ASSERT_EQ(client.get(QStringLiteral("notices")).status, 200);

    struct Case
    {
        const char *name;
        // These replace the client's own headers of the same name, and the rest stay valid. In the
        // first three cases the two tokens disagree or one is empty. In the last they agree on a
        // value that belongs to no device, so agreement alone is not enough.
        httplib::Headers headers;
    };
    const std::string token = link.token.toStdString();
    const Case cases[] = {
        { "no device token", { { "X-Device-Token", "" } } },
        { "other device token", { { "X-Device-Token", "0000" } } },
        { "no bearer", { { "Authorization", "" } } },
        { "unknown token", { { "Authorization", "Bearer abc" }, { "X-Device-Token", "abc" } } },
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        // One read and one write for each case, so that neither direction accepts a bad pair of
        // tokens.
        EXPECT_EQ(client.get(QStringLiteral("changes"), {}, item.headers).status, 401);
        EXPECT_EQ(client.post(QStringLiteral("push"), {}, item.headers).status, 401);
    }

    // Has to come after the cases above, since it ends the token they rely on. The doctor's
    // password is still right afterwards, so the 401 that follows is about the device and not the
    // person.
    EXPECT_EQ(client.post(QStringLiteral("unpair"), {}).status, 200);
    const auto revoked = client.post(QStringLiteral("verify"),
                                     { { QStringLiteral("email"), clinic.doctor.email },
                                       { QStringLiteral("password"), clinic.doctor.password } });
    EXPECT_EQ(revoked.status, 401);
}

TEST(ServiceAuth, VerifyAnswers)
{
    TestService service;
    const SeededClinic clinic = service.seedClinic();
    const SeededClinic other = service.seedClinic();
    const DeviceLink link = service.linkDevice(clinic.workspaceId, clinic.doctor.id);
    ServiceClient client(service.url(), link.token);
    // Each call goes out with the token of the doctor's device, whichever member is being
    // verified.
    const auto verify = [&](const SeededMember &member, const QString &password) {
        return client.post(
            QStringLiteral("verify"),
            { { QStringLiteral("email"), member.email }, { QStringLiteral("password"), password } });
    };

    const auto ok = verify(clinic.reception, clinic.reception.password);
    ASSERT_EQ(ok.status, 200);
    // The answer names the person whose password was checked, not the doctor the device is linked
    // to.
    EXPECT_EQ(ok.json.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toInteger(),
              clinic.reception.id);

    const auto wrong = verify(clinic.reception, QStringLiteral("bad"));
    EXPECT_EQ(wrong.status, 422);
    // A wrong password of a real member must not be reported as a missing membership.
    EXPECT_NE(wrong.json.value(QStringLiteral("reason")).toString(), QStringLiteral("not_member"));

    // The password is right for the other clinic, but membership is judged against the workspace
    // of the device.
    const auto outsider = verify(other.doctor, other.doctor.password);
    EXPECT_EQ(outsider.status, 422);
    EXPECT_EQ(outsider.json.value(QStringLiteral("reason")).toString(), QStringLiteral("not_member"));

    // The same member and password passed at the start of this test; once inactive, the member is
    // answered like an outsider.
    service.setMemberActive(clinic.workspaceId, clinic.reception.id, false);
    EXPECT_EQ(
        verify(clinic.reception, clinic.reception.password).json.value(QStringLiteral("reason")).toString(),
        QStringLiteral("not_member"));

    // Comes last because it cuts off the token that verify uses. The doctor is still an active
    // member with the right password, yet the answer is 401.
    service.revokeDevices(clinic.workspaceId);
    EXPECT_EQ(verify(clinic.doctor, clinic.doctor.password).status, 401);
}
