/*
 * Works on amounts as decimal text, so that rounding and display agree. Both round and fmt go
 * through roundedDecimal, with the number of places usually taken from the currency table. They
 * read the one shared currency code at each call, so changing it affects later results only. A
 * code outside the table still works, with two decimals and the code itself as symbol.
 */
#include "money.h"

#include "value.h"

#include <cmath>

#include <QLocale>

QString Money::currency = QStringLiteral("SYP");

namespace {
struct CurrencyInfo
{
    const char16_t *code;
    const char16_t *symbol;
    int decimals;
};

constexpr CurrencyInfo currencies[] = {
    { u"SYP", u"ل.س", 0 }, { u"USD", u"$", 2 },   { u"ILS", u"₪", 2 },   { u"JOD", u"د.أ", 2 },
    { u"TRY", u"₺", 2 },   { u"EUR", u"€", 2 },   { u"SAR", u"ر.س", 2 }, { u"IQD", u"د.ع", 0 },
    { u"EGP", u"ج.م", 2 }, { u"LBP", u"ل.ل", 0 },
};

const CurrencyInfo *findCurrency(const QString &code)
{
    for (const CurrencyInfo &info : currencies) {
        if (code == QStringView(info.code))
            return &info;
    }
    return nullptr;
}

// The amount rounded to `places` fraction digits, halves away from zero, as plain decimal
// digits ("-1234.50"). The rounding works on the shortest decimal text that reads back as
// the same double, so 1.005 (stored as 1.00499999...) rounds to 1.01 as a person expects.
QString roundedDecimal(double amount, int places)
{
    if (!std::isfinite(amount))
        amount = 0;
    const QString text = QString::number(std::fabs(amount), 'f', QLocale::FloatingPointShortest);
    const qsizetype dot = text.indexOf(u'.');
    QString whole = dot < 0 ? text : text.left(dot);
    QString fraction = dot < 0 ? QString() : text.mid(dot + 1);

    bool roundUp = false;
    if (fraction.size() > places) {
        // The first dropped digit alone decides: at two places 2.345 goes up, while 2.3449 drops
        // "49" and stays 2.34.
        roundUp = fraction.at(places) >= u'5';
        fraction.truncate(places);
    }
    fraction = fraction.leftJustified(places, u'0');

    QString digits = whole + fraction;
    // The carry runs left through nines and across the point: 9.995 at two places is "999", turns
    // into "000" with k at -1, and the prepended 1 gives "1000", split below into 10 and 00.
    if (roundUp) {
        qsizetype k = digits.size() - 1;
        for (; k >= 0; --k) {
            if (digits.at(k) == u'9') {
                digits[k] = u'0';
            } else {
                digits[k] = QChar(digits.at(k).unicode() + 1);
                break;
            }
        }
        if (k < 0)
            digits.prepend(u'1');
    }
    whole = digits.left(digits.size() - places);
    fraction = digits.right(places);

    // An amount that rounds to nothing loses its sign: -0.001 at two places gives 0.00.
    const bool zero = digits.count(u'0') == digits.size();
    QString result = whole;
    if (places > 0)
        result += u'.' + fraction;
    if (amount < 0 && !zero)
        result.prepend(u'-');
    return result;
}
} // namespace

QString Money::symbol()
{
    const CurrencyInfo *info = findCurrency(currency);
    return info ? QString::fromUtf16(info->symbol) : currency;
}

int Money::decimals()
{
    const CurrencyInfo *info = findCurrency(currency);
    return info ? info->decimals : 2;
}

double Money::round(double amount)
{
    return roundedDecimal(amount, decimals()).toDouble();
}

QString Money::fmt(const QVariant &amount, bool sym)
{
    const double value = n(amount);
    // Wholeness is judged before rounding: in USD 12 shows as "12", but 11.999 as "12.00".
    const int places = value == std::floor(value) ? 0 : decimals();
    const QString plain = roundedDecimal(value, places);

    const bool negative = plain.startsWith(u'-');
    const QString digits = negative ? plain.mid(1) : plain;
    const qsizetype dot = digits.indexOf(u'.');
    const QString whole = dot < 0 ? digits : digits.left(dot);

    QString grouped;
    grouped.reserve(whole.size() + whole.size() / 3);
    for (qsizetype k = 0; k < whole.size(); ++k) {
        // A comma goes where a multiple of three digits remains, in "1500" before the 5. The sign
        // is already off, so it isn't counted as a digit.
        if (k > 0 && (whole.size() - k) % 3 == 0)
            grouped.append(u',');
        grouped.append(whole.at(k));
    }
    QString result
        = (negative ? QStringLiteral("-") : QString()) + grouped + (dot < 0 ? QString() : digits.mid(dot));
    if (sym)
        result += u' ' + symbol();
    return result;
}
