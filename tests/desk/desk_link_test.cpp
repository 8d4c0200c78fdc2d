// Linking, sign-in, the background check, locking and unlinking against the reference
// service on 127.0.0.1.
#include "alerts.h"
#include "api.h"
#include "desk.h"
#include "desk_fixture.h"
#include "desk_test_access.h"
#include "fake_platform.h"
#include "local_db.h"
#include "password_memory.h"
#include "test_service.h"
#include "time_text.h"
#include "wait_task.h"
#include "warning_log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs a Desk through linking, sign-in, locking and unlinking, and checks its public state, the
// entries in its local store and the requests in the service's journal. The fixture seeds a
// clinic, and most tests start from linkedAndLocked, which boots a desk, links it as the doctor
// and locks it. Calls that return a task are run to their end by waitTask, while work that goes on
// after a call returned is awaited with a time limit. Failures are provoked by faults on named
// endpoints, by revoked links or changed passwords on the service, and by triggers in the local
// database.
const QString wrongCredentials = QStringLiteral("البريد أو كلمة المرور غير صحيحة.");

// The desk is held by pointer so that a test can start it again on the same database file, and the
// environment overrides are optional so that SetUp and TearDown decide when they begin and end.
class DeskLink : public DeskTest
{
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the setup would go on with no usable temporary folder.
        if (HasFatalFailure())
            return;
        // Backups go under the home folder: keep them inside the test's folder.
        m_home.emplace("HOME", dir.path().toUtf8());
        // The Windows name for the home folder gets no value, so that HOME alone decides where
        // backups go.
        m_profile.emplace("USERPROFILE", std::nullopt);
        clinic = service.seedClinic();
    }

    void TearDown() override
    {
        // The desk goes first, while the service, the database folder and the home override it may
        // still use are in place. The overrides are undone last, in the reverse of the order they
        // were set.
        desk.reset();
        DeskTest::TearDown();
        m_profile.reset();
        m_home.reset();
    }

    Desk &boot()
    {
        // The old desk must be gone before the new one opens the same file. The assignment alone
        // would build the new desk first and destroy the old one afterwards. References returned
        // by an earlier call are dangling from here on.
        desk.reset();
        desk = Desk::boot(dir.filePath(QStringLiteral("clinic.db")));
        return *desk;
    }

    // A computer linked by the clinic's doctor, then locked (nobody signed in).
    Desk &linkedAndLocked()
    {
        Desk &d = boot();
        // Passing no workspace is enough because this account offers no choice, so the link
        // completes at once and the list comes back empty. Linking also signs the doctor in and
        // remembers the password, which later tests rely on for sign-ins that do not wait for the
        // service.
        const QVariantList choices
            = waitTask(d.link(clinic.doctor.email, service.url(), clinic.doctor.password, std::nullopt));
        EXPECT_TRUE(choices.isEmpty());
        // Locking signs the doctor out but keeps the link and the remembered password.
        d.lock();
        return d;
    }

    // The message of a failed sign-in, or "ok".
    QString signIn(const QString &email, const QString &password)
    {
        // Only ApiError becomes text; another exception leaves the helper and fails the test. The
        // helper works on the current desk, so boot or linkedAndLocked must have run before it.
        try {
            waitTask(desk->signIn(email, password));
            return QStringLiteral("ok");
        } catch (const ApiError &error) {
            return error.message;
        }
    }

    // Waits (bounded) until the desk reaches the stage.
    bool waitForStage(Stage stage)
    {
        // The spy exists before the stage is first read, so no change falls between the two. Each
        // pass waits at most 200 ms and a signal about something else merely uses up a pass, so 50
        // passes end after about 10 s at the latest. A stage already reached returns without
        // waiting.
        QSignalSpy changed(desk.get(), &Desk::changed);
        for (int round = 0; round < 50 && desk->stage != stage; ++round)
            changed.wait(200);
        return desk->stage == stage;
    }

    QString backupPath() const
    {
        // Relative to the test's folder because SetUp points HOME there. The ending tells this
        // copy from the "-before-unlink" one that unlinking makes.
        return dir.filePath(QStringLiteral("Documents/Halvora Backups/Clinic/halvora-clinic-") + today()
                            + QStringLiteral("-before-link.db"));
    }

    // Declared before the desk, so that by the reverse order of destruction the service outlives
    // the desk that talks to it.
    TestService service;
    SeededClinic clinic;
    std::unique_ptr<Desk> desk;
    std::optional<ScopedEnv> m_home;
    std::optional<ScopedEnv> m_profile;
};

