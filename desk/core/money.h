#pragma once

#include <QString>
#include <QVariant>

// Amounts in the workspace's currency.
class Money
{
public:
    static QString currency; // current currency code; the desk sets it from the workspace
    static QString symbol(); // symbol of the current currency, or the code itself
    static int decimals(); // 0 for SYP, IQD and LBP, else 2
    static double round(double amount); // to decimals() places, halves away from zero (on the decimal value)
    static QString fmt(const QVariant &amount, bool sym = true); // "1,500 ل.س", "12.50 $"
};
