#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QTemporaryDir;

// A word of a PDF page as poppler reads it, with its box in points from the page's top-left
// corner. Arabic comes out one glyph per word, in the presentation forms; text is kept
// normalised (see PdfReader::normalised).
struct PdfWord
{
    int page = 1;
    QString text;
    QRectF box;
};

// The words of a page that stand on one line (their boxes overlap vertically), from right to
// left: the reading order of a right-to-left page.
struct PdfRow
{
    int page = 1;
    QRectF box;
    QList<PdfWord> words;

    // The words joined without spaces, normalised for comparing Arabic (PdfReader::compact).
    QString compact() const;
    // Whether the row holds text (compared as compact text).
    bool has(const QString &text) const;
    // The box of the word that is exactly this Latin token (an amount, a date), if any.
    std::optional<QRectF> token(const QString &latin) const;
    // The box of the glyphs of this Arabic text in the row (the union of the words that spell
    // it), if any.
    std::optional<QRectF> boxOf(const QString &text) const;
};

// Qt's PDF writer maps to text only the glyphs that the font's character map reaches, so a
// few contextual Arabic forms (reh before hah or ain, for one) come out without text: compare
// such words on the document, not on its PDF.
//
// Reads a PDF back with poppler's tools: pdfinfo (pages and their sizes), pdffonts (the
// embedded faces), pdftotext -bbox-layout (the words with their boxes) and pdftoppm (a page
// as an image). A failure of a tool fails the current test.
class PdfReader
{
public:
    explicit PdfReader(const QByteArray &pdf);
    ~PdfReader();
    PdfReader(const PdfReader &) = delete;
    PdfReader &operator=(const PdfReader &) = delete;

    int pages() const { return int(m_sizes.size()); }
    QSizeF pageSize(int page = 1) const { return m_sizes.value(page - 1); }
    // Names of the embedded fonts, without a subset prefix.
    QStringList embeddedFonts() const { return m_fonts; }
    const QList<PdfWord> &words() const { return m_words; }
    // Every row of every page, page by page from top to bottom.
    QList<PdfRow> rows() const;
    // The first row that holds text, if any.
    std::optional<PdfRow> row(const QString &text) const;
    // Whether some row holds text.
    bool has(const QString &text) const { return row(text).has_value(); }
    // The whole document as compact text, page after page, row after row.
    QString compact() const;
    // The page drawn at the given resolution (grey).
    QImage render(int page, int dpi = 144) const;
    // Dark horizontal rules across most of the page's width, counted on a render.
    int rules(int page = 1) const;

    // NFKC (Arabic presentation forms become letters), without the direction marks
    // U+200E, U+200F and U+202A to U+202E.
    static QString normalised(const QString &text);
    // normalised, without blanks, Arabic vowel marks, tatweel and brackets (whose glyphs are
    // mirrored in right-to-left text): the form in which Arabic is compared.
    static QString compact(const QString &text);

private:
    QString run(const QString &program, const QStringList &arguments) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    QList<QSizeF> m_sizes;
    QStringList m_fonts;
    QList<PdfWord> m_words;
};