TEST_F(DeskLink, StartsWithoutAnyRequest)
{
    linkedAndLocked();
    // Linking has left its own requests in the journal; they must go, or the check below would
    // count them against the second start.
    service.clearJournal();
    Desk &d = boot();
    EXPECT_EQ(d.stage, Stage::locked);
    // Gives anything the start may have queued for the event loop a chance to run, so that a
    // delayed request would show up as well.
    QCoreApplication::processEvents();
    EXPECT_TRUE(service.journal().isEmpty());
}

TEST_F(DeskLink, LinkingOneWorkspaceStoresTheLinkAndThePassword)
{
    Desk &d = boot();
    QSignalSpy changed(&d, &Desk::changed);
    const QString typed = QStringLiteral("  ") + clinic.doctor.email.toUpper() + QStringLiteral(" ");
    const QVariantList choices = waitTask(d.link(typed, service.url(), clinic.doctor.password, std::nullopt));
    EXPECT_TRUE(choices.isEmpty());

    ASSERT_NE(d.api, nullptr);
    EXPECT_TRUE(d.api->token.has_value());
    EXPECT_FALSE(d.deviceId.isEmpty());
    EXPECT_EQ(d.wsName(), clinic.name);
    EXPECT_EQ(d.wsSlug(), clinic.slug);
    EXPECT_GT(d.db().workspaceId, 0);
    ASSERT_TRUE(d.user.has_value());
    EXPECT_EQ(s(d.user->value(QStringLiteral("email"))), clinic.doctor.email);
    EXPECT_EQ(d.stage, Stage::setup); // the first sync makes it ready

    // A later start restores the token and the device id from this entry, so the stored values
    // must equal those the running desk holds.
    const QVariantMap link = d.db().getJson(QStringLiteral("link")).value_or(QVariantMap());
    EXPECT_EQ(s(link.value(QStringLiteral("server"))), service.url());
    EXPECT_EQ(s(link.value(QStringLiteral("token"))), *d.api->token);
    EXPECT_EQ(s(link.value(QStringLiteral("device_id"))), d.deviceId);
    EXPECT_TRUE(
        QDateTime::fromString(s(link.value(QStringLiteral("linked_at"))), Qt::ISODateWithMs).isValid());
    const QVariantMap remembered
        = d.db().getJson(QStringLiteral("pw:") + clinic.doctor.email.toLower()).value_or(QVariantMap());
    // The salt is stored as base64 text, so it is decoded before its 16 bytes are counted; the
    // text itself is 24 characters long.
    EXPECT_EQ(QByteArray::fromBase64(s(remembered.value(QStringLiteral("salt"))).toLatin1()).size(), 16);
    EXPECT_FALSE(s(remembered.value(QStringLiteral("hash"))).isEmpty());
    EXPECT_EQ(s(remembered.value(QStringLiteral("user")).toMap().value(QStringLiteral("email"))),
              clinic.doctor.email);

    // One link must cost exactly one pairing request, and its body shows what the desk tells the
    // service about itself.
    const QList<JournalEntry> pair = service.journal(QStringLiteral("pair"));
    ASSERT_EQ(pair.size(), 1);
    const QJsonObject body = pair.first().json();
    EXPECT_EQ(body.value(QStringLiteral("email")).toString(), clinic.doctor.email.toUpper());
    // The key has to be present with a null value: a missing key would give an undefined value,
    // for which isNull() is false.
    EXPECT_TRUE(body.value(QStringLiteral("workspace")).isNull());
    EXPECT_EQ(body.value(QStringLiteral("platform")).toString(), QStringLiteral("macos-clinic"));
    EXPECT_EQ(body.value(QStringLiteral("app_version")).toString(), QStringLiteral("3.6.0"));
    EXPECT_TRUE(body.value(QStringLiteral("local_login")).toBool());
    EXPECT_EQ(body.value(QStringLiteral("kind")).toString(), QStringLiteral("clinic"));
    EXPECT_TRUE(body.value(QStringLiteral("device_name")).toString().endsWith(QStringLiteral(" — Clinic")));
}

