#pragma once

#include <mutex>

#include <QDateTime>
#include <QHash>
#include <QString>

class AccountStore;
class RowStore;

// The service's own web pages, shown inside the program through short-lived links.
class SitePages
{
public:
    SitePages(AccountStore &accounts, RowStore &rows, int linkSeconds);

    // Checks that the site path is a page of this workspace and answers an address for it
    // that works for a short time. Throws ServiceRefusal for any other path. The member is the
    // one who asked (the doctor a report without its own names).
    QString issue(qint64 workspaceId, const QString &path, const QString &baseUrl, qint64 memberId = 0);

    struct Page
    {
        int status = 200;
        QString html;
    };
    // The page at this path for the link's token.
    Page render(const QString &path, const QString &token);

private:
    struct Link
    {
        qint64 workspaceId = 0;
        qint64 memberId = 0;
        QString path;
        QDateTime expires;
    };

    QString workspacePage(qint64 workspaceId, const QString &key);
    QString reportPage(const Link &link, const QString &reportId);
    QString memberName(qint64 workspaceId, qint64 memberId);

    AccountStore &m_accounts;
    RowStore &m_rows;
    const int m_linkSeconds;
    std::mutex m_mutex;
    QHash<QString, Link> m_links;
};
