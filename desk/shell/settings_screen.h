#pragma once

#include "desk_page.h"

#include <QList>
#include <QPointer>

class Desk;
class SettingsPanel;

// The settings page: the account, sync, the clinic's profile, printing on this computer, the
// sync log, the edition's own panels and this computer, as 460-wide panels that flow from the
// start side into as many rows as the width allows. Every panel is updated in place when the
// desk notifies.
class SettingsScreen : public DeskPage
{
    Q_OBJECT
public:
    SettingsScreen(Desk &desk, QList<QWidget *> extra, QWidget *parent = nullptr);

    // Updates every panel from the desk (done on each of its notifications).
    void refresh();
    QList<QWidget *> panels() const;

private:
    Desk &m_desk;
    QList<QPointer<SettingsPanel>> m_own;
    QList<QPointer<QWidget>> m_panels;
};
