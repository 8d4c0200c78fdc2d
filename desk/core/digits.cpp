/*
 * Turns text into forms that can be compared: Latin digits, folded letters and, for drug names, a
 * consonant skeleton in which Arabic and Latin spellings can come out alike. The other conversions
 * start from the result of latinDigits. DrugSearch::skeleton runs normalize, splits at spaces,
 * sends each word down the Arabic or the Latin path and then squeezes repeated letters. The
 * functions keep no state between calls.
 */
#include "digits.h"

#include <QStringList>
#include <QVarLengthArray>

namespace {
// Narrower than the range normalize drops: U+064B to U+0652 only, so fold keeps a mark such as
// U+0670.
bool isVowelMark(char16_t c)
{
    return c >= 0x064B && c <= 0x0652;
}

bool isLatinLetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// Latin letter of an Arabic consonant, or 0 for letters that carry no consonant sound.
char16_t consonant(char16_t c)
{
    // Several letters share one result, so spellings that differ in them meet: both ت and ط give
    // "t". Long vowels such as ا, و and ي reach the default and drop out.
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

using Buffer = QVarLengthArray<char16_t, 64>;

bool containsArabic(QStringView text)
{
    // Tests the whole block, so Arabic-Indic digits count too. In skeleton they are Latin by then,
    // and a word of digits alone takes the Latin path.
    for (const QChar c : text) {
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return true;
    }
    return false;
}

void arabicSkeleton(QStringView word, Buffer &out)
{
    for (const QChar c : word) {
        if (const char16_t latin = consonant(c.unicode()))
            out.append(latin);
        else if (isLatinLetterOrDigit(c))
            out.append(c.unicode());
    }
}

// One pass over the word with the same outcome as applying the rules in turn: "c" before
// e, i or y becomes "s"; "ph", "th", "ch", "ck" and "x" are rewritten; then only a to z and
// 0 to 9 stay, some consonants merge and the vowels (with y, w and h) go.
void latinSkeleton(QStringView word, Buffer &out)
{
    // Pairs are settled first, in a buffer of their own, because the second loop drops e, i, y and
    // h, which decide what the letter before them becomes. "accept" is spelled "acsept" here and
    // leaves the second loop as "ksbt".
    Buffer spelled;
    const qsizetype size = word.size();
    for (qsizetype k = 0; k < size; ++k) {
        const char16_t c = word.at(k).unicode();
        const char16_t next = k + 1 < size ? word.at(k + 1).unicode() : 0;
        if (c == u'c' && (next == u'e' || next == u'i' || next == u'y')) {
            spelled.append(u's');
        } else if (c == u'p' && next == u'h') {
            spelled.append(u'f');
            ++k;
        } else if (c == u't' && next == u'h') {
            spelled.append(u't');
            ++k;
        } else if (c == u'c' && next == u'h') {
            spelled.append(u's');
            spelled.append(u'h');
            ++k;
        } else if (c == u'c' && next == u'k') {
            spelled.append(u'k');
            ++k;
        } else if (c == u'x') {
            spelled.append(u'k');
            spelled.append(u's');
        } else {
            spelled.append(c);
        }
    }

    for (char16_t c : spelled) {
        if (!isLatinLetterOrDigit(QChar(c)))
            continue;
        switch (c) {
        case u'p':
            c = u'b';
            break;
        case u'v':
            c = u'f';
            break;
        case u'c':
        case u'q':
            c = u'k';
            break;
        case u'g':
            c = u'j';
            break;
        case u'z':
            c = u's';
            break;
        case u'a':
        case u'e':
        case u'i':
        case u'o':
        case u'u':
        case u'y':
        case u'w':
        case u'h':
            continue;
        default:
            break;
        }
        out.append(c);
    }
}
} // namespace

QString latinDigits(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
    }
    return out;
}

QString digitsOnly(const QString &text)
{
    QString out = latinDigits(text);
    out.removeIf([](QChar c) { return c < u'0' || c > u'9'; });
    return out;
}

QString fold(const QString &text)
{
    QString out = latinDigits(text).toLower();
    out.replace(u'أ', u'ا').replace(u'إ', u'ا').replace(u'آ', u'ا');
    out.replace(u'ة', u'ه').replace(u'ى', u'ي');
    out.removeIf([](QChar c) { return isVowelMark(c.unicode()); });
    // Trims the ends only; spaces inside stay as typed, where normalize makes one of each run.
    return out.trimmed();
}

QString DrugSearch::normalize(const QString &text)
{
    const QString lowered = latinDigits(text).toLower().trimmed();
    QString out;
    out.reserve(lowered.size());
    bool inSpace = false;
    for (const QChar c : lowered) {
        const char16_t u = c.unicode();
        // Skipped before the space test, so inSpace is left alone and a mark between two spaces
        // does not bring a second one.
        if ((u >= 0x064B && u <= 0x065F) || u == 0x0670 || u == u'ـ')
            continue; // marks and tatweel
        if (c.isSpace()) {
            if (!inSpace)
                out.append(u' ');
            inSpace = true;
            continue;
        }
        inSpace = false;
        switch (u) {
        case u'أ':
        case u'إ':
        case u'آ':
        case u'ٱ':
            out.append(u'ا');
            break;
        case u'ة':
            out.append(u'ه');
            break;
        case u'ى':
        case u'ئ':
            out.append(u'ي');
            break;
        case u'ؤ':
            out.append(u'و');
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

QString DrugSearch::skeleton(const QString &text)
{
    const QString normalized = normalize(text);
    Buffer out;
    Buffer word;
    // "amoxicillin" passes through "mksslln" and "أموكسيسيلين" through "mkssln"; squeezing the
    // runs below gives "mksln" for both. The squeezing has to come after the vowels are gone,
    // since they part the two s.
    for (const QStringView part : QStringView(normalized).split(u' ', Qt::SkipEmptyParts)) {
        word.clear();
        if (containsArabic(part))
            arabicSkeleton(part, word);
        else
            latinSkeleton(part, word);
        // A word without consonants, such as "و", leaves nothing and must not add a space.
        if (word.isEmpty())
            continue;
        if (!out.isEmpty())
            out.append(u' ');
        // Every run of one repeated character becomes that character once.
        for (qsizetype k = 0; k < word.size(); ++k) {
            if (k == 0 || word[k] != word[k - 1])
                out.append(word[k]);
        }
    }
    // QChar is one 16-bit unit, so the buffer can be read as QChars; the string copies them before
    // the buffer goes.
    return QString(reinterpret_cast<const QChar *>(out.constData()), out.size());
}

bool DrugSearch::hasArabic(const QString &text)
{
    return containsArabic(text);
}
