// Every page of the clinic on the demo clinic, in the program's smallest window (1100 × 680)
// and at its usual size (1360 × 860): no text it shows is cut or pushed out of sight, except
// where a name may be cut (marked "mayElide").
#include "clinic/edition/main.h"
#include "clinic/repo.h"
#include "clinic/screens/appointments/book_dialog.h"
#include "clinic/screens/billing/billing_screen.h"
#include "clinic/screens/billing/charge_dialog.h"
#include "clinic/screens/dental/dental_flat.h"
#include "clinic/screens/patients/patient_screen.h"
#include "clinic/screens/patients/patients_screen.h"
#include "clinic/screens/today/today_screen.h"
#include "clinic/screens/visit/rx_row.h"
#include "clinic/screens/visit/visit_screen.h"
#include "data_list.h"
#include "demo_clinic_fixture.h"
#include "error_box.h"
#include "field.h"
#include "fit_walk.h"
#include "form_dialog.h"
#include "live.h"
#include "search_box.h"
#include "settings_screen.h"
#include "text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

namespace {

class PageFit : public DemoClinicTest
{
protected:
    // The clinic's screens as the program has them: the dental chart in the visit and the
    // patient file, the report and gum chart panels.
    void SetUp() override
    {
        DemoClinicTest::SetUp();
        installClinicSlots();
    }

    void TearDown() override
    {
        closeDialogs();
        settleAll();
        DemoClinicTest::TearDown();
    }

    // The walk at both sizes; an empty list when everything shows whole.
    QStringList walk() { return cutTextsAtSizes(root, programSizes()); }

