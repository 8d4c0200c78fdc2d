// The clinic's invoice and prescription print-outs, from stored rows to the PDF a printer gets.
#include "clinic/screens/printing.h"
#include "print_fixture.h"

#include <functional>

namespace {

// One row of the table behind InvoicePrints: what to charge, an optional change afterwards, and
// what must come out. The rows are filled by position, so a field added or moved here has to be
// added or moved in each of them.
struct InvoiceCase
{
    // Becomes the last part of the test's name, so GoogleTest needs it unique in the table and
    // made of letters, digits and underscores only.
    const char *name;
    QString currency;
    QVariantMap methods; // the account's payment methods
    QList<InvoiceLine> lines;
    QString method;
    // Without a value the invoice counts as paid in full after the discount: 12.5 less 0.5 gives a
    // paid total of 12.
    std::optional<double> paid;
    // An amount in the invoice's currency, not a percentage: 1,100 with a discount of 100 leaves
    // 1,000.
    double discount;
    bool withPatient;
    // Runs between the charge and the building of the document; an empty function leaves the row
    // as it was charged.
    std::function<void(LocalDb &db, const QString &invoiceId)> afterwards; // a later change of the row
    // Amounts of lines carry no currency sign, while those of the totals do. The detail is empty
    // for a quantity of one.
    QList<PrintLine> printedLines;
    // The order counts: the test compares by index and then expects the same order down the page.
    QList<PrintTotal> printedTotals;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// InvoiceCase. Without it a failure would show the case as raw bytes.
void PrintTo(const InvoiceCase &invoice, std::ostream *os)
{
    *os << invoice.name;
}

// The price is for one unit: a quantity of 3 at 5000 prints as 15,000. The first member of
// InvoiceLine is left empty.
InvoiceLine line(const QString &name, double qty, double price)
{
    return { QString(), name, qty, price };
}

const QString kConsult = QStringLiteral("كشف");

} // namespace

class InvoicePrints : public ClinicPrintTest, public ::testing::WithParamInterface<InvoiceCase>
{
};

// Checks each case twice: first the fields of the document from invoiceDoc, then the text and
// positions in the PDF that printInvoice sends. The first half pins exact strings, the second
// shows that they reach the paper in the right place.
TEST_P(InvoicePrints, InvoiceFillsTheDocumentAndPrints)
{
    const InvoiceCase c = GetParam();
    // The currency lives in two places, the workspace and the static in Money. Both are set before
    // the charge, so that no later step works with two different currencies.
    desk->workspace.insert(QStringLiteral("currency"), c.currency);
    Money::currency = c.currency;
    if (!c.methods.isEmpty())
        desk->account.insert(QStringLiteral("payment_methods"), c.methods);
    // The missing patient is an id that no row has, not an empty one; charge still has to accept
    // it and return an invoice.
    const QString patientId
        = c.withPatient ? patient(QStringLiteral("خالد")) : QStringLiteral("no-such-patient");
    const QString invoiceId = clinic->charge(patientId, c.lines, c.method, c.paid, {}, {}, c.discount);
    if (c.afterwards)
        c.afterwards(db(), invoiceId);

    // Built only after the change above, so it reflects the row as it now stands. printInvoice
    // below gets just the id, not this document.
    const PrintDoc doc = invoiceDoc(*clinic, invoiceId);
    EXPECT_EQ(doc.title, QStringLiteral("فاتورة"));
    EXPECT_EQ(doc.number, QStringLiteral("1"));
    // Has to stop the test on failure, because the next check dereferences the optional.
    ASSERT_TRUE(doc.date);
    EXPECT_EQ(*doc.date, local(QStringLiteral("2025-06-02 09:00")));
    // A patient that can't be found doesn't make the document fail: the name stays blank and the
    // file number becomes 0.
    EXPECT_EQ(doc.party,
              c.withPatient ? QStringLiteral("المريض: خالد — ملف 1") : QStringLiteral("المريض:  — ملف 0"));
    // Stops on a different count, since the loop indexes both lists with the same k and would run
    // past the end of a shorter expected list.
    ASSERT_EQ(doc.lines.size(), c.printedLines.size());
    for (qsizetype k = 0; k < doc.lines.size(); ++k) {
        EXPECT_EQ(doc.lines[k].name, c.printedLines[k].name);
        EXPECT_EQ(doc.lines[k].detail, c.printedLines[k].detail);
        EXPECT_EQ(doc.lines[k].amount, c.printedLines[k].amount);
    }
    ASSERT_EQ(doc.totals.size(), c.printedTotals.size());
    for (qsizetype k = 0; k < doc.totals.size(); ++k) {
        EXPECT_EQ(doc.totals[k].label, c.printedTotals[k].label);
        EXPECT_EQ(doc.totals[k].amount, c.printedTotals[k].amount);
    }
    EXPECT_FALSE(doc.note);
    EXPECT_TRUE(doc.sections.isEmpty());

    // What the printer receives: the totals in order, "الإجمالي" last, each amount at its label.
    waitTask(printInvoice(*clinic, invoiceId));
    // Comparing the whole list also proves that exactly one job went through the dialog. For the
    // missing patient the name drops out together with its separator, leaving no double dash.
    ASSERT_EQ(fakes.printing->dialogJobs,
              QStringList { c.withPatient ? QStringLiteral("فاتورة 1 - خالد - 2025-06-02")
                                          : QStringLiteral("فاتورة 1 - 2025-06-02") });
    const PdfReader pdf(lastJob());
    // Starts above the page's top edge, so the first total passes wherever it stands. Tops grow
    // downwards, and each row found becomes the limit for the next one.
    qreal above = -1;
    for (const PrintTotal &total : c.printedTotals) {
        const std::optional<PdfRow> row = pdf.row(total.label);
        ASSERT_TRUE(row) << total.label.toStdString();
        // Only the part before the first space is looked for, so "1,000 ل.س" is searched as
        // "1,000". It has to be on the label's own row; the same number elsewhere on the page
        // doesn't count.
        EXPECT_TRUE(row->token(total.amount.section(u' ', 0, 0))) << total.amount.toStdString();
        EXPECT_GT(row->box.top(), above);
        above = row->box.top();
    }
    for (const PrintLine &printed : c.printedLines) {
        const std::optional<PdfRow> row = pdf.row(printed.name);
        ASSERT_TRUE(row) << printed.name.toStdString();
        EXPECT_TRUE(row->token(printed.amount));
    }
}

// The expected totals follow from the charge: the final total is the sum of the lines less the
// discount, and the rest is that total less what was paid. With 1,100, a discount of 100 and 250
// paid, this gives 1,000 and 750. The rows for discount and rest are expected only where there is
// one.
INSTANTIATE_TEST_SUITE_P(
    Invoices, InvoicePrints,
    ::testing::Values(
        InvoiceCase { "PaidInFull",
                      QStringLiteral("SYP"),
                      {},
                      { line(kConsult, 1, 1000) },
                      QStringLiteral("cash"),
                      std::nullopt,
                      0,
                      true,
                      {},
                      { { kConsult, QString(), QStringLiteral("1,000") } },
                      { { QStringLiteral("المدفوع (نقداً)"), QStringLiteral("1,000 ل.س") },
                        { QStringLiteral("الإجمالي"), QStringLiteral("1,000 ل.س") } } },
        InvoiceCase { "DiscountWithPartialPayment",
                      QStringLiteral("SYP"),
                      {},
                      { line(kConsult, 1, 1100) },
                      QStringLiteral("cash"),
                      250,
                      100,
                      true,
                      {},
                      { { kConsult, QString(), QStringLiteral("1,100") } },
                      { { QStringLiteral("الحسم"), QStringLiteral("100 ل.س") },
                        { QStringLiteral("المدفوع (نقداً)"), QStringLiteral("250 ل.س") },
                        { QStringLiteral("الباقي"), QStringLiteral("750 ل.س") },
                        { QStringLiteral("الإجمالي"), QStringLiteral("1,000 ل.س") } } },
        InvoiceCase { "CardNotNamedByTheAccount",
                      QStringLiteral("SYP"),
                      { { QStringLiteral("cash"), QStringLiteral("كاش") } },
                      { line(kConsult, 1, 1000) },
                      QStringLiteral("card"),
                      std::nullopt,
                      0,
                      true,
                      {},
                      { { kConsult, QString(), QStringLiteral("1,000") } },
                      { { QStringLiteral("المدفوع (بطاقة)"), QStringLiteral("1,000 ل.س") },
                        { QStringLiteral("الإجمالي"), QStringLiteral("1,000 ل.س") } } },
        InvoiceCase { "MethodNamedByTheAccount",
                      QStringLiteral("SYP"),
                      { { QStringLiteral("card"), QStringLiteral("فيزا") } },
                      { line(kConsult, 1, 1000) },
                      QStringLiteral("card"),
                      std::nullopt,
                      0,
                      true,
                      {},
                      { { kConsult, QString(), QStringLiteral("1,000") } },
                      { { QStringLiteral("المدفوع (فيزا)"), QStringLiteral("1,000 ل.س") },
                        { QStringLiteral("الإجمالي"), QStringLiteral("1,000 ل.س") } } },
        InvoiceCase { "UnknownMethodPrintsItsKey",
                      QStringLiteral("SYP"),
                      {},
                      { line(kConsult, 1, 1000) },
                      QStringLiteral("xyz"),
                      std::nullopt,
                      0,
                      true,
                      {},
                      { { kConsult, QString(), QStringLiteral("1,000") } },
                      { { QStringLiteral("المدفوع (xyz)"), QStringLiteral("1,000 ل.س") },
                        { QStringLiteral("الإجمالي"), QStringLiteral("1,000 ل.س") } } },
        InvoiceCase { "QuantityDetail",
                      QStringLiteral("SYP"),
                      {},
                      { line(QStringLiteral("حشوة"), 3, 5000), line(QStringLiteral("صورة"), 1, 2000) },
                      QStringLiteral("cash"),
                      std::nullopt,
                      0,
                      true,
                      {},
                      { { QStringLiteral("حشوة"), QStringLiteral("3 × 5,000"), QStringLiteral("15,000") },
                        { QStringLiteral("صورة"), QString(), QStringLiteral("2,000") } },
                      { { QStringLiteral("المدفوع (نقداً)"), QStringLiteral("17,000 ل.س") },
                        { QStringLiteral("الإجمالي"), QStringLiteral("17,000 ل.س") } } },
        InvoiceCase { "DollarsWithCents",
                      QStringLiteral("USD"),
                      {},
                      { line(kConsult, 1, 12.5) },
                      QStringLiteral("cash"),
                      std::nullopt,
                      0.5,
                      true,
                      {},
                      { { kConsult, QString(), QStringLiteral("12.50") } },
                      { { QStringLiteral("الحسم"), QStringLiteral("0.50 $") },
                        { QStringLiteral("المدفوع (نقداً)"), QStringLiteral("12 $") },
                        { QStringLiteral("الإجمالي"), QStringLiteral("12 $") } } },
        InvoiceCase { "MissingPatient",
                      QStringLiteral("SYP"),
                      {},
                      { line(kConsult, 1, 1000) },
                      QStringLiteral("cash"),
                      std::nullopt,
                      0,
                      false,
                      {},
                      { { kConsult, QString(), QStringLiteral("1,000") } },
                      { { QStringLiteral("المدفوع (نقداً)"), QStringLiteral("1,000 ل.س") },
                        { QStringLiteral("الإجمالي"), QStringLiteral("1,000 ل.س") } } },
        InvoiceCase { "ReprintUsesTheStoredPaid",
                      QStringLiteral("SYP"),
                      {},
                      { line(kConsult, 1, 1000) },
                      QStringLiteral("cash"),
                      250,
                      0,
                      true,
                      [](LocalDb &db, const QString &id) {
                          // Writes the row directly, behind the charge that stored 250. The print
                          // must then show 600 paid and 1,000 - 600 = 400 left; a paid sum kept
                          // from the charge would leave 750.
                          db.update(QStringLiteral("cl_invoices"), id, { { QStringLiteral("paid"), 600 } });
                      },
                      { { kConsult, QString(), QStringLiteral("1,000") } },
                      { { QStringLiteral("المدفوع (نقداً)"), QStringLiteral("600 ل.س") },
                        { QStringLiteral("الباقي"), QStringLiteral("400 ل.س") },
                        { QStringLiteral("الإجمالي"), QStringLiteral("1,000 ل.س") } } }),
    [](const ::testing::TestParamInfo<InvoiceCase> &info) { return std::string(info.param.name); });

// The print functions return tasks, so the refusal is expected out of waitTask. An empty id has to
// fail just like an unknown one.
TEST_F(ClinicPrintTest, AnUnknownInvoiceOrVisitFailsAndPrintsNothing)
{
    EXPECT_THROW(waitTask(printInvoice(*clinic, QStringLiteral("no-such-invoice"))), ClinicError);
    EXPECT_THROW(waitTask(printInvoice(*clinic, QString())), ClinicError);
    EXPECT_THROW(waitTask(printPrescription(*clinic, QStringLiteral("no-such-visit"))), ClinicError);
    // Both lists are checked, so that a job sent by any route the fake records, with or without
    // the dialog, would be noticed.
    EXPECT_TRUE(fakes.printing->dialogJobs.isEmpty());
    EXPECT_TRUE(fakes.printing->jobs.isEmpty());
}

TEST_F(ClinicPrintTest, WithoutSettingsAnInvoicePrintsOnTheRollThroughTheDialog)
{
    const QString invoiceId = clinic->charge(patient(QStringLiteral("خالد")), { line(kConsult, 1, 1000) },
                                             QStringLiteral("cash"));
    waitTask(printInvoice(*clinic, invoiceId));
    ASSERT_EQ(fakes.printing->jobs.size(), 1);
    // A job with no printer named is the sign that the choice was left to the dialog.
    EXPECT_FALSE(fakes.printing->jobs.first().printer);
    const PdfReader received(lastJob());
    const PrintDoc doc = invoiceDoc(*clinic, invoiceId);
    // The same document is built again with the paper named outright. Equal page sizes show that a
    // missing setting means "roll80"; using the same content keeps the comparison fair.
    EXPECT_EQ(received.pageSize(), PdfReader(printer().build(doc, QStringLiteral("roll80"))).pageSize());
    // An unknown paper text takes the roll too, but with the base size of the sheets: longer.
    EXPECT_LT(received.pageSize().height(),
              PdfReader(printer().build(doc, QStringLiteral("thermal"))).pageSize().height());
}

TEST_F(ClinicPrintTest, WithoutAPrescriptionTheVisitRaisesAndPrintsNothing)
{
    const QString visitId = visitWith(patient(QStringLiteral("سارة")), {});
    // Caught by hand, because the message matters as well as the type. ADD_FAILURE reports a
    // missing exception without throwing, so it can't end up in the handler below.
    try {
        waitTask(printPrescription(*clinic, visitId));
        ADD_FAILURE() << "no refusal";
    } catch (const ClinicError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("لا وصفة في هذه المعاينة."));
    }
    EXPECT_TRUE(fakes.printing->dialogJobs.isEmpty());
}

