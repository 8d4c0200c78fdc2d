// The treatment plan on paper and on screen: the quote read back from the fake printer's PDF, and
// the panel's prices lined up at one edge.
#include "dental_plan_fixture.h"

namespace {

// The filling at 100 and the crown at 200 sum to 300 in each case, planned and done work alike. A
// discount of 50 leaves 250 and one of 0 leaves 300 with no discount row. One of 900 stops the
// total at 0 while its row is still printed.
TEST_F(DentalPlanTest, TheQuoteOnA4)
{
    add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 100);
    add({ 26 }, QStringLiteral("crown"), QStringLiteral("done"), 200);
    // The optional is read without a check, which holds because adding the planned filling leaves
    // the patient with an open plan.
    const QString planId = s(work->openPlan(pid)->value(QStringLiteral("id")));
    const struct
    {
        double discount;
        bool discountRow;
        const char *total;
    } cases[] = { { 50, true, "250" }, { 0, false, "300" }, { 900, true, "0" } };
    showPlan();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.discount);
        work->setDiscount(planId, c.discount);
        settle();
        // Print jobs pile up over the cases, so the wait is for one more than this count. The job
        // is read only after that wait, since constLast needs a job to be there.
        const qsizetype before = fakes.printing->jobs.size();
        click(QStringLiteral("طباعة عرض السعر"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return fakes.printing->jobs.size() == before + 1; }, 10000));
        const FakePrintJob &job = fakes.printing->jobs.constLast();
        EXPECT_EQ(job.name, QStringLiteral("خطة العلاج - سعاد حداد - 2025-06-02"));
        const PdfReader pdf(job.pdf);
        EXPECT_EQ(pdf.pages(), 1);
        // A4 in PDF points, at 72 to the inch: 210 mm gives about 595 and 297 mm about 842.
        EXPECT_NEAR(pdf.pageSize().width(), 595, 2);
        EXPECT_NEAR(pdf.pageSize().height(), 842, 2);
        EXPECT_TRUE(pdf.has(QStringLiteral("سعاد حداد")));
        EXPECT_TRUE(pdf.has(QStringLiteral("حشوة")));
        EXPECT_TRUE(pdf.has(QStringLiteral("تاج")));
        EXPECT_TRUE(pdf.has(QStringLiteral("مخطط")));
        EXPECT_TRUE(pdf.has(QStringLiteral("منجز")));
        EXPECT_TRUE(pdf.has(QStringLiteral("المجموع")));
        EXPECT_EQ(pdf.has(QStringLiteral("الخصم")), c.discountRow);
        // The total is looked up in the row that carries its label, because a bare search for "0"
        // or "300" could match another number on the page.
        const std::optional<PdfRow> total = pdf.row(QStringLiteral("الإجمالي"));
        ASSERT_TRUE(total);
        EXPECT_TRUE(total->token(QString::fromLatin1(c.total))) << total->compact().toStdString();
        EXPECT_TRUE(pdf.has(QStringLiteral("الأسعار تقديرية")));
    }
    // The document is also built directly, with no printer, to check how each line is worded.
    // Items come in the order they were created, so index 1 is the crown and its name joins the
    // treatment and the tooth.
    const PrintDoc doc = planQuoteDoc(row(QStringLiteral("cl_patients"), pid), items(), 50);
    EXPECT_EQ(doc.party.value_or(QString()), QStringLiteral("المريض: سعاد حداد — ملف 1"));
    ASSERT_EQ(doc.lines.size(), 2);
    EXPECT_EQ(doc.lines[1].name, QStringLiteral("تاج · 26"));
    EXPECT_EQ(doc.lines[1].detail, QStringLiteral("منجز"));
    EXPECT_EQ(doc.lines[1].amount, QStringLiteral("200"));
}

TEST_F(DentalPlanTest, TheSecondClickAfterAcceptingPrintsNothing)
{
    // Accepting hides its button and the quote's button takes its place under the pointer.
    const struct
    {
        const char *name;
        bool redrawnBetween;
    } ways[] = { { "the panel redraws between the clicks", true },
                 { "both clicks come before the panel redraws", false } };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        // The fixture's helpers all work on pid, so a new patient gives each round a plan that is
        // not accepted yet.
        pid = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("سعاد حداد") } });
        add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 100);
        showPlan();
        ScreenClicks clicks(window.get());
        QAbstractButton *accept = button(QStringLiteral("وافق المريض"));
        ASSERT_TRUE(accept);
        const QPoint spot = ScreenClicks::centreOf(accept);
        // The fake printer is shared by both rounds, so later checks compare with this count and
        // not with zero.
        const qsizetype printedBefore = fakes.printing->dialogJobs.size();
        if (way.redrawnBetween) {
            clicks.doubleClick(spot, [&] {
                settle();
                EXPECT_EQ(clicks.under(spot), button(QStringLiteral("طباعة عرض السعر")))
                    << "the quote's button is under the pointer now";
            });
        } else {
            // The double click goes to the window, not to the accept button, so the widget that
            // receives each part is picked by position, as with a real pointer. The spot is in
            // screen coordinates and has to be mapped first.
            QWindow *handle = window->windowHandle();
            QTest::mouseDClick(handle, Qt::LeftButton, {}, handle->mapFromGlobal(spot));
        }
        settle();
        EXPECT_EQ(planStatus(), QStringLiteral("accepted"));
        EXPECT_EQ(fakes.printing->dialogJobs.size(), printedBefore);
        EXPECT_EQ(shown<Pill>(QStringLiteral("acceptedPill")).size(), 1);

        // A click there a moment later prints the quote.
        clicks.later();
        clicks.click(spot);
        settle();
        EXPECT_EQ(fakes.printing->dialogJobs.size(), printedBefore + 1);
        // The page is taken off the stack so the next round opens its own panel on the same
        // starting screen.
        stack->pop();
        settle();
    }
}

