/*
 * Issues expiring links to the service's web pages and renders the page when such a link is
 * opened. issue() checks the path against the workspace, stores a Link under a random token and
 * returns the address; render() finds the token again and builds either a plain workspace page or
 * a printable medical report. The two share m_links, guarded by m_mutex, which is held just for
 * the map and not while rows are read or HTML is built. Text from the stores is escaped before it
 * enters the HTML.
 */
#include "sitepages.h"

#include "accountstore.h"
#include "passwordhash.h"
#include "reportwording.h"
#include "rowstore.h"
#include "servicerefusal.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace {

// Group 1 is the slug and group 2 the optional page key: "/clinic/dr-test/labs" gives "dr-test"
// and "labs", while "/clinic/dr-test" leaves group 2 empty.
const QRegularExpression workspacePath(QStringLiteral("^/clinic/([a-z0-9-]+)(?:/([a-z0-9-]+))?$"));
const QRegularExpression reportPath(QStringLiteral("^/clinic-report/([A-Za-z0-9_-]{1,64})$"));

QString pageTitle(const QString &key)
{
    static const QHash<QString, QString> titles = {
        { QStringLiteral("lab-work"), QStringLiteral("أعمال المختبر") },
        { QStringLiteral("labs"), QStringLiteral("مختبراتي") },
        { QStringLiteral("suppliers"), QStringLiteral("الموردون") },
        { QStringLiteral("supply-orders"), QStringLiteral("طلبيات المستلزمات") },
        { QStringLiteral("expenses"), QStringLiteral("المصاريف") },
        { QStringLiteral("reports"), QStringLiteral("الدخل والتقارير") },
        { QStringLiteral("staff"), QStringLiteral("فريق العيادة") },
        { QStringLiteral("doctor-page"), QStringLiteral("صفحة الطبيب والحجز") },
        { QStringLiteral("ai-connect"), QStringLiteral("المساعد الذكي") },
        { QStringLiteral("profile"), QStringLiteral("إعدادات العيادة") },
    };
    // An unknown key serves as its own title, and an empty key, the workspace's front page, gets
    // the general one.
    return titles.value(key, key.isEmpty() ? QStringLiteral("العيادة") : key);
}

QString escaped(const QJsonValue &value)
{
    // toString() answers an empty string for a JSON number, so numbers need their own branch.
    // Fifteen significant digits keep 0.1 as "0.1". Booleans and null come out empty.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString().toHtmlEscaped();
}

// The title is escaped here, but body and style go in as they are, so callers must escape their
// own data. All three are passed to one arg() call because it fills the places in a single pass: a
// "%1" typed by a user inside the body stays text.
QString document(const QString &title, const QString &body, const QString &style = {})
{
    // The page's own print button is for the screen: the paper shows the page without it.
    return QStringLiteral("<!doctype html><html lang=\"ar\" dir=\"rtl\"><head><meta charset=\"utf-8\">"
                          "<title>%1</title><style>body{font-family:sans-serif;margin:32px;color:#1d2733}"
                          "h1{font-size:22px}.muted{color:#6b7785}table{border-collapse:collapse}"
                          "td{padding:4px 12px;border-bottom:1px solid #e3e7ec}bdi{unicode-bidi:isolate}"
                          "@media print{.screen-only{display:none}}%3</style></head><body>%2"
                          "<p class=\"screen-only\"><button onclick=\"window.print()\">طباعة</button></p>"
                          "</body></html>")
        .arg(title.toHtmlEscaped(), body, style);
}

