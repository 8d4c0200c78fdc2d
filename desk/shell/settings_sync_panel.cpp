/*
 * Builds the sync settings page as four value rows above a button, all filled from the desk's own
 * state. The constructor creates the rows once and refresh() only rewrites their values, so it can
 * run any number of times without touching the layout. stateText() is static and reads nothing but
 * the desk it is given.
 */
#include "settings_sync_panel.h"

#include "api.h"
#include "buttons.h"
#include "desk.h"
#include "settings_row.h"
#include "time_text.h"

#include <QVBoxLayout>

SettingsSyncPanel::SettingsSyncPanel(Desk &desk, QWidget *parent)
    : SettingsPanel(desk, QStringLiteral("المزامنة"), new QWidget, nullptr, parent)
{
    setObjectName(QStringLiteral("settingsSync"));
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_state = new SettingsRow(QStringLiteral("الحالة"));
    m_last = new SettingsRow(QStringLiteral("آخر مزامنة"));
    m_pending = new SettingsRow(QStringLiteral("بانتظار الإرسال"));
    m_server = new SettingsRow(QStringLiteral("الخادم"));
    for (SettingsRow *row : { m_state, m_last, m_pending, m_server })
        column->addWidget(row);
    column->addSpacing(10);
    auto *syncNow = Buttons::filled(QStringLiteral("مزامنة الآن"));
    Buttons::setIcon(syncNow, QStringLiteral("sync"), Qt::white);
    // Not awaited: the run reports through the desk's notifications.
    connect(syncNow, &QPushButton::clicked, this, [this] { m_desk.syncNow(); });
    column->addWidget(syncNow, 0, Qt::AlignLeading);
    refresh();
}

QString SettingsSyncPanel::stateText(const Desk &desk)
{
    switch (desk.syncState) {
    case SyncState::idle:
        return QStringLiteral("متزامن");
    case SyncState::syncing:
        return QStringLiteral("جارٍ المزامنة…");
    case SyncState::offline:
        return QStringLiteral("بدون إنترنت — العمل مستمر على الجهاز");
    case SyncState::error:
        // The desk's message wins when it is set and not empty; otherwise a generic word keeps the
        // row from being blank.
        return desk.syncMessage && !desk.syncMessage->isEmpty() ? *desk.syncMessage : QStringLiteral("خطأ");
    }
    return {};
}

void SettingsSyncPanel::refresh()
{
    m_state->setValue(stateText(m_desk));
    m_last->setValue(dateFmt(m_desk.lastSync, true));
    m_pending->setValue(QString::number(m_desk.pending));
    // The api pointer may be null, and the row then gets an empty value.
    m_server->setValue(m_desk.api ? m_desk.api->server : QString());
}
