/*
 * Builds a list of made-up drugs from fixed word tables and a seeded random generator, and keeps
 * it both as a JSON array and as compact text. The work is done once, in the constructor;
 * afterwards the object only hands out the finished results. One generator feeds the choices in
 * turn, so the order of draws is part of the result: adding, dropping or moving a draw changes the
 * drugs from that point on.
 */
#include "drugcatalogue.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace {

// One sound in both scripts, so that a single draw extends the Latin and the Arabic trade name
// together.
struct Syllable
{
    const char *latin;
    const char *arabic;
};

// The length and order of this table decide what a draw picks, so an added or moved entry renames
// the drugs.
constexpr Syllable syllables[] = {
    { "pa", "با" },    { "na", "نا" },   { "dol", "دول" }, { "ro", "رو" },  { "fen", "فين" },
    { "max", "ماكس" }, { "zol", "زول" }, { "vi", "في" },   { "ta", "تا" },  { "mi", "مي" },
    { "kor", "كور" },  { "lin", "لين" }, { "sa", "سا" },   { "se", "سي" },  { "do", "دو" },
    { "tex", "تكس" },  { "ri", "ري" },   { "lo", "لو" },   { "bi", "بي" },  { "fa", "فا" },
    { "mox", "موكس" }, { "cin", "سين" }, { "ra", "را" },   { "gel", "جل" }, { "nor", "نور" },
};

// Name, strength and prescription flag are drawn as one entry, so a strength cannot end up beside
// the wrong substance.
struct Generic
{
    const char *name;
    const char *strength;
    bool rx;
};

constexpr Generic generics[] = {
    { "Paracetamol", "500 mg", false },   { "Ibuprofen", "400 mg", false },
    { "Amoxicillin", "500 mg", true },    { "Omeprazole", "20 mg", false },
    { "Metformin", "850 mg", true },      { "Atorvastatin", "20 mg", true },
    { "Amlodipine", "5 mg", true },       { "Azithromycin", "250 mg", true },
    { "Ciprofloxacin", "500 mg", true },  { "Diclofenac", "50 mg", false },
    { "Cetirizine", "10 mg", false },     { "Loratadine", "10 mg", false },
    { "Salbutamol", "2 mg", true },       { "Prednisolone", "5 mg", true },
    { "Metronidazole", "500 mg", true },  { "Losartan", "50 mg", true },
    { "Enalapril", "10 mg", true },       { "Simvastatin", "20 mg", true },
    { "Clarithromycin", "500 mg", true }, { "Cefixime", "400 mg", true },
    { "Doxycycline", "100 mg", true },    { "Fluconazole", "150 mg", true },
    { "Aspirin", "81 mg", false },        { "Clopidogrel", "75 mg", true },
    { "Pantoprazole", "40 mg", false },   { "Domperidone", "10 mg", false },
    { "Montelukast", "10 mg", true },     { "Vitamin D3", "1000 IU", false },
    { "Folic acid", "5 mg", false },      { "Chlorhexidine", "0.12 %", false },
};

// The first text becomes the row's "form", the Arabic one its "form_label".
struct Form
{
    const char *form;
    const char *label;
};

constexpr Form forms[] = {
    { "tablet", "أقراص" }, { "capsule", "كبسولات" }, { "syrup", "شراب" },         { "injection", "حقن" },
    { "cream", "كريم" },   { "drops", "قطرة" },      { "suppository", "تحاميل" }, { "mouthwash", "غسول فم" },
};

constexpr const char *makers[] = {
    "مختبرات النخيل", "أدوية الياسمين", "فارما الفرات", "مختبرات قاسيون", "دواء العاصي", "مختبرات البردى",
};

// The array comes by reference so that N is deduced from it; the index then lies between 0 and N -
// 1, whatever the table's length.
template<typename T, std::size_t N> const T &pick(QRandomGenerator &random, const T (&items)[N])
{
    return items[random.bounded(int(N))];
}

} // namespace

// A count of zero or less skips the loop and leaves an empty array, whose text is "[]".
DrugCatalogue::DrugCatalogue(int count)
{
    QRandomGenerator random(20250314);
    for (int index = 1; index <= count; ++index) {
        QString latin;
        QString arabic;
        // bounded(2) gives 0 or 1, so a name has two or three syllables.
        const int parts = 2 + random.bounded(2);
        for (int part = 0; part < parts; ++part) {
            const Syllable &syllable = pick(random, syllables);
            latin += QString::fromLatin1(syllable.latin);
            arabic += QString::fromUtf8(syllable.arabic);
        }
        // Index 0 exists because at least two syllables were added above.
        latin[0] = latin.at(0).toUpper();
        const Generic &generic = pick(random, generics);
        const Form &form = pick(random, forms);
        const bool arabicName = index % 2 == 0;
        // Gives 10, 20 or 30 units, which is one to three strips of 10.
        const int packUnits = 10 * (1 + random.bounded(3));
        // The remainder has at most nine digits and is padded to ten, so the code has 13
        // characters: index 1 gives "6210000007919". The product is taken in 64 bits because an
        // int would overflow at an index of about 271,000.
        const QString barcode
            = QStringLiteral("621%1").arg(qint64(index) * 7919 % 1000000000, 10, 10, QLatin1Char('0'));
        // Braced lists are evaluated from left to right, so the maker is drawn before the price.
        // The price is a multiple of 50, from 500 to 49,950.
        m_drugs.append(QJsonObject {
            { QStringLiteral("id"), index },
            { QStringLiteral("trade_name"), arabicName ? arabic : latin },
            { QStringLiteral("generic_name"), QString::fromLatin1(generic.name) },
            { QStringLiteral("strength"), QString::fromLatin1(generic.strength) },
            { QStringLiteral("form"), QString::fromLatin1(form.form) },
            { QStringLiteral("form_label"), QString::fromUtf8(form.label) },
            { QStringLiteral("manufacturer"), QString::fromUtf8(pick(random, makers)) },
            { QStringLiteral("barcode"), barcode },
            { QStringLiteral("pack_units"), packUnits },
            { QStringLiteral("strip_units"), 10 },
            { QStringLiteral("price"), 50 * (10 + random.bounded(990)) },
            { QStringLiteral("rx_only"), generic.rx },
        });
    }
    // Must follow the loop: the text is a snapshot and does not follow later changes to the array.
    m_text = QJsonDocument(m_drugs).toJson(QJsonDocument::Compact);
}
