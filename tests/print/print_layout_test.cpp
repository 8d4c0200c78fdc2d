// The layout of a print-out on each paper, read back from the PDF.
#include "print_fixture.h"

#include <QLocale>

namespace {

// What one paper name should produce, in PDF points of 1/72 inch. The roll's width of 226.77 is 80
// mm (80 / 25.4 × 72), and its margin of 11.34 is 4 mm.
struct PaperCase
{
    QString paper;
    qreal width;
    std::optional<qreal> height; // none: fitted to the content
    qreal margin;
    // Size of the ordinary text; other sizes are derived from it, such as base − 2 for the product
    // word.
    qreal base;
};

// Qt's PDF writer states page sizes in whole points.
constexpr qreal kPageTolerance = 0.5;

// GoogleTest finds this overload through the namespace of PaperCase, so it has to stay beside the
// struct. Failure messages then show the paper name instead of raw bytes.
void PrintTo(const PaperCase &paper, std::ostream *os)
{
    *os << paper.paper.toStdString();
}

} // namespace

class PrintPapers : public PrintTest, public ::testing::WithParamInterface<PaperCase>
{
};

TEST_P(PrintPapers, TestPrintLaysOutRightToLeftOnThePaper)
{
    const PaperCase paper = GetParam();
    const PdfReader pdf(printer().build(testDoc(), paper.paper));

    ASSERT_EQ(pdf.pages(), 1);
    // A width of 419.53 stated as 420 is 0.47 off, just inside the tolerance.
    EXPECT_NEAR(pdf.pageSize().width(), paper.width, kPageTolerance);
    // A sheet has a fixed height, while the roll ends where its content ends. For the roll only a
    // plausible range is checked, since the exact height follows from font metrics.
    if (paper.height)
        EXPECT_NEAR(pdf.pageSize().height(), *paper.height, kPageTolerance);
    else
        EXPECT_TRUE(pdf.pageSize().height() > 100 && pdf.pageSize().height() < 300)
            << pdf.pageSize().height();
    // Both weights must be inside the file, so that the print-out does not depend on the fonts
    // installed where it is opened.
    EXPECT_TRUE(pdf.embeddedFonts().contains(QStringLiteral("IBMPlexSansArabic-Regular")))
        << pdf.embeddedFonts().join(u' ').toStdString();
    EXPECT_TRUE(pdf.embeddedFonts().contains(QStringLiteral("IBMPlexSansArabic-Bold")));

    // Every text, its rows from top to bottom.
    const QStringList order = { QStringLiteral("عيادة الشفاء"), QStringLiteral("دمشق - المزة، بناء"),
                                QStringLiteral("تجربة طباعة"),  QStringLiteral("صنف للتجربة"),
                                QStringLiteral("الإجمالي"),     QStringLiteral("Halvora") };
    const std::optional<PdfRow> phone = pdf.row(QStringLiteral("1234"));
    // The groups of the number are separate tokens on the page. They must be there before the
    // lines below dereference them.
    ASSERT_TRUE(phone && phone->token(QStringLiteral("011")) && phone->token(QStringLiteral("555")));
    // The phone is not in the order list, so its place is checked here: under the address and
    // above the title.
    EXPECT_LT(phone->box.top(), pdf.row(QStringLiteral("تجربة طباعة"))->box.top());
    EXPECT_GT(phone->box.top(), pdf.row(QStringLiteral("دمشق"))->box.top());
    // A phone number reads from left to right.
    EXPECT_LT(phone->token(QStringLiteral("011"))->right(), phone->token(QStringLiteral("1234"))->left());
    // Tops grow down the page. Starting at −1 lets the first row pass even at the very top, and
    // each later row must then lie strictly lower.
    qreal above = -1;
    for (const QString &text : order) {
        const std::optional<PdfRow> row = pdf.row(text);
        ASSERT_TRUE(row) << text.toStdString();
        EXPECT_GT(row->box.top(), above) << text.toStdString();
        above = row->box.top();
    }

    const qreal rightEdge = pdf.pageSize().width() - paper.margin;
    const qreal leftEdge = paper.margin;

    // Header row: the date (with the time) at the right edge, the title and number at the left.
    const PdfRow header = *pdf.row(QStringLiteral("تجربة طباعة"));
    // The test document has no date, so this is the current time, which must be 2025/06/02 09:00
    // while the test runs.
    const std::optional<QRectF> date = header.token(QStringLiteral("2025/06/02"));
    const std::optional<QRectF> time = header.token(QStringLiteral("09:00"));
    const std::optional<QRectF> title = header.boxOf(QStringLiteral("تجربة طباعة"));
    const std::optional<QRectF> number = header.token(QStringLiteral("1"));
    ASSERT_TRUE(date && time && title && number);
    // Either the date or the time may stand outermost; whichever reaches further right has to
    // touch the margin.
    EXPECT_NEAR(qMax(date->right(), time->right()), rightEdge, 1.5);
    EXPECT_GT(date->left(), title->right());
    EXPECT_LT(number->right(), title->left()); // the number follows the title, to its left
    EXPECT_NEAR(number->left(), leftEdge, 1.5);

    // The item line: amount at the right edge, its name to its left, the detail under the name.
    const PdfRow item = *pdf.row(QStringLiteral("صنف للتجربة"));
    const std::optional<QRectF> amount = item.token(QStringLiteral("1,000"));
    const std::optional<QRectF> name = item.boxOf(QStringLiteral("صنف للتجربة"));
    ASSERT_TRUE(amount && name);
    EXPECT_NEAR(amount->right(), rightEdge, 1.5);
    EXPECT_LT(name->right(), amount->left());
    EXPECT_NEAR(name->left(), leftEdge, 1.5);
    const QList<PdfRow> rows = pdf.rows();
    // The detail is found by its multiplication sign, because its 1,000 also occurs in the item
    // row and in the total row.
    const auto detail = std::find_if(rows.begin(), rows.end(), [](const PdfRow &row) {
        return row.token(QStringLiteral("×")).has_value();
    });
    ASSERT_NE(detail, rows.end());
    EXPECT_TRUE(detail->token(QStringLiteral("1,000")) && detail->token(QStringLiteral("1")));
    EXPECT_GT(detail->box.top(), item.box.top());

    // The total: amount at the right edge, label to its left.
    const PdfRow total = *pdf.row(QStringLiteral("الإجمالي"));
    const std::optional<QRectF> totalAmount = total.token(QStringLiteral("1,000"));
    ASSERT_TRUE(totalAmount);
    EXPECT_NEAR(totalAmount->right(), rightEdge, 1.5);
    EXPECT_LT(total.boxOf(QStringLiteral("الإجمالي"))->right(), totalAmount->left());

    // The base size shows in the width of the product word (size base − 2).
    const PdfRow product = *pdf.row(QStringLiteral("Halvora"));
    // The width of a word grows in proportion to its font size, so width divided by size is the
    // same on every paper if the base is right. For roll80 the divisor is 8.5 − 2 = 6.5. Were the
    // word set at 6.5 where 8.5 is expected, the quotient would be about 76% of the reference, far
    // outside the 2% allowed.
    const qreal perPoint = product.token(QStringLiteral("Halvora"))->width() / (paper.base - 2);
    const PdfReader reference(printer().build(testDoc(), QStringLiteral("a4")));
    // The A4 base is 10.5, hence 8.5 here. For the a4 case this compares the layout with itself;
    // the other papers carry the check.
    const qreal referencePerPoint
        = reference.row(QStringLiteral("Halvora"))->token(QStringLiteral("Halvora"))->width() / 8.5;
    EXPECT_NEAR(perPoint, referencePerPoint, referencePerPoint * 0.02);

    // Three dividers: under the header, under the party, above the totals.
    EXPECT_EQ(pdf.rules(), 3);
}

