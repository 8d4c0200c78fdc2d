/*
 * Turns text into forms that can be compared despite differences in spelling. fold() and
 * DrugSearch::normalize() both start from latinDigits() and unify Arabic letter variants;
 * normalize() goes further and also squeezes white space. DrugSearch::skeleton() builds on
 * normalize(): it reduces each word to Latin consonants and digits, by one of two routes depending
 * on its script, so that an Arabic and a Latin spelling of a name can meet.
 */
#include "digits.h"

#include <QStringList>

namespace {
bool isVowelMark(char16_t c)
{
    return c >= 0x064B && c <= 0x0652;
}

bool isLatinLetterOrDigit(QChar c)
{
    // Knows lower case only; the skeleton functions rely on normalize() having lowered the text
    // first.
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// Latin letter of an Arabic consonant, or 0 for letters that carry no consonant sound.
char16_t consonant(char16_t c)
{
    // Letters with close sounds share one Latin letter on purpose, and latinSkeleton() must map to
    // the same set or the two scripts stop matching.
    switch (c) {
    case u'ب':
    case u'پ':
        return u'b';
    case u'ت':
    case u'ط':
        return u't';
    case u'ث':
    case u'ذ':
    case u'ز':
    case u'س':
    case u'ش':
    case u'ص':
    case u'ظ':
        return u's';
    case u'ج':
    case u'غ':
    case u'گ':
        return u'j';
    case u'خ':
    case u'ق':
    case u'ك':
        return u'k';
    case u'د':
    case u'ض':
        return u'd';
    case u'ر':
        return u'r';
    case u'ف':
    case u'ڤ':
        return u'f';
    case u'ل':
        return u'l';
    case u'م':
        return u'm';
    case u'ن':
        return u'n';
    default:
        return 0;
    }
}

// Runs after the letters are mapped, so neighbours that became equal merge too: "apple" maps to
// "bbl" and ends as "bl".
QString squeezeRuns(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (out.isEmpty() || out.back() != c)
            out.append(c);
    }
    return out;
}

QString arabicSkeleton(const QString &word)
{
    QString out;
    out.reserve(word.size());
    for (const QChar c : word) {
        if (const char16_t latin = consonant(c.unicode()))
            out.append(QChar(latin));
        else if (isLatinLetterOrDigit(c))
            out.append(c);
    }
    return out;
}

QString latinSkeleton(QString word)
{
    // A soft c has to become s here, while the vowel after it is still present; any c left over
    // becomes k further down.
    for (qsizetype k = 0; k + 1 < word.size(); ++k) {
        const QChar next = word.at(k + 1);
        if (word.at(k) == u'c' && (next == u'e' || next == u'i' || next == u'y'))
            word[k] = u's';
    }
    // Pairs go before single letters, since h is dropped and p becomes b below: "ph" would
    // otherwise end as b. "cephalexin" turns into "sefaleksin" here and "sflksn" at the end, the
    // same as "سيفالكسين" gives.
    word.replace(QLatin1String("ph"), QLatin1String("f"));
    word.replace(QLatin1String("th"), QLatin1String("t"));
    word.replace(QLatin1String("ch"), QLatin1String("sh"));
    word.replace(QLatin1String("ck"), QLatin1String("k"));
    word.replace(QLatin1String("x"), QLatin1String("ks"));

    QString out;
    out.reserve(word.size());
    for (const QChar c : std::as_const(word)) {
        if (!isLatinLetterOrDigit(c))
            continue;
        char16_t mapped = c.unicode();
        switch (mapped) {
        case u'p':
            mapped = u'b';
            break;
        case u'v':
            mapped = u'f';
            break;
        case u'c':
        case u'q':
            mapped = u'k';
            break;
        case u'g':
            mapped = u'j';
            break;
        case u'z':
            mapped = u's';
            break;
        case u'a':
        case u'e':
        case u'i':
        case u'o':
        case u'u':
        case u'y':
        case u'w':
        case u'h':
            // Continues the loop over the letters, so vowels and the weak w and h are not
            // appended.
            continue;
        default:
            break;
        }
        out.append(QChar(mapped));
    }
    return out;
}
} // namespace

QString latinDigits(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // Both digit ranges run in order from zero, so the offset is the digit: 0x0663 gives 3.
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
    }
    return out;
}

QString fold(const QString &text)
{
    QString out = latinDigits(text).toLower();
    out.replace(u'أ', u'ا').replace(u'إ', u'ا').replace(u'آ', u'ا');
    out.replace(u'ة', u'ه').replace(u'ى', u'ي');
    out.removeIf([](QChar c) { return isVowelMark(c.unicode()); });
    // Only the ends are trimmed; spaces inside the text stay as they are, unlike in normalize().
    return out.trimmed();
}

QString DrugSearch::normalize(const QString &text)
{
    QString out = latinDigits(text).toLower().trimmed();
    out.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x064B && u <= 0x065F) || u == 0x0670 || u == 0x0640;
    });
    out.replace(u'أ', u'ا').replace(u'إ', u'ا').replace(u'آ', u'ا').replace(u'ٱ', u'ا');
    out.replace(u'ة', u'ه');
    out.replace(u'ى', u'ي').replace(u'ئ', u'ي');
    out.replace(u'ؤ', u'و');

    QString squeezed;
    squeezed.reserve(out.size());
    bool inSpace = false;
    for (const QChar c : std::as_const(out)) {
        // Any run of white space becomes one plain space, the separator skeleton() splits on.
        if (c.isSpace()) {
            if (!inSpace)
                squeezed.append(u' ');
            inSpace = true;
        } else {
            squeezed.append(c);
            inSpace = false;
        }
    }
    return squeezed;
}

QString DrugSearch::skeleton(const QString &text)
{
    QStringList parts;
    const QStringList words = normalize(text).split(u' ', Qt::SkipEmptyParts);
    for (const QString &word : words) {
        // The route is chosen per word, so a name may mix scripts. Arabic digits do not count as
        // Arabic here, as normalize() has already made them Latin.
        const QString skeleton = squeezeRuns(hasArabic(word) ? arabicSkeleton(word) : latinSkeleton(word));
        // A word of vowels alone, such as "eye", leaves nothing and is skipped, which avoids stray
        // spaces in the result.
        if (!skeleton.isEmpty())
            parts.append(skeleton);
    }
    return parts.join(u' ');
}

bool DrugSearch::hasArabic(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return true;
    }
    return false;
}