TEST_F(DeskLink, SeveralWorkspacesAreOfferedAndTheChosenOneIsLinked)
{
    const TestService::SharedDoctor shared = service.seedSharedDoctor();
    Desk &d = boot();
    // A marker in the local store. A completed link wipes such entries, so finding it afterwards
    // shows that offering the choices stopped short of linking.
    d.db().put(QStringLiteral("print"), QStringLiteral("{\"paper\": \"a4\"}"));

    const QVariantList choices
        = waitTask(d.link(shared.doctor.email, service.url(), shared.doctor.password, std::nullopt));
    // With two workspaces and none chosen, the call succeeds but only returns the list. The caller
    // has to call link again with one of the slugs.
    ASSERT_EQ(choices.size(), 2);
    QStringList slugs;
    for (const QVariant &choice : choices) {
        EXPECT_FALSE(s(choice.toMap().value(QStringLiteral("name"))).isEmpty());
        slugs << s(choice.toMap().value(QStringLiteral("slug")));
    }
    EXPECT_TRUE(slugs.contains(shared.second.slug));
    // Nothing changed locally.
    EXPECT_EQ(d.api, nullptr);
    EXPECT_EQ(d.db().get(QStringLiteral("print")),
              std::optional<QString>(QStringLiteral("{\"paper\": \"a4\"}")));
    EXPECT_FALSE(d.db().get(QStringLiteral("link")).has_value());

    // The same credentials go out again, now with the chosen slug, and the empty list says that
    // the link was completed.
    EXPECT_TRUE(
        waitTask(d.link(shared.doctor.email, service.url(), shared.doctor.password, shared.second.slug))
            .isEmpty());
    EXPECT_EQ(d.wsSlug(), shared.second.slug);
    EXPECT_EQ(
        service.journal(QStringLiteral("pair")).last().json().value(QStringLiteral("workspace")).toString(),
        shared.second.slug);
}

TEST_F(DeskLink, RefusedPairingChangesNothing)
{
    Desk &d = linkedAndLocked();
    // The address of the Api object is kept, not just its contents, so that replacing it with an
    // equal one would be noticed too.
    Api *const before = d.api;
    const QVariantMap link = d.db().getJson(QStringLiteral("link")).value_or(QVariantMap());
    try {
        waitTask(d.link(clinic.doctor.email, service.url(), QStringLiteral("wrong"), std::nullopt));
        FAIL() << "linked with a wrong password";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.status, std::optional<int>(422));
    }
    EXPECT_EQ(d.api, before);
    // Comparing the whole entry covers the token, the device id and the time of linking in one
    // step.
    EXPECT_EQ(d.db().getJson(QStringLiteral("link")).value_or(QVariantMap()), link);

    // A server that is not https (and not this computer) is refused before anything is sent.
    EXPECT_THROW(waitTask(d.link(clinic.doctor.email, QStringLiteral("http://clinic.example.org"),
                                 clinic.doctor.password, std::nullopt)),
                 ApiError);
    EXPECT_EQ(d.api, before);
}

TEST_F(DeskLink, LinkingWipesThePreviousLinksData)
{
    Desk &d = linkedAndLocked();
    // Two kinds of leftovers: a setting and another account's remembered password. Both must go
    // even though the same clinic is linked again. The doctor's own password entry is present
    // afterwards because linking writes it anew.
    d.db().put(QStringLiteral("print"), QStringLiteral("{\"paper\": \"a5\"}"));
    d.db().putJson(QStringLiteral("pw:other@clinic.test"),
                   { { QStringLiteral("salt"), QStringLiteral("x") } });

    EXPECT_TRUE(
        waitTask(d.link(clinic.doctor.email, service.url(), clinic.doctor.password, std::nullopt)).isEmpty());
    EXPECT_FALSE(d.db().get(QStringLiteral("print")).has_value());
    EXPECT_FALSE(d.db().get(QStringLiteral("pw:other@clinic.test")).has_value());
    EXPECT_TRUE(d.db().get(QStringLiteral("pw:") + clinic.doctor.email.toLower()).has_value());
    // Nothing was pending, so no copy was needed.
    EXPECT_FALSE(QFileInfo::exists(backupPath()));
}

TEST_F(DeskLink, UnsentWorkIsCopiedAsideBeforeANewLinkWipesIt)
{
    Desk &d = linkedAndLocked();
    // A row inserted locally counts as unsent until a sync delivers it, hence the pending count of
    // 1 below.
    const QString id = d.db().insert(QStringLiteral("cl_services"),
                                     { { QStringLiteral("name"), QStringLiteral("Filling") } });
    ASSERT_EQ(d.db().pending(), 1);
    // The old token stops working, so the row cannot be delivered through the old link and is
    // still unsent when the new one is made.
    service.revokeDevices(clinic.workspaceId);

    EXPECT_TRUE(
        waitTask(d.link(clinic.doctor.email, service.url(), clinic.doctor.password, std::nullopt)).isEmpty());
    // The live store starts empty after the link: the row is neither pending nor present, and the
    // copy is the place where it survives.
    EXPECT_EQ(d.db().pending(), 0);
    EXPECT_FALSE(d.db().find(QStringLiteral("cl_services"), id).has_value());

    ASSERT_TRUE(QFileInfo::exists(backupPath()));
    // Opening the copy as a LocalDb and finding the row shows that it is a usable database, not
    // merely a file with the right name.
    const std::unique_ptr<LocalDb> copy = LocalDb::open(backupPath());
    EXPECT_TRUE(copy->find(QStringLiteral("cl_services"), id).has_value());
}

