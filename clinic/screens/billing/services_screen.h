#pragma once

#include "clinic/repo.h"

#include <QWidget>

class DataList;
class DeskPage;
class QPushButton;
template<typename T> class Live;

// The clinic's services and prices: every service that is not deleted, inactive ones
// included, in their sort order. A row opens the service dialog; "خدمة جديدة" adds one.
class ServicesScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ServicesScreen(Clinic clinic, QWidget *parent = nullptr);

    // The label of a service kind; "أخرى" for a kind outside the five.
    static QString kindLabel(const QString &kind);
    // The five kinds, in order: key and label.
    static const QList<QPair<QString, QString>> &kinds();

    DeskPage *page() const { return m_page; }
    QPushButton *newButton() const { return m_new; }
    Live<Rows> *body() const { return m_body; }

private:
    QWidget *build(QWidget *current, const Rows &services);

    Clinic m_clinic;
    DeskPage *m_page;
    QPushButton *m_new;
    Live<Rows> *m_body;
};
