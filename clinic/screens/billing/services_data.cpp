/*
 * Reads and writes the service rows directly in the local database, with deleted rows left out of
 * both lists.
 */
#include "services_data.h"

#include "clinic/repo.h"
#include "local_db.h"
#include "session.h"

Rows ServicesData::all(const Clinic &clinic)
{
    return clinic.session().db().q(
        QStringLiteral("SELECT * FROM cl_services WHERE deleted_at IS NULL ORDER BY sort, name"));
}

Rows ServicesData::active(const Clinic &clinic)
{
    // A null is_active counts as switched on.
    return clinic.session().db().q(QStringLiteral(
        "SELECT * FROM cl_services WHERE deleted_at IS NULL AND (is_active IS NULL OR is_active = 1) "
        "ORDER BY sort, name"));
}

void ServicesData::save(const Clinic &clinic, const std::optional<QString> &id, QVariantMap row)
{
    LocalDb &db = clinic.session().db();
    if (id) {
        db.update(QStringLiteral("cl_services"), *id, row);
    } else {
        // Only a new row gets a sort; an update leaves it alone, so an edited service keeps its
        // place unless its name breaks a tie.
        row.insert(QStringLiteral("sort"), 0);
        db.insert(QStringLiteral("cl_services"), row);
    }
}
