#pragma once

#ifdef HALVORA_HAS_SERVICE

#include "accountstore.h"
#include "clinicservice.h"
#include "serviceseed.h"
#include "testcontrols.h"

#include <memory>
#include <optional>

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

// The reference clinic service, started in this process on a free port of 127.0.0.1 with
// its own temporary data file and its test controls on. Stopped when destroyed.
//
//     TestService service;
//     const SeededClinic clinic = service.seedClinic();
//     Api api(service.url());
//     ... link with clinic.doctor.email / clinic.doctor.password ...
//     service.fault("push", { .status = 503 });
//     EXPECT_EQ(service.journal("push").size(), 1);
class TestService
{
public:
    struct Options
    {
        int pageSize = 50; // rows per "changes" page
        int drugCount = 200; // size of the drug catalogue sent on a first pull
        int hashIterations = 1000;
        int linkSeconds = 300;
    };

    TestService();
    explicit TestService(const Options &options);
    ~TestService();

    // "http://127.0.0.1:PORT", the server address to link to.
    QString url() const;
    ClinicService &service() { return *m_service; }
    AccountStore &accounts() { return m_service->accounts(); }

    // A workspace with an owner doctor and a reception member (role "reception", permissions
    // "invoices", "discount", "till"). Each call makes a new clinic with unique slug and
    // e-mails unless the given ClinicSpec names them; its passwords are used as given.
    SeededClinic seedClinic();
    SeededClinic seedClinic(ClinicSpec spec);
    // Adds a member (a new account, or an existing one by e-mail) to a workspace.
    SeededMember addMember(qint64 workspaceId, const QString &name, const QString &email,
                           const QString &password, const QString &role, const QJsonArray &permissions = {});
    // Two clinics and one doctor who belongs to both ("owner" of the first, "manager" of the
    // second): pairing without a slug answers 409 with both.
    struct SharedDoctor
    {
        SeededClinic first;
        SeededClinic second;
        SeededMember doctor;
    };
    SharedDoctor seedSharedDoctor();

    // A device link made directly, as if "pair" had succeeded for this member.
    DeviceLink linkDevice(qint64 workspaceId, qint64 memberId);
    void revokeDevices(qint64 workspaceId);
    void setMemberActive(qint64 workspaceId, qint64 memberId, bool active);
    void removeMember(qint64 workspaceId, qint64 memberId);
    void setPassword(qint64 memberId, const QString &password);
    void updateWorkspace(qint64 workspaceId, const QJsonObject &changes);
    void setAccount(qint64 workspaceId, const QJsonObject &account);

    // Rows on the service, as if another computer had pushed them.
    void putRow(qint64 workspaceId, const QString &table, const QJsonObject &row,
                const QJsonArray &children = {});
    void deleteRow(qint64 workspaceId, const QString &table, const QString &id);
    std::optional<QJsonObject> row(qint64 workspaceId, const QString &table, const QString &id);
    QJsonArray children(qint64 workspaceId, const QString &childTable, const QString &parentId);
    int rowCount(qint64 workspaceId, const QString &table);
    std::optional<QByteArray> file(qint64 workspaceId, const QString &attachmentId);
    void putFile(qint64 workspaceId, const QString &attachmentId, const QByteArray &bytes);

    void setPageSize(int rows);

    // Faults: see Fault. `endpoint` is the path under "/api/desktop/" ("push", "file/", "*").
    void fault(const QString &endpoint, const Fault &fault);
    void clearFaults();

    qint64 addNotice(qint64 workspaceId, const QString &kind, const QString &title, const QString &body,
                     bool read = false);

    // "latest": a release with a real SHA-256 of `file` (or the given digest), or a raw answer.
    void publishUpdate(const QString &version, const QString &notes, const QByteArray &file,
                       std::optional<QString> sha256 = std::nullopt);
    void setLatestAnswer(const QJsonObject &answer);

    QList<JournalEntry> journal() const;
    QList<JournalEntry> journal(const QString &endpoint) const;
    void clearJournal();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ClinicService> m_service;
    int m_clinics = 0;
};

#endif // HALVORA_HAS_SERVICE
