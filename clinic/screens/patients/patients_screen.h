#pragma once

#include "desk_page.h"

#include <QCoroTask>
#include <QString>

class Clinic;
class DataList;
class LiveBase;
class SearchBox;
class QPushButton;

// The "المرضى" page: a live search over the patients in a table (a click opens the patient's
// file) and a button that creates a patient and opens the new file.
class PatientsScreen : public DeskPage
{
    Q_OBJECT
public:
    explicit PatientsScreen(Clinic &clinic, QWidget *parent = nullptr);

    static constexpr int listLimit = 200;

    SearchBox *searchBox() const { return m_search; }
    LiveBase *live() const { return m_live; }
    // The table, once the first search has been drawn.
    DataList *table() const;
    QPushButton *newButton() const { return m_new; }

private:
    PatientsScreen(Clinic &clinic, QPushButton *newButton, QWidget *parent);
    QWidget *build(QWidget *current, const QList<QVariantMap> &rows);
    QCoro::Task<void> addPatient();

    Clinic &m_clinic;
    QString m_text;
    QPushButton *m_new;
    SearchBox *m_search;
    LiveBase *m_live;
};