// The thermal case is a name without a format of its own: it gets the width, margin and fitted
// height of the roll, but text at 10.5 rather than the 8.5 of roll80. The lambda turns the paper
// into the test's name suffix, so papers must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Papers, PrintPapers,
    ::testing::Values(PaperCase { QStringLiteral("roll80"), 226.77, std::nullopt, 11.34, 8.5 },
                      PaperCase { QStringLiteral("a5"), 419.53, 595.28, 56.69, 10.5 },
                      PaperCase { QStringLiteral("a4"), 595.28, 841.89, 56.69, 10.5 },
                      PaperCase { QStringLiteral("thermal"), 226.77, std::nullopt, 11.34, 10.5 }),
    [](const ::testing::TestParamInfo<PaperCase> &info) { return info.param.paper.toStdString(); });

TEST_F(PrintTest, FormatsOfThePapers)
{
    // Compared exactly, without a tolerance, so the formats must hold these very values; sizes
    // computed from millimetres would differ in the later decimals.
    EXPECT_EQ(DeskPrint::_format(QStringLiteral("a4")).width, 595.28);
    EXPECT_EQ(DeskPrint::_format(QStringLiteral("a4")).height, 841.89);
    EXPECT_EQ(DeskPrint::_format(QStringLiteral("a5")).height, 595.28);
    EXPECT_EQ(DeskPrint::_format(QStringLiteral("a5")).margin, 56.69);
    // An unmatched name gives the roll's width rather than an error.
    EXPECT_EQ(DeskPrint::_format(QStringLiteral("A4")).width, 226.77); // only the exact texts
    EXPECT_FALSE(DeskPrint::_format(QStringLiteral("roll80")).height);
    EXPECT_EQ(DeskPrint::_format(QStringLiteral("roll80")).margin, 11.34);
}