// Escaped text in which the given name and every number or date stand isolated, so that
// their own direction never reorders the sentence around them.
QString isolated(const QString &text, const QString &name = {})
{
    // Takes digits joined by / : . or - as one piece, so "2024/05/17" is isolated whole, while
    // "12, 15" becomes two pieces.
    static const QRegularExpression numbers(QStringLiteral("([0-9]+(?:[/:.-][0-9]+)*)"));
    // Escaping has to come first, or it would turn the bdi tags added below into visible text. The
    // entities it makes hold no digits, so the number pattern can't break them.
    QString html = text.toHtmlEscaped();
    html.replace(numbers, QStringLiteral("<bdi>\\1</bdi>"));
    const QString escapedName = name.trimmed().toHtmlEscaped();
    // A name with digits is left out: its digits were wrapped by the step above, so the plain name
    // no longer stands in the HTML.
    if (!escapedName.isEmpty() && !escapedName.contains(QRegularExpression(QStringLiteral("[0-9]"))))
        html.replace(escapedName, QStringLiteral("<bdi>") + escapedName + QStringLiteral("</bdi>"));
    return html;
}

// The report as a signed A4 sheet: the clinic's heading, the kind and number with the date,
// the addressee, the sentences and the doctor's signature line.
const QString certificateStyle = QStringLiteral(
    "@page{size:A4;margin:18mm}"
    ".sheet{max-width:720px;margin:0 auto;line-height:1.8}"
    ".clinic{text-align:center;border-bottom:1px solid #c9d0d8;padding-bottom:10px;margin-bottom:14px}"
    ".clinic .name{font-size:20px;font-weight:700}"
    ".heading{display:flex;justify-content:space-between;align-items:baseline;gap:16px}"
    ".heading h1{margin:0}.party{margin:10px 0 18px;font-weight:600}"
    ".sentences p{margin:0 0 10px;font-size:16px}"
    ".signature{margin-top:40px}.signature p{margin:0 0 12px}"
    ".line{display:inline-block;width:240px;border-bottom:1px solid #1d2733;margin-inline-start:8px}"
    ".screen-only{max-width:720px;margin:24px auto 0}"
    "@media print{body{margin:0}}");

} // namespace

SitePages::SitePages(AccountStore &accounts, RowStore &rows, int linkSeconds)
    : m_accounts(accounts)
    , m_rows(rows)
    , m_linkSeconds(linkSeconds)
{ }

QString SitePages::issue(qint64 workspaceId, const QString &path, const QString &baseUrl, qint64 memberId)
{
    // A workspace path counts when its slug equals the asking workspace's own. The pattern demands
    // at least one character, so a workspace without a slug matches no path.
    const QRegularExpressionMatch workspaceMatch = workspacePath.match(path);
    const bool ownWorkspace = workspaceMatch.hasMatch()
        && workspaceMatch.captured(1)
            == m_accounts.workspace(workspaceId).value(QStringLiteral("slug")).toString();
    const QRegularExpressionMatch reportMatch = reportPath.match(path);
    if (!ownWorkspace && !reportMatch.hasMatch())
        throw ServiceRefusal(404, QStringLiteral("هذه الصفحة غير متاحة."), QStringLiteral("not_found"));
    if (reportMatch.hasMatch()) {
        // The report is looked up under the asking workspace's id and must not be marked deleted;
        // otherwise no link is made.
        const std::optional<QJsonObject> report
            = m_rows.get(workspaceId, QStringLiteral("cl_medical_reports"), reportMatch.captured(1));
        if (!report || !report->value(QStringLiteral("deleted_at")).toString().isEmpty())
            throw ServiceRefusal(404, QStringLiteral("لم يصل هذا التقرير إلى الخدمة بعد."),
                                 QStringLiteral("not_found"));
    }
    const QString token = PasswordHash::randomHex(24);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Locked after the store lookups, so other requests don't wait for the database.
    std::lock_guard guard(m_mutex);
    // Expired links are dropped here and nowhere else, so the map shrinks when the next link is
    // issued, not when a link runs out.
    m_links.removeIf([&](const auto &entry) { return entry.value().expires < now; });
    // The link is tied to this exact path. With m_linkSeconds at 600, a link issued at 10:00:00
    // UTC works until 10:10:00.
    m_links.insert(token, { workspaceId, memberId, path, now.addSecs(m_linkSeconds) });
    return baseUrl + path + QStringLiteral("?link=") + token;
}

