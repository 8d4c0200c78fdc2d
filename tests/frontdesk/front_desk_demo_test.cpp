// The front desk on the reference service's demo clinic, as the doctor works it: the patient
// with the doctor goes on with the visit her appointment began, and finishing it finishes
// the appointment.
#include "clinic/repo.h"
#include "clinic/screens/today/board.h"
#include "clinic/screens/today/card.h"
#include "clinic/screens/today/today_screen.h"
#include "clinic/screens/visit/open_visit.h"
#include "demo_clinic_fixture.h"

#include <QLabel>
#include <QPushButton>

namespace {

// The visit page stands in as a label naming the visit it was opened for.
class FrontDeskDemo : public DemoClinicTest
{
protected:
    void SetUp() override
    {
        DemoClinicTest::SetUp();
        setVisitPageFactory([](Clinic &, const QString &visitId, QWidget *parent) {
            auto *page = new QLabel(visitId, parent);
            page->setObjectName(QStringLiteral("visitPage"));
            return page;
        });
    }

    void TearDown() override
    {
        setVisitPageFactory({});
        DemoClinicTest::TearDown();
    }

    static QString shownVisit(PageStack *stack)
    {
        auto *page = qobject_cast<QLabel *>(stack->top());
        return page && page->objectName() == QLatin1String("visitPage") ? page->text() : QString();
    }
};

TEST_F(FrontDeskDemo, TheVisitWithTheDoctorBelongsToItsAppointment)
{
    openDemo();
    PageStack *stack = openEntry(QStringLiteral("اليوم"));
    ASSERT_TRUE(stack);
    auto *screen = qobject_cast<TodayScreen *>(stack->top());
    ASSERT_TRUE(screen && screen->board());
    TodayBoard *board = screen->board();
    const QList<QueueCard *> withDoctor = board->columns().at(0)->cards();
    ASSERT_EQ(withDoctor.size(), 1);
    QPointer<QueueCard> card = withDoctor.first();
    const QString appointment = card->id();
    const std::optional<Row> seeded = desk->db().one(
        QStringLiteral("SELECT id FROM cl_visits WHERE appointment_id = ? AND deleted_at IS NULL"),
        { appointment });
    ASSERT_TRUE(seeded) << "the open visit names its appointment";
    const double visits = desk->db().scalar(QStringLiteral("SELECT COUNT(*) FROM cl_visits"));

    // Going on with the visit opens the seeded one, twice over, and makes no other.
    for (int press = 0; press < 2; ++press) {
        ASSERT_TRUE(card);
        EXPECT_EQ(card->actionButton()->text(), QStringLiteral("متابعة المعاينة"));
        QTest::mouseClick(card->actionButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([stack] { return !shownVisit(stack).isEmpty(); }, 10000));
        EXPECT_EQ(shownVisit(stack), s(seeded->value(QStringLiteral("id"))));
        stack->pop();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(desk->db().scalar(QStringLiteral("SELECT COUNT(*) FROM cl_visits")), visits);

    // Finishing the visit finishes the appointment: the card goes to the finished column.
    Clinic clinic(*desk);
    clinic.finishVisit(s(seeded->value(QStringLiteral("id"))));
    ASSERT_TRUE(QTest::qWaitFor([board] { return board->columns().at(0)->cards().isEmpty(); }, 10000));
    EXPECT_EQ(
        s(desk->db().find(QStringLiteral("cl_appointments"), appointment)->value(QStringLiteral("status"))),
        QStringLiteral("done"));
    const QList<QueueCard *> finished = board->columns().at(3)->cards();
    EXPECT_TRUE(std::any_of(finished.cbegin(), finished.cend(),
                            [&appointment](QueueCard *c) { return c->id() == appointment; }));
}

} // namespace
