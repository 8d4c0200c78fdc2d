// Pictures of the cash day, the services page and the money dialogs on the demo clinic.
// With HALVORA_SCREENS set to a folder, they are saved there (scripts/screens).
#include "clinic/screens/billing/billing_screen.h"
#include "clinic/screens/billing/invoice_view.h"
#include "demo_clinic_fixture.h"
#include "widgets/live.h"
#include "widgets/pagestack.h"

#include <QDialog>
#include <QPainter>

class BillingGallery : public DemoClinicTest
{
protected:
    // The window with the dialog that shows over it, at both sizes.
    void pictureWithDialog(const QString &name)
    {
        const QString folder = qEnvironmentVariable("HALVORA_SCREENS");
        for (const QSize size : { QSize(1100, 680), QSize(1360, 860) }) {
            root->resize(size);
            QCoreApplication::processEvents();
            QImage image = root->grab().toImage();
            ASSERT_FALSE(image.isNull());
            QDialog *dialog = nullptr;
            for (QDialog *candidate : root->findChildren<QDialog *>()) {
                if (candidate->isVisible())
                    dialog = candidate;
            }
            if (dialog) {
                dialog->adjustSize();
                QCoreApplication::processEvents();
                QPainter painter(&image);
                painter.fillRect(QRect(QPoint(0, 0), size), QColor(0, 0, 0, 70));
                const QImage sheet = dialog->grab().toImage();
                const QSize shown = sheet.size() / sheet.devicePixelRatio();
                painter.drawImage(QRect(QPoint((size.width() - shown.width()) / 2,
                                               qMax(0, (size.height() - shown.height()) / 2)),
                                        shown),
                                  sheet);
            }
            if (!folder.isEmpty())
                image.save(QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(name).arg(size.width())));
        }
    }

    template<typename T> T *top(PageStack *stack)
    {
        T *page = stack ? qobject_cast<T *>(stack->top()) : nullptr;
        if (!page && stack)
            page = stack->top()->findChild<T *>();
        return page;
    }

    static void closeDialogs(QWidget *root)
    {
        for (QDialog *dialog : root->findChildren<QDialog *>()) {
            if (dialog->isVisible())
                dialog->reject();
        }
        QCoreApplication::processEvents();
    }
};

TEST_F(BillingGallery, CashDayAndInvoice)
{
    openDemo();
    PageStack *stack = openEntry(QStringLiteral("الصندوق والفواتير"));
    auto *screen = top<BillingScreen>(stack);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->body()->content() != nullptr; }, 5000));
    picture(QStringLiteral("billing-cash-day"));

    screen->previousDay();
    QCoreApplication::processEvents();
    picture(QStringLiteral("billing-cash-day-yesterday"));
    screen->nextDay();

    const Rows invoices = CashDay::load(Clinic(*desk), screen->day()).invoices;
    ASSERT_FALSE(invoices.isEmpty());
    showInvoice(screen, Clinic(*desk), s(invoices.last().value(QStringLiteral("id"))));
    QCoreApplication::processEvents();
    pictureWithDialog(QStringLiteral("billing-invoice-view"));
    closeDialogs(root);
}