    static QAbstractButton *shownButton(QWidget *in, const QString &text)
    {
        for (QAbstractButton *candidate : in->findChildren<QAbstractButton *>()) {
            if (candidate->isVisible() && candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }

    QString idOf(const QString &sql, const QVariantList &params) const
    {
        return s(desk->db().one(sql, params).value_or(Row {}).value(QStringLiteral("id")));
    }

    // The dental chart's faces stay large enough to tap at both sizes, and the chart is drawn
    // across its whole width, not cut at its column's edge.
    void expectTappableFaces(QWidget *page)
    {
        for (const QSize size : programSizes()) {
            root->resize(size);
            settleAll();
            int shown = 0;
            for (FlatChart *chart : page->findChildren<FlatChart *>()) {
                if (!chart->isVisible())
                    continue;
                ++shown;
                const QRectF face = chart->faceRect(11, QStringLiteral("O"));
                EXPECT_GE(face.width(), 10) << size.width();
                EXPECT_GE(face.height(), 10) << size.width();
                QWidget *column = chart->parentWidget();
                while (column && !qobject_cast<QScrollArea *>(column))
                    column = column->parentWidget();
                ASSERT_TRUE(column);
                const QWidget *viewport = static_cast<QScrollArea *>(column)->viewport();
                const int left = chart->mapTo(viewport, QPoint(0, 0)).x();
                EXPECT_GE(left, 0) << size.width();
                EXPECT_LE(left + chart->width(), viewport->width()) << size.width();
            }
            EXPECT_GT(shown, 0) << "no dental chart at " << size.width();
        }
    }

    std::unique_ptr<Clinic> clinic;
};

#define EXPECT_NOTHING_CUT(list) EXPECT_TRUE((list).isEmpty()) << (list).join(QLatin1Char('\n')).toStdString()

TEST_F(PageFit, TodayBoard)
{
    openDemo();
    PageStack *stack = openEntry(QStringLiteral("اليوم"));
    ASSERT_TRUE(stack && qobject_cast<TodayScreen *>(stack->top()));
    settleAll();
    EXPECT_NOTHING_CUT(walk());

    // What a patient owes reads whole, on one line, on the cards at both sizes.
    for (const QSize size : programSizes()) {
        SCOPED_TRACE(size.width());
        root->resize(size);
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        QList<Text *> owed;
        for (Text *line : root->findChildren<Text *>(QStringLiteral("cardOwes"))) {
            if (line->isVisible())
                owed << line;
        }
        ASSERT_FALSE(owed.isEmpty());
        for (Text *line : owed) {
            SCOPED_TRACE(line->text().toStdString());
            EXPECT_EQ(line->shownText(), line->text());
            const QFontMetricsF metrics(line->style().font);
            EXPECT_LE(metrics.horizontalAdvance(line->text()), line->width());
            EXPECT_LT(line->height(), 2 * metrics.height());
        }
    }
}

TEST_F(PageFit, AppointmentsGrid)
{
    openDemo();
    PageStack *stack = openEntry(QStringLiteral("المواعيد"));
    auto *screen = stack ? qobject_cast<TodayScreen *>(stack->top()) : nullptr;
    ASSERT_TRUE(screen && screen->grid());
    settleAll();
    EXPECT_NOTHING_CUT(walk());
}

TEST_F(PageFit, BookingDialogWithNotes)
{
    openDemo();
    PageStack *stack = openEntry(QStringLiteral("اليوم"));
    ASSERT_TRUE(stack);
    QAbstractButton *book = shownButton(stack, QStringLiteral("حجز موعد"));
    ASSERT_TRUE(book);
    QTest::mouseClick(book, Qt::LeftButton);
    auto *dialog = shownDialog<BookDialog>(QStringLiteral("bookDialog"));
    ASSERT_TRUE(dialog);
    dialog->notes()->setText(QStringLiteral("يحضر صورة الأشعة السابقة"));
    settleAll();
    EXPECT_NOTHING_CUT(walk());
    // The notes field, the error line and the buttons show without scrolling at the smallest
    // size: each lies inside the window and inside what the dialog's body shows.
    root->resize(programSizes().first());
    settleAll();
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton); // no patient: the error shows
    settleAll();
    // The body asks for its whole height (the times' rows included) and gets it: nothing to
    // scroll.
    auto *body = dialog->findChild<QScrollArea *>();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->verticalScrollBar()->maximum(), 0);
    const QRect window = root->rect();
    for (QWidget *part : QList<QWidget *> { dialog->notes(), dialog->saveButton(), dialog->errorBox() }) {
        ASSERT_TRUE(part->isVisible()) << part->objectName().toStdString();
        const QRect at(part->mapTo(root, QPoint(0, 0)), part->size());
        EXPECT_TRUE(window.contains(at)) << part->objectName().toStdString();
        EXPECT_FALSE(part->visibleRegion().isEmpty()) << part->objectName().toStdString();
        EXPECT_EQ(part->visibleRegion().boundingRect().height(), part->height())
            << part->objectName().toStdString();
    }
}

TEST_F(PageFit, VisitWithThreePrescriptionLines)
{
    openDemo();
    const QString visitId
        = idOf(QStringLiteral("SELECT v.id FROM cl_visits v JOIN cl_patients p ON p.id = v.patient_id "
                              "WHERE p.name = ? AND v.status = 'open' ORDER BY v.started_at DESC"),
               { QStringLiteral("فاطمة حسن الزين") });
    ASSERT_FALSE(visitId.isEmpty());
    PageStack *stack = openEntry(QStringLiteral("اليوم"));
    ASSERT_TRUE(stack);
    clinic = std::make_unique<Clinic>(*desk);
    auto *page = new VisitScreen(*clinic, visitId);
    stack->push(page);
    settleAll();
    ASSERT_TRUE(page->isLoaded());
    while (page->rows().size() < 3) {
        QAbstractButton *add = shownButton(page, QStringLiteral("سطر"));
        ASSERT_TRUE(add);
        QTest::mouseClick(add, Qt::LeftButton);
        settleAll();
    }
    page->rows().last()->nameEdit()->setText(QStringLiteral("Bisoprolol 5 mg"));
    settleAll();
    EXPECT_NOTHING_CUT(walk());

    expectTappableFaces(page);
}

TEST_F(PageFit, PatientsList)
{
    openDemo();
    PageStack *stack = openEntry(QStringLiteral("المرضى"));
    ASSERT_TRUE(stack && qobject_cast<PatientsScreen *>(stack->top()));
    settleAll();
    EXPECT_NOTHING_CUT(walk());
}

TEST_F(PageFit, PatientFile)
{
    openDemo();
    PageStack *stack = openEntry(QStringLiteral("المرضى"));
    auto *list = stack ? qobject_cast<PatientsScreen *>(stack->top()) : nullptr;
    ASSERT_TRUE(list);
    list->searchBox()->setText(QStringLiteral("أحمد محمود"));
    settleAll();
    DataList *table = list->table();
    ASSERT_TRUE(QTest::qWaitFor([table] { return table->model()->rowCount() > 0; }, 5000));
    const QRect at = table->view()->visualRect(table->model()->index(0));
    QTest::mouseClick(table->view()->viewport(), Qt::LeftButton, {}, at.center());
    settleAll();
    ASSERT_TRUE(qobject_cast<PatientScreen *>(stack->top()));
    EXPECT_NOTHING_CUT(walk());
    expectTappableFaces(stack->top());
}

TEST_F(PageFit, CashDay)
{
    openDemo();
    PageStack *stack = openEntry(QStringLiteral("الصندوق والفواتير"));
    auto *screen = stack ? qobject_cast<BillingScreen *>(stack->top()) : nullptr;
    ASSERT_TRUE(screen);
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->body()->content() != nullptr; }, 5000));
    settleAll();
    EXPECT_NOTHING_CUT(walk());
}