SitePages::Page SitePages::render(const QString &path, const QString &token)
{
    Link link;
    {
        std::lock_guard guard(m_mutex);
        const auto it = m_links.constFind(token);
        // An unknown token, a token for another path and an expired one get the same 403 page. A
        // valid link isn't used up, so the page can be reloaded until it expires.
        if (it == m_links.constEnd() || it->path != path || it->expires < QDateTime::currentDateTimeUtc()) {
            return { 403,
                     document(QStringLiteral("انتهت صلاحية الرابط"),
                              QStringLiteral("<h1>انتهت صلاحية الرابط</h1><p class=\"muted\">افتح الصفحة من "
                                             "البرنامج من جديد.</p>")) };
        }
        // Copied under the lock, because another thread's issue() may change the map while the
        // page is being built.
        link = *it;
    }
    const QRegularExpressionMatch report = reportPath.match(path);
    if (report.hasMatch())
        return { 200, reportPage(link, report.captured(1)) };
    // issue() accepts two path forms, and the report form was handled above, so this path fits the
    // workspace pattern.
    return { 200, workspacePage(link.workspaceId, workspacePath.match(path).captured(2)) };
}

QString SitePages::workspacePage(qint64 workspaceId, const QString &key)
{
    const QJsonObject workspace = m_accounts.workspace(workspaceId);
    const QString title = pageTitle(key);
    const QString body
        = QStringLiteral("<h1>%1</h1><p class=\"muted\">%2</p><p>هذه الصفحة من خدمة العيادة المحلية "
                         "للتجربة.</p>")
              .arg(title.toHtmlEscaped(), escaped(workspace.value(QStringLiteral("name"))));
    return document(title, body);
}

