#pragma once

#include "clinic/day_row.h"
#include "value.h"

#include <optional>

#include <QWidget>

class Clinic;
class LiveBase;
class QToolButton;
class Text;

// What the reminders panel shows: tomorrow's booked appointments and, for doctors, the
// follow-ups that are due.
struct RemindersData
{
    DayRows tomorrow;
    bool doctor = false;
    Rows followUps;

    bool operator==(const RemindersData &) const = default;
};

// One block of the panel: a bordered box with a title, a subtitle and rows.
class ReminderBlock : public QWidget
{
    Q_OBJECT
public:
    ReminderBlock(const QString &title, QWidget *parent = nullptr);

    QString title() const;
    Text *subtitle() const { return m_subtitle; }
    // The rows' names, in order.
    QStringList names() const;
    void clearRows();
    // Adds a row: name, grey sub-line and the row's buttons at its end.
    void addRow(const QString &name, const QString &sub, const QList<QToolButton *> &buttons);

private:
    Text *m_title;
    Text *m_subtitle;
    QWidget *m_rows;
};

// The board's side panel, bound to the store: "الغد" with tomorrow's bookings to remind on the
// messaging service, and for doctors "مراجعات مستحقة" with the follow-ups to book.
class RemindersPanel : public QWidget
{
    Q_OBJECT
public:
    explicit RemindersPanel(Clinic &clinic, QWidget *parent = nullptr);

    LiveBase *live() const { return m_live; }
    ReminderBlock *tomorrow() const { return m_tomorrow; }
    ReminderBlock *followUps() const { return m_followUps; }

private:
    void present(const RemindersData &data);

    std::optional<RemindersData> m_shown; // what the panel shows now
    QStringList m_shownFor; // with the clinic's name and dial code of its messages

    Clinic &m_clinic;
    LiveBase *m_live;
    ReminderBlock *m_tomorrow;
    ReminderBlock *m_followUps;
};
