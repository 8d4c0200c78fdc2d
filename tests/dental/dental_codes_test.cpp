/*
 * Checks the dental code table and the functions that read it against expected values written out
 * in full, so a changed label, colour or rank fails by itself. The first test walks the table in
 * order and puts each code through the lookups; the next ones cover face names, status labels and
 * the layout of faces by quadrant. The tests for tooth states, places and appliances build rows
 * keyed like stored items, pass them to toothState, dentalPlace, dentalTitle or dentalOrtho and
 * compare what comes back. The tests share two small row and text helpers and no state.
 */
#include "clinic/screens/dental/dental_colors.h"
#include "clinic_fixture.h"

#include <gtest/gtest.h>

namespace {

// Builds the least a row needs for the toothState cases. It carries no tooth number because each
// list of items stands for a single tooth.
Row item(const char *code, const char *status, const char *surfaces = "")
{
    return { { QStringLiteral("code"), QString::fromUtf8(code) },
             { QStringLiteral("status"), QString::fromUtf8(status) },
             { QStringLiteral("surfaces"), QString::fromUtf8(surfaces) } };
}

// Flattens the painted faces into one line such as "M=#2563eb O=#2563eb", so a single comparison
// covers the letters, their colours and their order.
QString faceText(const ToothState &state)
{
    QStringList parts;
    // The faces are read in the order the state holds them, without sorting. A face that is
    // repainted must therefore keep its place: "OD" followed by a new O still reads O first, then
    // D.
    for (const auto &[letter, color] : state.faces)
        parts << letter + QLatin1Char('=') + color.name();
    return parts.join(QLatin1Char(' '));
}

} // namespace

