/*
 * Fills a panel with two blocks: tomorrow's booked patients and the follow-ups that are due. A
 * Live widget pairs loadReminders, which reads the data, with a build function that passes it to
 * present. If anything shown has changed, present empties both blocks and adds their rows again,
 * each with buttons that open a messaging link or start a booking. The blocks and their scroll
 * area are made once in the constructor; only the rows inside them are replaced.
 */
#include "reminders.h"

#include "buttons.h"
#include "clinic/repo.h"
#include "clinic/screens/appointments/book_dialog.h"
#include "clinic/screens/appointments/wa_link_data.h"
#include "clock.h"
#include "desk.h"
#include "isolate.h"
#include "live.h"
#include "text.h"
#include "time_text.h"
#include "today_data.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The reads object is taken by value, so the coroutine owns its copy. Nothing is awaited here: the
// reads run one after the other in the calling thread.
QCoro::Task<RemindersData> loadReminders(TodayReads reads, bool doctor)
{
    RemindersData data;
    data.tomorrow = reads.tomorrowBooked();
    data.doctor = doctor;
    data.followUps = reads.followUps();
    co_return data;
}

QString field(const Row &row, const char *name)
{
    return s(row.value(QString::fromLatin1(name)));
}

// The context is a QPointer so that a widget already gone ends the booking before a dialog opens.
// The id is taken by value because it has to live in the coroutine's frame: the button's lambda
// that started it can be destroyed while the dialog is open. The clinic is only referenced and
// must outlive the task.
QCoro::Task<void> bookFollowUp(QPointer<QWidget> context, Clinic &clinic, QString patientId)
{
    const std::optional<Row> patient = clinic.patient(patientId);
    if (!context)
        co_return;
    // Arguments and task are named: g++ 12 destroys temporaries of a co_await expression twice.
    BookRequest request;
    request.patient = patient;
    QCoro::Task<void> dialog = bookDialog(context, clinic, request);
    co_await std::move(dialog);
}

} // namespace