TEST_F(PageFit, InvoiceDialog)
{
    openDemo();
    PageStack *stack = openEntry(QStringLiteral("الصندوق والفواتير"));
    auto *screen = stack ? qobject_cast<BillingScreen *>(stack->top()) : nullptr;
    ASSERT_TRUE(screen);
    chargeDialog(screen, Clinic(*desk), patientNamed(QStringLiteral("فاطمة حسن الزين")));
    auto *dialog = shownDialog<FormDialog>(QStringLiteral("chargeDialog"));
    ASSERT_TRUE(dialog);
    settleAll();
    EXPECT_NOTHING_CUT(walk());
}

TEST_F(PageFit, Settings)
{
    openDemo();
    PageStack *stack = openEntry(QStringLiteral("إعدادات البرنامج"));
    ASSERT_TRUE(stack && qobject_cast<SettingsScreen *>(stack->top()));
    settleAll();
    EXPECT_NOTHING_CUT(walk());
}

// The shell's quiet texts (the side bar's section headings and its entries' keys) are drawn
// in the muted grey, dark enough to read, not in the lighter grey kept for hints.
TEST_F(PageFit, ShellQuietTextsAreMutedNotHintGrey)
{
    openDemo();
    settleAll();
    const QRegularExpression keyPattern(QStringLiteral("^(Ctrl|Alt|Shift|Meta|F\\d)"));
    QList<Text *> quiet;
    for (Text *text : root->findChildren<Text *>()) {
        if (text->isVisible() && !text->text().isEmpty()
            && (text->objectName() == QStringLiteral("navSection")
                || keyPattern.match(text->text()).hasMatch()))
            quiet << text;
    }
    ASSERT_FALSE(quiet.isEmpty());
    // The darkest pixel of a glyph is the text's colour (or a little lighter where a stem
    // falls between pixels); the hint grey would leave every pixel at 0xa5 or above.
    for (Text *text : quiet) {
        const QImage image = root->grab(QRect(text->mapTo(root, QPoint(0, 0)), text->size())).toImage();
        int darkest = 255;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                darkest = qMin(darkest, qGray(image.pixel(x, y)));
        }
        EXPECT_GE(darkest, qGray(Theme::muted.rgb()) - 8) << text->text().toStdString();
        EXPECT_LE(darkest, 0x90) << text->text().toStdString();
    }
}

} // namespace
