/*
 * Hosts a component's HTML in a web engine page that may load once and then reach nothing else.
 * The constructor sets up the page, its bridge script and the web channel; load() adds the
 * component's scripts and starts the one navigation. From then on messages are the only traffic:
 * send() emits a signal the page listens to, and the page's posts come back through
 * ComponentBridge as signals of the view. Two checks guard the page, one on navigations and one on
 * requests, and both are used up by the first load.
 */
#include "component_view.h"

#include "web_profile.h"

#include <QFile>
#include <QLoggingCategory>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

// Warnings and worse are logged by default; the debug lines on refused requests and ordinary
// console output appear only when this category is turned up.
Q_LOGGING_CATEGORY(lcComponent, "halvora.web.component", QtWarningMsg)

namespace {

// The page's side of the bridge, run at document creation after the web channel's client.
// Messages for a name the page has no handler for yet wait for its handler. "halvora:clear"
// runs the page's own "clear" handler, then, once a frame of the cleared page has been drawn,
// answers "halvora:cleared" with whether the page could clear itself.
const char *const bridgeShim = R"JS(
(function () {
  if (window.halvora) return;
  var waiting = [], handlers = {}, held = {}, bridge = null;
  function post(name, values) {
    if (bridge) bridge.post(String(name), values);
    else waiting.push([String(name), values]);
  }
  function afterFrame(then) {
    requestAnimationFrame(function () { requestAnimationFrame(then); });
  }
  function deliver(name, values) {
    if (name === 'halvora:clear') {
      var clear = handlers.clear, ok = typeof clear === 'function';
      if (ok) {
        try { clear(); } catch (e) { ok = false; console.error('clear: ' + e); }
      }
      afterFrame(function () { post('halvora:cleared', [ok]); });
      return;
    }
    var handler = handlers[name];
    if (handler) handler.apply(null, values || []);
    else (held[name] = held[name] || []).push(values || []);
  }
  window.halvora = Object.freeze({
    post: function (name) { post(name, Array.prototype.slice.call(arguments, 1)); },
    on: function (name, handler) {
      name = String(name);
      handlers[name] = handler;
      var early = held[name] || [];
      delete held[name];
      early.forEach(function (values) { handler.apply(null, values); });
    }
  });
  function connect() {
    if (typeof QWebChannel === 'undefined' || typeof qt === 'undefined' || !qt.webChannelTransport) {
      setTimeout(connect, 5);
      return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      var b = channel.objects.bridge;
      b.message.connect(deliver);
      b.up();
      bridge = b;
      var queued = waiting;
      waiting = [];
      queued.forEach(function (m) { b.post(m[0], m[1]); });
    });
  }
  connect();
})();
)JS";

// The profile of the components: off the record (nothing kept on disk), and used by nothing
// else. One while any component lives; each page holds a share so it goes after its pages.
std::shared_ptr<QWebEngineProfile> componentProfile()
{
    // A weak pointer, so this function does not keep the profile alive: once the last view and
    // page drop their shares, the next call builds a new one with empty storage.
    static std::weak_ptr<QWebEngineProfile> shared;
    if (std::shared_ptr<QWebEngineProfile> profile = shared.lock())
        return profile;
    // A profile built without a storage name is off the record.
    auto profile = std::shared_ptr<QWebEngineProfile>(new QWebEngineProfile);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    shared = profile;
    return profile;
}

// Refuses every request but the page's own first load.
class RequestGate : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        // setHtml() delivers its content as a data: URL, so the first load is a main-frame request
        // with that scheme. Images, styles or scripts fetched by address match neither and are
        // blocked, which means a component has to carry them inline or get them through load().
        const bool first = m_open && info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
            && info.requestUrl().scheme() == QLatin1String("data");
        if (first) {
            m_open = false;
            return;
        }
        // Cut to 120 characters because a data: URL holds its whole content.
        qCDebug(lcComponent) << "refused" << info.requestUrl().toString().left(120);
        info.block(true);
    }
    // The first load is over: nothing more comes in.
    void close() { m_open = false; }

private:
    bool m_open = true;
};

// A page that navigates once (its first load), opens no windows and keeps a share of its
// profile for as long as it lives (the share is built first and goes last).
class ComponentPage : private ProfileHold, public QWebEnginePage
{
public:
    // The gate is a child of the page, so the page deletes it.
    ComponentPage(const std::shared_ptr<QWebEngineProfile> &profile, QObject *parent)
        : ProfileHold(profile)
        , QWebEnginePage(profile.get(), parent)
        , m_gate(new RequestGate(this))
    {
        setUrlRequestInterceptor(m_gate);
        // Counts the navigation as used even if a load starts without acceptNavigationRequest()
        // being asked.
        connect(this, &QWebEnginePage::loadStarted, this, [this] { m_navigated = true; });
        // Shuts the gate after a failed load too, since loadFinished comes either way.
        connect(this, &QWebEnginePage::loadFinished, this, [this] { m_gate->close(); });
    }