ReminderBlock::ReminderBlock(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(new Text(title, ts(14, { .w = 700 }), this))
    , m_subtitle(new Text({}, ts(12.5, { .c = Theme::secondary }), this))
    , m_rows(new QWidget(this))
{
    setObjectName(QStringLiteral("reminderBlock"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#reminderBlock { background: white; border: 1px solid #E9E9E7; border-radius: 10px; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    column->addWidget(m_title);
    m_subtitle->setMode(Text::Mode::Wrap);
    column->addWidget(m_subtitle);
    auto *rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 6, 0, 0);
    rows->setSpacing(6);
    column->addWidget(m_rows);
}

QString ReminderBlock::title() const
{
    return m_title->text();
}

// Searches below the rows as well, since the name texts are children of each row and not of m_rows
// itself.
QStringList ReminderBlock::names() const
{
    QStringList out;
    for (Text *text : m_rows->findChildren<Text *>(QStringLiteral("reminderName")))
        out << text->text();
    return out;
}

// deleteLater leaves the old rows in place until the event loop runs, while present adds new ones
// straight away. Hiding them takes them out of the layout at once, and clearing the object names
// keeps names() and the next clearRows from finding them again.
void ReminderBlock::clearRows()
{
    for (QWidget *row :
         m_rows->findChildren<QWidget *>(QStringLiteral("reminderRow"), Qt::FindDirectChildrenOnly)) {
        row->hide();
        row->deleteLater();
        row->setObjectName(QString());
        for (Text *text : row->findChildren<Text *>(QStringLiteral("reminderName")))
            text->setObjectName(QString());
    }
}

// Takes over the buttons: they arrive without a parent, become children of the row and are deleted
// with it.
void ReminderBlock::addRow(const QString &name, const QString &sub, const QList<QToolButton *> &buttons)
{
    auto *row = new QWidget(m_rows);
    row->setObjectName(QStringLiteral("reminderRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *nameText = new Text(name, ts(13.5, { .w = 700 }), row);
    nameText->setObjectName(QStringLiteral("reminderName"));
    // The whole name, on a second line when the panel is narrow.
    nameText->setMode(Text::Mode::Wrap);
    QSizePolicy namePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    namePolicy.setHeightForWidth(true);
    nameText->setSizePolicy(namePolicy);
    texts->addWidget(nameText);
    auto *subText = new Text(sub, ts(12, { .c = Theme::secondary }), row);
    // The ignored width keeps a long text from forcing the panel wider.
    subText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    texts->addWidget(subText);
    line->addLayout(texts, 1);
    for (QToolButton *button : buttons) {
        button->setParent(row);
        line->addWidget(button);
    }
    m_rows->layout()->addWidget(row);
}

RemindersPanel::RemindersPanel(Clinic &clinic, QWidget *parent)
    : QWidget(parent)
    , m_clinic(clinic)
    , m_tomorrow(new ReminderBlock(QStringLiteral("الغد")))
    , m_followUps(new ReminderBlock(QStringLiteral("مراجعات مستحقة")))
{
    setObjectName(QStringLiteral("remindersPanel"));
    auto *blocks = new QWidget;
    auto *column = new QVBoxLayout(blocks);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_tomorrow);
    column->addWidget(m_followUps);
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(blocks);

    Clinic *clinicPtr = &clinic;
    // The role is asked for at each load, not once at construction. The build function returns the
    // same scroll area every time, after present has brought its blocks up to date.
    auto *live = new Live<RemindersData>(
        clinic.session().db(),
        [clinicPtr] { return loadReminders(TodayReads(*clinicPtr), clinicPtr->desk.isDoctor()); },
        [this, scroll](QWidget *, const RemindersData &data) -> QWidget * {
            present(data);
            return scroll;
        },
        {}, this);
    m_live = live;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(live);
}

void RemindersPanel::present(const RemindersData &data)
{
    // Both values end up in the message links, so they are compared together with the data: a
    // renamed clinic rebuilds the rows even when no appointment changed.
    const QString clinicName = m_clinic.session().wsName();
    const QString code = dialCode(m_clinic.desk);
    // Most changes of the store leave tomorrow and the follow-ups as they are.
    if (m_shown == data && m_shownFor == QStringList { clinicName, code })
        return;
    m_shown = data;
    m_shownFor = { clinicName, code };
    const QDateTime now = Clock::now().toLocalTime();
    const auto messaging = [this](const QString &link) {
        auto *button = Buttons::icon(QStringLiteral("message"), QStringLiteral("واتساب"), nullptr, 18);
        connect(button, &QToolButton::clicked, this, [link] { openLink(link); });
        return button;
    };

    m_tomorrow->clearRows();
    m_tomorrow->subtitle()->setText(data.tomorrow.isEmpty() ? QStringLiteral("لا مواعيد محجوزة غداً.")
                                                            : QString::number(data.tomorrow.size())
                                            + QStringLiteral(" مواعيد — ذكّرهم على واتساب"));
    // At most eight rows are listed, while the subtitle counts them all: with 11 booked it says 11
    // above eight rows. A shorter list is shown whole.
    for (const DayRow &row : data.tomorrow.mid(0, 8)) {
        const std::optional<QDateTime> start = parseUtc(row.startsAt);
        QList<QToolButton *> buttons;
        if (!row.phone.isEmpty())
            buttons << messaging(
                waLink(row.phone, tomorrowReminder(row.patient, clinicName, start, now), code));
        m_tomorrow->addRow(row.patient, timeFmt(start), buttons);
    }

    // Only the block's visibility depends on the role; its rows are filled either way.
    m_followUps->setVisible(data.doctor);
    m_followUps->clearRows();
    m_followUps->subtitle()->setText(data.followUps.isEmpty()
                                         ? QStringLiteral("لا مراجعات مستحقة هذا الأسبوع.")
                                         : QStringLiteral("حان موعد مراجعتهم ولم يحجزوا"));
    for (const Row &row : data.followUps) {
        // Ten characters are the length of a yyyy-MM-dd date, so a time that follows it is dropped
        // before parsing.
        const std::optional<QDateTime> due = parseDate(field(row, "due").left(10));
        QList<QToolButton *> buttons;
        auto *book = Buttons::icon(QStringLiteral("calendar"), QStringLiteral("حجز موعد"), nullptr, 18);
        const QString patientId = field(row, "patient_id");
        // The returned task is not kept; a QCoro coroutine runs on without it. The panel is passed
        // as the context, not the button, because a refresh during the booking deletes the row
        // with its buttons.
        connect(book, &QToolButton::clicked, this,
                [this, patientId] { bookFollowUp(this, m_clinic, patientId); });
        buttons << book;
        const QString phone = field(row, "phone");
        if (!phone.isEmpty())
            buttons << messaging(waLink(phone, followUpReminder(field(row, "name"), clinicName), code));
        m_followUps->addRow(field(row, "name"), QStringLiteral("المراجعة ") + isolate(dateFmt(due)), buttons);
    }
}
