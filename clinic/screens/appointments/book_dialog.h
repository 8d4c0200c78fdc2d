#pragma once

#include "form_dialog.h"
#include "value.h"

#include <optional>

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QTime>

class Clinic;
class Dropdown;
class Field;
class ChoiceChips;
class QPushButton;

// What the booking dialog opens with: the day (today when none), a time chosen in advance
// (the grid's empty slot) and a patient chosen in advance (a follow-up reminder).
struct BookRequest
{
    std::optional<QDate> day = {};
    std::optional<QTime> at = {};
    std::optional<Row> patient = {};
};

// The booking form: patient, day, optional service, a time among the day's slots (busy ones
// greyed) and notes. Saving books through Clinic::book at the chosen local time.
class BookDialog : public FormDialog
{
    Q_OBJECT
public:
    BookDialog(Clinic &clinic, const BookRequest &request, QWidget *parent);

    // The slots offered, in minutes after midnight: the working hours in slot steps (within the
    // day), `at` first when it is not one of them, and on today's date none before the current
    // minute.
    static QList<int> offeredSlots(QPair<int, int> hours, int slot, const QDate &day, std::optional<QTime> at,
                                   const QDateTime &now);
    static QString chipText(int minute);

    QDate day() const { return m_day; }
    std::optional<QTime> slot() const { return m_slot; }
    const std::optional<Row> &patient() const { return m_patient; }
    QList<QPushButton *> chips() const;
    QPushButton *patientButton() const { return m_patientButton; }
    QPushButton *dateButton() const { return m_dateButton; }
    Dropdown *service() const { return m_service; }
    Field *notes() const { return m_notes; }

    // A new day: its busy times are read again and the chosen time is cleared.
    void setDay(const QDate &day);
    void setPatient(const Row &patient);

private:
    BookDialog(Clinic &clinic, const BookRequest &request, QWidget *body, QWidget *parent);
    void buildChips();
    void fitForm();
    // The date button keeps the width of its whole text.
    void holdDateWidth();
    void retitle();
    QCoro::Task<void> choosePatient();
    QCoro::Task<void> chooseDay();
    QCoro::Task<std::optional<QString>> saveAsync();
    std::optional<QString> save();

    Clinic &m_clinic;
    const std::optional<QTime> m_at;
    QDate m_day;
    std::optional<QTime> m_slot;
    std::optional<Row> m_patient;
    QSet<QString> m_busy;
    QPushButton *m_patientButton;
    QPushButton *m_dateButton;
    Dropdown *m_service;
    Field *m_notes;
    QWidget *m_chipBox;
    QPointer<ChoiceChips> m_chips;
};

// Shows the booking dialog over context; completes when it has closed.
QCoro::Task<void> bookDialog(QWidget *context, Clinic &clinic, BookRequest request = {});
