/*
 * Reads a visit and what belongs to it from the local store, and converts between stored values
 * and the texts on the visit page. load() gathers the rows in dependency order: the visit gives
 * the patient id, and the prescription gives the id for its lines. The functions for typed input
 * normalise digits and spacing before anything is stored or searched. Drug lookup goes through an
 * in-process index first and falls back to SQL. The functions keep no state between calls beyond
 * constant key and label lists.
 */
#include "visit_data.h"

#include "clinic/drug_index.h"
#include "clinic/repo.h"
#include "desk.h"
#include "digits.h"
#include "isolate.h"
#include "time_text.h"

namespace {

// The suggestions shown under a drug name.
constexpr int drugsShown = 6;

// The placeholders are bound in the order patient id, visit id; the second keeps the visit being
// edited out of its own history.
const QString kPreviousSql
    = QStringLiteral("SELECT * FROM cl_visits WHERE patient_id = ? AND id <> ? AND deleted_at IS NULL "
                     "ORDER BY started_at DESC LIMIT 10");

} // namespace

const QString VisitRecord::followUpRefusal
    = QStringLiteral("اكتب موعد المراجعة هكذا ") + isolate(QStringLiteral("2025-03-07")) + u'.';

// A missing visit ends the load early, since the other queries depend on it. A missing patient
// does not, so callers must check loaded() before dereferencing either optional.
VisitRecord VisitRecord::load(Clinic &clinic, const QString &visitId)
{
    LocalDb &db = clinic.desk.db();
    VisitRecord record;
    record.visit = db.find(QStringLiteral("cl_visits"), visitId);
    if (!record.visit)
        return record;
    const QString patientId = s(record.visit->value(QStringLiteral("patient_id")));
    record.patient = db.find(QStringLiteral("cl_patients"), patientId);
    record.previous = db.q(kPreviousSql, { patientId, visitId });
    record.prescription = db.one(
        QStringLiteral("SELECT * FROM cl_prescriptions WHERE visit_id = ? ORDER BY number"), { visitId });
    if (record.prescription) {
        record.lines = db.q(
            QStringLiteral("SELECT * FROM cl_prescription_lines WHERE prescription_id = ? ORDER BY sort"),
            { record.prescription->value(QStringLiteral("id")) });
    }
    return record;
}

const QStringList &VisitRecord::vitalKeys()
{
    // Each key needs a field on the page, because the screen's fill() dereferences the field
    // without a check. The first key also anchors the tab order after the dental chart.
    static const QStringList keys
        = { QStringLiteral("bp_sys"), QStringLiteral("bp_dia"), QStringLiteral("pulse"),
            QStringLiteral("temp"),   QStringLiteral("spo2"),   QStringLiteral("weight"),
            QStringLiteral("sugar") };
    return keys;
}

const QStringList &VisitRecord::textKeys()
{
    // The screen's fill() walks this list, but saveNow() names each column by hand, so a new key
    // has to be added there too.
    static const QStringList keys
        = { QStringLiteral("complaint"), QStringLiteral("illness"), QStringLiteral("examination"),
            QStringLiteral("diagnosis"), QStringLiteral("plan"),    QStringLiteral("private_notes") };
    return keys;
}

QString VisitRecord::subtitle(const Row &visit, const Row &patient)
{
    QStringList parts;
    parts << QStringLiteral("معاينة ")
            + isolate(dateFmt(parseUtc(visit.value(QStringLiteral("started_at"))), true));
    if (const std::optional<int> years = Clinic::age(patient.value(QStringLiteral("birth_date"))))
        parts << isolate(QString::number(*years)) + QStringLiteral(" سنة");
    parts << QStringLiteral("ملف ") + isolate(QString::number(i(patient.value(QStringLiteral("file_no")))));
    return parts.join(QStringLiteral(" · "));
}

QString VisitRecord::followUpShown(const QVariant &stored)
{
    const QString text = s(stored);
    return text.size() < 10 ? QString() : text.left(10);
}

VisitRecord::FollowUp VisitRecord::followUp(const QString &typed)
{
    // Digits and separators are unified before parsing, so "٢٠٢٥/٠٣/٠٧" is read as "2025-03-07".
    const QString text = latinDigits(typed.trimmed()).replace(QLatin1Char('/'), QLatin1Char('-'));
    // The default result is valid without a value, which lets a save go ahead with no follow-up
    // date.
    if (text.isEmpty())
        return {};
    const std::optional<QDate> date = readIsoDate(text);
    if (!date)
        return { false, std::nullopt };
    return { true, date->toString(QStringLiteral("yyyy-MM-dd")) };
}

