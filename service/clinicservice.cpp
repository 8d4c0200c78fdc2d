/*
 * Runs an HTTP server on its own thread and turns requests into calls on the stores and API
 * objects that the constructor wires together. start() registers the handlers, binds the port and
 * only then listens; stop() wakes held handlers, closes the connections and joins the thread. With
 * test controls on, desktop calls and site pages are first written to a journal and may then take
 * a fault, which delays, drops, replaces or reshapes the answer. The endpoints under /_test/ set
 * those faults and fill the same stores the normal handlers read.
 */
#include "clinicservice.h"

#include "accountstore.h"
#include "bodycompression.h"
#include "connectiondrop.h"
#include "desktopapi.h"
#include "drugcatalogue.h"
#include "loginthrottle.h"
#include "noticestore.h"
#include "rowstore.h"
#include "servicedb.h"
#include "serviceseed.h"
#include "sitepages.h"
#include "syncexchange.h"
#include "testcontrols.h"
#include "updatechannel.h"

#include <algorithm>
#include <csignal>
#include <httplib.h>
#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

// The group takes everything after the prefix, slashes included, and becomes the call's endpoint:
// /api/desktop/a/b gives "a/b".
const std::string apiPattern = "/api/desktop/(.+)";

// Names are put in lower case so that lookups need not care how a client spelled them. The library
// allows a header to occur several times; here one value per name remains, because insert()
// replaces.
QMap<QString, QString> headersOf(const httplib::Request &request)
{
    QMap<QString, QString> headers;
    // The library files the connection's addresses among the headers; they were not sent.
    static const QStringList connectionFields
        = { QStringLiteral("remote_addr"), QStringLiteral("remote_port"), QStringLiteral("local_addr"),
            QStringLiteral("local_port") };
    for (const auto &[name, value] : request.headers) {
        const QString key = QString::fromStdString(name).toLower();
        // Compared after lowering, since the library writes these names in capitals. A header a
        // client really sends under one of them is left out too.
        if (!connectionFields.contains(key))
            headers.insert(key, QString::fromStdString(value));
    }
    return headers;
}

// A repeated parameter, as in a=1&a=2, keeps a single value, as with the headers.
QMap<QString, QString> queryOf(const httplib::Request &request)
{
    QMap<QString, QString> query;
    for (const auto &[name, value] : request.params)
        query.insert(QString::fromStdString(name), QString::fromStdString(value));
    return query;
}

void answer(httplib::Response &response, const ApiAnswer &answer)
{
    response.status = answer.status;
    // HTTP gives a 204 no body, so neither content nor a content type is set for it.
    if (answer.status != 204)
        // Straight from the answer's bytes: a page of changes is copied once, not twice.
        response.set_content(answer.body.constData(), std::size_t(answer.body.size()),
                             answer.contentType.toStdString());
}

