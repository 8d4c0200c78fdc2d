#pragma once

#include "clinic/repo.h"

#include <QList>
#include <QString>

// An amount as a number input holds it: the currency's places, no symbol and no grouping
// separator (12,500 becomes "12500").
QString amountInput(double amount);

// The lines of an invoice being written, in the order they were added, and the dialog's
// arithmetic. The stored figures are Clinic::charge's; this is only what the dialog shows.
class InvoiceDraft
{
public:
    const QList<InvoiceLine> &lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }

    // A service's line: one more of it when it is already on the invoice.
    void addService(const Row &service);
    // A line typed by hand (qty 1, an empty or unreadable price is 0). False, and nothing is
    // added, when the trimmed name is empty.
    bool addFree(const QString &name, const QString &price);
    void remove(int index);

    // A line's amount: its price times its whole quantity.
    static double amount(const InvoiceLine &line);
    // The sum of the line amounts minus the discount text read as a number; not rounded,
    // and negative when the discount is larger than the sum.
    double total(const QString &discount) const;
    // The paid-now amount to save: none (fully paid) when the text is blank.
    static std::optional<double> paidNow(const QString &text);

private:
    QList<InvoiceLine> m_lines;
};