TEST_F(ClinicPrintTest, APrescriptionPrintsOnA5WhateverThePaperSetting)
{
    const QString visitId
        = visitWith(patient(QStringLiteral("سارة")), { drug(QStringLiteral("باراسيتامول")) });
    // The case without a setting has to come first: setSettings stores the paper, and nothing in
    // the loop takes it back.
    for (const std::optional<QString> &paper :
         { std::optional<QString>(), std::optional<QString>(QStringLiteral("roll80")),
           std::optional<QString>(QStringLiteral("a4")), std::optional<QString>(QStringLiteral("a5")) }) {
        if (paper)
            setSettings({ { QStringLiteral("paper"), *paper } });
        waitTask(printPrescription(*clinic, visitId));
        const PdfReader pdf(lastJob());
        // PDF sizes are in points, 72 to the inch. A5 upright is 148 by 210 mm: 148 / 25.4 * 72 =
        // 419.53 and 210 / 25.4 * 72 = 595.28. The half point allows for rounding.
        EXPECT_NEAR(pdf.pageSize().width(), 419.53, 0.5)
            << paper.value_or(QStringLiteral("none")).toStdString();
        EXPECT_NEAR(pdf.pageSize().height(), 595.28, 0.5);
        EXPECT_EQ(fakes.printing->jobs.last().name, QStringLiteral("وصفة طبية - سارة - 2025-06-02"));
    }
}

