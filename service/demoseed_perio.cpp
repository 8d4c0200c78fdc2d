/*
 * Builds two made-up gum charts for the first demo patient and stores them as rows of
 * cl_perio_charts. Both come from the same arithmetic on tooth and site numbers, with no
 * randomness, so the measurements are repeatable. The gain argument sets the later exam apart:
 * pockets between teeth get shallower and plaque rarer. Summary totals are gathered in the same
 * pass that fills the tooth records, so the two agree.
 */
#include "clinicservice.h"
#include "demoseed.h"

#include <algorithm>
#include <cmath>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The last digit counts outwards from the midline, and the rules in chart depend on it: 6 and up
// is a molar, 1 to 3 a front tooth.
const int teethNumbers[] = { 18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28,
                             48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38 };

struct Exam
{
    QJsonObject teeth;
    QJsonObject summary;
};

// A full chart: every site of every tooth, a missing lower molar and an implant beside it.
// `gain` is how much the pockets shrank since the first exam.
Exam chart(int gain)
{
    Exam exam;
    int sites = 0, depths = 0, bleeding = 0, plaque = 0, pd4 = 0, pd6 = 0;
    double pdSum = 0, calSum = 0;
    for (const int tooth : teethNumbers) {
        QJsonObject record;
        const bool missing = tooth == 36;
        const bool implant = tooth == 46;
        record.insert(QStringLiteral("x"), missing ? 1 : 0);
        record.insert(QStringLiteral("i"), implant ? 1 : 0);
        QJsonArray pd, gm, b, p;
        for (int site = 0; site < 6; ++site) {
            // A missing tooth still gets six entries per array but skips the counters, so the
            // averages and percentages cover 31 teeth of 6 sites, 186 in all.
            if (missing) {
                pd.append(QJsonValue::Null);
                gm.append(QJsonValue::Null);
                b.append(0);
                p.append(0);
                continue;
            }
            const bool molar = tooth % 10 >= 6;
            const bool between = site != 1 && site != 4;
            // Tooth 17 at site 3 gives 2 + 1 + 1 + 2 = 6, as 17 + 3 divides by 5. A gain of 1
            // makes it 5, moving it from pd6 to pd4.
            int depth = 2 + (between ? 1 : 0) + (molar ? 1 : 0) + ((tooth + site) % 5 == 0 ? 2 : 0);
            // Middle sites 1 and 4 ignore the gain. The floor of 1 matters from a gain of 3, when
            // a depth of 3 would become 0.
            depth = std::max(1, depth - (between ? gain : 0));
            const int margin = (tooth % 10 <= 3 && site < 3) ? -1 : 0;
            const int bleeds = depth >= 4 || (tooth + site) % 7 == 0 ? 1 : 0;
            const int plaqued = (tooth + 2 * site) % (gain > 0 ? 5 : 3) == 0 ? 1 : 0;
            pd.append(depth);
            gm.append(margin);
            b.append(bleeds);
            p.append(plaqued);
            ++sites;
            ++depths;
            pdSum += depth;
            // A negative margin adds to the loss: depth 3 with margin -1 counts as 4.
            calSum += depth - margin;
            bleeding += bleeds;
            plaque += plaqued;
            if (depth >= 6)
                ++pd6;
            else if (depth >= 4)
                ++pd4;
        }
        record.insert(QStringLiteral("pd"), pd);
        record.insert(QStringLiteral("gm"), gm);
        record.insert(QStringLiteral("b"), b);
        record.insert(QStringLiteral("p"), p);
        exam.teeth.insert(QString::number(tooth), record);
    }
    exam.summary = {
        { QStringLiteral("pd"), std::round(pdSum / depths * 10) / 10 },
        { QStringLiteral("cal"), std::round(calSum / depths * 10) / 10 },
        { QStringLiteral("bop"), std::round(bleeding * 100.0 / sites) },
        { QStringLiteral("plaque"), std::round(plaque * 100.0 / sites) },
        { QStringLiteral("pd4"), pd4 },
        { QStringLiteral("pd6"), pd6 },
    };
    return exam;
}

QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// The demo's dental patient has had a first gum exam and, after scaling, a re-evaluation.
void DemoSeed::perio(const DemoClinic &demo)
{
    // at(0) needs at least one patient, so an empty list ends here with nothing written.
    if (demo.patientIds.isEmpty())
        return;
    const QString patient = demo.patientIds.at(0);
    const struct
    {
        const char *kind;
        int daysAgo;
        int gain;
        const char16_t *notes;
    } exams[] = {
        { "initial", 56, 0,
          u"التهاب دواعم معمم، المرحلة الثالثة الدرجة ب. تقليح وتسوية جذور للأرباع الأربعة." },
        { "reevaluation", 7, 1, u"تحسن واضح بعد التقليح. متابعة كل ثلاثة أشهر." },
    };
    for (const auto &e : exams) {
        const Exam exam = chart(e.gain);
        ServiceSeed::put(
            demo.service, demo.workspaceId, QStringLiteral("cl_perio_charts"),
            { { QStringLiteral("id"), ServiceSeed::rowId() },
              { QStringLiteral("patient_id"), patient },
              { QStringLiteral("doctor_id"), demo.home.doctor.id },
              { QStringLiteral("kind"), QString::fromLatin1(e.kind) },
              { QStringLiteral("examined_on"), demo.today.addDays(-e.daysAgo).toString(Qt::ISODate) },
              { QStringLiteral("teeth"), json(exam.teeth) },
              { QStringLiteral("summary"), json(exam.summary) },
              { QStringLiteral("notes"), QString::fromUtf16(e.notes) } });
    }
}
