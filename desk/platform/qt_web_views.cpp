/*
 * Finds and loads the web module on demand and forwards requests for views to it. The first
 * createSite() or createComponent() runs module(), which tries the candidate paths in order and
 * stops at the first one that yields views. Later calls reuse that outcome, a failure included, so
 * a null view is a normal answer that callers must handle.
 */
#include "qt_services.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWebModule, "halvora.web.module", QtWarningMsg)

namespace {

// Marks this library's code for dladdr.
const char appLibraryMark = 0;

// The folder of the library holding this code (the App library): the web module is built and
// installed beside it.
QString appLibraryFolder()
{
    Dl_info info {};
    // dladdr returns 0 when it finds no library for the address; the empty folder returned then is
    // dropped by moduleCandidates().
    if (dladdr(&appLibraryMark, &info) != 0 && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return {};
}

} // namespace

QtWebViews::QtWebViews(QString module)
    : m_module(std::move(module))
{ }

QtWebViews::~QtWebViews() = default;

QStringList QtWebViews::moduleCandidates()
{
    // QLibrary adds the platform's prefix and suffix (libhalvora-web.so).
    const QString name = QStringLiteral("/halvora-web");
    QStringList folders { appLibraryFolder(), QCoreApplication::applicationDirPath() };
    // An empty folder would turn into the candidate "/halvora-web", at the root of the file
    // system.
    folders.removeAll(QString());
    folders.removeDuplicates();
    QStringList candidates;
    for (const QString &folder : std::as_const(folders))
        candidates.append(folder + name);
    return candidates;
}

WebViews *QtWebViews::module()
{
    if (m_tried)
        return m_views;
    // Set before the attempt, so that a failed search is not repeated for each view asked for.
    m_tried = true;
    const QStringList candidates = m_module.isEmpty() ? moduleCandidates() : QStringList { m_module };
    for (const QString &candidate : candidates) {
        // Destroying the previous QLibrary object does not unload its file, so replacing it here
        // only drops the handle.
        m_library = std::make_unique<QLibrary>(candidate);
        if (!m_library->load()) {
            qCInfo(lcWebModule) << "no web module at" << candidate << m_library->errorString();
            continue;
        }
        using Entry = WebViews *(*)();
        const auto entry = reinterpret_cast<Entry>(m_library->resolve("halvoraWebViews"));
        m_views = entry ? entry() : nullptr;
        if (m_views)
            return m_views;
        qCWarning(lcWebModule) << "the web module at" << candidate << "has no views";
    }
    qCWarning(lcWebModule) << "the web module cannot be loaded: no web views on this computer";
    return nullptr;
}

WebSiteView *QtWebViews::createSite(const QUrl &origin, bool transparent, QWidget *parent)
{
    WebViews *views = module();
    return views ? views->createSite(origin, transparent, parent) : nullptr;
}

WebComponentView *QtWebViews::createComponent(QWidget *parent)
{
    WebViews *views = module();
    return views ? views->createComponent(parent) : nullptr;
}
