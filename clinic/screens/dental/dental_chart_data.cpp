#include "dental_chart_data.h"

#include "clinic/repo.h"
#include "dental_data.h"
#include "desk.h"
#include "local_db.h"

#include <algorithm>

namespace {

const QString dentalModeKey = QStringLiteral("dental_mode");

// Past this many changed rows the whole list is read again.
constexpr qsizetype kRowsReadAlone = 64;

const QString rowidColumn = QStringLiteral("_rowid");

// Takes the row number read with each row out of the row.
void takeRowids(Rows &rows, QList<qint64> &rowids)
{
    rowids.reserve(rowids.size() + rows.size());
    for (Row &row : rows)
        rowids << row.take(rowidColumn).toLongLong();
}

} // namespace

DentalChartData loadDentalChart(Clinic &clinic, const QString &patientId)
{
    DentalChartData data;
    data.items = clinic.desk.db().q(QStringLiteral("SELECT rowid AS _rowid, * FROM cl_dental_items WHERE "
                                                   "patient_id = ? AND deleted_at IS NULL ORDER BY "
                                                   "created_at, rowid"),
                                    { patientId });
    takeRowids(data.items, data.rowids);
    data.plan = DentalWork(clinic).openPlan(patientId);
    return data;
}

DentalChartData reloadDentalChart(Clinic &clinic, const QString &patientId, const DentalChartData &last,
                                  RowChanges &changes)
{
    if (changes.everything || changes.rowids.size() > kRowsReadAlone
        || last.rowids.size() != last.items.size()) {
        changes.clear();
        return loadDentalChart(clinic, patientId);
    }
    DentalChartData data;
    data.items = last.items;
    data.rowids = last.rowids;
    if (!changes.rowids.isEmpty()) {
        Rows fresh = clinic.desk.db().changedRows(
            QStringLiteral("cl_dental_items"), QStringLiteral("rowid AS _rowid, *"), changes,
            QStringLiteral("patient_id = ? AND deleted_at IS NULL"), { patientId });
        const QSet<qint64> gone = changes.rowids;
        changes.clear();
        QList<qint64> freshRowids;
        takeRowids(fresh, freshRowids);

        // Every changed row leaves, by its row number or by its id (a row written again under
        // the same id has a new number); those that still belong come back in order.
        QSet<QString> freshIds;
        for (const Row &row : std::as_const(fresh))
            freshIds.insert(s(row.value(QStringLiteral("id"))));
        for (qsizetype k = data.items.size() - 1; k >= 0; --k) {
            if (gone.contains(data.rowids.at(k))
                || freshIds.contains(s(data.items.at(k).value(QStringLiteral("id"))))) {
                data.items.removeAt(k);
                data.rowids.removeAt(k);
            }
        }
        for (qsizetype f = 0; f < fresh.size(); ++f) {
            const QString created = s(fresh.at(f).value(QStringLiteral("created_at")));
            const qint64 rowid = freshRowids.at(f);
            // After every item made earlier, or in the same second with a lower number.
            qsizetype at = data.items.size();
            while (at > 0) {
                const QString before = s(data.items.at(at - 1).value(QStringLiteral("created_at")));
                if (before < created || (before == created && data.rowids.at(at - 1) < rowid))
                    break;
                --at;
            }
            data.items.insert(at, fresh.at(f));
            data.rowids.insert(at, rowid);
        }
    }
    data.plan = DentalWork(clinic).openPlan(patientId);
    return data;
}

std::optional<QString> storedDentalMode(Clinic &clinic)
{
    const std::optional<QVariantMap> stored = clinic.desk.db().getJson(dentalModeKey);
    if (!stored)
        return std::nullopt;
    return s(stored->value(QStringLiteral("mode")));
}

void storeDentalMode(Clinic &clinic, const QString &mode)
{
    clinic.desk.db().putJson(dentalModeKey, { { QStringLiteral("mode"), mode } });
}
