#include "print_fixture.h"

class PrintGallery : public PrintTest
{
};

TEST_F(PrintGallery, TestPrint)
{
    for (const QString paper : { QStringLiteral("roll80"), QStringLiteral("a5"), QStringLiteral("a4") }) {
        const QByteArray pdf = printer().build(testDoc(), paper);
        keep(QStringLiteral("print-test-") + paper, pdf);
        PdfReader reader(pdf);
        EXPECT_EQ(reader.pages(), 1);
    }
}
