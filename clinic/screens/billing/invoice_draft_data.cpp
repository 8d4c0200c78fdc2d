/*
 * Keeps the lines of an unsaved invoice and does the arithmetic on them, reading typed amounts as
 * numbers only when a figure is needed.
 */
#include "invoice_draft_data.h"

#include "money.h"
#include "value.h"

QString amountInput(double amount)
{
    return Money::fmt(amount, false).remove(QLatin1Char(','));
}

void InvoiceDraft::addService(const Row &service)
{
    const QString id = s(service.value(QStringLiteral("id")));
    for (InvoiceLine &line : m_lines) {
        // A service without an id gets a line of its own each time. With an id, adding it twice
        // gives one line with qty 2 at the first price.
        if (!id.isEmpty() && line.serviceId == id) {
            line.qty = double(i(line.qty) + 1);
            return;
        }
    }
    InvoiceLine line;
    line.serviceId = id;
    line.name = s(service.value(QStringLiteral("name")));
    line.qty = 1;
    line.price = n(service.value(QStringLiteral("price")));
    m_lines << line;
}

bool InvoiceDraft::addFree(const QString &name, const QString &price)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    InvoiceLine line;
    line.name = trimmed;
    line.qty = 1;
    line.price = n(price);
    m_lines << line;
    return true;
}

void InvoiceDraft::remove(int index)
{
    if (index >= 0 && index < m_lines.size())
        m_lines.removeAt(index);
}

double InvoiceDraft::amount(const InvoiceLine &line)
{
    // The quantity is read as an integer first: 3 at 500 gives 1500.
    return line.price * double(i(line.qty));
}

double InvoiceDraft::total(const QString &discount) const
{
    double sum = 0;
    for (const InvoiceLine &line : m_lines)
        sum += amount(line);
    return sum - n(discount);
}

std::optional<double> InvoiceDraft::paidNow(const QString &text)
{
    // Blank and "0" differ: blank gives no amount, "0" gives an amount of zero.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return n(text);
}
