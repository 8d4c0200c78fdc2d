/*
 * Validators that rewrite the typed text into its plain form instead of only judging it; format()
 * does the work and validate() puts its result back.
 */
#include "digitsformatter.h"

#include "digits.h"

std::optional<QString> DigitsFormatter::format(const QString &edited)
{
    QString text = latinDigits(edited);
    // The Arabic decimal separator must become a point before the loop, which would drop it.
    text.replace(QChar(0x066b), QLatin1Char('.'));
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : std::as_const(text)) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.'))
            kept.append(c);
    }
    // "1,250.5" becomes "1250.5", but "1.2.5" is refused.
    if (kept.count(QLatin1Char('.')) > 1)
        return std::nullopt;
    return kept;
}

QValidator::State DigitsFormatter::validate(QString &input, int &pos) const
{
    const auto shown = format(input);
    if (!shown)
        return Invalid;
    input = *shown;
    // The text may have become shorter, so the cursor goes to its end.
    pos = int(input.size());
    return Acceptable;
}

std::optional<QString> DateFilter::format(const QString &edited)
{
    QString text = latinDigits(edited);
    text.replace(QLatin1Char('/'), QLatin1Char('-'));
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : std::as_const(text)) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-'))
            kept.append(c);
    }
    // Ten characters fit "2024-05-01"; shorter or impossible dates pass too, as only characters
    // and length are checked.
    if (kept.size() > 10)
        return std::nullopt;
    return kept;
}

QValidator::State DateFilter::validate(QString &input, int &pos) const
{
    const auto shown = format(input);
    if (!shown)
        return Invalid;
    input = *shown;
    pos = int(input.size());
    return Acceptable;
}