// Where the text in a band of the panel ends on its left: the end side of a right-to-left page.
int inkEndsAt(const QImage &image, const QRect &band)
{
    // Columns are scanned from left to right, so the first dark pixel found is the leftmost one.
    // The band is clipped to the image, because pixelColor needs a position inside it.
    for (int x = std::max(0, band.left()); x <= std::min(image.width() - 1, band.right()); ++x) {
        for (int y = std::max(0, band.top()); y <= std::min(image.height() - 1, band.bottom()); ++y) {
            // Dark and without colour: text, not a border or a focus ring.
            const QColor pixel = image.pixelColor(x, y);
            // The brightest and darkest channels tell grey from colour: (40, 45, 55) counts as
            // text with a spread of 15, while (0, 0, 100) is dark enough but its spread of 100
            // rules it out.
            const int high = std::max({ pixel.red(), pixel.green(), pixel.blue() });
            const int low = std::min({ pixel.red(), pixel.green(), pixel.blue() });
            if (high < 120 && high - low < 24)
                return x;
        }
    }
    // No text in the band. Callers check for a result of at least 0 first, or two empty bands
    // would compare as equal.
    return -1;
}

TEST_F(DentalPlanTest, PricesAndTheDiscountEndAtOneEdge)
{
    add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 1500);
    add({ 26 }, QStringLiteral("crown"), QStringLiteral("done"), 3000);
    // Billing takes in the done crown and makes its price read-only, while the planned filling
    // keeps the plan open and its own price editable.
    work->dentalBill(pid, QStringLiteral("cash"));
    work->setDiscount(s(work->openPlan(pid)->value(QStringLiteral("id"))), 500);
    const struct
    {
        const char *name;
        bool canEdit;
    } members[] = { { "a doctor", true }, { "reception", false } };
    for (const auto &member : members) {
        SCOPED_TRACE(member.name);
        showPlan({}, member.canEdit);
        ASSERT_TRUE(plan->isRightToLeft());
        ASSERT_EQ(rowsShown(), 2);
        // The first price can be edited by a doctor; the second is billed, so it reads only.
        EXPECT_EQ(cellAt(0, PlanPanel::PriceColumn).kind,
                  member.canEdit ? Cell::Kind::Edit : Cell::Kind::Text);
        EXPECT_EQ(cellAt(1, PlanPanel::PriceColumn).kind, Cell::Kind::Text);
        // The discount is an editor for a doctor and plain text for reception. The cast gives both
        // branches one pointer type.
        QWidget *discount = member.canEdit
            ? static_cast<QWidget *>(plan->findChild<PriceCell *>(QStringLiteral("discountCell")))
            : plan->findChild<Text *>(QStringLiteral("discountText"));
        ASSERT_TRUE(discount && discount->isVisibleTo(plan));

        // Each price's band: its column across its row.
        const auto band = [&](int row) {
            // cellRect is in the viewport's coordinates but the image is of the whole panel, so
            // the corner is mapped. Trimming 4 pixels at top and bottom keeps the scan off the
            // row's edges: a cell 40 high is scanned over 32.
            const QRect cell = list()->cellRect(row, PlanPanel::PriceColumn);
            return QRect(list()->viewport()->mapTo(plan, cell.topLeft()), cell.size()).adjusted(0, 4, 0, -4);
        };
        const QRect column = band(0);
        // The discount sits outside the list, so its band borrows the price column's left and
        // width. All three scans then cover the same columns and their results can be compared.
        const QRect discountBand(column.left(), discount->mapTo(plan, QPoint()).y() + 2, column.width(),
                                 discount->height() - 4);
        const QImage image = plan->grab().toImage();
        const int editable = inkEndsAt(image, band(0));
        const int readOnly = inkEndsAt(image, band(1));
        const int cut = inkEndsAt(image, discountBand);
        ASSERT_GE(editable, 0);
        ASSERT_GE(readOnly, 0);
        ASSERT_GE(cut, 0);
        EXPECT_NEAR(editable, readOnly, 2);
        EXPECT_NEAR(cut, readOnly, 2);
        // At the column's end side: its left half.
        EXPECT_LT(readOnly, column.center().x());

        if (member.canEdit) {
            // The opened editor shows its text where the cell showed it.
            ASSERT_TRUE(openPrice(0));
            settle();
            // A new grab is needed, since the earlier image was taken before the editor opened.
            EXPECT_NEAR(inkEndsAt(plan->grab().toImage(), band(0)), editable, 2);
        }
        stack->pop();
        settle();
    }
}

} // namespace
