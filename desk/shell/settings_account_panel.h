#pragma once

#include "settings_panel.h"

class QPushButton;
class SettingsRow;

// "الحساب": the clinic, its currency, city and phone, the signed-in member, and the way to the
// account's pages on the web site.
class SettingsAccountPanel : public SettingsPanel
{
    Q_OBJECT
public:
    explicit SettingsAccountPanel(Desk &desk, QWidget *parent = nullptr);
    void refresh() override;
    // The address that "إدارة الحساب والموظفين على الموقع" opens: the linked server, or the
    // vendor's site without one.
    QString siteAddress() const;

private:
    void openSite();

    SettingsRow *m_name;
    SettingsRow *m_currency;
    SettingsRow *m_city;
    SettingsRow *m_phone;
    SettingsRow *m_user;
    QPushButton *m_site;
};
