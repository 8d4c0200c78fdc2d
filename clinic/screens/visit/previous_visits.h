#pragma once

#include "value.h"

#include <QList>
#include <QWidget>

class Collapsible;
class QVBoxLayout;
class Text;

// The panel "الزيارات السابقة": one closed entry per previous visit of the patient (its
// title and date), opened to show what was found, examined and planned, and the vital signs.
class PreviousVisits : public QWidget
{
    Q_OBJECT
public:
    explicit PreviousVisits(QWidget *parent = nullptr);

    // Shows these visits, newest first, in place of the ones shown.
    void setVisits(const Rows &visits);
    QList<Collapsible *> entries() const { return m_entries; }
    // "أول زيارة لهذا المريض.", shown while there is no previous visit.
    Text *emptyNote() const { return m_empty; }

private:
    QVBoxLayout *m_list;
    Text *m_empty;
    QList<Collapsible *> m_entries;
};
