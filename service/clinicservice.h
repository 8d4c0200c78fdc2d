#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <QMap>
#include <QString>

class AccountStore;
class DesktopApi;
class DrugCatalogue;
class LoginThrottle;
class NoticeStore;
class RowStore;
class ServiceDb;
class SitePages;
class SyncExchange;
class TestControls;
class UpdateChannel;

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

struct ServiceOptions
{
    QString dataFile; // the service's SQLite file
    QString host = QStringLiteral("127.0.0.1");
    int port = 0; // 0 picks a free port
    bool testControls = false; // faults, the journal and the "/_test/" requests
    int hashIterations = 120000; // PBKDF2 rounds of new password hashes
    int drugCount = 3000; // size of the demo drug catalogue
    int pageSize = 500; // rows per "changes" page
    int linkSeconds = 300; // how long a web link works
    int loginFailuresPerMinute = 10; // then "pair" and "verify" answer 429 for that e-mail
};

// The clinic's online service as far as the desktop program uses it: the desktop API under
// "/api/desktop/", the web pages it links to and the update download, over HTTP with its
// own SQLite file. It answers on a background thread pool; the stores are safe to use from
// any thread, also while it runs.
class ClinicService
{
public:
    explicit ClinicService(ServiceOptions options);
    ~ClinicService();
    ClinicService(const ClinicService &) = delete;
    ClinicService &operator=(const ClinicService &) = delete;

    // Binds and starts answering; false when the address cannot be bound.
    bool start();
    void stop();
    bool running() const { return m_running; }

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT"
    QString url() const;

    AccountStore &accounts() { return *m_accounts; }
    RowStore &rows() { return *m_rows; }
    NoticeStore &notices() { return *m_notices; }
    UpdateChannel &updates() { return *m_updates; }
    TestControls &controls() { return *m_controls; }
    LoginThrottle &throttle() { return *m_throttle; }
    const DrugCatalogue &drugs() const { return *m_drugs; }
    const ServiceOptions &options() const { return m_options; }

private:
    void routes();
    void testRoutes();
    // How the caller reached us, for addresses in answers.
    QString baseUrlFor(const httplib::Request &request) const;
    // With test controls: journals the request and plays its fault; true when the fault
    // answered (or dropped) it.
    bool intercept(const QString &endpoint, const httplib::Request &request, httplib::Response &response,
                   const QMap<QString, QString> &headers, const QMap<QString, QString> &query);
    // Closes the request's connection without an answer (a test fault).
    void dropConnection(const httplib::Request &request);
    // Sleeps, but wakes when the service stops.
    void pause(int milliseconds);

    ServiceOptions m_options;
    std::unique_ptr<ServiceDb> m_db;
    std::unique_ptr<AccountStore> m_accounts;
    std::unique_ptr<RowStore> m_rows;
    std::unique_ptr<NoticeStore> m_notices;
    std::unique_ptr<DrugCatalogue> m_drugs;
    std::unique_ptr<SyncExchange> m_exchange;
    std::unique_ptr<SitePages> m_pages;
    std::unique_ptr<UpdateChannel> m_updates;
    std::unique_ptr<TestControls> m_controls;
    std::unique_ptr<DesktopApi> m_api;
    std::unique_ptr<LoginThrottle> m_throttle;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::atomic<bool> m_running = false;
    std::atomic<bool> m_stopping = false;
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseWake;
    int m_port = 0;
    std::atomic<int> m_seededClinics = 0;
};
