/*
 * Runs the gum panel against the clinic's store and reads back what it draws. The fixture saves a
 * patient, opens the panel as a page and waits for its first load. Tests then write exam rows and
 * compare the drawn lines as plain texts. A redraw follows a write with some delay, so a test
 * notes the panel's generation before writing and waits for a higher one before reading. The other
 * direction is covered too: clicks in the panel must open the exam page on the right exam.
 */
#include "clinic/screens/perio/perio_data.h"
#include "clinic/screens/perio/perio_panel.h"
#include "clinic/screens/perio/perio_screen.h"
#include "clinic_screen_fixture.h"
#include "live.h"
#include "pill.h"
#include "text.h"

// The patient file's gum panel: its exams with their figures, following the store at once,
// and the ways into an exam.

namespace {

class PerioPanelTest : public ClinicScreenTest
{
protected:
    // The patient is saved first because the panel is built from the stored row. The wait matters
    // because lines() uses the content widget without a null check.
    void SetUp() override
    {
        ClinicScreenTest::SetUp();
        patientId = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("سعاد الحلبي") } });
        panel = new PerioPanel(*clinic, db().find(QStringLiteral("cl_patients"), patientId).value_or(Row {}));
        open(panel);
        EXPECT_TRUE(QTest::qWaitFor([this] { return panel->live()->content() != nullptr; }, 10000));
    }

    // Writes the row straight into the table and returns its id. The summary is stored as given,
    // so a test can pass broken text.
    QString exam(const QString &on, const QString &kind, const QVariant &summary)
    {
        return db().insert(QStringLiteral("cl_perio_charts"),
                           { { QStringLiteral("patient_id"), patientId },
                             { QStringLiteral("kind"), kind },
                             { QStringLiteral("examined_on"), on },
                             { QStringLiteral("teeth"), QStringLiteral("{}") },
                             { QStringLiteral("summary"), summary } });
    }

    // Each exam line's texts, top to bottom: date, kind, the four figures.
    QList<QStringList> lines() const
    {
        QList<QStringList> all;
        QWidget *content = panel->live()->content();
        for (QWidget *line : content->findChildren<QWidget *>(
                 QRegularExpression(QStringLiteral("^perioExam-")), Qt::FindDirectChildrenOnly)) {
            QStringList texts;
            // Direct children only, so the first Text is the line's own date; the kind comes from
            // the Pill and the figures are found by name.
            const QList<Text *> words = line->findChildren<Text *>(Qt::FindDirectChildrenOnly);
            texts << words.value(0)->text() << line->findChild<Pill *>()->text();
            for (Text *word : line->findChildren<Text *>(QStringLiteral("perioFigure")))
                texts << word->text();
            all << texts;
        }
        return all;
    }

    // Waits until a reload after a write has been drawn.
    void waitForReload(int before)
    {
        // The caller must read the generation before it writes. Read afterwards, it could already
        // include the reload, and the wait would run out.
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel->live()->generation() > before; }, 10000));
        settle();
    }

    QString patientId;
    PerioPanel *panel = nullptr;
};

} // namespace

TEST_F(PerioPanelTest, ListsExamsNewestFirstWithTheirFiguresAndFollowsTheStore)
{
    auto *empty = panel->findChild<Text *>(QStringLiteral("perioEmpty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(
        empty->text(),
        QStringLiteral("لا يوجد فحص لثة بعد. عمق الجيب وحافة اللثة والنزف والبلاك في ستة مواقع لكل سن."));

    int generation = panel->live()->generation();
    // 3.06 is drawn as 3.1 and 33.4 as 33%. The three dates go in out of order, so the expected
    // order cannot come from insertion.
    exam(QStringLiteral("2025-01-10"), QStringLiteral("initial"),
         QStringLiteral(R"({"pd": 3.06, "bop": 33.4, "plaque": 50, "pd6": 4})"));
    // A summary that cannot be parsed leaves four dashes, while the exam keeps its line.
    const QString latest
        = exam(QStringLiteral("2025-05-20"), QStringLiteral("reevaluation"), QStringLiteral("not json"));
    // Three odd values at once: a bare year shows a dash and sorts last, an unknown kind leaves
    // the pill empty, and a depth stored as a string counts as no figure. The numeric 0 is still
    // shown as 0.
    exam(QStringLiteral("2025"), QStringLiteral("other"), QStringLiteral(R"({"pd": "2", "pd6": 0})"));
    waitForReload(generation);
    EXPECT_EQ(
        lines(),
        (QList<QStringList> {
            { QStringLiteral("2025/05/20"), QStringLiteral("إعادة تقييم"), QStringLiteral("العمق —"),
              QStringLiteral("النزف —"), QStringLiteral("البلاك —"), QStringLiteral("\u2068≥6\u2069 ملم —") },
            { QStringLiteral("2025/01/10"), QStringLiteral("فحص أولي"),
              QStringLiteral("العمق \u20683.1 ملم\u2069"), QStringLiteral("النزف \u206833%\u2069"),
              QStringLiteral("البلاك \u206850%\u2069"), QStringLiteral("\u2068≥6\u2069 ملم \u20684\u2069") },
            { QStringLiteral("—"), QString(), QStringLiteral("العمق —"), QStringLiteral("النزف —"),
              QStringLiteral("البلاك —"), QStringLiteral("\u2068≥6\u2069 ملم \u20680\u2069") },
        }));

    // A saved change shows at once; a deleted exam leaves the list.
    generation = panel->live()->generation();
    // Replaces the unreadable summary, so the depth, at index 2 after date and kind, turns from a
    // dash into 2.0.
    PerioWork::saveGrid(*clinic, latest, {}, QVariantMap { { QStringLiteral("pd"), 2.0 } });
    waitForReload(generation);
    EXPECT_EQ(lines().at(0).at(2), QStringLiteral("العمق \u20682.0 ملم\u2069"));
    generation = panel->live()->generation();
    PerioWork::remove(*clinic, latest);
    waitForReload(generation);
    EXPECT_EQ(lines().size(), 2);
}

TEST_F(PerioPanelTest, TheNewExamButtonAndATapOpenTheExam)
{
    const int depth = stack->depth(); // the panel is a page of its own here
    click(QStringLiteral("فحص لثة جديد"));
    ASSERT_EQ(stack->depth(), depth + 1);
    auto *opened = qobject_cast<PerioScreen *>(stack->top());
    ASSERT_TRUE(opened);
    // The button has already stored a row for this patient by the time the page is open.
    EXPECT_EQ(s(db().find(QStringLiteral("cl_perio_charts"), opened->examId())
                    ->value(QStringLiteral("patient_id"))),
              patientId);
    // Without a web view here, the page says so where the chart would be.
    EXPECT_TRUE(opened->findChild<QWidget *>(QStringLiteral("webComponentNotice")));
    // Copied now because the page is not to be used after the pop.
    const QString id = opened->examId();
    stack->pop();
    settle();
    ASSERT_TRUE(QTest::qWaitFor([this] { return lines().size() == 1; }, 10000));
    // A line's object name ends in its exam's id, which ties the tap to one exam.
    QWidget *line = panel->live()->content()->findChild<QWidget *>(QStringLiteral("perioExam-") + id);
    ASSERT_TRUE(line);
    QTest::mouseClick(line, Qt::LeftButton);
    ASSERT_EQ(stack->depth(), depth + 1);
    EXPECT_EQ(qobject_cast<PerioScreen *>(stack->top())->examId(), id);
}
