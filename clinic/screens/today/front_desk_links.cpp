/*
 * Picking a patient gives nullopt, opening one does nothing and charging finishes at once; only
 * openVisit passes its call on.
 */
#include "front_desk_links.h"

#include "clinic/screens/visit/open_visit.h"

namespace FrontDeskLinks {

bool canPickPatient()
{
    return false;
}

bool canOpenPatient()
{
    return false;
}

bool canCharge()
{
    return false;
}

QCoro::Task<std::optional<Row>> pickPatient(QWidget *, Clinic &)
{
    co_return std::nullopt;
}

void openPatient(QWidget *, Clinic &, const QString &) { }

QCoro::Task<void> charge(QWidget *, Clinic &, Row, QString, QString)
{
    co_return;
}

// The leading :: names the global function, not this one of the same name.
void openVisit(QWidget *context, Clinic &clinic, const QString &visitId)
{
    ::openVisit(context, clinic, visitId);
}

} // namespace FrontDeskLinks