// Follows one full visit from its rows through the document to the paper. The three drugs differ
// in how much is filled in, to show how empty parts are left out.
TEST_F(ClinicPrintTest, PrescriptionDocument)
{
    const QString patientId = patientBorn(QStringLiteral("سارة"), QStringLiteral("1990-03-15"));
    const QString visitId = visitWith(
        patientId,
        { drug(QStringLiteral("أموكسيسيلين"), QStringLiteral("حبة"), QStringLiteral("3 مرات يومياً"),
               QStringLiteral("7 أيام"), QStringLiteral("بعد الطعام")),
          drug(QStringLiteral("باراسيتامول"), QStringLiteral("حبة"), {}, QStringLiteral("5 أيام")),
          drug(QStringLiteral("غسول فموي")) },
        QStringLiteral("راحة تامة\nشرب السوائل"), QStringLiteral("التهاب لوزات"),
        QStringLiteral("2025-06-09"));
    // Lines print in the order of their sort, not of their storing.
    const Rows stored = db().q(QStringLiteral("SELECT id, sort FROM cl_prescription_lines ORDER BY sort"));
    // Guards stored[0] below and confirms that each drug got its own row.
    ASSERT_EQ(stored.size(), 3);
    // Moves the first drug, stored with the lowest sort, to the end. The second and third move up,
    // which is the order the sections are checked in.
    db().exec(QStringLiteral("UPDATE cl_prescription_lines SET sort = 9 WHERE id = ?"),
              { stored[0].value(QStringLiteral("id")) });

    const PrintDoc doc = prescriptionDoc(*clinic, visitId);
    EXPECT_EQ(doc.title, QStringLiteral("وصفة طبية"));
    EXPECT_EQ(doc.number, QStringLiteral("1"));
    EXPECT_EQ(doc.date, local(QStringLiteral("2025-06-02 09:00")));
    // The age is in completed years on the day of the visit: from 1990-03-15 to 2025-06-02 is 35.
    // The diagnosis goes on a second line of the same text.
    EXPECT_EQ(doc.party, QStringLiteral("المريض: سارة — 35 سنة\nالتشخيص: التهاب لوزات"));
    EXPECT_TRUE(doc.lines.isEmpty());
    EXPECT_TRUE(doc.totals.isEmpty());
    ASSERT_EQ(doc.sections.size(), 3);
    EXPECT_EQ(doc.sections[0].title, QStringLiteral("℞ باراسيتامول"));
    // This drug has no frequency, so dose and duration are joined directly, without an empty place
    // between two dashes.
    EXPECT_EQ(doc.sections[0].lines, QStringList { QStringLiteral("حبة — 5 أيام") });
    EXPECT_EQ(doc.sections[1].title, QStringLiteral("℞ غسول فموي"));
    // A drug with nothing but a name keeps its section, with no lines under the title.
    EXPECT_TRUE(doc.sections[1].lines.isEmpty());
    EXPECT_EQ(doc.sections[2].title, QStringLiteral("℞ أموكسيسيلين"));
    // The instructions get a line of their own and aren't joined to the dose, frequency and
    // duration.
    EXPECT_EQ(doc.sections[2].lines,
              (QStringList { QStringLiteral("حبة — 3 مرات يومياً — 7 أيام"), QStringLiteral("بعد الطعام") }));
    // The note is put together in a fixed order: the visit's own text with its line breaks kept,
    // then the follow-up date, then the doctor.
    EXPECT_EQ(doc.note,
              QStringLiteral("راحة تامة\nشرب السوائل\nالمراجعة: 2025/06/09\nالطبيب: د. سامر الحلبي"));

    // On paper: sections in order, the note's lines after them, strength and form nowhere.
    waitTask(printPrescription(*clinic, visitId));
    const PdfReader pdf(lastJob());
    const QStringList order = { QStringLiteral("سارة"),
                                QStringLiteral("التشخيص: التهاب لوزات"),
                                QStringLiteral("℞ باراسيتامول"),
                                QStringLiteral("℞ غسول فموي"),
                                QStringLiteral("℞ أموكسيسيلين"),
                                QStringLiteral("بعد الطعام"),
                                QStringLiteral("راحة تامة"),
                                QStringLiteral("شرب السوائل"),
                                QStringLiteral("الطبيب: د. سامر الحلبي") };
    qreal above = -1;
    for (const QString &text : order) {
        const std::optional<PdfRow> row = pdf.row(text);
        ASSERT_TRUE(row) << text.toStdString();
        EXPECT_GT(row->box.top(), above) << text.toStdString();
        above = row->box.top();
    }
    EXPECT_TRUE(pdf.row(QStringLiteral("سارة"))->token(QStringLiteral("35")));
    // The follow-up line is looked up by its date alone and is not part of the order checked
    // above.
    EXPECT_TRUE(pdf.row(QStringLiteral("2025/06/09")));
    EXPECT_FALSE(pdf.row(QStringLiteral("500mg")));
    EXPECT_FALSE(pdf.row(QStringLiteral("tablet")));
}

