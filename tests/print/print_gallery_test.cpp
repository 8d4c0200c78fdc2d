// Picture maker: with HALVORA_SCREENS set, writes the print-outs as PDFs (scripts/screens
// turns every page into a PNG).
#include "clinic/screens/printing.h"
#include "print_fixture.h"

// The tests also run without the variable: keep() then writes nothing, and the light checks on
// page count or text still apply.
class PrintGallery : public ClinicPrintTest
{
protected:
    void SetUp() override
    {
        ClinicPrintTest::SetUp();
        desk->account.insert(QStringLiteral("payment_methods"),
                             QVariantMap { { QStringLiteral("cash"), QStringLiteral("نقداً") },
                                           { QStringLiteral("card"), QStringLiteral("بطاقة") } });
        // Each test here names its paper when it calls build, so of these two settings it is the
        // footer that shapes the pictures.
        setSettings({ { QStringLiteral("paper"), QStringLiteral("roll80") },
                      { QStringLiteral("footer"), QStringLiteral("شكراً لزيارتكم — نتمنى لكم الشفاء") } });
    }
};

TEST_F(PrintGallery, TestPrint)
{
    for (const QString &paper : { QStringLiteral("roll80"), QStringLiteral("a5"), QStringLiteral("a4") }) {
        const QByteArray pdf = printer().build(testDoc(), paper);
        keep(QStringLiteral("print-test-") + paper, pdf);
        EXPECT_EQ(PdfReader(pdf).pages(), 1);
    }
}

TEST_F(PrintGallery, Invoice)
{
    const QString patientId = patient(QStringLiteral("خالد العمر"));
    // The lines come to 25,000 + 2 × 40,000 + 15,000 = 120,000, well above the 60,000 given with
    // the card, so the print-out has a remainder to show. The check below looks for that label on
    // every paper.
    const QString invoiceId = clinic->charge(patientId,
                                             { { QString(), QStringLiteral("كشف أولي"), 1, 25000 },
                                               { QString(), QStringLiteral("حشوة تجميلية"), 2, 40000 },
                                               { QString(), QStringLiteral("صورة شعاعية ذروية"), 1, 15000 } },
                                             QStringLiteral("card"), 60000, {}, {}, 5000);
    const PrintDoc doc = invoiceDoc(*clinic, invoiceId);
    for (const QString &paper : { QStringLiteral("roll80"), QStringLiteral("a5"), QStringLiteral("a4") }) {
        const QByteArray pdf = printer().build(doc, paper);
        keep(QStringLiteral("print-invoice-") + paper, pdf);
        EXPECT_TRUE(PdfReader(pdf).has(QStringLiteral("الباقي")));
    }
}

TEST_F(PrintGallery, Prescription)
{
    const QString patientId = patientBorn(QStringLiteral("سارة الخطيب"), QStringLiteral("1990-03-15"));
    // The three drugs differ in what they leave out: the first has every field, the second no
    // duration, the third neither dose nor instructions. The third also mixes Latin letters and a
    // percentage into Arabic text, which puts both writing directions in one line.
    const QString visitId = visitWith(
        patientId,
        { drug(QStringLiteral("أموكسيسيلين 500 ملغ"), QStringLiteral("كبسولة"),
               QStringLiteral("3 مرات يومياً"), QStringLiteral("7 أيام"), QStringLiteral("بعد الطعام")),
          drug(QStringLiteral("باراسيتامول"), QStringLiteral("حبة"), QStringLiteral("عند اللزوم"), {},
               QStringLiteral("لا تتجاوز 4 حبات في اليوم")),
          drug(QStringLiteral("غسول فموي Chlorhexidine 0.12%"), {}, QStringLiteral("مرتين يومياً"),
               QStringLiteral("10 أيام")) },
        QStringLiteral("راحة وشرب السوائل الدافئة"), QStringLiteral("التهاب لوزات حاد"),
        QStringLiteral("2025-06-09"));
    const QByteArray pdf = printer().build(prescriptionDoc(*clinic, visitId), QStringLiteral("a5"));
    keep(QStringLiteral("print-prescription-a5"), pdf);
    // A prescription of this ordinary size has to fit on a single A5 sheet.
    EXPECT_EQ(PdfReader(pdf).pages(), 1);
}

TEST_F(PrintGallery, LongPrescription)
{
    QList<RxLine> lines;
    // The number stands in both the name and the instructions, so a drug that is missing, or
    // parted from its instructions at a page break, can be spotted in the pictures.
    for (int k = 1; k <= 40; ++k)
        lines << drug(QStringLiteral("دواء ") + QString::number(k), QStringLiteral("حبة"),
                      QStringLiteral("مرتين يومياً"), QStringLiteral("10 أيام"),
                      QStringLiteral("تعليمات الدواء ") + QString::number(k));
    const QString visitId = visitWith(patient(QStringLiteral("سارة الخطيب")), lines,
                                      QStringLiteral("ملاحظة الختام"), QStringLiteral("متابعة"));
    const QByteArray pdf = printer().build(prescriptionDoc(*clinic, visitId), QStringLiteral("a5"));
    keep(QStringLiteral("print-prescription-long"), pdf);
    // Only a lower bound, because the exact page count depends on font metrics and spacing. Forty
    // drugs must at least run over the first sheet.
    EXPECT_GE(PdfReader(pdf).pages(), 2);
}