TEST_F(DeskLink, FirstSignInNeedsTheServiceAndIsRememberedAfterwards)
{
    Desk &d = linkedAndLocked();
    // A count that is neither 0 nor near the lockout, so that a reset and an added failure would
    // both be visible below.
    DeskTestAccess::setFailedLogins(d, 2);
    QSignalSpy changed(&d, &Desk::changed);
    // Only the doctor has used this computer so far, so there is no remembered password for the
    // reception member and the service has to verify it.
    EXPECT_EQ(signIn(clinic.reception.email, clinic.reception.password), QStringLiteral("ok"));
    EXPECT_EQ(d.stage, Stage::ready);
    EXPECT_EQ(d.userName(), clinic.reception.name);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(DeskTestAccess::failedLogins(d), 2); // an online verification does not reset the count
    EXPECT_EQ(d.lastEmail(), std::optional<QString>(clinic.reception.email));
    EXPECT_TRUE(d.db().get(QStringLiteral("pw:") + clinic.reception.email.toLower()).has_value());

    // Next time the remembered password is enough, and resets the count.
    d.lock();
    EXPECT_EQ(d.stage, Stage::locked);
    EXPECT_FALSE(d.user.has_value());
    EXPECT_EQ(signIn(clinic.reception.email, clinic.reception.password), QStringLiteral("ok"));
    // The same credentials now take the local path, and the count falls from 2 to 0.
    EXPECT_EQ(DeskTestAccess::failedLogins(d), 0);
}

TEST_F(DeskLink, RefusedSignInsAndTheLockout)
{
    Desk &d = linkedAndLocked();
    // Four failures are refused without any waiting time; the fifth one below starts the lockout.
    for (int failure = 1; failure <= 4; ++failure)
        EXPECT_EQ(signIn(clinic.reception.email, QStringLiteral("wrong")), wrongCredentials);
    EXPECT_EQ(DeskTestAccess::failedLogins(d), 4);
    EXPECT_EQ(d.lockoutSecondsLeft(), 0);
    EXPECT_EQ(signIn(clinic.reception.email, QStringLiteral("wrong")), wrongCredentials);
    // The value is the whole seconds left plus one, so it reads 31 at first and 30 once a moment
    // has passed. The lower bound allows for the real clock running on during the test.
    EXPECT_GE(d.lockoutSecondsLeft(), 30);
    service.clearJournal();
    // Even the right password is refused during the wait. Only the first 14 characters are
    // compared, because the rest of the message contains the number of seconds, which changes.
    EXPECT_EQ(signIn(clinic.reception.email, clinic.reception.password).left(14),
              QStringLiteral("محاولات كثيرة."));
    // The journal was cleared just before, so an empty list means that the desk refused by itself
    // and did not ask the service.
    EXPECT_TRUE(service.journal(QStringLiteral("verify")).isEmpty());
    EXPECT_EQ(d.stage, Stage::locked);
}

TEST_F(DeskLink, MemberOfAnotherWorkspaceIsToldWhichOneThisComputerServes)
{
    Desk &d = linkedAndLocked();
    // These credentials are valid on the same service but belong to another clinic, which is a
    // different refusal from a wrong password.
    const SeededClinic other = service.seedClinic();
    try {
        waitTask(d.signIn(other.reception.email, other.reception.password));
        FAIL() << "signed in to a foreign workspace";
    } catch (const ApiError &error) {
        // The message names the clinic this computer is linked to, not the one the account belongs
        // to.
        EXPECT_EQ(
            error.message,
            QStringLiteral("هذا الحساب لا يتبع ") + clinic.name
                + QStringLiteral(". هذا الجهاز مربوط بها، ولتشغيله لحساب آخر اضغط «ربط الجهاز بحساب آخر»."));
        EXPECT_EQ(error.status, std::optional<int>(422));
        ASSERT_TRUE(error.body.has_value());
        EXPECT_EQ(s(error.body->value(QStringLiteral("reason"))), QStringLiteral("not_member"));
    }
    // Nobody guessed a password here, so the refusal must not bring the lockout nearer.
    EXPECT_EQ(DeskTestAccess::failedLogins(d), 0);
}