// The full test document has three dividers. The one above the totals goes away with the totals,
// which leaves those under the header and under the party.
TEST_F(PrintTest, WithoutLinesTotalsOrNoteTheHeaderFooterAndTwoDividers)
{
    PrintDoc doc;
    doc.title = QStringLiteral("مستند");
    setSettings({ { QStringLiteral("paper"), QStringLiteral("a5") },
                  { QStringLiteral("footer"), QStringLiteral("شكراً لزيارتكم") } });
    // No paper is passed, so build takes it from the settings; the A5 width below proves that.
    const PdfReader pdf(printer().build(doc));
    EXPECT_NEAR(pdf.pageSize().width(), 419.53, kPageTolerance);
    EXPECT_EQ(pdf.rules(), 2);
    EXPECT_TRUE(pdf.has(QStringLiteral("مستند")));
    EXPECT_LT(pdf.row(QStringLiteral("مستند"))->box.top(),
              pdf.row(QStringLiteral("شكراً لزيارتكم"))->box.top());
    EXPECT_LT(pdf.row(QStringLiteral("شكراً لزيارتكم"))->box.top(),
              pdf.row(QStringLiteral("Halvora"))->box.top());
}

TEST_F(PrintTest, TheLastTotalIsEmphasised)
{
    PrintDoc doc = testDoc();
    // Emphasis goes by position and not by label: the second entry is larger because it is last.
    // Different amounts keep the two tokens apart.
    doc.totals = { { QStringLiteral("المدفوع"), QStringLiteral("400") },
                   { QStringLiteral("الإجمالي"), QStringLiteral("900") } };
    const PdfReader pdf(printer().build(doc, QStringLiteral("a4")));
    const QRectF paid = *pdf.row(QStringLiteral("المدفوع"))->token(QStringLiteral("400"));
    const QRectF total = *pdf.row(QStringLiteral("الإجمالي"))->token(QStringLiteral("900"));
    // The box height follows the font size, so the ratio should be about 1.286.
    EXPECT_NEAR(total.height() / paid.height(), 13.5 / 10.5, 0.02); // size s + 3 against s
}

TEST_F(PrintTest, DigitsAreLatinAndTheDateIsTheDocumentsOrNow)
{
    // A default-constructed QLocale copies the current default, which is kept here to be put back.
    // Under an Arabic default, numbers or dates formatted with the default locale could come out
    // in Arabic-Indic digits, and the Latin tokens below would not be found.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Arabic));
    PrintDoc doc = testDoc();
    const PdfReader now(printer().build(doc, QStringLiteral("a5")));
    // The first PDF is already built, so this date only reaches the second one.
    doc.date = local(QStringLiteral("2024-12-31 18:45"));
    const PdfReader dated(printer().build(doc, QStringLiteral("a5")));
    // Restored before the checks, so that later tests do not inherit the Arabic locale.
    QLocale::setDefault(before);

    EXPECT_TRUE(now.row(QStringLiteral("تجربة طباعة"))->token(QStringLiteral("2025/06/02")));
    EXPECT_TRUE(now.row(QStringLiteral("تجربة طباعة"))->token(QStringLiteral("09:00")));
    EXPECT_TRUE(dated.row(QStringLiteral("تجربة طباعة"))->token(QStringLiteral("2024/12/31")));
    EXPECT_TRUE(dated.row(QStringLiteral("تجربة طباعة"))->token(QStringLiteral("18:45")));
}