// An answer as a fault shapes it: compressed, cut off after part of its body (the connection
// closes), or with a shortened body. The body goes out through a content provider, which the
// HTTP library neither compresses again nor sends past the cut.
void answerShaped(httplib::Response &response, const ApiAnswer &plain, const Fault &fault)
{
    // A negative limit means unset, because 0 is a real value for both: cut before the first byte,
    // or an empty body.
    if (fault.encoding.isEmpty() && fault.cutAfter < 0 && fault.shortenTo < 0) {
        answer(response, plain);
        return;
    }
    QByteArray body = plain.body;
    if (!fault.encoding.isEmpty()) {
        // An encoding other than gzip or deflate throws here, and the exception handler set in
        // start() turns that into a 500.
        body = BodyCompression::encode(body, fault.encoding);
        response.set_header("Content-Encoding", fault.encoding.toStdString());
    }
    // Comes after compression, so the limit counts compressed bytes. Shortening 100 bytes to 40
    // announces a length of 40 and completes normally, while cutAfter 40 announces 100 and breaks
    // off after 40.
    if (fault.shortenTo >= 0 && fault.shortenTo < body.size())
        body.truncate(qsizetype(fault.shortenTo));
    response.status = plain.status;
    // A content provider needs a length above zero, so an empty body, such as one shortened to 0,
    // goes out as ordinary content.
    if (body.isEmpty()) {
        response.set_content(std::string(), plain.contentType.toStdString());
        return;
    }
    // The library calls the provider after this function has returned, when body is gone, so the
    // lambda shares ownership of the bytes.
    const auto bytes = std::make_shared<const std::string>(body.toStdString());
    // A cut beyond the end is capped at the body's size and so cuts nothing.
    const std::size_t sent
        = fault.cutAfter >= 0 ? std::min(std::size_t(fault.cutAfter), bytes->size()) : bytes->size();
    response.set_content_provider(
        bytes->size(), plain.contentType.toStdString(),
        [bytes, sent](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
            // Refusing to go on makes the library close the connection.
            if (offset >= sent)
                return false;
            // With 100 bytes and a cut at 40, the first call asks for 100 from offset 0 and writes
            // 40; the next comes with offset 40 and is refused above.
            return sink.write(bytes->data() + offset, std::min(length, sent - offset));
        });
}

void answerJson(httplib::Response &response, const QJsonObject &object, int status = 200)
{
    answer(response, ApiAnswer::json(object, status));
}

bool isLoopback(const std::string &address)
{
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

// Bad JSON, or JSON that is not an object, gives an empty object, so the handlers fall back to the
// default of each field.
QJsonObject requestJson(const httplib::Request &request)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

// A page of changes that names one more page after it: the one the request resumed from, one
// step further on (past every change, so the service answers it with an empty page).
ApiAnswer withEndlessNext(ApiAnswer page, const QString &resume)
{
    QJsonObject body = QJsonDocument::fromJson(page.body).object();
    // A failed answer, or one whose body is not a JSON object, goes through unchanged.
    if (page.status != 200 || body.isEmpty())
        return page;
    // "resume" is itself JSON text. Without it, or without a number in "after", counting starts at
    // 0, so the first page points to 1, and a request resuming from 7 is sent on to 8. The
    // position moves each time, and a client that follows it never comes to a last page.
    const qint64 after = qint64(
        QJsonDocument::fromJson(resume.toUtf8()).object().value(QStringLiteral("after")).toDouble(0));
    body.insert(QStringLiteral("next"),
                QJsonObject { { QStringLiteral("table"), QStringLiteral("cl_services") },
                              { QStringLiteral("since"), 0 },
                              { QStringLiteral("upto"), 0 },
                              { QStringLiteral("after"), after + 1 } });
    return ApiAnswer::json(body);
}

} // namespace

// Members are built in the order the class declares them, not the order listed here. m_options has
// to come first, because options is moved into it and later initialisers read it; m_db has to
// precede the stores, and AccountStore keeps a reference to it.
ClinicService::ClinicService(ServiceOptions options)
    : m_options(std::move(options))
    , m_db(std::make_unique<ServiceDb>(m_options.dataFile))
    , m_accounts(std::make_unique<AccountStore>(*m_db, m_options.hashIterations))
    , m_rows(std::make_unique<RowStore>(*m_db))
    , m_notices(std::make_unique<NoticeStore>(*m_db))
    , m_drugs(std::make_unique<DrugCatalogue>(m_options.drugCount))
    , m_exchange(std::make_unique<SyncExchange>(*m_db, *m_accounts, *m_rows, *m_drugs))
    , m_pages(std::make_unique<SitePages>(*m_accounts, *m_rows, m_options.linkSeconds))
    , m_updates(std::make_unique<UpdateChannel>())
    , m_controls(std::make_unique<TestControls>())
    , m_throttle(std::make_unique<LoginThrottle>(m_options.loginFailuresPerMinute))
{
    m_controls->setPageSize(m_options.pageSize);
    // Made last, as it is handed references to objects built above.
    m_api = std::make_unique<DesktopApi>(*m_accounts, *m_rows, *m_notices, *m_exchange, *m_pages, *m_updates,
                                         *m_throttle, *m_controls);
}

