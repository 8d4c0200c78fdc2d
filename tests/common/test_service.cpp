/*
 * Runs the reference service inside the test process and lets tests reach its stores directly,
 * beside the requests that the program sends to it. The constructor builds and starts the service
 * or throws, so a constructed object has a started one. After that the methods forward to its
 * parts: accounts for members and devices, rows for synced data and files, controls for page size,
 * faults and the journal, and the stores for notices and updates. Both ways of seeding a clinic
 * share one counter, which numbers the generated names.
 */
#include "test_service.h"

#ifdef HALVORA_HAS_SERVICE

#include "noticestore.h"
#include "rowstore.h"
#include "servicetables.h"
#include "updatechannel.h"

#include <stdexcept>

#include <QDateTime>

TestService::TestService()
    : TestService(Options())
{ }

// Fails by throwing, since a constructor has no result to return. The destructor does not run
// then, so stop() is not called, but the members made so far are still destroyed.
TestService::TestService(const Options &options)
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder for the test service");
    ServiceOptions serviceOptions;
    serviceOptions.dataFile = m_dir.filePath(QStringLiteral("service.db"));
    serviceOptions.host = QStringLiteral("127.0.0.1");
    // Port 0 makes the system choose a free port, so several services can run side by side. The
    // address is therefore known only after start(), through url().
    serviceOptions.port = 0;
    serviceOptions.testControls = true;
    serviceOptions.hashIterations = options.hashIterations;
    serviceOptions.drugCount = options.drugCount;
    serviceOptions.pageSize = options.pageSize;
    serviceOptions.linkSeconds = options.linkSeconds;
    serviceOptions.loginFailuresPerMinute = 50;
    m_service = std::make_unique<ClinicService>(serviceOptions);
    if (!m_service->start())
        throw std::runtime_error("the test service could not listen on 127.0.0.1");
}

TestService::~TestService()
{
    // Stopped while all members still exist. m_service is declared after m_dir, so it is destroyed
    // first and the folder with its data file goes last.
    m_service->stop();
}

QString TestService::url() const
{
    return m_service->url();
}

SeededClinic TestService::seedClinic()
{
    ClinicSpec spec;
    const int number = ++m_clinics;
    if (number > 1) {
        spec.name = QStringLiteral("عيادة الاختبار %1").arg(number);
        spec.slug = QStringLiteral("dr-test-%1").arg(number);
        spec.doctorEmail = QStringLiteral("doctor%1@clinic.test").arg(number);
        spec.receptionEmail = QStringLiteral("reception%1@clinic.test").arg(number);
    }
    return ServiceSeed::clinic(*m_service, spec);
}

SeededClinic TestService::seedClinic(ClinicSpec spec)
{
    // Counted although the spec is used as given: after one call here, the next seedClinic()
    // without a spec takes number 2 and not the default names. A spec should not use a numbered
    // slug or e-mail that a later call will generate.
    ++m_clinics;
    return ServiceSeed::clinic(*m_service, spec);
}

SeededMember TestService::addMember(qint64 workspaceId, const QString &name, const QString &email,
                                    const QString &password, const QString &role,
                                    const QJsonArray &permissions)
{
    return ServiceSeed::member(*m_service, workspaceId, name, email, password, role, permissions);
}

TestService::SharedDoctor TestService::seedSharedDoctor()
{
    SharedDoctor shared;
    shared.first = seedClinic();
    shared.second = seedClinic();
    shared.doctor = shared.first.doctor;
    // The first clinic's doctor joins the second one by account id. The second clinic keeps the
    // doctor it was seeded with, who is a different account from shared.doctor.
    accounts().addMembership(shared.second.workspaceId, shared.doctor.id, QStringLiteral("manager"));
    return shared;
}

DeviceLink TestService::linkDevice(qint64 workspaceId, qint64 memberId)
{
    return accounts().createDevice(workspaceId, memberId, QStringLiteral("test device"),
                                   QStringLiteral("macos-clinic"), QStringLiteral("3.6.0"));
}

void TestService::revokeDevices(qint64 workspaceId)
{
    accounts().revokeWorkspaceDevices(workspaceId);
}

void TestService::setMemberActive(qint64 workspaceId, qint64 memberId, bool active)
{
    accounts().setMembershipActive(workspaceId, memberId, active);
}

