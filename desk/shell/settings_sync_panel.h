#pragma once

#include "settings_panel.h"

class SettingsRow;

// "المزامنة": this computer's sync state, the last sync, what waits to be sent, the server, and
// a button that syncs now.
class SettingsSyncPanel : public SettingsPanel
{
    Q_OBJECT
public:
    explicit SettingsSyncPanel(Desk &desk, QWidget *parent = nullptr);
    void refresh() override;
    // The words for the desk's sync state.
    static QString stateText(const Desk &desk);

private:
    SettingsRow *m_state;
    SettingsRow *m_last;
    SettingsRow *m_pending;
    SettingsRow *m_server;
};
