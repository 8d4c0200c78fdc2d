#pragma once

#include <optional>

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

class ServiceDb;

// A linked computer as the service knows it.
struct DeviceRecord
{
    QString id;
    qint64 workspaceId = 0;
    qint64 memberId = 0; // the member who last signed in on it
    bool revoked = false;
};

// A device's secret, handed out once at pairing; only its digest is kept.
struct DeviceLink
{
    QString token;
    QString deviceId;
};

// Workspaces with their account and rates, members with their password hashes and
// memberships, and linked devices.
class AccountStore
{
public:
    AccountStore(ServiceDb &db, int hashIterations);

    // Workspaces. The map holds name, slug, currency, profile fields and "settings".
    qint64 createWorkspace(const QJsonObject &workspace, const QJsonObject &account = {},
                           const QJsonArray &rates = {});
    std::optional<qint64> workspaceBySlug(const QString &slug);
    QJsonObject workspace(qint64 workspaceId);
    QJsonObject account(qint64 workspaceId);
    QJsonArray rates(qint64 workspaceId);
    // Merges profile edits; the id and the slug stay as they are.
    void updateWorkspace(qint64 workspaceId, const QJsonObject &changes);
    void setAccount(qint64 workspaceId, const QJsonObject &account);
    void setRates(qint64 workspaceId, const QJsonArray &rates);

    // Members. E-mails are kept trimmed and in lower case.
    qint64 createMember(const QString &name, const QString &email, const QString &password);
    std::optional<qint64> memberByEmail(const QString &email);
    bool checkPassword(qint64 memberId, const QString &password);
    void setPassword(qint64 memberId, const QString &password);
    void addMembership(qint64 workspaceId, qint64 memberId, const QString &role,
                       const QJsonArray &permissions = {}, bool active = true);
    void setMembershipActive(qint64 workspaceId, qint64 memberId, bool active);
    void removeMembership(qint64 workspaceId, qint64 memberId);
    // The workspaces where the member is active, by id.
    QList<qint64> activeWorkspacesOf(qint64 memberId);
    // {id, name, email, role, permissions, is_active}; nothing when not a member at all.
    std::optional<QJsonObject> member(qint64 workspaceId, qint64 memberId);
    QJsonArray members(qint64 workspaceId);
    QString roleOf(qint64 workspaceId, qint64 memberId);

    // Devices.
    DeviceLink createDevice(qint64 workspaceId, qint64 memberId, const QString &name = {},
                            const QString &platform = {}, const QString &appVersion = {});
    std::optional<DeviceRecord> deviceByToken(const QString &token);
    void setDeviceMember(const QString &deviceId, qint64 memberId);
    void revokeDevice(const QString &deviceId);
    void revokeWorkspaceDevices(qint64 workspaceId);

private:
    ServiceDb &m_db;
    const int m_iterations;
};
