// Texts compared in memory the way SQL orders them: by their UTF-8 bytes.
#include "clinic/sql_text_order.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

namespace {

int signOf(int value)
{
    return (value > 0) - (value < 0);
}

// Every pair of a set of texts (sharing long beginnings, differing at each place of the first
// blocks, of different lengths, with characters beyond U+FFFF beside those just below) compares
// as their UTF-8 bytes do.
TEST(SqlTextOrder, ComparesAsUtf8BytesDo)
{
    QStringList texts { QString(), QStringLiteral("0"), QStringLiteral("01KXA9"),
                        QStringLiteral("2025-06-02 08:15:00") };
    const QString id = QStringLiteral("01JXA9ZQ3M7K2VQ8H4N6R5T0WE");
    texts << id << id.left(25) << id + QStringLiteral("0");
    for (qsizetype at = 0; at < id.size(); at += 3) {
        QString earlier = id;
        earlier[at] = QChar(u'0');
        QString later = id;
        later[at] = QChar(u'z');
        texts << earlier << later;
    }
    for (const char16_t *high : { u"\uFFFD", u"\uE000", u"\uD7FF", u"\U0001F600", u"\U00010000" })
        texts << QStringLiteral("سارة ") + QString::fromUtf16(high)
              << QStringLiteral("2025-06-02 ") + QString::fromUtf16(high);
    for (const QString &a : std::as_const(texts)) {
        for (const QString &b : std::as_const(texts)) {
            SCOPED_TRACE((a + QStringLiteral(" | ") + b).toStdString());
            const QByteArray x = a.toUtf8();
            const QByteArray y = b.toUtf8();
            EXPECT_EQ(signOf(SqlTextOrder::codePointCompare(a, b)), x == y ? 0 : (x < y ? -1 : 1));
        }
    }
}

} // namespace
