#pragma once

#include "clinic/repo.h"
#include "clinic/screens/billing/invoice_draft_data.h"

#include <QWidget>

class ChoiceChips;
class Field;
class QPushButton;
class QVBoxLayout;
class Text;

// The content of the invoice dialog: the active services as chips, the free line, the lines
// added so far, discount and paid-now, the payment method and the live total. It updates in
// place after every change, so focus and typed text stay where they are. The total's row is
// for the dialog to show under its scrolling body (totalBar), so that it stays in view.
class ChargeForm : public QWidget
{
    Q_OBJECT
public:
    ChargeForm(const Clinic &clinic, Rows services, QWidget *parent = nullptr);

    const InvoiceDraft &draft() const { return m_draft; }
    QString method() const { return m_method; }
    QString discountText() const;
    QString paidText() const;

    // The total the dialog shows (the stored one is the repository's).
    double total() const { return m_draft.total(discountText()); }

    Field *freeName() const { return m_freeName; }
    Field *freePrice() const { return m_freePrice; }
    QPushButton *addButton() const { return m_add; }
    Field *discountField() const { return m_discount; }
    Field *paidField() const { return m_paid; }
    ChoiceChips *methodChips() const { return m_methods; }
    Text *totalText() const { return m_total; }
    QWidget *totalBar() const { return m_totalBar; }
    QWidget *linesBox() const { return m_linesBox; }
    // The services' action chips (null when there is no active service); chip keys are row indexes.
    ChoiceChips *serviceChips() const { return m_serviceChips; }

Q_SIGNALS:
    // A line was added or removed.
    void linesChanged();

private:
    void addFree();
    void refresh();
    void showLines();

    Rows m_services;
    InvoiceDraft m_draft;
    QString m_method = QStringLiteral("cash");
    ChoiceChips *m_serviceChips = nullptr;
    Field *m_freeName;
    Field *m_freePrice;
    QPushButton *m_add;
    QWidget *m_linesBox;
    QVBoxLayout *m_lines;
    Field *m_discount;
    Field *m_paid;
    ChoiceChips *m_methods;
    QWidget *m_totalBar;
    Text *m_total;
};
