// Patients: saving with the next file number, and the search of the patients list and picker.
#include "clinic/patient_index.h"
#include "clinic/repo.h"
#include "desk.h"
#include "digits.h"

QString Clinic::savePatient(const QVariantMap &values, const QString &id)
{
    if (!id.isEmpty()) {
        desk.db().update(QStringLiteral("cl_patients"), id, values);
        return id;
    }
    // The file number is taken inside the insert's transaction, so two quick saves (or a pull
    // in between) can never give two patients the same number.
    return desk.db().tx([&](Tx &tx) {
        QVariantMap row = values;
        row.insert(QStringLiteral("file_no"),
                   i(tx.scalar(QStringLiteral("SELECT MAX(file_no) m FROM cl_patients"))) + 1);
        row.insert(QStringLiteral("balance"), 0);
        return tx.insert(QStringLiteral("cl_patients"), row);
    });
}

Rows Clinic::searchPatients(const QString &text, int limit) const
{
    const QString needle = latinDigits(text.trimmed()).trimmed();
    if (needle.isEmpty()) {
        return desk.db().q(QStringLiteral("SELECT * FROM cl_patients WHERE deleted_at IS NULL "
                                          "ORDER BY COALESCE(last_visit_at, created_at) DESC LIMIT ?"),
                           { limit });
    }
    if (PatientIndex::serves(needle)) {
        // The index gives the matching rows in name order; each is then read whole.
        LocalDb &db = desk.db();
        Rows rows;
        for (const qint64 rowid : PatientIndex::of(db).find(needle, limit)) {
            if (std::optional<Row> row
                = db.one(QStringLiteral("SELECT * FROM cl_patients WHERE rowid = ?"), { rowid }))
                rows.append(std::move(*row));
        }
        return rows;
    }
    // LIKE's wildcards typed into the search keep their SQL meaning.
    const QString pattern = QLatin1Char('%') + needle + QLatin1Char('%');
    // "+name" keeps the planner off the name index: a substring search tests every row
    // anyway, and walking the index would fetch each row out of order.
    return desk.db().q(
        QStringLiteral("SELECT * FROM cl_patients WHERE deleted_at IS NULL AND (name LIKE ? OR phone "
                       "LIKE ? OR CAST(file_no AS TEXT) = ?) ORDER BY +name LIMIT ?"),
        { pattern, pattern, needle, limit });
}
