#include "card.h"

#include "buttons.h"
#include "click_guard.h"
#include "clinic/repo.h"
#include "clinic/screens/appointments/appointment_actions.h"
#include "clinic/screens/appointments/front_desk_links.h"
#include "isolate.h"
#include "money.h"
#include "pill.h"
#include "session.h"
#include "text.h"
#include "time_text.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

QueueCard::QueueCard(Clinic &clinic, const DayRow &row, QWidget *parent)
    : Card(parent, 10)
    , m_clinic(clinic)
    , m_badge(new Text({}, ts(13, { .c = QColor(0x9A6700), .w = 700 }), this))
    , m_name(new Text({}, ts(14.5, { .w = 700 }), this))
    , m_meta(new Text({}, ts(12.5, { .c = Theme::secondary }), this))
    , m_owes(new Text({}, ts(12.5, { .c = QColor(0x9A6700), .w = 600 }), this))
    , m_pill(new Pill({}, {}, this))
    , m_action(Buttons::outlined({}, this))
    , m_menuButton(Buttons::icon(QStringLiteral("more"), QStringLiteral("المزيد"), this, 18))
{
    setObjectName(QStringLiteral("queueCard"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(3);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    m_badge->setObjectName(QStringLiteral("queueBadge"));
    m_badge->setAlign(Text::Align::Center);
    m_badge->setFixedSize(24, 24);
    m_badge->setAutoFillBackground(true);
    m_badge->setStyleSheet(QStringLiteral("background: #FBF3DB; border-radius: 6px;"));
    top->addWidget(m_badge, 0, Qt::AlignTop);
    // A long name wraps onto more lines: reception tells patients apart by their whole names.
    m_name->setMode(Text::Mode::Wrap);
    QSizePolicy namePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    namePolicy.setHeightForWidth(true);
    m_name->setSizePolicy(namePolicy);
    top->addWidget(m_name, 1);
    column->addLayout(top);
    // On a line of its own, so that a narrow column still shows the name whole.
    m_pill->setObjectName(QStringLiteral("cardStatus"));
    column->addWidget(m_pill, 0, Qt::AlignLeading);
    // The time, service and age wrap like the name; the menu stands beside them, leaving the
    // name the card's whole width.
    m_meta->setMode(Text::Mode::Wrap);
    m_meta->setSizePolicy(namePolicy);
    auto *detailRow = new QHBoxLayout;
    detailRow->setSpacing(4);
    detailRow->addWidget(m_meta, 1);
    detailRow->addWidget(m_menuButton, 0, Qt::AlignTop);
    column->addLayout(detailRow);
    // What the patient owes reads as one piece: on a line of its own across the whole card,
    // under the menu, where a narrow column still has the room for it.
    m_owes->setObjectName(QStringLiteral("cardOwes"));
    m_owes->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(m_owes);

    m_action->setMinimumHeight(30);
    m_action->setMinimumWidth(0);
    m_action->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_action->setStyleSheet(QStringLiteral("padding: 0 2px;"));
    column->addSpacing(3);
    column->addWidget(m_action);

    connect(m_action, &QPushButton::clicked, this, [this] {
        if (!m_actionKey.isEmpty())
            AppointmentActions::run(this, m_clinic, m_row, m_actionKey, QDate());
    });
    connect(m_menuButton, &QToolButton::clicked, this, &QueueCard::showMenu);
    setRow(row);
}

void QueueCard::setRow(const DayRow &row)
{
    if (m_shown && row == m_row)
        return; // a reload that did not touch this appointment
    m_shown = true;
    m_row = row;
    const QString &status = row.status;
    const qint64 number = row.queueNo;
    const bool badged = status == QLatin1String("arrived") && number >= 1;
    m_badge->setVisible(badged);
    m_badge->setText(badged ? QString::number(number) : QString());
    m_name->setText(row.patient);
    setToolTip(m_name->text()); // the whole name where the column cuts it

    QStringList meta { isolate(timeFmt(parseUtc(row.startsAt))) };
    if (!row.service.isEmpty())
        meta << row.service;
    if (const std::optional<int> age = Clinic::age(row.birthDate))
        meta << isolate(QString::number(*age)) + QStringLiteral("\u00A0سنة"); // kept on one line
    m_meta->setText(meta.join(QStringLiteral(" · ")));

    // The finished column holds no-shows and cancellations too: those say what they are.
    const bool unseen = status == QLatin1String("no_show") || status == QLatin1String("cancelled");
    m_pill->set(AppointmentActions::statusLabel(status), AppointmentActions::statusColor(status));
    m_pill->setVisible(unseen);

    const double balance = row.balance;
    m_owes->setVisible(balance > 0);
    m_owes->setText(balance > 0 ? QStringLiteral("عليه ") + isolate(Money::fmt(balance)) : QString());

    const auto [key, text] = AppointmentActions::cardButton(status, m_clinic.session().isDoctor());
    m_actionKey = key;
    m_action->setText(text);
    m_action->setVisible(!key.isEmpty());
    m_menuButton->setVisible(!AppointmentActions::cardMenu(status).isEmpty());
}

QList<QWidget *> QueueCard::focusStops() const
{
    QList<QWidget *> stops;
    for (QWidget *stop : { static_cast<QWidget *>(m_menuButton), static_cast<QWidget *>(m_action) }) {
        if (!stop->isHidden() && stop->isEnabled() && (stop->focusPolicy() & Qt::TabFocus))
            stops.append(stop);
    }
    return stops;
}

void QueueCard::showMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("queueCardMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto &[key, text] : AppointmentActions::cardMenu(m_row.status)) {
        QAction *entry = menu->addAction(text);
        entry->setData(key);
        const QString action = key;
        connect(entry, &QAction::triggered, this,
                [this, action] { AppointmentActions::run(this, m_clinic, m_row, action, QDate()); });
    }
    menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
}

void QueueCard::mouseReleaseEvent(QMouseEvent *event)
{
    Card::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // The patient file opens over the board: a second click must not land on it.
        ClickGuard::arm(this);
        FrontDeskLinks::openPatient(this, m_clinic, m_row.patientId);
    }
}
