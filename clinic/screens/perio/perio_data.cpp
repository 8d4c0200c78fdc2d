/*
 * Reads, creates and edits gum exams in one table and turns their figures into text and an HTML
 * heading. The teeth and the summary are stored as compact JSON text, written by jsonText and read
 * back by _json. The exam queries leave out rows with deleted_at set and order by exam date, then
 * creation time, and newPerio relies on that order to find the latest exam. The save functions
 * each update only their own columns of the row.
 */
#include "perio_data.h"

#include "clinic/repo.h"
#include "clock.h"
#include "isolate.h"
#include "local_db.h"
#include "session.h"
#include "time_text.h"

#include <cmath>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

const QString table = QStringLiteral("cl_perio_charts");

// A tooth's mark is set by the number 1 or true, nothing else.
bool marked(const QVariant &value)
{
    // The type is tested first because QVariant would convert text as well: the string "1" would
    // become 1.0 and count as a mark. As it is, true, 1 and 1.0 set a mark, while 2, "1" and a
    // missing value do not.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() == 1.0;
    default:
        return false;
    }
}

QString jsonText(const QVariantMap &map)
{
    // An empty map becomes "{}", not empty text, so a new exam with nothing carried over still
    // stores a valid object.
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

// Accepts a map that is already decoded or JSON as text. Null, a number, broken JSON and a JSON
// array such as "[1]" all give an empty map, so callers see absent keys and need no error path,
// but cannot tell damaged data from an empty chart.
QVariantMap PerioWork::_json(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object().toVariantMap();
}

Rows PerioWork::exams(Clinic &clinic, const QString &patientId)
{
    // The creation time settles the order of exams made on the same day, so the first row is the
    // latest one.
    return clinic.session().db().q(
        QStringLiteral("SELECT * FROM cl_perio_charts WHERE patient_id = ? AND deleted_at IS "
                       "NULL ORDER BY examined_on DESC, created_at DESC"),
        { patientId });
}

std::optional<Row> PerioWork::exam(Clinic &clinic, const QString &id)
{
    std::optional<Row> found = clinic.session().db().find(table, id);
    // A deleted exam is gone for the page, even though the store keeps its row.
    if (found && !s(found->value(QStringLiteral("deleted_at"))).isEmpty())
        return std::nullopt;
    return found;
}

std::optional<Row> PerioWork::previousExam(Clinic &clinic, const Row &exam)
{
    // Bound twice: once for earlier days and once for the same day. Of two exams on one day
    // created at 09:00 and 11:00, the later gets the 09:00 one as its previous, and the earlier
    // gets the newest exam of a day before. The strict comparisons keep two exams from being each
    // other's previous.
    const QString on = s(exam.value(QStringLiteral("examined_on")));
    return clinic.session().db().one(
        QStringLiteral(
            "SELECT * FROM cl_perio_charts WHERE patient_id = ? AND id <> ? AND deleted_at IS NULL AND "
            "(examined_on < ? OR (examined_on = ? AND created_at < ?)) "
            "ORDER BY examined_on DESC, created_at DESC"),
        { exam.value(QStringLiteral("patient_id")), exam.value(QStringLiteral("id")), on, on,
          exam.value(QStringLiteral("created_at")) });
}

QString PerioWork::newPerio(Clinic &clinic, const QString &patientId)
{
    LocalDb &db = clinic.session().db();
    // Read before the insert; afterwards the new exam would itself be in the list, and each exam
    // would be stored as a reevaluation.
    const Rows earlier = exams(clinic, patientId);
    QVariantMap carried;
    if (!earlier.isEmpty()) {
        const QVariantMap teeth = _json(earlier.first().value(QStringLiteral("teeth")));
        for (auto it = teeth.cbegin(); it != teeth.cend(); ++it) {
            const QVariantMap tooth = it.value().toMap();
            const bool missing = marked(tooth.value(QStringLiteral("x")));
            const bool implant = marked(tooth.value(QStringLiteral("i")));
            // Only these two marks pass to the new exam. A tooth with x = 1 and other entries is
            // carried as x = 1, i = 0; a tooth with neither mark is left out, so its earlier
            // findings do not look like new ones.
            if (missing || implant)
                carried.insert(it.key(),
                               QVariantMap { { QStringLiteral("x"), missing ? 1 : 0 },
                                             { QStringLiteral("i"), implant ? 1 : 0 } });
        }
    }
    // Links the exam to the patient's latest visit that started since the beginning of the current
    // day, with the limit in UTC like the stored times. Without such a visit the link is stored as
    // null.
    const std::optional<Row> visit = db.one(
        QStringLiteral(
            "SELECT id FROM cl_visits WHERE patient_id = ? AND started_at >= ? AND deleted_at IS NULL "
            "ORDER BY started_at DESC"),
        { patientId, dayRangeUtc(Clock::now()).first });
    // An empty member id is stored as null rather than as an empty reference.
    const QString doctor = clinic.session().memberId();
    // The kind depends on undeleted exams only, so after the sole exam is deleted the next one is
    // "initial" again. The summary stays null until saveGrid writes one.
    return db.insert(
        table,
        { { QStringLiteral("patient_id"), patientId },
          { QStringLiteral("visit_id"), visit ? visit->value(QStringLiteral("id")) : QVariant() },
          { QStringLiteral("doctor_id"), doctor.isEmpty() ? QVariant() : QVariant(doctor) },
          { QStringLiteral("kind"),
            earlier.isEmpty() ? QStringLiteral("initial") : QStringLiteral("reevaluation") },
          { QStringLiteral("examined_on"), today() },
          { QStringLiteral("teeth"), jsonText(carried) },
          { QStringLiteral("summary"), QVariant() },
          { QStringLiteral("notes"), QVariant() } });
}

const QList<QPair<QString, QString>> &PerioWork::kinds()
{
    // Built once and returned by reference, so callers may keep the reference. The first text of
    // each pair is the stored key, the second the label shown.
    static const QList<QPair<QString, QString>> all {
        { QStringLiteral("initial"), QStringLiteral("فحص أولي") },
        { QStringLiteral("reevaluation"), QStringLiteral("إعادة تقييم") },
    };
    return all;
}

QString PerioWork::kindLabel(const QString &kind)
{
    for (const auto &[key, label] : kinds()) {
        if (key == kind)
            return label;
    }
    // A key that is not in kinds() has an empty label.
    return {};
}

// Gives a value only for a finite number. A missing key, a bool and text such as "3" give none, so
// callers can tell "not measured" from a real 0.
std::optional<double> PerioWork::figure(const QVariantMap &summary, const QString &key)
{
    const QVariant value = summary.value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        // NaN and infinity are dropped here because figureText may pass the value to llround,
        // which has no defined result for them.
        if (std::isfinite(value.toDouble()))
            return value.toDouble();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

QString PerioWork::figureText(const QString &key, double value)
{
    // These two keep one decimal, so 2.46 becomes "2.5". The other keys are rounded to a whole
    // number with halves away from zero, so 12.5 becomes "13".
    if (key == QLatin1String("pd") || key == QLatin1String("cal"))
        return QString::number(value, 'f', 1);
    return QString::number(std::llround(value));
}

// The teeth and the summary go into one update, so the row does not pair new teeth with old
// figures. Passing no summary sets the column to null instead of keeping the earlier one.
void PerioWork::saveGrid(Clinic &clinic, const QString &id, const QVariantMap &teeth,
                         const std::optional<QVariantMap> &summary)
{
    clinic.session().db().update(
        table, id,
        { { QStringLiteral("teeth"), jsonText(teeth) },
          { QStringLiteral("summary"), summary ? QVariant(jsonText(*summary)) : QVariant() } });
}

void PerioWork::saveNotes(Clinic &clinic, const QString &id, const QString &notes)
{
    clinic.session().db().update(table, id, { { QStringLiteral("notes"), notes.trimmed() } });
}

// The key is stored as given, so pass one from kinds(); kindLabel has no label for another.
void PerioWork::saveKind(Clinic &clinic, const QString &id, const QString &kind)
{
    clinic.session().db().update(table, id, { { QStringLiteral("kind"), kind } });
}

bool PerioWork::saveDate(Clinic &clinic, const QString &id, const QString &date)
{
    // An unreadable date is refused before the store is touched, because exams and previousExam
    // sort and compare this column. A changed date can move the exam in the history and so change
    // which exam counts as its previous one.
    if (!parseDate(date))
        return false;
    clinic.session().db().update(table, id, { { QStringLiteral("examined_on"), date } });
    return true;
}

void PerioWork::remove(Clinic &clinic, const QString &id)
{
    clinic.session().db().remove(table, id);
}

// Builds the heading with the figures and, if there are any, the notes. Names, kind, date, doctor
// and notes are escaped because they are inserted into markup. The labels given to part are
// already HTML, some with an isolate inside, so they must not be escaped again.
QString PerioWork::headHtml(const Head &head)
{
    const auto part = [&head](const QString &label, const QString &key, const QString &unit) {
        const std::optional<double> value = figure(head.summary, key);
        // Like the cards, a count with no value shows 0 and other figures show a dash.
        const bool count = key == QLatin1String("pd4") || key == QLatin1String("pd6");
        const QString shown = value ? figureText(key, *value)
            : count                 ? QStringLiteral("0")
                                    : QStringLiteral("—");
        // Each figure with its unit, the numbers of the labels and the date and file number
        // stand as isolates, so that the Arabic line does not turn them around ("13%", not "%13").
        return label + isolateHtml(shown + unit);
    };
    const QStringList figures {
        part(QStringLiteral("متوسط العمق "), QStringLiteral("pd"), QStringLiteral(" ملم")),
        part(QStringLiteral("متوسط الارتباط "), QStringLiteral("cal"), QStringLiteral(" ملم")),
        part(QStringLiteral("النزف "), QStringLiteral("bop"), QStringLiteral("%")),
        part(QStringLiteral("البلاك "), QStringLiteral("plaque"), QStringLiteral("%")),
        part(QStringLiteral("مواقع ") + isolateHtml(QStringLiteral("4–5")) + QStringLiteral(" ملم "),
             QStringLiteral("pd4"), {}),
        part(QStringLiteral("مواقع ") + isolateHtml(QStringLiteral("≥6")) + QStringLiteral(" ملم "),
             QStringLiteral("pd6"), {}),
    };
    QString html = QStringLiteral("<h1>مخطط اللثة — ") + escaped(head.workspace)
        + QStringLiteral("</h1><div>المريض: ") + escaped(head.patientName) + QStringLiteral(" — ملف ")
        + isolateHtml(QString::number(head.fileNo)) + QStringLiteral(" · ") + escaped(head.kind)
        + QStringLiteral(" · ") + isolateHtml(escaped(head.date)) + QStringLiteral(" · الطبيب: ")
        + escaped(head.doctor) + QStringLiteral("</div><div>") + figures.join(QStringLiteral(" · "))
        + QStringLiteral("</div>");
    // Trimmed before the test, so notes made only of spaces add no empty block.
    const QString notes = head.notes.trimmed();
    if (!notes.isEmpty())
        html += QStringLiteral("<div>ملاحظات: ") + escaped(notes) + QStringLiteral("</div>");
    return html;
}
