#pragma once

#include "clinic/repo.h"
#include "clinic/screens/billing/cash_day_data.h"

#include <QCoroTask>
#include <QDate>
#include <QWidget>

class DataList;
class DeskPage;
class QPushButton;
class QToolButton;
class StatCard;
template<typename T> class Live;

// The cash day: one calendar day's totals and invoices. The shown day is a calendar date
// that starts as today and stays while the page lives; the arrows step it one date at a
// time, the date button picks one from the calendar.
class BillingScreen : public QWidget
{
    Q_OBJECT
public:
    explicit BillingScreen(Clinic clinic, QWidget *parent = nullptr);

    QDate day() const { return m_day; }
    void setDay(const QDate &day);
    void previousDay() { setDay(m_day.addDays(-1)); }
    void nextDay();

    DeskPage *page() const { return m_page; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QPushButton *dateButton() const { return m_date; }
    QPushButton *newInvoiceButton() const { return m_newInvoice; }
    Live<CashDay> *body() const { return m_body; }

private:
    QCoro::Task<void> pickDay();
    QCoro::Task<void> newInvoice();
    QWidget *build(QWidget *current, const CashDay &day);
    void showHeader();

    Clinic m_clinic;
    QDate m_day;
    DeskPage *m_page;
    QToolButton *m_previous;
    QPushButton *m_date;
    QToolButton *m_next;
    QPushButton *m_newInvoice;
    Live<CashDay> *m_body;
};
