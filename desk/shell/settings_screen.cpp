/*
 * Builds the settings page as one scrolling flow of panels and passes the desk's notifications on
 * to them. m_panels holds the widgets in display order, with the caller's extra ones just before
 * the device panel. m_own holds only the panels created here, and refresh reaches those alone, so
 * an extra widget has to follow the desk by itself.
 */
#include "settings_screen.h"

#include "desk.h"
#include "flow_layout.h"
#include "settings_account_panel.h"
#include "settings_device_panel.h"
#include "settings_print_panel.h"
#include "settings_profile_panel.h"
#include "settings_sync_log_panel.h"
#include "settings_sync_panel.h"

#include <QScrollArea>

SettingsScreen::SettingsScreen(Desk &desk, QList<QWidget *> extra, QWidget *parent)
    : DeskPage(QStringLiteral("الإعدادات"), new QScrollArea,
               { .subtitle = QStringLiteral("الحساب، المزامنة، وهذا الجهاز") }, parent)
    , m_desk(desk)
{
    setObjectName(QStringLiteral("settingsScreen"));
    // The base was given a QScrollArea as its child just above, which is what the static cast
    // relies on.
    auto *scroll = static_cast<QScrollArea *>(child());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    auto *flow = new FlowLayout(body, 16, 16);
    flow->setContentsMargins(0, 0, 0, 0);

    m_own << new SettingsAccountPanel(desk) << new SettingsSyncPanel(desk) << new SettingsProfilePanel(desk)
          << new SettingsPrintPanel(desk) << new SettingsSyncLogPanel(desk);
    for (SettingsPanel *panel : std::as_const(m_own))
        m_panels << panel;
    for (QWidget *panel : extra)
        m_panels << panel;
    auto *device = new SettingsDevicePanel(desk);
    m_own << device;
    m_panels << device;
    for (const QPointer<QWidget> &panel : std::as_const(m_panels))
        flow->addWidget(panel);
    scroll->setWidget(body);
    connect(&desk, &Desk::changed, this, &SettingsScreen::refresh);
}

void SettingsScreen::refresh()
{
    for (const QPointer<SettingsPanel> &panel : std::as_const(m_own)) {
        // The QPointer turns null when its panel is destroyed, so a deleted panel is passed over.
        if (panel)
            panel->refresh();
    }
}

QList<QWidget *> SettingsScreen::panels() const
{
    QList<QWidget *> list;
    // A deleted panel stays in the list as null, so the others keep their positions; callers must
    // check for it.
    for (const QPointer<QWidget> &panel : m_panels)
        list << panel.data();
    return list;
}