// Handlers use this object and its stores from other threads, so the server must be down before
// any member is destroyed. Destroying a thread that is still joinable would also end the process.
ClinicService::~ClinicService()
{
    stop();
}

QString ClinicService::url() const
{
    const QString host
        = m_options.host == QLatin1String("0.0.0.0") ? QStringLiteral("127.0.0.1") : m_options.host;
    return QStringLiteral("http://%1:%2").arg(host).arg(m_port);
}

QString ClinicService::baseUrlFor(const httplib::Request &request) const
{
    static const QRegularExpression hostPattern(
        QStringLiteral("^[A-Za-z0-9.\\-]+(:[0-9]{1,5})?$|^\\[[0-9a-fA-F:]+\\](:[0-9]{1,5})?$"));
    const QString host = QString::fromStdString(request.get_header_value("Host"));
    if (hostPattern.match(host).hasMatch())
        return QStringLiteral("http://") + host;
    return url();
}

// Returns false when the port cannot be bound; m_running then stays false, and a later call begins
// again with a new server. Calling it while running changes nothing.
bool ClinicService::start()
{
    if (m_running)
        return true;
    // A client that goes away while we write must not end the whole process.
    std::signal(SIGPIPE, SIG_IGN);
    // stop() leaves this set; without the reset, every pause() after a restart would return at
    // once.
    m_stopping = false;
    m_server = std::make_unique<httplib::Server>();
    // A handler waiting at a gate or in pause() holds its worker the whole time, as does an open
    // kept-alive connection, so the pool has to be larger than the number of requests at work. The
    // server takes ownership of the queue and deletes it.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    // 512 MiB; the library refuses a larger body with 413 before a handler sees it.
    m_server->set_payload_max_length(std::size_t(512) * 1024 * 1024);
    // Both timeouts are in seconds.
    m_server->set_read_timeout(30);
    m_server->set_write_timeout(30);
    // Catches what any handler throws. The client gets only this general message, not the
    // exception's own text.
    m_server->set_exception_handler(
        [](const httplib::Request &, httplib::Response &response, std::exception_ptr) {
            answerJson(response, { { QStringLiteral("message"), QStringLiteral("خطأ في الخادم.") } }, 500);
        });
    // Handlers are registered before the thread starts, because the server reads its route tables
    // without a lock.
    routes();
    if (m_options.testControls)
        testRoutes();
    const std::string host = m_options.host.toStdString();
    // Binding here and not on the thread lets a port already in use show in the return value, and
    // makes m_port known before start() returns.
    if (m_options.port > 0) {
        if (!m_server->bind_to_port(host, m_options.port))
            return false;
        m_port = m_options.port;
    } else {
        m_port = m_server->bind_to_any_port(host);
        if (m_port <= 0)
            return false;
    }
    m_running = true;
    // listen_after_bind() blocks until stop() ends it, hence a thread of its own.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    return true;
}

// Must not be called from a request handler: the join waits for the workers to finish, so the
// handler would wait for itself.
void ClinicService::stop()
{
    if (!m_running)
        return;
    {
        // Set under the mutex so that a pause() which has just found the flag false, but does not
        // sleep yet, cannot miss the notification.
        std::lock_guard guard(m_pauseMutex);
        m_stopping = true;
    }
    m_pauseWake.notify_all();
    // New connections are ended first, so that none takes the place of those closed next.
    m_server->stop();
    // Idle kept-alive connections would hold their worker until they time out.
    ConnectionDrop::shutdownAll(m_port);
    if (m_thread.joinable())
        m_thread.join();
    // After the join no handler is running, so nothing uses the server any more.
    m_server.reset();
    m_running = false;
}

