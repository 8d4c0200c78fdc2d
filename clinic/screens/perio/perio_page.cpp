/*
 * Puts the gum chart's web page together from two embedded assets and a mount script, and offers
 * it as a kind of warm component. The page text is built on the first request and kept, and the
 * loader inside the kind hands it to a new component. From then on data travels by messages: teeth
 * go in, changes with their summary come out, and a clear message empties the page for another
 * exam.
 */
#include "perio_page.h"

#include "web/web_component.h"

#include <QFile>

namespace {

QString asset(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty text as an empty file, and build() tests
    // for just that.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Mounts the chart once the program hands the teeth over; defines setHead for printing. The
// page serves one exam after another: "clear" takes it back to what it was when loaded.
const char *const mountScript = R"JS(
(function () {
  var root = document.getElementById('root');
  var head = document.getElementById('head');
  window.setHead = function (html) { head.innerHTML = html; };
  halvora.on('head', function (html) {
    window.setHead(String(html));
    halvora.post('head');
  });
  halvora.on('teeth', function (teeth) {
    if (window.perio) return;
    var given = teeth !== null && typeof teeth === 'object' && !Array.isArray(teeth) ? teeth : {};
    window.perio = HalvoraPerio.mount(root, {
      teeth: given,
      ar: true,
      onChange: function (all, summary) { halvora.post('change', all, summary); }
    });
    halvora.post('mounted');
  });
  halvora.on('clear', function () {
    window.perio = null;
    root.textContent = '';
    head.textContent = '';
    if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
    window.scrollTo(0, 0);
  });
})();
)JS";

QString build()
{
    const QString script = asset(QStringLiteral(":/assets/perio/perio.js"));
    const QString style = asset(QStringLiteral(":/assets/perio/perio.css"));
    if (script.isEmpty() || style.isEmpty())
        return {};
    // The head and root elements stand before the scripts because the mount script looks both up
    // as soon as it runs; placed after it, they would be found as null.
    return QStringLiteral(
               "<!doctype html><html lang=\"ar\"><head><meta charset=\"utf-8\"><style>"
               ":root{--ink:#191919;--mute:#6b6a66;--soft:#a5a4a0;--line:#e9e9e7;--blue:#1e54e6;--red:#"
               "e03e3e;}"
               "html,body{margin:0;background:#fff;font-family:system-ui,\"Segoe "
               "UI\",sans-serif;color:var(--ink);}"
               "#root{padding:8px 4px;}"
               ".print-only{display:none;}"
               "@media print{.print-only{display:block;direction:rtl;margin-bottom:8px;font-size:12px;}"
               ".print-only h1{font-size:18px;margin:0 0 4px;}}"
               "@page{size:A4 landscape;margin:10mm;}")
        + style
        + QStringLiteral(
               "</style></head><body><div class=\"print-only\" id=\"head\"></div><div id=\"root\"></div>"
               "<script>")
        + script + QStringLiteral("</script><script>") + QString::fromUtf8(mountScript)
        + QStringLiteral("</script></body></html>");
}

} // namespace

const QString &PerioPage::html()
{
    // The static is built once, so an empty page from a failed read is kept too and the assets are
    // not tried again in this run.
    static const QString page = build();
    return page;
}

QString PerioPage::kindName()
{
    return QStringLiteral("perio");
}

const WarmComponents::Kind &PerioPage::kind()
{
    static const WarmComponents::Kind chart {
        QStringLiteral("مخطط اللثة يحتاج عارض الويب، وهو غير متاح على هذا الجهاز."),
        [](WebComponent *component) {
            // Without a page there is nothing to load, and the component is left as it came.
            if (!html().isEmpty())
                component->load(html());
        }
    };
    return chart;
}