TEST_F(ClinicPrintTest, PrescriptionWithoutAgeDiagnosisOrFollowUpAndAnUnknownDoctor)
{
    const QString visitId
        = visitWith(patient(QStringLiteral("سارة")), { drug(QStringLiteral("باراسيتامول")) });
    // Points the visit at a doctor who can't be found. The name of the signed-in user, set next,
    // is then expected in the doctor's place.
    db().update(QStringLiteral("cl_visits"), visitId,
                { { QStringLiteral("doctor_id"), QStringLiteral("gone") } });
    desk->user = QVariantMap { { QStringLiteral("id"), QStringLiteral("rec") },
                               { QStringLiteral("name"), QStringLiteral("ريم") } };
    const PrintDoc doc = prescriptionDoc(*clinic, visitId);
    // Without a birth date the dash before the age goes too, and without a diagnosis there is no
    // second line.
    EXPECT_EQ(doc.party, QStringLiteral("المريض: سارة"));
    EXPECT_EQ(doc.note, QStringLiteral("الطبيب: ريم"));

    // A follow-up text that is no date is stored directly. Unlike an empty one, which drops the
    // line, it keeps the label and prints a dash as its value.
    db().update(QStringLiteral("cl_visits"), visitId,
                { { QStringLiteral("follow_up_on"), QStringLiteral("next week") } });
    EXPECT_EQ(prescriptionDoc(*clinic, visitId).note, QStringLiteral("المراجعة: —\nالطبيب: ريم"));
}