// The controls know a connection by the client's port, which the system can hand out again, so the
// port is forgotten before the connection goes down.
void ClinicService::dropConnection(const httplib::Request &request)
{
    m_controls->forgetConnection(request.remote_port);
    ConnectionDrop::shutdownConnection(request.local_port, request.remote_port);
}

// Waits on a condition instead of sleeping, so that stop() can cut a long delay short. The mutex
// is free during the wait, and several handlers can pause at the same time.
void ClinicService::pause(int milliseconds)
{
    std::unique_lock lock(m_pauseMutex);
    m_pauseWake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_stopping.load(); });
}

void ClinicService::routes()
{
    // Serves GET and POST alike. A call takes at most one fault, whose parts are tried in a fixed
    // order: gate, delay, drop, lost answer, endless next, answer gate, fixed status, shaping. The
    // first part that finishes the request hides those after it, so a fault with both drop and
    // status 503 never sends the 503.
    const auto desktop = [this](const httplib::Request &request, httplib::Response &response) {
        ApiRequest call { QString::fromStdString(request.method),
                          QString::fromStdString(request.matches[1].str()),
                          headersOf(request),
                          queryOf(request),
                          QByteArray::fromStdString(request.body),
                          baseUrlFor(request) };
        if (m_options.testControls) {
            // Recorded before any fault acts, so a request whose connection is dropped still
            // appears in the journal.
            m_controls->record(
                { call.method, QString::fromStdString(request.path), call.query, call.headers, call.body });
            // Asked ahead of the fault lookup, so it runs for requests without a fault as well,
            // and before dropConnection() can forget the port.
            const bool reused = m_controls->connectionReused(request.remote_port);
            if (const std::optional<Fault> fault = m_controls->takeFault(call.endpoint)) {
                // This gate holds the request before the API sees it; answerGate further down
                // holds an answer that is already made.
                if (fault->gate)
                    fault->gate->wait(m_stopping);
                if (fault->delayMs > 0)
                    pause(fault->delayMs);
                if (fault->drop || (fault->dropReused && reused)) {
                    dropConnection(request);
                    // The connection is already shut down; the status merely completes the
                    // response object.
                    response.status = 500;
                    return;
                }
                // The call takes full effect and only its answer is lost, unlike a drop, where the
                // API is never called. A client that repeats the request then repeats work already
                // done.
                if (fault->dropAnswer) {
                    m_api->handle(call);
                    dropConnection(request);
                    response.status = 500;
                    return;
                }
                // Sent with answer(), so encoding, cut and shortening play no part here.
                if (fault->endlessNext) {
                    answer(response,
                           withEndlessNext(m_api->handle(call), call.query.value(QStringLiteral("resume"))));
                    return;
                }
                if (fault->answerGate) {
                    // Handled before the wait, so the answer shows the data as it was then,
                    // whatever other requests change while it is held.
                    const ApiAnswer handled = m_api->handle(call);
                    fault->answerGate->wait(m_stopping);
                    answerShaped(response, handled, *fault);
                    return;
                }
                // A fixed status answers without calling the API. The body decides the content
                // type: {"message":"x"} goes out as JSON, while a bare word or an empty body goes
                // out as plain text.
                if (fault->status > 0) {
                    const bool json = !QJsonDocument::fromJson(fault->body).isNull();
                    answerShaped(response,
                                 { fault->status, fault->body,
                                   json ? ApiAnswer::jsonType : QByteArrayLiteral("text/plain") },
                                 *fault);
                    return;
                }
                // Reached by faults that only wait or reshape: the API's real answer, compressed,
                // cut or shortened as asked.
                answerShaped(response, m_api->handle(call), *fault);
                return;
            }
        }
        answer(response, m_api->handle(call));
    };
    m_server->Get(apiPattern, desktop);
    m_server->Post(apiPattern, desktop);

    // The name is a single path segment, as the pattern allows no slash. Downloads go past both
    // the journal and the faults.
    m_server->Get("/downloads/([A-Za-z0-9._-]+)",
                  [this](const httplib::Request &request, httplib::Response &response) {
                      const std::optional<QByteArray> file
                          = m_updates->download(QString::fromStdString(request.matches[1].str()));
                      if (!file) {
                          response.status = 404;
                          response.set_content("not found", "text/plain");
                          return;
                      }
                      response.set_content(file->toStdString(), "application/octet-stream");
                  });

    const auto site = [this](const httplib::Request &request, httplib::Response &response) {
        // True means the response is already settled and must not be overwritten with the page.
        if (intercept(QString::fromStdString(request.path), request, response, headersOf(request),
                      queryOf(request)))
            return;
        const SitePages::Page page = m_pages->render(QString::fromStdString(request.path),
                                                     QString::fromStdString(request.get_param_value("link")));
        response.status = page.status;
        response.set_content(page.html.toStdString(), "text/html; charset=utf-8");
    };
    m_server->Get("/clinic/.*", site);
    m_server->Get("/clinic-report/.*", site);
}

