#pragma once

#include "clinic/day_row.h"
#include "desk_page.h"
#include "value.h"

#include <memory>

#include <QCoroTask>
#include <QDate>
#include <QTimer>

class AppointmentList;
class Clinic;
class DayGrid;
class LiveBase;
class QPushButton;
class QToolButton;
class Segmented;
class TodayBoard;

// The appointments of one day as the page loads them.
class DayWatch;

struct DayLoad
{
    QDate date;
    DayRows rows;
};

// The front desk's page in its two forms. The today board ("اليوم في العيادة") shows today's
// queue in status columns with the reminders panel and takes walk-ins; its day is today's
// date at every load, and it loads again at local midnight. The appointments page
// ("المواعيد") shows any day as the day grid or as a list, with day navigation. Both book
// appointments and update in place on every change of the store.
class TodayScreen : public DeskPage
{
    Q_OBJECT
public:
    TodayScreen(Clinic &clinic, bool appointmentsMode, QWidget *parent = nullptr);
    ~TodayScreen() override;

    bool appointmentsMode() const { return m_appointments; }
    QDate day() const { return m_day; }
    bool listMode() const { return m_listMode; }
    void setDay(const QDate &day);
    void setListMode(bool list);

    LiveBase *live() const { return m_live; }
    // The view shown now (each is null while the other form shows).
    TodayBoard *board() const;
    DayGrid *grid() const;
    AppointmentList *list() const;
    // The two-way switch "جدول" / "قائمة" (keys "grid" and "list").
    Segmented *modeSwitch() const;
    QToolButton *previousDay() const;
    QToolButton *nextDay() const;
    QPushButton *dateButton() const;
    // Milliseconds until the board's next local midnight reload (-1 when not armed).
    int midnightIn() const;

private:
    struct Header;
    TodayScreen(Clinic &clinic, bool appointmentsMode, Header *header, QWidget *parent);
    QWidget *build(QWidget *current, const DayLoad &load);
    void armMidnight();
    void showDay();
    QCoro::Task<void> walkIn();
    QCoro::Task<void> pickDay();

    Clinic &m_clinic;
    // The day's rows, read again only where the store changed.
    std::shared_ptr<DayWatch> m_days;
    const bool m_appointments;
    std::unique_ptr<Header> m_header;
    QDate m_day;
    bool m_listMode = false;
    LiveBase *m_live = nullptr;
    QTimer m_midnight;
};