// The order of the table is part of what is checked, so a new code has to be added here at the
// same position as in dentalCodes().
TEST(DentalCodes, TheTableInOrder)
{
    const struct
    {
        const char *code;
        const char *label;
        const char *color;
        // No row sets both finding and general. Surface goes with caries, filling and sealant, the
        // codes that are recorded on single faces.
        bool finding, surface, general;
        // The rank decides which work represents a tooth: a higher one replaces a lower one, so a
        // crown (5) takes over from a filling (1). Findings, general work and extraction have 0
        // and never lead.
        int rank;
        // The short name that orthoKind() gives for an orthodontic code, for example "ceramic" for
        // "ortho_ceramic".
        const char *kind;
    } table[] = {
        { "caries", "تسوس", "#dc2626", true, true, false, 0, "" },
        { "fracture", "كسر", "#ea580c", true, false, false, 0, "" },
        { "abscess", "خراج", "#be123c", true, false, false, 0, "" },
        { "impacted", "منطمر", "#64748b", true, false, false, 0, "" },
        { "missing", "مفقود", "#94a3b8", true, false, false, 0, "" },
        { "filling", "حشوة", "#2563eb", false, true, false, 1, "" },
        { "sealant", "حشوة وقائية", "#0891b2", false, true, false, 1, "" },
        { "pulpotomy", "بتر لب", "#9333ea", false, false, false, 2, "" },
        { "rct", "معالجة لبية", "#7c3aed", false, false, false, 3, "" },
        { "post", "وتد", "#6d28d9", false, false, false, 3, "" },
        { "crown", "تاج", "#d97706", false, false, false, 5, "" },
        { "bridge", "جسر", "#b45309", false, false, false, 5, "" },
        { "veneer", "قشرة تجميلية", "#ca8a04", false, false, false, 4, "" },
        { "extraction", "قلع", "#475569", false, false, false, 0, "" },
        { "implant", "زراعة", "#1d5bff", false, false, false, 6, "" },
        { "scaling", "تنظيف وتلميع", "#059669", false, false, true, 0, "" },
        { "whitening", "تبييض", "#16a34a", false, false, true, 0, "" },
        { "xray", "صورة شعاعية", "#0284c7", false, false, true, 0, "" },
        { "ortho", "تقويم ثابت معدني", "#db2777", false, false, true, 0, "metal" },
        { "ortho_ceramic", "تقويم ثابت شفاف (خزفي)", "#ec4899", false, false, true, 0, "ceramic" },
        { "aligner", "تقويم شفاف متحرك (Aligners)", "#0891b2", false, false, true, 0, "aligner" },
        { "retainer", "مثبّت بعد التقويم", "#9d174d", false, false, true, 0, "retainer" },
        { "denture", "طقم أسنان", "#a16207", false, false, true, 0, "" },
    };
    const QList<DentalCode> &codes = dentalCodes();
    // Has to stop the test on a mismatch, because the loop below indexes codes by the position in
    // the table and would run past the end of a shorter list.
    ASSERT_EQ(codes.size(), std::size(table));
    QStringList orthoCodes;
    for (size_t k = 0; k < std::size(table); ++k) {
        const auto &c = table[k];
        const DentalCode &code = codes[qsizetype(k)];
        // Adds the code to each failure message of this round, since the same checks repeat for
        // every row.
        SCOPED_TRACE(c.code);
        EXPECT_EQ(code.code, QString::fromUtf8(c.code));
        EXPECT_EQ(code.label, QString::fromUtf8(c.label));
        EXPECT_EQ(code.color.name(), QString::fromUtf8(c.color));
        EXPECT_EQ(code.isFinding, c.finding);
        EXPECT_EQ(code.isSurface, c.surface);
        EXPECT_EQ(code.isGeneral, c.general);
        // From here on the lookups are asked by code rather than by position, which ties them to
        // the same row as the entry checked above.
        EXPECT_EQ(codeRank(QString::fromUtf8(c.code)), c.rank);
        EXPECT_EQ(orthoKind(QString::fromUtf8(c.code)), QString::fromUtf8(c.kind));
        EXPECT_EQ(dentalLabel(QString::fromUtf8(c.code)), QString::fromUtf8(c.label));
        EXPECT_EQ(dentalColor(QString::fromUtf8(c.code)).name(), QString::fromUtf8(c.color));
        // Collects the orthodontic codes in table order for the comparison with orthoKinds() after
        // the loop.
        if (*c.kind)
            orthoCodes << QString::fromUtf8(c.code);
    }
    // orthoKinds() must list the same codes in the same order as the table: ortho, ortho_ceramic,
    // aligner, retainer. A kind added in one place but not in the other fails here.
    QStringList kindsInOrder;
    for (const auto &[code, kind] : orthoKinds())
        kindsInOrder << code;
    EXPECT_EQ(kindsInOrder, orthoCodes);
    // orthoCode() is the way back from kind to code; a kind nobody defined gives an empty string
    // and not the kind itself.
    EXPECT_EQ(orthoCode(QStringLiteral("ceramic")), QStringLiteral("ortho_ceramic"));
    EXPECT_EQ(orthoCode(QStringLiteral("gold")), QString());

    // A code outside the table shows itself in the grey of "impacted" and counts for nothing.
    EXPECT_FALSE(dentalCode(QStringLiteral("laser")));
    // The label falls back to the code as given, so old or foreign rows still show something
    // readable.
    EXPECT_EQ(dentalLabel(QStringLiteral("laser")), QStringLiteral("laser"));
    EXPECT_EQ(dentalColor(QStringLiteral("laser")).name(), QStringLiteral("#64748b"));
    // A missing value takes the same fallback colour as an unknown code.
    EXPECT_EQ(dentalColor(QVariant()).name(), QStringLiteral("#64748b"));
    EXPECT_EQ(codeRank(QStringLiteral("laser")), 0);
    // The label lookup also accepts a value that is not a string and shows it as text.
    EXPECT_EQ(dentalLabel(42), QStringLiteral("42"));
}

TEST(DentalCodes, FacesAndStatuses)
{
    // A list of pairs and not a map, because the order M, O, D, B, L is compared as well.
    const QList<QPair<QString, QString>> faces = { { QStringLiteral("M"), QStringLiteral("إنسي") },
                                                   { QStringLiteral("O"), QStringLiteral("إطباقي") },
                                                   { QStringLiteral("D"), QStringLiteral("وحشي") },
                                                   { QStringLiteral("B"), QStringLiteral("دهليزي") },
                                                   { QStringLiteral("L"), QStringLiteral("لساني") } };
    EXPECT_EQ(faceNames(), faces);
    EXPECT_EQ(dentalStatusLabel(QStringLiteral("planned")), QStringLiteral("مخطط"));
    EXPECT_EQ(dentalStatusLabel(QStringLiteral("done")), QStringLiteral("منجز"));
    EXPECT_EQ(dentalStatusLabel(QStringLiteral("existing")), QStringLiteral("موجود سابقاً"));
    // An unknown status gives an empty text, unlike an unknown code, which is shown as it stands.
    // Callers cannot rely on getting a visible label back.
    EXPECT_EQ(dentalStatusLabel(QStringLiteral("cancelled")), QString());
    EXPECT_EQ(dentalStatusLabel(QVariant()), QString());
}

