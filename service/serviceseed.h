#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class ClinicService;

struct SeededMember
{
    qint64 id = 0;
    QString name;
    QString email;
    QString password;
    QString role;

    QJsonObject toJson() const;
};

// A workspace with an owner doctor and a reception member, made for a test or a demo.
struct SeededClinic
{
    qint64 workspaceId = 0;
    QString name;
    QString slug;
    SeededMember doctor;
    SeededMember reception;

    QJsonObject toJson() const;
};

struct ClinicSpec
{
    QString name = QStringLiteral("عيادة الاختبار");
    QString slug = QStringLiteral("dr-test");
    QString currency = QStringLiteral("SYP");
    QString doctorName = QStringLiteral("د. سامر النجار");
    QString doctorEmail = QStringLiteral("doctor@clinic.test");
    QString doctorPassword = QStringLiteral("doctor-pass-1");
    QString receptionName = QStringLiteral("ليلى حداد");
    QString receptionEmail = QStringLiteral("reception@clinic.test");
    QString receptionPassword = QStringLiteral("reception-pass-1");
    QStringList modules
        = { QStringLiteral("dental"), QStringLiteral("pregnancy"), QStringLiteral("vaccines") };
};

// Ready-made accounts and data for tests and for the demo.
namespace ServiceSeed {

// The workspace map a new clinic starts with: profile fields and working-day settings.
QJsonObject workspace(const QString &name, const QString &slug, const QString &currency);
QJsonObject account(const QStringList &modules);
QJsonArray rates();

SeededClinic clinic(ClinicService &service, const ClinicSpec &spec);
// Adds a member to a workspace, creating the account when the e-mail is new.
SeededMember member(ClinicService &service, qint64 workspaceId, const QString &name, const QString &email,
                    const QString &password, const QString &role, const QJsonArray &permissions = {});

// The demo clinic with patients, services, today's appointments, a paid visit, notices and
// a second clinic shared by one doctor. Answers the lines that describe the accounts.
QStringList demo(ClinicService &service);
// The demo clinic's name, slug and accounts.
ClinicSpec demoSpec();

// A row on the service as another computer would have pushed it; created_at and updated_at
// default to now.
void put(ClinicService &service, qint64 workspaceId, const QString &table, QJsonObject row);
// A moment as the service's UTC text "yyyy-MM-dd HH:mm:ss".
QString utcText(const QDateTime &at);

// A fresh row id in the program's form: 26 characters of Crockford's base 32.
QString rowId();

} // namespace ServiceSeed