namespace {

// One combination of clinic details and notes, followed by the lines expected from it. In the
// expected fields an empty text means that the line must be missing altogether, not printed blank.
struct HeaderCase
{
    const char *name;
    QString city;
    QString address;
    QString phone;
    QString footer; // the settings' footer
    QString receiptNote; // the account's
    QString placeLine; // expected; empty: no such line
    QString footerLine; // expected; empty: none
};

void PrintTo(const HeaderCase &header, std::ostream *os)
{
    *os << header.name;
}

} // namespace

class PrintHeaders : public PrintTest, public ::testing::WithParamInterface<HeaderCase>
{
};

TEST_P(PrintHeaders, HeaderAndFooter)
{
    const HeaderCase c = GetParam();
    // These overwrite the fixture's values; an empty text in a case therefore stands for a detail
    // the clinic has not filled in.
    desk->workspace.insert(QStringLiteral("city"), c.city);
    desk->workspace.insert(QStringLiteral("address"), c.address);
    desk->workspace.insert(QStringLiteral("phone"), c.phone);
    desk->account.insert(QStringLiteral("receipt_note"), c.receiptNote);
    setSettings(
        { { QStringLiteral("paper"), QStringLiteral("roll80") }, { QStringLiteral("footer"), c.footer } });
    const PdfReader pdf(printer().build(testDoc()));

    const QList<PdfRow> rows = pdf.rows();
    // Keeps the fixed indexes and the last-but-one lookup below within the list.
    ASSERT_GE(rows.size(), 3);
    EXPECT_TRUE(rows[0].has(QStringLiteral("عيادة الشفاء")));
    // Index of the row expected next. It moves on only for lines that should exist, so a blank row
    // left by a missing detail would shift the title and fail. With all details the title is at
    // index 3; with neither place nor phone it is at 1.
    int next = 1;
    if (!c.placeLine.isEmpty()) {
        EXPECT_EQ(rows[next].compact(), PdfReader::compact(c.placeLine));
        ++next;
    }
    if (!c.phone.isEmpty()) {
        // Only the first group is looked up, 011 for 011 555 1234, because the groups are separate
        // tokens.
        EXPECT_TRUE(rows[next].token(c.phone.section(u' ', 0, 0)));
        ++next;
    }
    EXPECT_TRUE(rows[next].has(QStringLiteral("تجربة طباعة"))) << rows[next].compact().toStdString();
    // The dash joins city and address and occurs nowhere else in this document. A city or an
    // address alone must not leave a dangling separator.
    EXPECT_EQ(pdf.compact().contains(u'-'), c.placeLine.contains(u'-'));

    // The product line is last, so the row before it is either the footer or, without one, the
    // total.
    const PdfRow &beforeLast = rows[rows.size() - 2];
    if (c.footerLine.isEmpty())
        EXPECT_TRUE(beforeLast.has(QStringLiteral("الإجمالي")));
    else
        EXPECT_EQ(beforeLast.compact(), PdfReader::compact(c.footerLine));
    EXPECT_TRUE(rows.last().token(QStringLiteral("Halvora")));
}

// The full case gives both a footer and the account's receipt note, and the footer wins. The last
// case leaves the footer empty, and the note takes its place.
INSTANTIATE_TEST_SUITE_P(
    Variants, PrintHeaders,
    ::testing::Values(
        HeaderCase { "Full", QStringLiteral("دمشق"), QStringLiteral("المزة"), QStringLiteral("011 555 1234"),
                     QStringLiteral("شكراً لزيارتكم"), QStringLiteral("ملاحظة الحساب"),
                     QStringLiteral("دمشق - المزة"), QStringLiteral("شكراً لزيارتكم") },
        HeaderCase { "CityWithoutAddress", QStringLiteral("حلب"), QString(), QStringLiteral("021 222"),
                     QString(), QString(), QStringLiteral("حلب"), QString() },
        HeaderCase { "AddressWithoutCity", QString(), QStringLiteral("ساحة السبع بحرات"), QString(),
                     QString(), QString(), QStringLiteral("ساحة السبع بحرات"), QString() },
        HeaderCase { "NoPlaceNoPhone", QString(), QString(), QString(), QString(), QString(), QString(),
                     QString() },
        HeaderCase { "ReceiptNoteWhenNoFooter", QStringLiteral("دمشق"), QString(), QString(), QString(),
                     QStringLiteral("نتمنى لكم الشفاء"), QStringLiteral("دمشق"),
                     QStringLiteral("نتمنى لكم الشفاء") }),
    [](const ::testing::TestParamInfo<HeaderCase> &info) { return std::string(info.param.name); });

