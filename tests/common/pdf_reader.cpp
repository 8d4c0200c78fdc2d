/*
 * Turns a PDF into sizes, font names and positioned words that tests can query. The constructor
 * writes the bytes to a temporary file and runs the text tools once; rows, row and compact then
 * work from the stored words. Only render, and rules through it, start a tool again, so the
 * temporary folder must live as long as the reader. Searches for text compact both sides before
 * comparing. A failing tool marks the test as failed but does not stop it, and its results stay
 * empty.
 */
#include "pdf_reader.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

// Covers the combining marks U+064B to U+065F, the superscript alef U+0670 and the tatweel U+0640,
// which only stretches a word.
bool isMark(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x064B && u <= 0x065F) || u == 0x0670 || u == 0x0640;
}

} // namespace

// NFKC can change the length: the single lam-alef glyph U+FEFB becomes two letters. Positions in
// the raw text therefore do not carry over.
QString PdfReader::normalised(const QString &text)
{
    QString result = text.normalized(QString::NormalizationForm_KC);
    result.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E);
    });
    return result;
}

// Normalising has to come first, because it exposes characters to remove: U+FE71 becomes a tatweel
// plus a vowel mark, and both are then dropped.
QString PdfReader::compact(const QString &text)
{
    QString result = normalised(text);
    result.removeIf([](QChar c) { return c.isSpace() || isMark(c) || c == u'(' || c == u')'; });
    return result;
}

// Relies on the right-to-left order in which PdfReader::rows leaves the words; joined in another
// order, Arabic would not spell its words.
QString PdfRow::compact() const
{
    QString text;
    for (const PdfWord &word : words)
        text += PdfReader::compact(word.text);
    return text;
}

// Callers may pass ordinary text with spaces and vowel marks. A text that compacts to nothing
// matches any row.
bool PdfRow::has(const QString &text) const
{
    return compact().contains(PdfReader::compact(text));
}

// Compares the whole word without compacting, so "150" does not find "150.00". Of equal words, the
// rightmost one wins.
std::optional<QRectF> PdfRow::token(const QString &latin) const
{
    for (const PdfWord &word : words) {
        if (word.text == latin)
            return word.box;
    }
    return std::nullopt;
}

// Tries each word as a start and adds its neighbours while they still spell the beginning of the
// wanted text. For "abcd" in the words "x", "ab", "cd", the start at "x" fails at once, and the
// start at "ab" grows to "abcd" and returns the union of the last two boxes.
std::optional<QRectF> PdfRow::boxOf(const QString &text) const
{
    const QString wanted = PdfReader::compact(text);
    for (qsizetype first = 0; first < words.size(); ++first) {
        QString spelled;
        QRectF box;
        for (qsizetype last = first; last < words.size(); ++last) {
            spelled += PdfReader::compact(words[last].text);
            box = box.isNull() ? words[last].box : box.united(words[last].box);
            // The second test finds a text in the middle of a longer word; the box is then that of
            // the whole word, not of the part.
            if (spelled.startsWith(wanted) || (spelled.size() >= wanted.size() && spelled.contains(wanted)))
                return box;
            // A word that compacts to nothing, such as a lone bracket, does not end the attempt,
            // but its box is included.
            if (!wanted.startsWith(spelled))
                break;
        }
    }
    return std::nullopt;
}

PdfReader::PdfReader(const QByteArray &pdf)
    : m_dir(std::make_unique<QTemporaryDir>())
    , m_file(m_dir->filePath(QStringLiteral("document.pdf")))
{
    QFile file(m_file);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        ADD_FAILURE() << "cannot write the PDF";
        return;
    }
    file.close();

    // Given a page range, pdfinfo prints a numbered size line for each page instead of one for the
    // document. The pattern needs that number, and the count of matches becomes the page count.
    const QString info
        = run(QStringLiteral("pdfinfo"), { QStringLiteral("-l"), QStringLiteral("9999"), m_file });
    static const QRegularExpression sizeLine(
        QStringLiteral("^Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"),
        QRegularExpression::MultilineOption);
    for (auto match = sizeLine.globalMatch(info); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        m_sizes << QSizeF(found.captured(1).toDouble(), found.captured(2).toDouble());
    }

    const QStringList fontLines = run(QStringLiteral("pdffonts"), { m_file }).split(u'\n');
    // Anchored on the end of the line: three yes/no columns and the two numbers of the object ID.
    // The first of the three says whether the font is embedded. The table's heading lines do not
    // match.
    static const QRegularExpression fontLine(
        QStringLiteral("^(\\S+)\\s.*\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"));
    for (const QString &line : fontLines) {
        const QRegularExpressionMatch found = fontLine.match(line);
        if (!found.hasMatch() || found.captured(2) != QLatin1String("yes"))
            continue;
        QString name = found.captured(1);
        // A subset font carries six letters and a plus sign: "ABCDEF+Name" has the plus at index 6
        // and is kept as "Name". Several subsets of one face therefore count once.
        if (name.size() > 7 && name.at(6) == u'+')
            name = name.mid(7);
        if (!m_fonts.contains(name))
            m_fonts << name;
    }

    QXmlStreamReader xml(
        run(QStringLiteral("pdftotext"), { QStringLiteral("-bbox-layout"), m_file, QStringLiteral("-") }));
    int page = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            ++page;
        } else if (xml.name() == QLatin1String("word")) {
            // The attributes are taken before readElementText, which moves the reader on to the
            // closing tag, where they are gone.
            const QXmlStreamAttributes at = xml.attributes();
            const QRectF box(QPointF(at.value(QLatin1String("xMin")).toDouble(),
                                     at.value(QLatin1String("yMin")).toDouble()),
                             QPointF(at.value(QLatin1String("xMax")).toDouble(),
                                     at.value(QLatin1String("yMax")).toDouble()));
            const QString text = normalised(xml.readElementText());
            // Words made only of blanks or direction marks are empty by now and would add nothing
            // but stray boxes.
            if (!text.trimmed().isEmpty())
                m_words.append({ page, text.trimmed(), box });
        }
    }
    if (xml.hasError())
        ADD_FAILURE() << "pdftotext gave no readable XML: " << xml.errorString().toStdString();
}

