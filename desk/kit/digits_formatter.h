#pragma once

#include <optional>

#include <QValidator>

// The input filter of number fields: Arabic-Indic digits become Latin digits, "٫" becomes
// ".", every other character but digits and "." is removed, and an edit that would give a
// second "." is refused (the text stays as it was). The cursor goes to the end.
class DigitsFormatter : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;

    // The text to show after an edit, or nothing when the edit is refused.
    static std::optional<QString> format(const QString &edited);

    State validate(QString &input, int &pos) const override;
};

// The input filter of date fields: Latin digits, "/" becomes "-", everything but digits and
// "-" is removed, and an edit giving more than 10 characters is refused.
class DateFilter : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;

    static std::optional<QString> format(const QString &edited);

    State validate(QString &input, int &pos) const override;
};
