#pragma once

// The treatment-plan panel offscreen over the real store: a doctor's session with a patient,
// the panel built as the chart builds it, and helpers to add work and read it back.

#include "clinic/screens/dental/dental_data.h"
#include "clinic/screens/dental/dental_plan.h"
#include "clinic_screen_fixture.h"
#include "isolate.h"
#include "keyed_list.h"
#include "pdf_reader.h"
#include "pill.h"
#include "screen_clicks.h"
#include "text.h"
#include "toast_shown.h"

#include <algorithm>

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>

// Types text one key press at a time, Arabic digits included (QTest::keyClicks takes Latin
// characters only).
inline void typeInto(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class DentalPlanTest : public ClinicScreenTest
{
protected:
    void SetUp() override
    {
        ClinicScreenTest::SetUp();
        work = std::make_unique<DentalWork>(*clinic);
        pid = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("سعاد حداد") },
                                    { QStringLiteral("phone"), QStringLiteral("0999") } });
    }

    void TearDown() override
    {
        work.reset();
        ClinicScreenTest::TearDown();
    }

    Rows items() const
    {
        return db().q(
            QStringLiteral("SELECT * FROM cl_dental_items WHERE patient_id = ? AND deleted_at IS NULL "
                           "ORDER BY created_at, rowid"),
            { pid });
    }

    // Stands in for the chart: builds the panel and hands it the patient's items and open plan
    // again after every change of the store, on the next turn of the event loop (as a chart
    // whose load waits does).
    PlanPanel *showPlan(const QString &visitId = {}, bool canEdit = true)
    {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        plan = new PlanPanel(*clinic, pid, items(), work->openPlan(pid), visitId, canEdit,
                             row(QStringLiteral("cl_patients"), pid), page);
        column->addWidget(plan);
        column->addStretch(1);
        QObject::connect(&db(), &LocalDb::changed, plan, [this] {
            QMetaObject::invokeMethod(
                plan,
                [this] {
                    ++reloads;
                    plan->setData(items(), work->openPlan(pid), row(QStringLiteral("cl_patients"), pid));
                },
                Qt::QueuedConnection);
        });
        open(page);
        return plan;
    }

    QString add(const QList<int> &teeth, const QString &code, const QString &status,
                std::optional<double> price)
    {
        work->addDental(pid, teeth, code, QStringLiteral("both"), price, status, {});
        return s(items().constLast().value(QStringLiteral("id")));
    }

    template<typename W> QList<W *> shown(const QString &name = {}) const
    {
        QList<W *> found;
        for (W *widget : plan->findChildren<W *>(name)) {
            if (widget->isVisibleTo(plan) && plan->isVisible())
                found << widget;
        }
        return found;
    }

    QStringList texts(const QString &name) const
    {
        QStringList found;
        for (Text *text : shown<Text>(name))
            found << text->text();
        return found;
    }

    QString toastText() const { return toastShownIn(window.get()); }

    bool toastIsError() const { return errorToastShownIn(window.get()); }

    void press(QAbstractButton *target)
    {
        ASSERT_TRUE(target);
        QTest::mouseClick(target, Qt::LeftButton);
        settle();
    }

    // A double click as the button receives it: press, release, double click, release, with no
    // turn of the event loop in between (so the panel has not reloaded yet).
    void doublePress(QAbstractButton *target)
    {
        ASSERT_TRUE(target);
        const QPointF at = QRectF(target->rect()).center();
        const QPointF global = target->mapToGlobal(at);
        for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                         QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease }) {
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, at, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        }
        settle();
    }

    // The plan's rows: the list, a cell as drawn, and the rows shown.
    KeyedList *list() const { return plan->rows(); }
    const Cell &cellAt(int row, int col) const { return list()->model()->row(row).cells.at(col); }
    int rowsShown() const { return plan->isVisible() && list()->isVisibleTo(plan) ? list()->rowCount() : 0; }
    // The rows whose cell in a shown column is of a kind.
    QList<int> rowsWith(int col, Cell::Kind kind) const
    {
        QList<int> found;
        if (list()->isColumnHidden(col))
            return found;
        for (int r = 0; r < rowsShown(); ++r) {
            if (cellAt(r, col).kind == kind)
                found << r;
        }
        return found;
    }
    QStringList priceTexts() const
    {
        QStringList found;
        for (int r : rowsWith(PlanPanel::PriceColumn, Cell::Kind::Text))
            found << cellAt(r, PlanPanel::PriceColumn).text;
        return found;
    }
    // Where a cell is, in the list's viewport and on the screen.
    QPoint spotOf(int row, int col) const { return list()->cellRect(row, col).center(); }
    QPoint screenSpot(int row, int col) const { return list()->viewport()->mapToGlobal(spotOf(row, col)); }
    void pressCell(int row, int col)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, spotOf(row, col));
        settle();
    }
    // A double click on a cell as the list receives it, with no turn of the event loop between.
    void doublePressCell(int row, int col)
    {
        const QPointF at = spotOf(row, col);
        const QPointF global = list()->viewport()->mapToGlobal(at);
        for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                         QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease }) {
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, at, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(list()->viewport(), &event);
        }
        settle();
    }
    // Clicks a row's price and gives its editor.
    PriceCell *openPrice(int row)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, spotOf(row, PlanPanel::PriceColumn));
        auto *editor = qobject_cast<PriceCell *>(list()->editor());
        return editor && editor->isVisible() ? editor : nullptr;
    }

    QString planStatus() const
    {
        const std::optional<Row> open = work->openPlan(pid);
        return open ? s(open->value(QStringLiteral("status"))) : QString();
    }

    // The confirmation shown over the window, or null.
    QDialog *confirmation() const
    {
        auto *dialog = window->findChild<QDialog *>(QStringLiteral("confirmDialog"));
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }

    std::unique_ptr<DentalWork> work;
    QString pid;
    PlanPanel *plan = nullptr;
    int reloads = 0;
};