QString SitePages::reportPage(const Link &link, const QString &reportId)
{
    const qint64 workspaceId = link.workspaceId;
    const std::optional<QJsonObject> found
        = m_rows.get(workspaceId, QStringLiteral("cl_medical_reports"), reportId);
    // The row may have gone since the link was issued. The reader then gets a message page, which
    // render() still sends with status 200.
    if (!found) {
        return document(QStringLiteral("تقرير طبي"),
                        QStringLiteral("<h1>تقرير طبي</h1><p class=\"muted\">لم يصل هذا التقرير إلى الخدمة "
                                       "بعد. زامن ثم حاول من جديد.</p>"));
    }
    const QJsonObject &report = *found;
    // A missing patient becomes an empty object, so the sheet is still produced, with an empty
    // name.
    const QJsonObject patient = m_rows
                                    .get(workspaceId, QStringLiteral("cl_patients"),
                                         report.value(QStringLiteral("patient_id")).toString())
                                    .value_or(QJsonObject());
    const QJsonObject workspace = m_accounts.workspace(workspaceId);
    const QString name = patient.value(QStringLiteral("name")).toString();
    // Taken once, so that the age, the opening sentence and the fallback issue date agree even
    // around midnight.
    const QDate today = QDate::currentDate();

    // The clinic's heading, as the print-out has it.
    QString html
        = QStringLiteral("<main class=\"sheet\"><header class=\"clinic\"><div class=\"name\">%1</div>")
              .arg(workspace.value(QStringLiteral("name")).toString().toHtmlEscaped());
    // Blank parts are skipped before joining, so a clinic with just a city shows no stray dash.
    QStringList place;
    for (const char *key : { "city", "address" }) {
        const QString value = workspace.value(QLatin1String(key)).toString().trimmed();
        if (!value.isEmpty())
            place << value;
    }
    if (!place.isEmpty())
        html += QStringLiteral("<div class=\"muted\">%1</div>")
                    .arg(isolated(place.join(QStringLiteral(" - "))));
    // The phone number is wrapped as one piece. isolated() would leave a leading "+" outside and
    // split the number at its spaces, and right-to-left text could then reorder the groups.
    const QString phone = workspace.value(QStringLiteral("phone")).toString().trimmed();
    if (!phone.isEmpty())
        html += QStringLiteral("<div class=\"muted\"><bdi>%1</bdi></div>").arg(phone.toHtmlEscaped());
    html += QStringLiteral("</header>");

    // The kind and number, the issue date, and whom it is for.
    const QString title = ReportWording::title(report.value(QStringLiteral("kind")).toString());
    const QJsonValue number = report.value(QStringLiteral("number"));
    // The number may be stored as a JSON number or as text. The cast to a whole number prints
    // 1200000 in full, where the default format for a double would give "1.2e+06".
    const QString numberText
        = number.isDouble() ? QString::number(qint64(number.toDouble())) : number.toString();
    const QString issuedText = report.value(QStringLiteral("issued_on")).toString();
    // The first ten characters are the date: "2024-05-17 09:30:00" prints as 2024/05/17. A shorter
    // or unreadable value falls back to today.
    const QDate issued = issuedText.size() < 10
        ? QDate()
        : QDate::fromString(issuedText.left(10), QStringLiteral("yyyy-MM-dd"));
    html
        += QStringLiteral("<div class=\"heading\"><h1>%1%2</h1><div class=\"date\"><bdi>%3</bdi></div></div>")
               .arg(title.toHtmlEscaped(),
                    numberText.isEmpty()
                        ? QString()
                        : QStringLiteral(" <bdi>") + numberText.toHtmlEscaped() + QStringLiteral("</bdi>"),
                    (issued.isValid() ? issued : today).toString(QStringLiteral("yyyy/MM/dd")));
    const QString addressed = report.value(QStringLiteral("addressed_to")).toString().trimmed();
    html += QStringLiteral("<p class=\"party\">%1</p>")
                .arg(isolated(addressed.isEmpty() ? QStringLiteral("إلى من يهمه الأمر") : addressed));

    // The sentences: the opening, the body's lines, the rest and the closing.
    const std::optional<int> age = ReportWording::age(patient.value(QStringLiteral("birth_date")), today);
    QStringList sentences { ReportWording::opening(patient, report, age, today) };
    const QString body = report.value(QStringLiteral("body")).toString();
    // Each line of the body becomes its own paragraph; an empty line gives an empty paragraph.
    if (!body.isEmpty())
        sentences << body.split(QLatin1Char('\n'));
    const QString rest = ReportWording::rest(patient, report);
    if (!rest.isEmpty())
        sentences << rest;
    sentences << ReportWording::closing(patient);
    html += QStringLiteral("<section class=\"sentences\">");
    // The patient's name is passed along so that it is isolated wherever a sentence uses it.
    for (const QString &sentence : sentences)
        html += QStringLiteral("<p>%1</p>").arg(isolated(sentence, name));
    html += QStringLiteral("</section>");

    // The doctor who issued it (else the member who opened it) and the signature line.
    const QJsonValue doctorId = report.value(QStringLiteral("doctor_id"));
    // The id may be a number or text. A missing or unreadable one becomes 0, for which
    // memberName() answers an empty string, and that leads to the fallback below.
    QString doctor = memberName(
        workspaceId, doctorId.isDouble() ? qint64(doctorId.toDouble()) : doctorId.toString().toLongLong());
    if (doctor.isEmpty())
        doctor = memberName(workspaceId, link.memberId);
    html += QStringLiteral("<footer class=\"signature\"><p>الطبيب: %1</p><p>التوقيع والختم:<span "
                           "class=\"line\"></span></p></footer></main>")
                .arg(isolated(doctor));
    // The document keeps the generic name the program's window gives it; the sheet names the kind.
    return document(QStringLiteral("تقرير طبي"), html, certificateStyle);
}

QString SitePages::memberName(qint64 workspaceId, qint64 memberId)
{
    // 0 stands for "no member", the default of issue() and of Link, so the store isn't asked. If
    // the fallback also ends here, the sheet shows no doctor's name.
    if (memberId <= 0)
        return {};
    const std::optional<QJsonObject> member = m_accounts.member(workspaceId, memberId);
    return member ? member->value(QStringLiteral("name")).toString() : QString();
}