    // Detaches the gate first, because the base destructor deletes it as a child while the page is
    // being taken down.
    ~ComponentPage() override { setUrlRequestInterceptor(nullptr); }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        // Subframes are refused even before the first load; only the main frame can use the one
        // navigation.
        if (isMainFrame && !m_navigated) {
            m_navigated = true;
            return true;
        }
        qCDebug(lcComponent) << "navigation refused" << url.toString().left(120);
        return false;
    }

    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &) override
    {
        if (level == ErrorMessageLevel)
            qCWarning(lcComponent) << "page error, line" << line << message;
        else
            qCDebug(lcComponent) << "page:" << message;
    }

private:
    RequestGate *m_gate;
    bool m_navigated = false;
};

// Turns off what a self-contained component has no use for. It applies to this page's settings,
// not to the whole profile.
void lockDown(QWebEngineSettings *settings)
{
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    // Loading a component must not pull the keyboard focus away from the widget the user is in.
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    // A file or link dropped on the page would otherwise count as a navigation.
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
}

} // namespace

// The page's script calls this after it has connected to message and before it sends its queued
// posts, so bridgeUp comes ahead of the first posted.
void ComponentBridge::up()
{
    Q_EMIT isUp();
}

void ComponentBridge::post(const QString &name, const QJsonArray &values)
{
    Q_EMIT posted(name, values);
}

const QString &ComponentView::bridgeScript()
{
    // Built on the first call and shared by later views. If the client script cannot be read, the
    // page keeps waiting for QWebChannel and bridgeUp never comes.
    static const QString script = [] {
        QFile channel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        QString text;
        if (channel.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(channel.readAll());
        else
            qCWarning(lcComponent) << "the web channel's client script is missing";
        // The line break keeps a comment on the client's last line from swallowing the start of
        // the bridge.
        return text + QLatin1Char('\n') + QString::fromUtf8(bridgeShim);
    }();
    return script;
}

ComponentView::ComponentView(QWidget *parent)
    : WebComponentView(parent)
    , m_profile(componentProfile())
    , m_bridge(nullptr)
    , m_channel(nullptr)
    , m_view(new QWebEngineView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new ComponentPage(m_profile, m_view);
    lockDown(page->settings());
    QWebEngineScript bridge;
    bridge.setName(QStringLiteral("halvoraBridge"));
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The main world is the one the component's own code runs in; from an isolated world it would
    // not see window.halvora.
    bridge.setWorldId(QWebEngineScript::MainWorld);
    bridge.setRunsOnSubFrames(false);
    bridge.setSourceCode(bridgeScript());
    page->scripts().insert(bridge);

    m_bridge = new ComponentBridge(this);
    m_channel = new QWebChannel(this);
    // The name must match channel.objects.bridge in the page's script. Registering before the page
    // gets the channel means the object is there when the client connects.
    m_channel->registerObject(QStringLiteral("bridge"), m_bridge);
    page->setWebChannel(m_channel);
    m_view->setPage(page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(m_view);

    connect(m_bridge, &ComponentBridge::isUp, this, &WebComponentView::bridgeUp);
    connect(m_bridge, &ComponentBridge::posted, this, &WebComponentView::posted);
    // The page connected its own loadFinished handler earlier, so the gate is already shut when
    // listeners hear of the load.
    connect(page, &QWebEnginePage::loadFinished, this, &WebComponentView::loadFinished);
    connect(m_view, &QWebEngineView::printFinished, this, &WebComponentView::printFinished);
}

// The view goes first, so its page goes before the channel and the bridge it talks to.
ComponentView::~ComponentView()
{
    // Deleting a child takes it off its parent's list, so the base destructor does not delete it
    // again.
    delete m_view;
}

// Meant for one call per view: a second finds the navigation used up and the gate shut.
void ComponentView::load(const QString &html, const QStringList &scripts)
{
    // The scripts go in before setHtml(), since they are injected when the document is created and
    // would miss it if added later.
    QWebEngineScriptCollection &collection = m_view->page()->scripts();
    for (qsizetype k = 0; k < scripts.size(); ++k) {
        QWebEngineScript script;
        script.setName(QStringLiteral("halvoraAsset%1").arg(k));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(scripts.at(k));
        collection.insert(script);
    }
    m_view->setHtml(html);
}

void ComponentView::send(const QString &name, const QJsonArray &values)
{
    // A signal sent before the page has connected reaches nobody, so messages belong after
    // bridgeUp. Once connected, the page itself holds those whose handler is not set yet.
    Q_EMIT m_bridge->message(name, values);
}

void ComponentView::setBackgroundColor(const QColor &color)
{
    m_view->page()->setBackgroundColor(color);
}

void ComponentView::print(QPrinter *printer)
{
    // Returns before the painting is done: the caller keeps the printer alive until printFinished.
    m_view->print(printer);
}