TEST_F(DeskLink, RevokedLinkAtSignInGoesToSetupAndKeepsTheData)
{
    Desk &d = linkedAndLocked();
    const QString id = d.db().insert(QStringLiteral("cl_services"),
                                     { { QStringLiteral("name"), QStringLiteral("X-ray") } });
    // The reception member has no remembered password here, so the sign-in has to ask the service,
    // and that is where the desk learns of the revoked link.
    service.revokeDevices(clinic.workspaceId);
    EXPECT_EQ(signIn(clinic.reception.email, clinic.reception.password),
              QStringLiteral("انتهى ربط هذا الجهاز. سجّل الدخول من جديد."));
    EXPECT_EQ(d.stage, Stage::setup);
    EXPECT_EQ(d.syncState, SyncState::error);
    // The text kept for the sync status differs from the one thrown to the sign-in form, so both
    // are checked.
    EXPECT_EQ(d.syncMessage,
              std::optional<QString>(QStringLiteral("انتهى ربط هذا الجهاز من الموقع. اربطه من جديد.")));
    // Only the link entry is dropped. Unlike an unlink or a new link, this path leaves the unsent
    // row and the remembered passwords in the file.
    EXPECT_FALSE(d.db().get(QStringLiteral("link")).has_value());
    EXPECT_TRUE(d.db().find(QStringLiteral("cl_services"), id).has_value());
    EXPECT_TRUE(d.db().get(QStringLiteral("pw:") + clinic.doctor.email.toLower()).has_value());
}

// One change made on the service behind the desk's back, with the state expected once the
// background check has noticed it.
struct RecheckCase
{
    const char *label;
    // Runs after the computer was linked and locked, so the password remembered locally still
    // reflects the state before the change.
    std::function<void(TestService &, const SeededClinic &)> change;
    Stage stage;
    std::optional<QString> lockMessage; // with "%1" for the workspace's name
    // True when the remembered password must be deleted, so that the old one can no longer sign in
    // without the service.
    bool forgotten;
};

TEST_F(DeskLink, BackgroundCheckAfterARememberedSignIn)
{
    // The first two cases concern only the member: the desk locks with an explanation and forgets
    // the password. A revoked link concerns the whole computer: it goes to setup, without a lock
    // message, and the password entry stays.
    const RecheckCase cases[] = {
        { "password changed on the site",
          [](TestService &s, const SeededClinic &c) {
              s.setPassword(c.doctor.id, QStringLiteral("new-pass-2"));
          },
          Stage::locked, QStringLiteral("تغيّرت كلمة المرور على الموقع. ادخل بكلمة المرور الجديدة."), true },
        { "member removed",
          [](TestService &s, const SeededClinic &c) { s.removeMember(c.workspaceId, c.doctor.id); },
          Stage::locked, QStringLiteral("هذا الحساب لم يعد ضمن %1. ادخل بحساب آخر."), true },
        { "link revoked", [](TestService &s, const SeededClinic &c) { s.revokeDevices(c.workspaceId); },
          Stage::setup, std::nullopt, false },
    };
    for (const RecheckCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case changes accounts or links on the service, so it gets a clinic of its own.
        // linkedAndLocked then links that clinic in the same database file.
        clinic = service.seedClinic();
        Desk &d = linkedAndLocked();
        c.change(service, clinic);
        // Keep the sync loop out of it: only the check decides.
        Fault down;
        down.status = 503;
        down.body = "{}";
        service.fault(QStringLiteral("push"), down);
        service.fault(QStringLiteral("changes"), down);
        service.clearJournal();
        // The remembered password signs in at once; the check follows.
        EXPECT_EQ(signIn(clinic.doctor.email, clinic.doctor.password), QStringLiteral("ok"));
        // The check may already have ended by the time signIn returns, so both the signed-in stage
        // and the final one are acceptable here.
        EXPECT_TRUE(d.stage == Stage::ready || d.stage == c.stage);
        ASSERT_TRUE(waitForStage(c.stage));
        // replace() changes the string it is called on, so it works on a copy of the case's text.
        // For a clinic named "A", "ضمن %1." becomes "ضمن A.".
        EXPECT_EQ(d.lockMessage,
                  c.lockMessage ? std::optional<QString>(
                      QString(*c.lockMessage).replace(QStringLiteral("%1"), clinic.name))
                                : std::nullopt);
        EXPECT_EQ(d.db().get(QStringLiteral("pw:") + clinic.doctor.email.toLower()).has_value(),
                  !c.forgotten);
        EXPECT_GE(service.journal(QStringLiteral("verify")).size(), 1);
        // The faults belong to the service, not to a clinic, so the next case needs them gone to
        // link against a service that answers normally.
        service.clearFaults();
    }
}