TEST_F(ClinicPrintTest, ALongPrescriptionContinuesOnFurtherPagesHoldingEveryLine)
{
    // Every drug carries its number in both the title and the instructions, so the two rows can be
    // matched up again after the page breaks.
    QList<RxLine> lines;
    for (int k = 1; k <= 40; ++k)
        lines << drug(QStringLiteral("دواء ") + QString::number(k), QStringLiteral("حبة"),
                      QStringLiteral("مرتين يومياً"), QStringLiteral("10 أيام"),
                      QStringLiteral("تعليمات الدواء ") + QString::number(k));
    const QString visitId
        = visitWith(patient(QStringLiteral("سارة")), lines, QStringLiteral("ملاحظة الختام"));
    waitTask(printPrescription(*clinic, visitId));
    const PdfReader pdf(lastJob());

    // On a single page the checks for page breaks would pass without proving anything.
    ASSERT_GE(pdf.pages(), 2);
    const QList<PdfRow> rows = pdf.rows();
    for (int k = 1; k <= 40; ++k) {
        const QString number = QString::number(k);
        // Exactly one match means that the title was neither lost nor repeated at a page break.
        // The number is compared as a whole token, so that 1 isn't found in 10 or 21.
        const auto titles = std::count_if(rows.begin(), rows.end(), [&](const PdfRow &row) {
            return row.has(QStringLiteral("℞ دواء")) && row.token(number);
        });
        const auto instructions = std::count_if(rows.begin(), rows.end(), [&](const PdfRow &row) {
            return row.has(QStringLiteral("تعليمات الدواء")) && row.token(number);
        });
        EXPECT_EQ(titles, 1) << k;
        EXPECT_EQ(instructions, 1) << k;
        // A drug stays whole on one page.
        const auto title = std::find_if(rows.begin(), rows.end(), [&](const PdfRow &row) {
            return row.has(QStringLiteral("℞ دواء")) && row.token(number);
        });
        const auto instruction = std::find_if(rows.begin(), rows.end(), [&](const PdfRow &row) {
            return row.has(QStringLiteral("تعليمات الدواء")) && row.token(number);
        });
        // The counts above only record a failure and go on, so this has to stop the test before an
        // end iterator is dereferenced.
        ASSERT_TRUE(title != rows.end() && instruction != rows.end()) << k;
        EXPECT_EQ(title->page, instruction->page) << k;
    }
    // No word may reach into the bottom margin: the A5 height of 595.28 less 56.69, plus one point
    // of tolerance, puts the limit at 539.59 on every page.
    for (const PdfWord &word : pdf.words())
        EXPECT_LE(word.box.bottom(), 595.28 - 56.69 + 1) << word.text.toStdString();
    // The closing note comes after all the drugs, so it belongs on the last page. Pages count from
    // 1, which makes the last one equal to pages().
    EXPECT_EQ(pdf.row(QStringLiteral("ملاحظة الختام"))->page, pdf.pages());
    // A drug stays whole on one page: no page ends with a title.
    for (int page = 1; page <= pdf.pages(); ++page) {
        QList<PdfRow> onPage;
        for (const PdfRow &row : rows) {
            if (row.page == page)
                onPage << row;
        }
        // An empty page is an error in itself, and last() below needs at least one row.
        ASSERT_FALSE(onPage.isEmpty());
        // The rows keep the order that pdf.rows() gave them. A title in the last place would mean
        // that its dose and instructions had gone to the next page.
        EXPECT_FALSE(onPage.last().has(QStringLiteral("℞"))) << page;
    }
}
