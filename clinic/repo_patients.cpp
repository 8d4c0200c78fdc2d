// Patients: saving with the next file number, and the search of the patients list and picker.
#include "clinic/patient_index.h"
#include "clinic/repo.h"
#include "desk.h"
#include "digits.h"

std::optional<Row> Clinic::patient(const QString &id) const
{
    return desk.db().find(QStringLiteral("cl_patients"), id);
}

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
    const std::optional<std::vector<qint64>> found
        = PatientIndex::serves(needle) ? PatientIndex::of(desk.db()).find(needle, limit) : std::nullopt;
    if (found) {
        // The index gives the matching rows in name order; they are then read whole.
        LocalDb &db = desk.db();
        const std::vector<qint64> &rowids = *found;
        QHash<qint64, Row> read;
        constexpr size_t perRead = 500;
        for (size_t start = 0; start < rowids.size(); start += perRead) {
            QVariantList args;
            QStringList marks;
            for (size_t k = start; k < std::min(rowids.size(), start + perRead); ++k) {
                args << rowids.at(k);
                marks << QStringLiteral("?");
            }
            const ValueRows values
                = db.qValues(QStringLiteral("SELECT rowid, * FROM cl_patients WHERE rowid IN (")
                                 + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                             args);
            for (qsizetype k = 0; k < values.rows.size(); ++k)
                read.insert(values.rows.at(k).at(0).toLongLong(), values.map(k, 1));
        }
        Rows rows;
        rows.reserve(qsizetype(rowids.size()));
        for (const qint64 rowid : rowids) {
            if (read.contains(rowid))
                rows.append(read.take(rowid));
        }
        return rows;
    }
    // LIKE's wildcards typed into the search keep their SQL meaning in names; until the index is
    // filled the search reads the table. Phones are compared by their digits alone.
    const QString pattern = QLatin1Char('%') + needle + QLatin1Char('%');
    const QString digits = PatientIndex::phoneDigits(needle);
    // "+name" keeps the planner off the name index: a substring search tests every row
    // anyway, and walking the index would fetch each row out of order.
    return desk.db().q(
        QStringLiteral(
            "SELECT * FROM cl_patients WHERE deleted_at IS NULL AND (name LIKE ? OR (? <> '' AND "
            "instr(digits_only(phone), ?) > 0) OR CAST(file_no AS TEXT) = ?) ORDER BY +name LIMIT ?"),
        { pattern, digits, digits, needle, limit });
}