TEST_F(DeskLink, CheckThatEndsAfterAnotherMemberSignedInLeavesThemSignedIn)
{
    Desk &d = linkedAndLocked();
    // The computer still remembers the old password. The doctor's sign-in below therefore succeeds
    // locally, while the check behind it is bound to fail.
    service.setPassword(clinic.doctor.id, QStringLiteral("new-pass-2"));
    // The service holds its answer to the doctor's check until the reception member is in.
    const auto gate = std::make_shared<FaultGate>();
    service.fault(QStringLiteral("verify"), Fault::held(gate));
    EXPECT_EQ(signIn(clinic.doctor.email, clinic.doctor.password), QStringLiteral("ok"));
    // The doctor's request must have arrived before the desk is locked. Otherwise the gate could
    // catch the reception member's verification instead, and the late answer would not be tested.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->reached() > 0; }, 30000));
    d.lock();
    EXPECT_EQ(signIn(clinic.reception.email, clinic.reception.password), QStringLiteral("ok"));
    gate->open();
    // Forgetting the doctor's password is the visible sign that the late answer was handled. Only
    // after it do the checks below mean anything.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !d.db().get(QStringLiteral("pw:") + clinic.doctor.email.toLower()).has_value(); },
        30000));
    EXPECT_FALSE(d.db().get(QStringLiteral("pw:") + clinic.doctor.email.toLower()).has_value());
    EXPECT_EQ(d.stage, Stage::ready);
    EXPECT_EQ(d.userName(), clinic.reception.name);
    // The result concerns the doctor alone, so the reception member must not see a message about a
    // changed password.
    EXPECT_FALSE(d.lockMessage.has_value());
}

TEST_F(DeskLink, UnlinkSaysGoodbyeAndWipes)
{
    Desk &d = linkedAndLocked();
    d.db().put(QStringLiteral("print"), QStringLiteral("{}"));
    // Called while nobody is signed in: unlinking needs the stored link, not a member. With
    // nothing unsent, it needs no copy either.
    waitTask(d.unlink());
    EXPECT_EQ(service.journal(QStringLiteral("unpair")).size(), 1);
    EXPECT_EQ(d.stage, Stage::setup);
    EXPECT_EQ(d.api, nullptr);
    EXPECT_FALSE(d.user.has_value());
    EXPECT_TRUE(d.workspace.isEmpty());
    EXPECT_FALSE(d.db().get(QStringLiteral("print")).has_value());
    EXPECT_FALSE(d.db().get(QStringLiteral("link")).has_value());
}

