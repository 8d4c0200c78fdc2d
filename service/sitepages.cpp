#include "sitepages.h"

#include "accountstore.h"
#include "passwordhash.h"
#include "rowstore.h"
#include "servicerefusal.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace {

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
    return titles.value(key, key.isEmpty() ? QStringLiteral("العيادة") : key);
}

QString escaped(const QJsonValue &value)
{
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString().toHtmlEscaped();
}

QString document(const QString &title, const QString &body)
{
    return QStringLiteral("<!doctype html><html lang=\"ar\" dir=\"rtl\"><head><meta charset=\"utf-8\">"
                          "<title>%1</title><style>body{font-family:sans-serif;margin:32px;color:#1d2733}"
                          "h1{font-size:22px}.muted{color:#6b7785}table{border-collapse:collapse}"
                          "td{padding:4px 12px;border-bottom:1px solid #e3e7ec}</style></head><body>%2"
                          "<p><button onclick=\"window.print()\">طباعة</button></p></body></html>")
        .arg(title.toHtmlEscaped(), body);
}

} // namespace

SitePages::SitePages(AccountStore &accounts, RowStore &rows, int linkSeconds)
    : m_accounts(accounts)
    , m_rows(rows)
    , m_linkSeconds(linkSeconds)
{ }

QString SitePages::issue(qint64 workspaceId, const QString &path, const QString &baseUrl)
{
    const QRegularExpressionMatch workspaceMatch = workspacePath.match(path);
    const bool ownWorkspace = workspaceMatch.hasMatch()
        && workspaceMatch.captured(1)
            == m_accounts.workspace(workspaceId).value(QStringLiteral("slug")).toString();
    const QRegularExpressionMatch reportMatch = reportPath.match(path);
    if (!ownWorkspace && !reportMatch.hasMatch())
        throw ServiceRefusal(404, QStringLiteral("هذه الصفحة غير متاحة."), QStringLiteral("not_found"));
    if (reportMatch.hasMatch()) {
        const std::optional<QJsonObject> report
            = m_rows.get(workspaceId, QStringLiteral("cl_medical_reports"), reportMatch.captured(1));
        if (!report || !report->value(QStringLiteral("deleted_at")).toString().isEmpty())
            throw ServiceRefusal(404, QStringLiteral("لم يصل هذا التقرير إلى الخدمة بعد."),
                                 QStringLiteral("not_found"));
    }
    const QString token = PasswordHash::randomHex(24);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::lock_guard guard(m_mutex);
    m_links.removeIf([&](const auto &entry) { return entry.value().expires < now; });
    m_links.insert(token, { workspaceId, path, now.addSecs(m_linkSeconds) });
    return baseUrl + path + QStringLiteral("?link=") + token;
}

SitePages::Page SitePages::render(const QString &path, const QString &token)
{
    Link link;
    {
        std::lock_guard guard(m_mutex);
        const auto it = m_links.constFind(token);
        if (it == m_links.constEnd() || it->path != path || it->expires < QDateTime::currentDateTimeUtc()) {
            return { 403,
                     document(QStringLiteral("انتهت صلاحية الرابط"),
                              QStringLiteral("<h1>انتهت صلاحية الرابط</h1><p class=\"muted\">افتح الصفحة من "
                                             "البرنامج من جديد.</p>")) };
        }
        link = *it;
    }
    const QRegularExpressionMatch report = reportPath.match(path);
    if (report.hasMatch())
        return { 200, reportPage(link.workspaceId, report.captured(1)) };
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

QString SitePages::reportPage(qint64 workspaceId, const QString &reportId)
{
    const QString title = QStringLiteral("تقرير طبي");
    const std::optional<QJsonObject> report
        = m_rows.get(workspaceId, QStringLiteral("cl_medical_reports"), reportId);
    if (!report) {
        return document(title,
                        QStringLiteral("<h1>تقرير طبي</h1><p class=\"muted\">لم يصل هذا التقرير إلى الخدمة "
                                       "بعد. زامن ثم حاول من جديد.</p>"));
    }
    const QString patientId = report->value(QStringLiteral("patient_id")).toString();
    const QJsonObject patient
        = m_rows.get(workspaceId, QStringLiteral("cl_patients"), patientId).value_or(QJsonObject());
    const QJsonObject workspace = m_accounts.workspace(workspaceId);
    QString rows;
    const QList<QPair<QString, QJsonValue>> fields = {
        { QStringLiteral("المريض"), patient.value(QStringLiteral("name")) },
        { QStringLiteral("الرقم"), report->value(QStringLiteral("number")) },
        { QStringLiteral("النوع"), report->value(QStringLiteral("kind")) },
        { QStringLiteral("التاريخ"), report->value(QStringLiteral("issued_on")) },
        { QStringLiteral("إلى"), report->value(QStringLiteral("addressed_to")) },
        { QStringLiteral("أيام الراحة"), report->value(QStringLiteral("rest_days")) },
    };
    for (const auto &[label, value] : fields) {
        if (!value.isUndefined() && !value.isNull())
            rows += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(label, escaped(value));
    }
    const QString body = QStringLiteral("<h1>%1</h1><p class=\"muted\">%2</p><table>%3</table><p>%4</p>")
                             .arg(title, escaped(workspace.value(QStringLiteral("name"))), rows,
                                  escaped(report->value(QStringLiteral("body")))
                                      .replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    return document(title, body);
}
