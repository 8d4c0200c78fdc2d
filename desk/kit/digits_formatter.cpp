/*
 * Both validators rewrite the edited text in place through apply(), or reject the whole edit so
 * that the input keeps its previous text. The order inside each format() matters: digits and
 * separators are mapped to their Latin forms first and filtered second, because digitsAnd() drops
 * whatever has not been mapped by then.
 */
#include "digits_formatter.h"

#include "digits.h"

namespace {

// The text with only its Latin digits and the one separator left.
QString digitsAnd(const QString &text, QChar separator)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == separator)
            kept.append(c);
    }
    return kept;
}

// Shows the filtered text with the cursor at its end, or refuses the edit.
QValidator::State apply(const std::optional<QString> &shown, QString &input, int &pos)
{
    if (!shown)
        return QValidator::Invalid;
    input = *shown;
    pos = int(input.size());
    // Acceptable is given even for an empty text or a lone ".", so QLineEdit still emits
    // returnPressed for them.
    return QValidator::Acceptable;
}

} // namespace

std::optional<QString> DigitsFormatter::format(const QString &edited)
{
    QString text = latinDigits(edited);
    // Mapped before the filter: "12٫5" becomes "12.5", where filtering first would leave 125.
    text.replace(QChar(0x066b), QLatin1Char('.'));
    QString kept = digitsAnd(text, QLatin1Char('.'));
    if (kept.count(QLatin1Char('.')) > 1)
        return std::nullopt;
    return kept;
}

QValidator::State DigitsFormatter::validate(QString &input, int &pos) const
{
    return apply(format(input), input, pos);
}

std::optional<QString> DateFilter::format(const QString &edited)
{
    QString text = latinDigits(edited);
    text.replace(QLatin1Char('/'), QLatin1Char('-'));
    QString kept = digitsAnd(text, QLatin1Char('-'));
    // Ten characters fit "2024-05-31". Only the length is checked, so "1--2" passes too.
    if (kept.size() > 10)
        return std::nullopt;
    return kept;
}

QValidator::State DateFilter::validate(QString &input, int &pos) const
{
    return apply(format(input), input, pos);
}