TEST_F(DeskLink, UnlinkWithUnsentWorkKeepsACopyOrRefuses)
{
    Desk &d = linkedAndLocked();
    d.db().insert(QStringLiteral("cl_services"), { { QStringLiteral("name"), QStringLiteral("Crown") } });
    Fault down;
    down.status = 503;
    down.body = "{}";
    // The last sync before unlinking cannot deliver the row, so the desk has to choose between
    // copying it and refusing.
    service.fault(QStringLiteral("push"), down);
    const QString copy = dir.filePath(QStringLiteral("Documents/Halvora Backups/Clinic/halvora-clinic-")
                                      + today() + QStringLiteral("-before-unlink.db"));

    // No folder for the copy: nothing is wiped and the computer stays linked.
    QTemporaryDir elsewhere;
    // HOME will point to an ordinary file, so creating the backup folders below it must fail.
    const QString notAFolder = elsewhere.filePath(QStringLiteral("home"));
    QFile blocker(notAFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Set directly rather than through a second scoped object; m_home, created in SetUp, is still
    // responsible for undoing the override at the end.
    qputenv("HOME", notAFolder.toUtf8());
    // The refusal must come before anything is changed: the lines below find the stage, the link
    // and the unsent row as they were, and no goodbye sent.
    EXPECT_THROW(waitTask(d.unlink()), ApiError);
    EXPECT_EQ(d.stage, Stage::locked);
    EXPECT_TRUE(d.db().get(QStringLiteral("link")).has_value());
    EXPECT_EQ(d.db().pending(), 1);
    EXPECT_TRUE(service.journal(QStringLiteral("unpair")).isEmpty());

    // With the copy made, the computer unlinks and says where the changes went.
    qputenv("HOME", dir.path().toUtf8());
    // The returned text is the note for the user, and it has to name the backup folder.
    const std::optional<QString> note = waitTask(d.unlink());
    ASSERT_TRUE(note.has_value());
    EXPECT_TRUE(note->contains(QStringLiteral("Halvora Backups")));
    EXPECT_EQ(d.stage, Stage::setup);
    EXPECT_EQ(d.db().pending(), 0);
    ASSERT_TRUE(QFileInfo::exists(copy));
    const auto kept = LocalDb::open(copy);
    // The row is still marked as unsent in the copy, so the file shows which work never reached
    // the service.
    EXPECT_EQ(kept->pending(), 1);
    EXPECT_FALSE(kept->get(QStringLiteral("link")).has_value()); // the copy holds no token
    // The final sync failed: no "unpair" went out.
    EXPECT_TRUE(service.journal(QStringLiteral("unpair")).isEmpty());
}

TEST_F(DeskLink, RelinkLeavesNoOldSecretInTheFile)
{
    Desk &d = linkedAndLocked();
    const QString token = s(d.db().getJson(QStringLiteral("link"))->value(QStringLiteral("token")));
    const QVariantMap remembered = *d.db().getJson(QStringLiteral("pw:") + clinic.doctor.email.toLower());
    // Token, salt and hash are read before the new link replaces them; afterwards the store could
    // no longer supply them.
    const QStringList secrets
        = { token, s(remembered.value(QStringLiteral("salt"))), s(remembered.value(QStringLiteral("hash"))) };
    // A short value could turn up in the file by chance, and an empty one is found in any byte
    // array, so the search below needs values of some length.
    for (const QString &secret : secrets)
        ASSERT_GE(secret.size(), 16);

    // The same account and password are used again, so the hash can only change because a new salt
    // is drawn.
    const QVariantList choices
        = waitTask(d.link(clinic.doctor.email, service.url(), clinic.doctor.password, std::nullopt));
    EXPECT_TRUE(choices.isEmpty());
    ASSERT_NE(s(d.db().getJson(QStringLiteral("link"))->value(QStringLiteral("token"))), token);

    QByteArray bytes;
    // The raw bytes are searched because SQLite can leave deleted content in unused parts of its
    // pages, where no query would find it. Recent pages may be in the write-ahead log, so that
    // file is read too.
    for (const QString &suffix : { QString(), QStringLiteral("-wal") }) {
        QFile file(d.db().path + suffix);
        // The log need not exist, so a file that does not open is skipped. The assertion after the
        // loop makes sure that something was read at all.
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    ASSERT_FALSE(bytes.isEmpty());
    // Only the first six characters go into the failure message, enough to tell which value was
    // found without printing it whole.
    for (const QString &secret : secrets)
        EXPECT_FALSE(bytes.contains(secret.toUtf8())) << secret.left(6).toStdString();
}

TEST_F(DeskLink, RelinkFromLockKeepsUnsentWorkAndOtherwiseUnlinks)
{
    Desk &d = linkedAndLocked();
    d.db().insert(QStringLiteral("cl_services"), { { QStringLiteral("name"), QStringLiteral("Crown") } });
    Fault down;
    down.status = 503;
    down.body = "{}";
    service.fault(QStringLiteral("push"), down);

    // A returned text means that relinking was refused; an empty result means that the computer
    // was unlinked. The sync tried first fails here, so the one unsent row blocks it.
    const std::optional<QString> refusal = waitTask(d.relinkFromLock());
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(*refusal,
              QStringLiteral("على هذا الجهاز 1 تغيير لم يُرسل بعد. ادخل بحساب ") + clinic.name
                  + QStringLiteral(" وزامن أولاً (يلزم الإنترنت)."));
    EXPECT_EQ(d.stage, Stage::locked);
    EXPECT_TRUE(d.db().get(QStringLiteral("link")).has_value());
    EXPECT_EQ(d.pending, 1);

    // Clearing the flag by hand makes the row count as sent. With nothing left to protect, the
    // second call goes through to setup.
    d.db().exec(QStringLiteral("UPDATE cl_services SET _dirty = 0"));
    service.clearFaults();
    EXPECT_FALSE(waitTask(d.relinkFromLock()).has_value());
    EXPECT_EQ(d.stage, Stage::setup);
    EXPECT_FALSE(d.db().get(QStringLiteral("link")).has_value());
}

TEST_F(DeskLink, AFailureThatStopsNothingIsNotedInTheWarnings)
{
    // Each case breaks one step whose failure must not stop the rest, and names the warning that
    // has to report it.
    const struct
    {
        const char *label;
        // Makes the step fail and runs it; `done` checks that the rest went on.
        std::function<void(Desk &)> run;
        std::function<void(Desk &)> done;
        // Parts of the warning to look for: the step that failed, then the reason for it.
        QStringList noted;
    } cases[] = {
        { "the service refuses the goodbye",
          [this](Desk &d) {
              Fault refused;
              refused.status = 400;
              refused.body = R"({"message":"الجهاز غير معروف"})";
              service.fault(QStringLiteral("unpair"), refused);
              waitTask(d.unlink());
          },
          [](Desk &d) {
              // The unlinking went on all the same.
              EXPECT_EQ(d.stage, Stage::setup);
              EXPECT_FALSE(d.db().get(QStringLiteral("link")).has_value());
          },
          { QStringLiteral("unlinking"), QStringLiteral("الجهاز غير معروف") } },
        { "the sync before relinking cannot log its failure",
          [this](Desk &d) {
              d.db().insert(QStringLiteral("cl_services"),
                            { { QStringLiteral("name"), QStringLiteral("Crown") } });
              Fault refused;
              // The refused push gives the sync a failure to write to its log, and writing that
              // log is the step the trigger below breaks.
              refused.status = 400;
              refused.body = R"({"message":"مرفوض"})";
              service.fault(QStringLiteral("push"), refused);
              // A temporary trigger lives in this database connection and is not saved in the
              // file. RAISE(ABORT) cancels the statement, and its text is the reason expected in
              // the warning.
              d.db().exec(
                  QStringLiteral("CREATE TEMP TRIGGER refuse_log BEFORE INSERT ON kv WHEN NEW.k = 'sync_log' "
                                 "BEGIN SELECT RAISE(ABORT, 'the log is refused'); END"));
              EXPECT_TRUE(waitTask(d.relinkFromLock()).has_value());
          },
          [](Desk &d) {
              // The unsent change still keeps the computer linked.
              EXPECT_EQ(d.stage, Stage::locked);
              EXPECT_EQ(d.pending, 1);
          },
          { QStringLiteral("relinking"), QStringLiteral("the log is refused") } },
        { "the background check cannot forget a changed password",
          [this](Desk &d) {
              service.setPassword(clinic.doctor.id, QStringLiteral("new-pass-2"));
              Fault down;
              down.status = 503;
              down.body = "{}";
              // With both sync endpoints failing, the sync loop cannot change the outcome and the
              // result comes from the check.
              service.fault(QStringLiteral("push"), down);
              service.fault(QStringLiteral("changes"), down);
              // Reading and adding passwords still works; only deleting an entry whose key begins
              // with "pw:" fails, which is what the check tries after a changed password.
              d.db().exec(QStringLiteral(
                  "CREATE TEMP TRIGGER keep_password BEFORE DELETE ON kv WHEN OLD.k LIKE 'pw:%' "
                  "BEGIN SELECT RAISE(ABORT, 'passwords are kept'); END"));
              EXPECT_EQ(signIn(clinic.doctor.email, clinic.doctor.password), QStringLiteral("ok"));
          },
          [this](Desk &d) {
              // The deletion was refused, so the entry is still there, and signing the member out
              // must not depend on it.
              EXPECT_TRUE(d.db().get(QStringLiteral("pw:") + clinic.doctor.email.toLower()).has_value());
              // The member is signed out all the same.
              EXPECT_EQ(d.stage, Stage::locked);
              EXPECT_FALSE(d.user.has_value());
          },
          { QStringLiteral("background sign-in check"), QStringLiteral("passwords are kept") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The cases capture this and read the member when they run, so they act on the clinic
        // seeded here, not on the one from SetUp.
        clinic = service.seedClinic();
        Desk &d = linkedAndLocked();
        // Created after the linking and before the step, so that warnings from the preparation are
        // not mistaken for the expected one.
        const WarningLog warnings;
        c.run(d);
        // The background check can still be running when its case returns, so the warning is
        // polled for. On failure the collected lines are printed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return warnings.has(c.noted); }, 30000))
            << warnings.lines().join(u'\n').toStdString();
        c.done(d);
        service.clearFaults();
        // IF EXISTS lets one cleanup serve every case, including the first, which creates no
        // trigger.
        for (const char *trigger : { "refuse_log", "keep_password" })
            d.db().exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + QLatin1String(trigger));
    }
}

} // namespace
