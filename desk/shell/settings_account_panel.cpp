/*
 * Shows the clinic's name, currency, city and phone and the signed-in member as rows of text, with
 * a button that leads to the account's web pages. The constructor builds the rows without values
 * and then calls refresh, which fills them from the desk, so later updates reuse the same widgets.
 * A click runs openSite, which gets its address from siteAddress and hands it to the browser only
 * if it passes the check.
 */
#include "settings_account_panel.h"

#include "api.h"
#include "buttons.h"
#include "desk.h"
#include "identity.h"
#include "money.h"
#include "platform.h"
#include "settings_row.h"
#include "theme.h"
#include "toast.h"
#include "web/web_rule.h"

#include <QVBoxLayout>

SettingsAccountPanel::SettingsAccountPanel(Desk &desk, QWidget *parent)
    : SettingsPanel(desk, QStringLiteral("الحساب"), new QWidget, nullptr, parent)
{
    setObjectName(QStringLiteral("settingsAccount"));
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_name = new SettingsRow(QStringLiteral("الاسم"));
    m_currency = new SettingsRow(QStringLiteral("العملة"));
    m_city = new SettingsRow(QStringLiteral("المدينة"));
    m_phone = new SettingsRow(QStringLiteral("الهاتف"));
    m_user = new SettingsRow(QStringLiteral("المستخدم الحالي"));
    for (SettingsRow *row : { m_name, m_currency, m_city, m_phone, m_user })
        column->addWidget(row);
    column->addSpacing(8);
    m_site = Buttons::text(QStringLiteral("إدارة الحساب والموظفين على الموقع"));
    Buttons::setIcon(m_site, QStringLiteral("open-in-new"), Theme::primary);
    connect(m_site, &QPushButton::clicked, this, &SettingsAccountPanel::openSite);
    column->addWidget(m_site, 0, Qt::AlignLeading);
    refresh();
}

void SettingsAccountPanel::refresh()
{
    m_name->setValue(m_desk.wsName());
    // Both parts are read again on each refresh, so a changed currency never keeps the old symbol
    // beside it.
    m_currency->setValue(m_desk.currency() + QStringLiteral(" (") + Money::symbol() + QLatin1Char(')'));
    m_city->setValue(s(m_desk.workspace.value(QStringLiteral("city"))));
    m_phone->setValue(s(m_desk.workspace.value(QStringLiteral("phone"))));
    m_user->setValue(m_desk.userName());
}

QString SettingsAccountPanel::siteAddress() const
{
    // The api pointer can be null, and a server made of spaces counts as none once trimmed; both
    // cases end in the vendor's site.
    const QString server = m_desk.api ? m_desk.api->server.trimmed() : QString();
    return server.isEmpty() ? Identity::vendorSite : server;
}

void SettingsAccountPanel::openSite()
{
    const QUrl url(siteAddress());
    // Only an https address (or this computer's own service) goes to the browser.
    if (!browsableUrl(url)) {
        toast(this, QStringLiteral("عنوان موقع الحساب غير آمن، فلم يُفتح."), true);
        return;
    }
    // Without an opener the click does nothing.
    if (UrlOpener *opener = Platform::urlOpener())
        opener->open(url);
}