// The counterpart of the desktop fault handling for pages. It returns true once it has settled the
// response, and acts on the gates before handling, the delay, the drops and a fixed status; the
// parts that rework an API answer have no effect here.
bool ClinicService::intercept(const QString &endpoint, const httplib::Request &request,
                              httplib::Response &response, const QMap<QString, QString> &headers,
                              const QMap<QString, QString> &query)
{
    if (!m_options.testControls)
        return false;
    m_controls->record({ QString::fromStdString(request.method), QString::fromStdString(request.path), query,
                         headers, QByteArray::fromStdString(request.body) });
    const bool reused = m_controls->connectionReused(request.remote_port);
    const std::optional<Fault> fault = m_controls->takeFault(endpoint);
    if (!fault)
        return false;
    if (fault->gate)
        fault->gate->wait(m_stopping);
    if (fault->delayMs > 0)
        pause(fault->delayMs);
    if (fault->drop || (fault->dropReused && reused)) {
        dropConnection(request);
        response.status = 500;
        return true;
    }
    if (fault->status > 0) {
        const bool json = !QJsonDocument::fromJson(fault->body).isNull();
        answer(response,
               { fault->status, fault->body, json ? ApiAnswer::jsonType : QByteArrayLiteral("text/plain") });
        return true;
    }
    // A fault that only waited ends here, and the caller still sends its normal page, just later.
    return false;
}

