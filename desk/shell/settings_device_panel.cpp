/*
 * Shows the program's title and version and lets a doctor unlink this computer. The coroutine
 * unlink runs in a fixed order: role check, sync, count of unsent changes, confirmation, and then
 * the desk's own unlink. A failed sync does not end it, since desk.pending decides whether the
 * question is asked at all. The panel may be destroyed during a wait, so a QPointer is checked
 * before the panel is used again.
 */
#include "settings_device_panel.h"

#include "api.h"
#include "buttons.h"
#include "confirm.h"
#include "desk.h"
#include "identity.h"
#include "settings_row.h"
#include "text.h"
#include "theme.h"
#include "toast.h"

#include <QPointer>
#include <QVBoxLayout>

SettingsDevicePanel::SettingsDevicePanel(Desk &desk, QWidget *parent)
    : SettingsPanel(desk, QStringLiteral("هذا الجهاز"), new QWidget, nullptr, parent)
{
    setObjectName(QStringLiteral("settingsDevice"));
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(
        new SettingsRow(QStringLiteral("البرنامج"), Identity::title + QLatin1Char(' ') + Identity::version));
    auto *about = new Text(QStringLiteral("فك الربط يرسل كل التغييرات للخادم ثم يمسح البيانات من هذا الجهاز. "
                                          "بياناتك تبقى محفوظة على حسابك."),
                           ts(13, { .c = Theme::secondary, .h = 1.6 }));
    about->setMode(Text::Mode::Wrap);
    column->addWidget(about);
    m_unlink = Buttons::outlined(QStringLiteral("فك ربط هذا الجهاز"));
    Buttons::setIcon(m_unlink, QStringLiteral("link-off"), Theme::error);
    m_unlink->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border-color: %1; }").arg(Theme::error.name()));
    // The returned task is dropped here: a QCoro task starts at once and runs on without its
    // holder.
    connect(m_unlink, &QPushButton::clicked, this, [this] { unlink(); });
    column->addWidget(m_unlink, 0, Qt::AlignLeading);
}

QCoro::Task<void> SettingsDevicePanel::unlink()
{
    QPointer<SettingsDevicePanel> self(this);
    // Taken before the first wait, so that later steps reach the desk without reading a member of
    // a panel that may be gone.
    Desk &desk = m_desk;
    if (!desk.isDoctor()) {
        toast(this, QStringLiteral("فك ربط الجهاز للطبيب المسؤول."), true);
        co_return;
    }
    try {
        QCoro::Task<void> run = desk.syncNow();
        co_await std::move(run);
    } catch (const std::exception &error) {
        // The run's own failure shows in the sync card; what counts is what is left unsent.
        qWarning("The sync before unlinking failed: %s", error.what());
    }
    // The sync can take a while. If the user has left the panel by now, the question must not pop
    // up over another page.
    if (!self || !self->isVisible())
        co_return;
    // With 3 changes still unsent this branch is skipped, and the message at the end names the 3.
    if (desk.pending == 0) {
        const QString body = QStringLiteral("سيتم مسح بيانات ")
            + s(desk.workspace.value(QStringLiteral("name")))
            + QStringLiteral(" من هذا الجهاز. يمكنك ربطه من جديد في أي وقت.");
        QCoro::Task<bool> question
            = confirm(this, QStringLiteral("فك ربط الجهاز؟"), body, QStringLiteral("فك الربط"), true);
        const bool sure = co_await std::move(question);
        if (sure) {
            try {
                QCoro::Task<std::optional<QString>> unlinking = desk.unlink();
                co_await std::move(unlinking);
            } catch (const ApiError &e) {
                // The panel may have gone while the desk was unlinking, and then there is nowhere
                // to show the message.
                if (self)
                    toast(self, e.message, true);
            }
        }
        co_return;
    }
    toast(this,
          QStringLiteral("هناك ") + QString::number(desk.pending)
              + QStringLiteral(" تغيير لم يُرسل بعد. اتصل بالإنترنت وزامن أولاً، وإلا يضيع."),
          true);
}
