#pragma once

#include "panel.h"
#include "value.h"

#include <optional>

#include <QCoroTask>
#include <QDate>
#include <QHash>

class Clinic;
class ListRow;
class LiveBase;
class QTimer;

// The patient file's vaccination panel: the 21 doses of the national schedule against the
// child's birth date (read when the panel is built), each given (with its date and batch
// number), due soon, late or later, and "أُعطي" to record a dose given today. Without a
// readable birth date it shows only a hint. Follows the store as it changes, and draws
// itself again at every local midnight, when doses turn due or late.
class VaccinesPanel : public Panel
{
    Q_OBJECT
public:
    VaccinesPanel(Clinic &clinic, const Row &patient, QWidget *parent = nullptr);

    // The schedule's view (null without a birth date).
    LiveBase *live() const { return m_live; }
    // The row of the schedule's index-th dose (null without a birth date).
    ListRow *row(int index) const;
    QTimer *midnightTimer() const { return m_midnight; }

    // The dose form for a dose of the schedule.
    QCoro::Task<void> give(QString code);

private:
    QWidget *build(QWidget *current, const QHash<QString, Row> &given);
    void armMidnight();

    Clinic &m_clinic;
    const Row m_patient;
    const std::optional<QDate> m_birth;
    LiveBase *m_live = nullptr;
    QTimer *m_midnight = nullptr;
};