// The tens digit of the tooth number selects the quadrant, and the milk teeth quadrants 5 to 8
// follow 1 to 4. Upper teeth have B on top and lower ones L, while M and D swap sides between
// right and left: 16 gives "BDML" and 26 gives "BMDL".
TEST(DentalCodes, ToothFacesByQuadrant)
{
    const struct
    {
        int tooth;
        const char *faces; // top, first side, second side, bottom
    } cases[] = {
        { 16, "BDML" }, { 26, "BMDL" }, { 36, "LMDB" }, { 46, "LDMB" },
        { 55, "BDML" }, { 65, "BMDL" }, { 75, "LMDB" }, { 85, "LDMB" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(toothFaces(c.tooth).join(QString()), QString::fromLatin1(c.faces)) << c.tooth;
}

// Each case feeds the items of one tooth in order and compares the whole resulting state, because
// one item can change several parts of it at once.
TEST(DentalCodes, ToothState)
{
    const struct
    {
        const char *name;
        // The order of the items matters: with equal ranks the earlier one keeps the lead, so a
        // crown followed by a bridge (both 5) stays a crown.
        Rows items;
        // Set by a missing finding or a done extraction and cleared again by a done implant. A
        // planned implant leaves the tooth absent, since nothing has been placed yet.
        bool absent;
        // The leading work that is present. Planned work does not count here, while work without a
        // status does, as the rct case shows.
        const char *code;
        // Repeats are kept: two caries on different faces stay two entries, on either side of the
        // fracture recorded between them.
        QStringList findings;
        // Planned codes are gathered here and leave the rest of the state alone. A planned
        // extraction, for instance, does not make the tooth absent.
        QStringList planned;
        // Later items paint over earlier ones, planned ones excepted. Caries on "OD" paints both
        // red, a done filling on O turns it blue, and the planned filling on D leaves D red. The
        // unknown code still paints its face in the fallback grey.
        const char *faces;
    } cases[] = {
        { "nothing", {}, false, "", {}, {}, "" },
        { "filling then crown",
          { item("filling", "done", "MO"), item("crown", "done") },
          false,
          "crown",
          {},
          {},
          "M=#2563eb O=#2563eb" },
        { "crown then bridge: the first of equal rank stays",
          { item("crown", "done"), item("bridge", "existing") },
          false,
          "crown",
          {},
          {},
          "" },
        { "missing then a done implant",
          { item("missing", "existing"), item("implant", "done") },
          false,
          "implant",
          {},
          {},
          "" },
        { "missing then a planned implant",
          { item("missing", "existing"), item("implant", "planned") },
          true,
          "",
          {},
          { QStringLiteral("implant") },
          "" },
        { "an existing extraction does nothing",
          { item("extraction", "existing", "MO") },
          false,
          "",
          {},
          {},
          "" },
        { "a done extraction", { item("extraction", "done") }, true, "", {}, {}, "" },
        { "planned extraction",
          { item("extraction", "planned") },
          false,
          "",
          {},
          { QStringLiteral("extraction") },
          "" },
        { "findings kept in order with repeats",
          { item("caries", "existing", "O"), item("fracture", "existing"), item("caries", "existing", "M") },
          false,
          "",
          { QStringLiteral("caries"), QStringLiteral("fracture"), QStringLiteral("caries") },
          {},
          "O=#dc2626 M=#dc2626" },
        { "a later item recolours its face",
          { item("caries", "existing", "OD"), item("filling", "done", "O"), item("filling", "planned", "D") },
          false,
          "filling",
          { QStringLiteral("caries") },
          { QStringLiteral("filling") },
          "O=#2563eb D=#dc2626" },
        { "general and unknown codes never lead",
          { item("scaling", "done"), item("laser", "done", "B") },
          false,
          "",
          {},
          {},
          "B=#64748b" },
        { "no status counts as work present", { item("rct", "") }, false, "rct", {}, {}, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ToothState state = toothState(c.items);
        EXPECT_EQ(state.absent, c.absent);
        EXPECT_EQ(state.code, QString::fromLatin1(c.code));
        EXPECT_EQ(state.findings, c.findings);
        EXPECT_EQ(state.planned, c.planned);
        EXPECT_EQ(faceText(state), QString::fromLatin1(c.faces));
    }
    const ToothState colored = toothState({ item("filling", "done", "MO") });
    EXPECT_EQ(colored.face(QStringLiteral("M")).name(), QStringLiteral("#2563eb"));
    // A face that no item touched gives an invalid colour, which a caller has to check before
    // painting with it.
    EXPECT_FALSE(colored.face(QStringLiteral("L")).isValid());
}

// A place is the tooth number if there is one, else the jaw, else the whole mouth. The title joins
// label and place with a dot and puts the faces in brackets: filling, 16 and MO end in "16 (MO)".
TEST(DentalCodes, PlacesAndTitles)
{
    const struct
    {
        // The tooth comes as an integer, a double, a string or not at all. All of them must read
        // alike: 36.0 shows as "36", and the string "0" means no tooth just as the number 0 does.
        Row item;
        const char *place;
        // Without faces the brackets are left out, and an unknown code stands in for its own
        // label, as in "laser · 21".
        const char *title;
    } cases[] = {
        { { { QStringLiteral("code"), QStringLiteral("ortho") },
            { QStringLiteral("tooth"), 0 },
            { QStringLiteral("jaw"), QStringLiteral("upper") } },
          "الفك العلوي",
          "تقويم ثابت معدني · الفك العلوي" },
        { { { QStringLiteral("code"), QStringLiteral("retainer") },
            { QStringLiteral("tooth"), QStringLiteral("0") },
            { QStringLiteral("jaw"), QStringLiteral("lower") } },
          "الفك السفلي",
          "مثبّت بعد التقويم · الفك السفلي" },
        { { { QStringLiteral("code"), QStringLiteral("scaling") }, { QStringLiteral("tooth"), 0 } },
          "كامل الفم",
          "تنظيف وتلميع · كامل الفم" },
        { { { QStringLiteral("code"), QStringLiteral("xray") } }, "كامل الفم", "صورة شعاعية · كامل الفم" },
        { { { QStringLiteral("code"), QStringLiteral("filling") },
            { QStringLiteral("tooth"), 16 },
            { QStringLiteral("surfaces"), QStringLiteral("MO") } },
          "16",
          "حشوة · 16 (MO)" },
        { { { QStringLiteral("code"), QStringLiteral("crown") },
            { QStringLiteral("tooth"), 36.0 },
            { QStringLiteral("surfaces"), QVariant() } },
          "36",
          "تاج · 36" },
        { { { QStringLiteral("code"), QStringLiteral("laser") },
            { QStringLiteral("tooth"), QStringLiteral("21") },
            { QStringLiteral("surfaces"), QStringLiteral("") } },
          "21",
          "laser · 21" },
    };
    for (const auto &c : cases) {
        // The titles differ from case to case, so the title is enough to tell which one failed.
        EXPECT_EQ(dentalPlace(c.item), QString::fromUtf8(c.place)) << c.title;
        EXPECT_EQ(dentalTitle(c.item), QString::fromUtf8(c.title));
    }
}

// "now" follows the appliances that are done or existing, and "after" adds the planned ones on
// top, separately for each jaw.
TEST(DentalCodes, AppliancesNowAndAfter)
{
    // The same created_at is used unless a case sets it, so the done_at dates or the ids make the
    // difference in the other cases.
    const auto appliance = [](const char *id, const char *code, const char *status, const char *jaw,
                              const char *doneAt, const char *createdAt = "2025-01-01 09:00:00") {
        return Row { { QStringLiteral("id"), QString::fromUtf8(id) },
                     { QStringLiteral("code"), QString::fromUtf8(code) },
                     { QStringLiteral("status"), QString::fromUtf8(status) },
                     { QStringLiteral("jaw"), QString::fromUtf8(jaw) },
                     { QStringLiteral("done_at"), QString::fromUtf8(doneAt) },
                     { QStringLiteral("created_at"), QString::fromUtf8(createdAt) },
                     { QStringLiteral("tooth"), 0 } };
    };
    const struct
    {
        const char *name;
        Rows items;
        // The values are upper jaw first, then lower. An appliance without a jaw counts for both,
        // so a whole-mouth ortho gives metal twice.
        OrthoJaws now;
        // A planned appliance replaces only the jaw it names: the planned upper retainer gives
        // retainer above and keeps metal below.
        OrthoJaws after;
    } cases[] = {
        { "no appliance", { appliance("a", "filling", "done", "", "2025-01-02 09:00:00") }, {}, {} },
        { "whole mouth metal, a planned upper retainer",
          { appliance("a", "ortho", "done", "", "2025-01-02 09:00:00"),
            appliance("b", "retainer", "planned", "upper", "") },
          { QStringLiteral("metal"), QStringLiteral("metal") },
          { QStringLiteral("retainer"), QStringLiteral("metal") } },
        { "metal above, ceramic below",
          { appliance("a", "ortho", "done", "upper", "2025-01-02 09:00:00"),
            appliance("b", "ortho_ceramic", "existing", "lower", "2025-01-03 09:00:00") },
          { QStringLiteral("metal"), QStringLiteral("ceramic") },
          { QStringLiteral("metal"), QStringLiteral("ceramic") } },
        { "the latest by done_at wins, not the item order",
          { appliance("a", "aligner", "done", "", "2025-03-01 09:00:00"),
            appliance("b", "ortho", "done", "", "2025-02-01 09:00:00") },
          { QStringLiteral("aligner"), QStringLiteral("aligner") },
          { QStringLiteral("aligner"), QStringLiteral("aligner") } },
        { "created_at stands in for a missing done_at, then the id decides",
          { appliance("b", "ortho", "existing", "", "", "2025-02-01 09:00:00"),
            appliance("a", "aligner", "existing", "", "", "2025-02-01 09:00:00") },
          { QStringLiteral("metal"), QStringLiteral("metal") },
          { QStringLiteral("metal"), QStringLiteral("metal") } },
        { "planned only",
          { appliance("a", "aligner", "planned", "lower", "") },
          { QStringLiteral(""), QStringLiteral("") },
          { QStringLiteral(""), QStringLiteral("aligner") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The items are passed unsorted on purpose. The aligner of March is listed before the
        // ortho of February and must still win; with equal dates the higher id does, so "b" beats
        // "a".
        const DentalOrtho ortho = dentalOrtho(c.items);
        EXPECT_EQ(ortho.now.upper, c.now.upper);
        EXPECT_EQ(ortho.now.lower, c.now.lower);
        EXPECT_EQ(ortho.after.upper, c.after.upper);
        EXPECT_EQ(ortho.after.lower, c.after.lower);
    }
    const QVariantMap none = dentalOrtho({}).toMap();
    // toMap() keeps both keys and gives null for a jaw without an appliance, so a reader can tell
    // "nothing worn" from a kind.
    const QVariantMap nullJaws { { QStringLiteral("upper"), QVariant() },
                                 { QStringLiteral("lower"), QVariant() } };
    EXPECT_EQ(none,
              (QVariantMap { { QStringLiteral("now"), nullJaws }, { QStringLiteral("after"), nullJaws } }));
    const QVariantMap worn
        = dentalOrtho({ appliance("a", "ortho", "done", "upper", "2025-01-02 09:00:00") }).toMap();
    EXPECT_EQ(worn.value(QStringLiteral("now")).toMap().value(QStringLiteral("upper")),
              QVariant(QStringLiteral("metal")));
    // An upper appliance must not leak into the lower jaw, which stays null.
    EXPECT_FALSE(worn.value(QStringLiteral("now")).toMap().value(QStringLiteral("lower")).isValid());
}