// Defined here because the header only declares QTemporaryDir, and the unique_ptr needs the full
// type to delete it.
PdfReader::~PdfReader() = default;

QString PdfReader::run(const QString &program, const QStringList &arguments) const
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot be started also ends up here, since waitForFinished then returns
    // false. Callers get an empty string.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QList<PdfRow> PdfReader::rows() const
{
    QList<PdfRow> result;
    for (int page = 1; page <= pages(); ++page) {
        QList<PdfWord> onPage;
        for (const PdfWord &word : m_words) {
            if (word.page == page)
                onPage << word;
        }
        // Sorting by the middle of the box lets the grouping below look only at the latest row.
        std::stable_sort(onPage.begin(), onPage.end(), [](const PdfWord &a, const PdfWord &b) {
            return a.box.center().y() < b.box.center().y();
        });
        QList<PdfRow> pageRows;
        for (const PdfWord &word : onPage) {
            const qreal middle = word.box.center().y();
            // A word joins when its middle lies within the row's box, which grows with it. With a
            // row from 100 to 112, a word from 104 to 116 has its middle at 110, joins, and
            // stretches the row to 116; a middle at 113 then still belongs.
            if (!pageRows.isEmpty() && middle >= pageRows.last().box.top()
                && middle <= pageRows.last().box.bottom()) {
                pageRows.last().words << word;
                pageRows.last().box = pageRows.last().box.united(word.box);
            } else {
                pageRows.append({ page, word.box, { word } });
            }
        }
        for (PdfRow &row : pageRows) {
            // Ordered by right edge, largest first, for right-to-left reading.
            std::stable_sort(row.words.begin(), row.words.end(), [](const PdfWord &a, const PdfWord &b) {
                return a.box.right() > b.box.right();
            });
        }
        result << pageRows;
    }
    return result;
}

std::optional<PdfRow> PdfReader::row(const QString &text) const
{
    const QList<PdfRow> all = rows();
    for (const PdfRow &candidate : all) {
        if (candidate.has(text))
            return candidate;
    }
    return std::nullopt;
}

// No separator is put between rows or pages, so a phrase broken over two lines can still be found.
QString PdfReader::compact() const
{
    QString text;
    const QList<PdfRow> all = rows();
    for (const PdfRow &row : all)
        text += row.compact();
    return text;
}

QImage PdfReader::render(int page, int dpi) const
{
    const QString prefix = m_dir->filePath(QStringLiteral("page"));
    // With -singlefile the tool writes page.png without a page number, the name loaded below. A
    // later render replaces that file, while the returned image keeps its own pixels.
    run(QStringLiteral("pdftoppm"),
        { QStringLiteral("-gray"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
          QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page),
          QStringLiteral("-l"), QString::number(page), m_file, prefix });
    QImage image(prefix + QStringLiteral(".png"));
    if (image.isNull())
        ADD_FAILURE() << "pdftoppm gave no image of page " << page;
    return image.convertToFormat(QImage::Format_Grayscale8);
}

int PdfReader::rules(int page) const
{
    const QImage image = render(page);
    int count = 0;
    bool inRule = false;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        int dark = 0;
        for (int x = 0; x < image.width(); ++x)
            dark += line[x] < 160 ? 1 : 0;
        // A pixel row counts when over 60 percent of it is darker than 160: at 1190 pixels wide,
        // at least 715 dark ones.
        const bool rule = dark > image.width() * 0.6;
        // Only the step from a light row to a dark one counts, so a rule three pixels thick is one
        // rule. An image that failed to load has no rows and gives 0.
        if (rule && !inRule)
            ++count;
        inRule = rule;
    }
    return count;
}
