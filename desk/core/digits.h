#pragma once

#include <QString>

// Arabic-Indic and Extended Arabic-Indic digits to Latin digits; everything else unchanged.
QString latinDigits(const QString &text);
// The digits of a text alone, as Latin digits: "٠٩٤٤ 123-456" gives "0944123456".
QString digitsOnly(const QString &text);
// Search form of a text (Latin digits, lower case, alef/teh marbuta/alef maksura folded, no vowel marks).
QString fold(const QString &text);

// Search texts of the drug catalogue.
class DrugSearch
{
public:
    static QString normalize(const QString &text);
    static QString skeleton(const QString &text); // phonetic skeleton: "panadol" and "بنادول" give "bndl"
    static bool hasArabic(const QString &text); // any character of U+0600..U+06FF
};