void TestService::removeMember(qint64 workspaceId, qint64 memberId)
{
    accounts().removeMembership(workspaceId, memberId);
}

void TestService::setPassword(qint64 memberId, const QString &password)
{
    accounts().setPassword(memberId, password);
}

void TestService::updateWorkspace(qint64 workspaceId, const QJsonObject &changes)
{
    accounts().updateWorkspace(workspaceId, changes);
}

void TestService::setAccount(qint64 workspaceId, const QJsonObject &account)
{
    accounts().setAccount(workspaceId, account);
}

void TestService::putRow(qint64 workspaceId, const QString &table, const QJsonObject &row,
                         const QJsonArray &children)
{
    const std::optional<ServiceTable> definition = ServiceTables::find(table);
    // An unknown table throws before anything is written, so a misspelt name fails the test at
    // once.
    if (!definition)
        throw std::invalid_argument("not a synced table");
    QJsonObject stamped = row;
    // Taken once, so a row that brings neither stamp gets the same UTC time for both. A stamp
    // already in the row is kept, which lets a test make a row older or newer.
    const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!stamped.contains(QStringLiteral("created_at")))
        stamped.insert(QStringLiteral("created_at"), now);
    if (!stamped.contains(QStringLiteral("updated_at")))
        stamped.insert(QStringLiteral("updated_at"), now);
    m_service->rows().put(workspaceId, *definition, stamped);
    // For a table with children this runs even when the caller gives none, passing on an empty
    // list. The id must be a JSON string: toString() turns a number such as 7, or a missing id,
    // into an empty parent id.
    if (!definition->childTable.isEmpty())
        m_service->rows().replaceChildren(workspaceId, *definition,
                                          row.value(QStringLiteral("id")).toString(), children);
}

void TestService::deleteRow(qint64 workspaceId, const QString &table, const QString &id)
{
    const std::optional<ServiceTable> definition = ServiceTables::find(table);
    if (!definition)
        throw std::invalid_argument("not a synced table");
    m_service->rows().remove(workspaceId, *definition, id);
}

std::optional<QJsonObject> TestService::row(qint64 workspaceId, const QString &table, const QString &id)
{
    // The name goes straight to the row store without the lookup that putRow and deleteRow make,
    // so no invalid_argument is thrown here.
    return m_service->rows().get(workspaceId, table, id);
}

QJsonArray TestService::children(qint64 workspaceId, const QString &childTable, const QString &parentId)
{
    return m_service->rows().children(workspaceId, childTable, { parentId });
}

int TestService::rowCount(qint64 workspaceId, const QString &table)
{
    return m_service->rows().count(workspaceId, table);
}

std::optional<QByteArray> TestService::file(qint64 workspaceId, const QString &attachmentId)
{
    return m_service->rows().file(workspaceId, attachmentId);
}

void TestService::putFile(qint64 workspaceId, const QString &attachmentId, const QByteArray &bytes)
{
    m_service->rows().putFile(workspaceId, attachmentId, bytes);
}

void TestService::setPageSize(int rows)
{
    m_service->controls().setPageSize(rows);
}

void TestService::fault(const QString &endpoint, const Fault &fault)
{
    m_service->controls().setFault(endpoint, fault);
}

void TestService::clearFaults()
{
    m_service->controls().clearFaults();
}

qint64 TestService::addNotice(qint64 workspaceId, const QString &kind, const QString &title,
                              const QString &body, bool read)
{
    // The notice is stamped with the present UTC time; a test cannot choose another.
    return m_service->notices().add(workspaceId, kind, title, body, QDateTime::currentDateTimeUtc(), read);
}

void TestService::publishUpdate(const QString &version, const QString &notes, const QByteArray &file,
                                std::optional<QString> sha256)
{
    m_service->updates().publish(version, notes, file, std::move(sha256));
}

void TestService::setLatestAnswer(const QJsonObject &answer)
{
    m_service->updates().setAnswer(answer);
}

QList<JournalEntry> TestService::journal() const
{
    return m_service->controls().journal();
}

QList<JournalEntry> TestService::journal(const QString &endpoint) const
{
    return m_service->controls().journal(endpoint);
}

void TestService::clearJournal()
{
    m_service->controls().clearJournal();
}

#endif // HALVORA_HAS_SERVICE