void ClinicService::testRoutes()
{
    // Only for the program's tests on this computer: a caller from elsewhere is refused.
    m_server->set_pre_routing_handler([](const httplib::Request &request, httplib::Response &response) {
        // Runs ahead of routing for every request, but only /_test/ paths are held to the loopback
        // rule. It looks at the connection's own address, not at a header the caller could write.
        if (request.path.rfind("/_test/", 0) == 0 && !isLoopback(request.remote_addr)) {
            response.status = 403;
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_server->Post("/_test/fault", [this](const httplib::Request &request, httplib::Response &response) {
        const QJsonObject body = requestJson(request);
        Fault fault;
        fault.status = body.value(QStringLiteral("status")).toInt();
        // A string is sent as its bytes, an object as compact JSON. Anything else, a missing body
        // included, becomes an empty object, so {"status":503} alone answers 503 with {} as JSON.
        const QJsonValue content = body.value(QStringLiteral("body"));
        fault.body = content.isString() ? content.toString().toUtf8()
                                        : QJsonDocument(content.toObject()).toJson(QJsonDocument::Compact);
        fault.drop = body.value(QStringLiteral("drop")).toBool();
        fault.dropReused = body.value(QStringLiteral("drop_reused")).toBool();
        fault.dropAnswer = body.value(QStringLiteral("drop_answer")).toBool();
        fault.delayMs = body.value(QStringLiteral("delay_ms")).toInt();
        fault.encoding = body.value(QStringLiteral("encoding")).toString().toLatin1();
        fault.cutAfter = qint64(body.value(QStringLiteral("cut_after")).toDouble(-1));
        fault.shortenTo = qint64(body.value(QStringLiteral("shorten_to")).toDouble(-1));
        fault.times = body.value(QStringLiteral("times")).toInt(-1);
        // The endpoint must match what the handlers look up: for desktop calls the part after
        // /api/desktop/, for pages the whole path with its leading slash.
        m_controls->setFault(body.value(QStringLiteral("endpoint")).toString(), fault);
        answerJson(response, { { QStringLiteral("ok"), true } });
    });
    m_server->Post("/_test/faults/clear", [this](const httplib::Request &, httplib::Response &response) {
        m_controls->clearFaults();
        answerJson(response, { { QStringLiteral("ok"), true } });
    });
    // Header names appear in lower case, as headersOf() stored them. Bodies are read as UTF-8, so
    // bytes that are not valid UTF-8 do not come back as sent.
    m_server->Get("/_test/journal", [this](const httplib::Request &, httplib::Response &response) {
        QJsonArray entries;
        for (const JournalEntry &entry : m_controls->journal()) {
            QJsonObject query;
            for (auto it = entry.query.begin(); it != entry.query.end(); ++it)
                query.insert(it.key(), it.value());
            QJsonObject headers;
            for (auto it = entry.headers.begin(); it != entry.headers.end(); ++it)
                headers.insert(it.key(), it.value());
            entries.append(QJsonObject { { QStringLiteral("method"), entry.method },
                                         { QStringLiteral("path"), entry.path },
                                         { QStringLiteral("query"), query },
                                         { QStringLiteral("headers"), headers },
                                         { QStringLiteral("body"), QString::fromUtf8(entry.body) } });
        }
        answerJson(response, { { QStringLiteral("journal"), entries } });
    });
    m_server->Post("/_test/journal/clear", [this](const httplib::Request &, httplib::Response &response) {
        m_controls->clearJournal();
        answerJson(response, { { QStringLiteral("ok"), true } });
    });
    m_server->Post("/_test/page-size", [this](const httplib::Request &request, httplib::Response &response) {
        // Without a number in "rows" the size becomes 500, whatever size the service was started
        // with.
        m_controls->setPageSize(requestJson(request).value(QStringLiteral("rows")).toInt(500));
        answerJson(response, { { QStringLiteral("ok"), true } });
    });
    m_server->Post("/_test/notice", [this](const httplib::Request &request, httplib::Response &response) {
        const QJsonObject body = requestJson(request);
        const qint64 id = m_notices->add(
            qint64(body.value(QStringLiteral("workspace_id")).toDouble()),
            body.value(QStringLiteral("kind")).toString(QStringLiteral("patient")),
            body.value(QStringLiteral("title")).toString(), body.value(QStringLiteral("body")).toString(),
            QDateTime::currentDateTimeUtc(), body.value(QStringLiteral("read")).toBool());
        // The id goes out as a string, so a large one loses no digits to JSON numbers read as
        // doubles.
        answerJson(response, { { QStringLiteral("id"), QString::number(id) } });
    });
    m_server->Post("/_test/latest", [this](const httplib::Request &request, httplib::Response &response) {
        const QJsonObject body = requestJson(request);
        // An "answer" object is handed over whole, which lets a test set an update answer of any
        // shape; otherwise a version is published with its content.
        if (body.value(QStringLiteral("answer")).isObject()) {
            m_updates->setAnswer(body.value(QStringLiteral("answer")).toObject());
        } else {
            // A checksum given as a string is passed on without being compared with the content
            // here, so a test can publish one that does not match.
            const QJsonValue sha = body.value(QStringLiteral("sha256"));
            m_updates->publish(body.value(QStringLiteral("version")).toString(),
                               body.value(QStringLiteral("notes")).toString(),
                               body.value(QStringLiteral("content")).toString().toUtf8(),
                               sha.isString() ? std::optional<QString>(sha.toString()) : std::nullopt);
        }
        answerJson(response, { { QStringLiteral("ok"), true } });
    });
    // A site page for the program's web view tests: links and windows to this origin, to
    // "localhost" (another origin of the same service) and to another port, a mail link, the
    // page's print command and a frame from "localhost". Every element has a fixed place, so
    // a test can click it with the mouse. It leaves a cookie behind.
    m_server->Get("/_test/links", [this](const httplib::Request &request, httplib::Response &response) {
        // Unlike the other /_test/ endpoints, this page is journalled and can take faults, under
        // its full path.
        if (intercept(QString::fromStdString(request.path), request, response, headersOf(request),
                      queryOf(request)))
            return;
        const QString local = QStringLiteral("http://localhost:%1").arg(m_port);
        // A different port is enough to make a different origin; no server has to listen there.
        const QString otherPort = QStringLiteral("http://127.0.0.1:%1/elsewhere").arg(m_port + 1);
        // The three values are filled in by one arg() call, so a "%2" inside the step text is not
        // replaced in turn. The step is escaped first, and markup in it shows as text.
        const QString html
            = QStringLiteral(
                  "<!doctype html><html><head><meta charset=\"utf-8\"><title>links</title><style>"
                  "body{margin:0;font-family:sans-serif}a,button,iframe{position:absolute;left:20px;width:"
                  "260px;"
                  "height:36px;display:block;border:1px solid #888;box-sizing:border-box}"
                  "</style></head><body><h1 id=\"step\" style=\"position:absolute;left:320px;top:0\">%1</h1>"
                  "<a id=\"same\" style=\"top:10px\" href=\"/_test/links?step=same\">same</a>"
                  "<a id=\"local\" style=\"top:60px\" href=\"%2/_test/links?step=local\">localhost</a>"
                  "<a id=\"port\" style=\"top:110px\" href=\"%3\">other port</a>"
                  "<a id=\"mail\" style=\"top:160px\" href=\"mailto:desk@clinic.test\">mail</a>"
                  "<button id=\"winSame\" style=\"top:210px\" "
                  "onclick=\"window.open('/_test/links?step=window')\">window here</button>"
                  "<button id=\"winLocal\" style=\"top:260px\" "
                  "onclick=\"window.open('%2/_test/links?step=window')\">window localhost</button>"
                  "<button id=\"print\" style=\"top:310px\" onclick=\"window.print()\">print</button>"
                  "<iframe id=\"frame\" style=\"top:360px;height:60px\" src=\"%2/_test/frame\"></iframe>"
                  "</body></html>")
                  .arg(QString::fromStdString(request.get_param_value("step")).toHtmlEscaped(), local,
                       otherPort);
        response.set_header("Set-Cookie", "visit=1; Path=/");
        response.set_content(html.toStdString(), "text/html; charset=utf-8");
    });
    // Loading the frame adds no entry to the journal.
    m_server->Get("/_test/frame", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("<!doctype html><html><body>frame</body></html>", "text/html; charset=utf-8");
    });
    // {"scenario": "demo"} seeds the demo clinic; anything else one more test clinic.
    m_server->Post("/_test/seed", [this](const httplib::Request &request, httplib::Response &response) {
        if (requestJson(request).value(QStringLiteral("scenario")).toString() == QLatin1String("demo")) {
            answerJson(
                response,
                { { QStringLiteral("accounts"), QJsonArray::fromStringList(ServiceSeed::demo(*this)) } });
            return;
        }
        ClinicSpec spec;
        const int number = ++m_seededClinics;
        if (number > 1) {
            spec.slug += QStringLiteral("-%1").arg(number);
            spec.name += QStringLiteral(" %1").arg(number);
            spec.doctorEmail = QStringLiteral("doctor%1@clinic.test").arg(number);
            spec.receptionEmail = QStringLiteral("reception%1@clinic.test").arg(number);
        }
        answerJson(response, ServiceSeed::clinic(*this, spec).toJson());
    });
}