TEST_F(PrintTest, ASheetContinuesOnFurtherPagesWithoutCuttingALine)
{
    PrintDoc doc = testDoc();
    doc.lines.clear();
    // The amounts run from 1000 to 70000 without separators and are all different, so each one
    // identifies its line when read back. Seventy lines are too many for one A5 sheet.
    for (int k = 1; k <= 70; ++k)
        doc.lines.append({ QStringLiteral("خدمة رقم ") + QString::number(k), QStringLiteral("2 × 500"),
                           QString::number(k * 1000) });
    doc.note = QStringLiteral("ملاحظة في آخر المستند");
    const PdfReader pdf(printer().build(doc, QStringLiteral("a5")));

    ASSERT_GE(pdf.pages(), 2);
    for (int page = 1; page <= pdf.pages(); ++page)
        EXPECT_NEAR(pdf.pageSize(page).height(), 595.28, kPageTolerance);
    // Every line is there once, in order, and inside the page's margins.
    int lastPage = 1;
    // Position of the previous line, kept as page and top together, since the top starts over on a
    // new page.
    qreal lastTop = -1;
    for (int k = 1; k <= 70; ++k) {
        QList<PdfRow> found;
        for (const PdfRow &row : pdf.rows()) {
            // Name and amount must share a row. Exactly one match then shows that the line was
            // neither dropped nor repeated at a page break, nor split between two pages.
            if (row.token(QString::number(k * 1000))
                && row.compact().contains(PdfReader::compact(QStringLiteral("خدمة رقم"))))
                found << row;
        }
        ASSERT_EQ(found.size(), 1) << k;
        const PdfRow &row = found.first();
        EXPECT_TRUE(row.page > lastPage || row.box.top() > lastTop) << k;
        lastPage = row.page;
        lastTop = row.box.top();
    }
    for (const PdfWord &word : pdf.words()) {
        // With one point of slack, every word must lie between 55.69 and 539.59 from the top of
        // its page, on the first page as on the later ones.
        EXPECT_GE(word.box.top(), 56.69 - 1) << word.text.toStdString();
        EXPECT_LE(word.box.bottom(), 595.28 - 56.69 + 1) << word.text.toStdString();
    }
    EXPECT_TRUE(pdf.has(QStringLiteral("ملاحظة في آخر المستند")));
    // The product line closes the document, so it belongs on the last page.
    EXPECT_EQ(pdf.row(QStringLiteral("Halvora"))->page, pdf.pages());
}

TEST_F(PrintTest, ALongNameWrapsInsideItsCell)
{
    PrintDoc doc = testDoc();
    // The roll leaves 226.77 − 2 × 11.34 = 204.09 points between its margins, too little for this
    // name and its amount on one line. The detail is empty, so the extra rows come from wrapping
    // alone.
    doc.lines = { { QStringLiteral("تنظيف الأسنان الكامل مع التلميع وإزالة الجير والتصبغات من جميع الأسنان"),
                    QString(), QStringLiteral("75,000") } };
    const PdfReader pdf(printer().build(doc, QStringLiteral("roll80")));
    for (const PdfWord &word : pdf.words()) {
        EXPECT_GE(word.box.left(), 11.34 - 0.5) << word.text.toStdString();
        EXPECT_LE(word.box.right(), 226.77 - 11.34 + 0.5) << word.text.toStdString();
    }
    // A piece from the middle of the name must survive. Staying inside the margins would not be
    // enough if the text had been cut off.
    EXPECT_TRUE(pdf.compact().contains(PdfReader::compact(QStringLiteral("وإزالة الجير والتصبغات"))));
}