QString VisitRecord::vitalsJson(const QMap<QString, QString> &typed)
{
    QVariantMap values;
    // Walking the known keys drops unknown ones, and a blank sign is left out rather than stored
    // as an empty text.
    for (const QString &key : vitalKeys()) {
        const QString text = typed.value(key).trimmed();
        if (!text.isEmpty())
            values.insert(key, latinDigits(text));
    }
    return Clinic::vitalsJson(values);
}

QString VisitRecord::drugQuery(const QString &typed)
{
    return DrugSearch::normalize(typed).trimmed();
}

Rows VisitRecord::drugs(Clinic &clinic, const QString &typed)
{
    const QString query = drugQuery(typed);
    // The length is measured after normalising and trimming, so "a " counts as one character and
    // gives no suggestions.
    if (query.size() < 2)
        return {};
    // The search column and the query are in the same form, so a plain substring test finds
    // what LIKE would and takes "%" and "_" as themselves.
    LocalDb &db = clinic.desk.db();
    const std::optional<std::vector<qint64>> found = DrugIndex::of(db).find(query, drugsShown);
    // No value means the index gave no answer, so the table is scanned instead; an empty list is
    // an answer and ends the search below. The LIMIT repeats drugsShown as a literal, so change
    // both together.
    if (!found)
        return db.q(
            QStringLiteral("SELECT * FROM drugs WHERE instr(search, ?) > 0 ORDER BY name, rowid LIMIT 6"),
            { query });
    if (found->empty())
        return {};
    QVariantList args;
    QStringList marks;
    for (const qint64 rowid : *found) {
        args << rowid;
        marks << QStringLiteral("?");
    }
    // IN promises no row order, so the rowid is selected under an alias to match rows back to the
    // index's order. Three hits give "IN (?,?,?)".
    const Rows read = db.q(QStringLiteral("SELECT rowid AS _drug_rowid, * FROM drugs WHERE rowid IN (")
                               + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                           args);
    // The rows in the index's order.
    Rows ordered;
    // A rowid with no row in the table is skipped. With at most six hits the nested loop stays
    // small.
    for (const qint64 rowid : *found) {
        for (const Row &row : read) {
            if (row.value(QStringLiteral("_drug_rowid")).toLongLong() == rowid) {
                Row drug = row;
                // The helper column is removed so that both search paths return the same columns.
                drug.remove(QStringLiteral("_drug_rowid"));
                ordered << drug;
                break;
            }
        }
    }
    return ordered;
}

QString VisitRecord::drugText(const Row &drug)
{
    const QString strength = s(drug.value(QStringLiteral("strength")));
    const QString name = s(drug.value(QStringLiteral("name")));
    return strength.isEmpty() ? name : name + QStringLiteral("  ") + strength;
}

QString VisitRecord::pickedName(const Row &drug)
{
    return (s(drug.value(QStringLiteral("name"))) + QLatin1Char(' ')
            + s(drug.value(QStringLiteral("strength"))))
        .trimmed();
}

QString VisitRecord::previousTitle(const Row &visit)
{
    // The diagnosis wins over the complaint, and a text of spaces counts as empty. A visit with
    // neither gets the generic title.
    for (const char *key : { "diagnosis", "complaint" }) {
        const QString text = s(visit.value(QLatin1String(key))).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return QStringLiteral("زيارة");
}

QString VisitRecord::previousDate(const Row &visit)
{
    const std::optional<QDateTime> started = parseUtc(visit.value(QStringLiteral("started_at")));
    return started ? started->toString(QStringLiteral("yyyy/MM/dd")) : QStringLiteral("—");
}

QStringList VisitRecord::previousDetails(const Row &visit)
{
    static const QList<QPair<QString, QString>> labelled = {
        { QStringLiteral("complaint"), QStringLiteral("الشكوى") },
        { QStringLiteral("examination"), QStringLiteral("الفحص") },
        { QStringLiteral("plan"), QStringLiteral("الخطة") },
    };
    QStringList lines;
    for (const auto &[key, label] : labelled) {
        const QString text = s(visit.value(key));
        if (!text.isEmpty())
            lines << label + QStringLiteral(": ") + text;
    }
    const QString vitals = Clinic::vitalsLine(visit.value(QStringLiteral("vitals")));
    if (!vitals.isEmpty())
        lines << vitals;
    return lines;
}
