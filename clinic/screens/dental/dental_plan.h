#pragma once

#include "print.h"
#include "value.h"

#include <functional>
#include <optional>

#include <QCoroTask>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

class Clinic;
class KeyedList;
class Pill;
class QComboBox;
class QSpacerItem;
class QPushButton;
class QVBoxLayout;
class Text;
struct KeyedRow;

// An inline price editor (_PriceCell): a compact number input that starts with the stored
// value (at the currency's decimals, without grouping; empty for 0). Enter
// hands the typed number to the save action; leaving the input hands it on only
// when it differs from the value shown.
class PriceCell : public QLineEdit
{
    Q_OBJECT
public:
    PriceCell(double value, std::function<void(double)> save, QWidget *parent = nullptr);

    double value() const { return m_value; }
    // A new stored value. The text follows it unless the input is being edited.
    void setValue(double value);
    void setSave(std::function<void(double)> save) { m_save = std::move(save); }

    // The text a value starts as.
    static QString textOf(double value);

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    double typed() const;
    void alignToEnd();

    double m_value;
    double m_shown; // the number the text started as
    std::function<void(double)> m_save;
};

// The treatment-plan panel (_Plan) under a patient's dental chart: the open plan's work
// with prices, the patient's acceptance, the discount and total, the printed
// quote, and the billing of finished work that no invoice covers yet. The chart
// hands it the patient's items (every item not deleted, oldest first) and the
// open plan on every reload. The plan's work is a painted list keyed by item: a
// reload redraws only the rows whose item changed. Without plan work and
// without unbilled work it is hidden.
class PlanPanel : public QWidget
{
    Q_OBJECT
public:
    // The columns of a plan row.
    enum Column { DotColumn, TitleColumn, StatusColumn, PriceColumn, DoneColumn, UndoColumn };
    static constexpr int priceWidth = 110;

    PlanPanel(Clinic &clinic, const QString &patientId, const Rows &items, const std::optional<Row> &plan,
              const QString &visitId, bool canEdit, const Row &patient, QWidget *parent = nullptr);

    // The chart's reload: redraws in place and lets presses through again.
    void setData(const Rows &items, const std::optional<Row> &plan, const Row &patient);
    // The member's edit rights changed: redraws with or without the edit
    // controls.
    void setCanEdit(bool canEdit);
    bool canEdit() const { return m_canEdit; }

    // The plan's work and the unbilled work as last drawn.
    const Rows &planItems() const { return m_planItems; }
    const Rows &unbilled() const { return m_unbilled; }
    // The list of the plan's work, one row per item (keyed by the item's id).
    KeyedList *rows() const { return m_list; }
    // Whether a write of the panel waits for its reload (presses are ignored
    // meanwhile).
    bool isWaiting() const { return m_waiting; }
    // Whether a bill waits for its sync (presses of the bill are ignored
    // meanwhile).
    bool isBilling() const { return m_billing; }

private:
    void buildHeader(QVBoxLayout *column);
    void buildTotals(QVBoxLayout *column);
    void buildStrip(QVBoxLayout *column);
    void draw();
    void drawRows();
    void drawTotals();
    void drawStrip();
    KeyedRow rowOf(const Row &item, bool invoiced);
    // Lines the discount and the total up with the prices' column.
    void alignTotals();
    // Runs a write of the panel. Presses wait until its reload is drawn, or go
    // through at once when it changed nothing; a refusal is told in an error
    // toast.
    void write(const std::function<void()> &action, bool guarded = true);
    // Done work returns to the plan at once; anything else is deleted, which
    // cannot be undone, so the doctor is asked first.
    QCoro::Task<void> takeBack(Row item);
    // Bills the unbilled work after a sync has brought in what other computers
    // billed (or failed to, offline); presses wait meanwhile.
    QCoro::Task<void> bill();
    QCoro::Task<void> print();

    // A plan row as last built, reused while its item, billing and edit rights
    // stay the same.
    struct BuiltRow
    {
        Row item;
        bool invoiced = false;
        bool canEdit = false;
        QSharedPointer<KeyedRow> row;
    };

    Clinic &m_clinic;
    QString m_patientId;
    QString m_visitId;
    bool m_canEdit;
    Rows m_items;
    std::optional<Row> m_plan;
    Row m_patient;
    Rows m_planItems;
    Rows m_unbilled;
    QSet<QString> m_freed; // items whose invoice was deleted here: unbilled again
    bool m_waiting = false;
    bool m_billing = false;
    int m_changes = 0;

    Pill *m_acceptedPill = nullptr;
    QPushButton *m_print = nullptr;
    QPushButton *m_accept = nullptr;
    KeyedList *m_list = nullptr;
    QHash<QString, BuiltRow> m_built;
    QWidget *m_totals = nullptr;
    QWidget *m_discountSlot = nullptr;
    QSpacerItem *m_discountTrail = nullptr;
    QSpacerItem *m_totalTrail = nullptr;
    PriceCell *m_discountCell = nullptr;
    Text *m_discountText = nullptr;
    Text *m_total = nullptr;
    QWidget *m_strip = nullptr;
    Text *m_unbilledText = nullptr;
    QLineEdit *m_paid = nullptr;
    QComboBox *m_method = nullptr;
    QPushButton *m_bill = nullptr;
};

// The plan as a price quote on paper.
PrintDoc planQuoteDoc(const Row &patient, const Rows &planItems, double discount);
// Prints the quote on A4; completes when the print job is handed over.
QCoro::Task<void> printPlan(Clinic &clinic, Row patient, Rows planItems, double discount,
                            QPointer<QWidget> context = {});
