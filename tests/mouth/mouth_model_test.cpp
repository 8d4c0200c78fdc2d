/*
 * Checks how chart rows become the JSON the 3D scene takes, as plain data with no window or web
 * view. The cases build up in layers: a colour as text, the look of one folded tooth, the teeth
 * folded from rows, then the whole model with its selection and appliances. The expected JSON is
 * parsed and printed the same way as the actual result, so spacing and key order in the literals
 * do not matter. The last case covers which teeth belong to each dentition.
 */
#include "clinic/screens/dental/mouth3d.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

// The 3D model: the looks of the teeth, their colours as text, and the whole model the scene
// takes.

namespace {

// The tooth is a QVariant so that cases can pass text, a fraction or no value at all. The surfaces
// key is always present, holding an invalid value when none is given.
Row item(const QVariant &tooth, const char *code, const char *status, const QVariant &surfaces = {})
{
    return Row { { QStringLiteral("tooth"), tooth },
                 { QStringLiteral("code"), QString::fromLatin1(code) },
                 { QStringLiteral("status"), QString::fromLatin1(status) },
                 { QStringLiteral("surfaces"), surfaces } };
}

// Text that does not parse gives an empty object, which prints as "{}", so the expected literals
// have to be valid JSON.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// QJsonObject keeps its keys sorted, so equal objects print the same text, and a failed comparison
// shows both sides readably.
std::string show(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

TEST(MouthModel, ColourTexts)
{
    // Each channel keeps its leading zero (1, 2, 3 gives "#010203") and letters come out in lower
    // case, even for a colour named in capitals.
    const struct
    {
        QColor color;
        const char *text;
    } cases[] = {
        { QColor(0xd9, 0x77, 0x06), "#d97706" },
        { QColor(0x01, 0x02, 0x03), "#010203" },
        { QColor(0, 0, 0), "#000000" },
        { QColor(0xff, 0xff, 0xff), "#ffffff" },
        { QColor(0x12, 0xab, 0xef, 0x40), "#12abef" }, // the alpha is dropped
        { QColor(QStringLiteral("#1D5BFF")), "#1d5bff" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(hexOf(c.color), QString::fromLatin1(c.text)) << c.text;
}

TEST(MouthModel, LooksOfToothStates)
{
    // Fills a folded state by hand, so _look is checked apart from the folding of rows.
    const auto state
        = [](bool absent, const char *code, QList<QPair<QString, CodeColor>> faces, QStringList findings) {
              ToothState folded;
              folded.absent = absent;
              folded.code = QString::fromLatin1(code);
              folded.faces = std::move(faces);
              folded.findings = std::move(findings);
              return folded;
          };
    const CodeColor blue(0x2563eb);
    const CodeColor red(0xdc2626);
    // In a look, "g" marks an absent tooth, "b" is the body colour, "s" holds one colour per face
    // and "d" is the colour of the first finding. A filling with faces colours only those faces;
    // without faces its colour moves to "b". An unknown code still gets a body colour, #64748b.
    // For caries followed by fracture only one "d" appears, the #dc2626 of caries.
    const struct
    {
        const char *name;
        ToothState state;
        const char *look;
    } cases[] = {
        { "nothing", state(false, "", {}, {}), "{}" },
        { "gone", state(true, "", {}, {}), R"({"g":true})" },
        { "body code", state(false, "crown", {}, {}), R"({"b":"#d97706"})" },
        { "surface code with faces",
          state(false, "filling", { { QStringLiteral("M"), blue }, { QStringLiteral("O"), blue } }, {}),
          R"({"s":{"M":"#2563eb","O":"#2563eb"}})" },
        { "surface code without faces", state(false, "filling", {}, {}), R"({"b":"#2563eb"})" },
        { "unknown code", state(false, "laser", {}, {}), R"({"b":"#64748b"})" },
        { "body code and faces", state(false, "crown", { { QStringLiteral("O"), red } }, {}),
          R"({"b":"#d97706","s":{"O":"#dc2626"}})" },
        { "first finding",
          state(false, "", { { QStringLiteral("O"), red } },
                { QStringLiteral("caries"), QStringLiteral("fracture") }),
          R"({"s":{"O":"#dc2626"},"d":"#dc2626"})" },
        { "implant back in place", state(false, "implant", {}, {}), R"({"b":"#1d5bff"})" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(show(_look(c.state)), show(json(c.look))) << c.name;
}

TEST(MouthModel, TeethOfItems)
{
    // The outer keys of a tooth are its look now, "p" marks planned work and "a" is the look once
    // the plan is done. For tooth 36 the caries gives a red O and a "d" now, while "a" has a blue
    // O and no "d", because the filling treats the finding. Impacted on 38 is not treated by a
    // crown, so its "d" stands in both looks. The text "21" and the number 21.4 both land on tooth
    // 21, and rows with 0, -3, "abc" or no tooth add nothing.
    const struct
    {
        const char *name;
        Rows items;
        const char *teeth;
    } cases[] = {
        { "whole mouth only", { item(0, "scaling", "done"), item(QVariant(), "xray", "done") }, "{}" },
        { "filling on two faces",
          { item(16, "filling", "done", QStringLiteral("MO")) },
          R"({"16":{"s":{"M":"#2563eb","O":"#2563eb"}}})" },
        { "crown", { item(26, "crown", "done") }, R"({"26":{"b":"#d97706"}})" },
        { "caries treated by a planned filling",
          { item(36, "caries", "existing", QStringLiteral("O")),
            item(36, "filling", "planned", QStringLiteral("O")) },
          R"({"36":{"s":{"O":"#dc2626"},"d":"#dc2626","p":true,"a":{"s":{"O":"#2563eb"}}}})" },
        { "missing with a planned implant",
          { item(46, "missing", "existing"), item(46, "implant", "planned") },
          R"({"46":{"g":true,"p":true,"a":{"b":"#1d5bff"}}})" },
        { "impacted stays after the plan",
          { item(38, "impacted", "existing"), item(38, "crown", "planned") },
          R"({"38":{"d":"#64748b","p":true,"a":{"b":"#d97706","d":"#64748b"}}})" },
        { "tooth numbers as text and rounded",
          { item(QStringLiteral("21"), "crown", "done"), item(21.4, "filling", "done", QStringLiteral("B")) },
          R"({"21":{"b":"#d97706","s":{"B":"#2563eb"}}})" },
        { "an existing extraction shows nothing", { item(14, "extraction", "existing") }, "{}" },
        { "a done extraction", { item(14, "extraction", "done") }, R"({"14":{"g":true}})" },
        { "planned work only",
          { item(11, "veneer", "planned") },
          R"({"11":{"p":true,"a":{"b":"#ca8a04"}}})" },
        { "teeth apart",
          { item(11, "crown", "done"), item(-3, "crown", "done"),
            item(QStringLiteral("abc"), "crown", "done"), item(12, "rct", "done") },
          R"({"11":{"b":"#d97706"},"12":{"b":"#7c3aed"}})" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(show(dentalModel(c.items)), show(json(c.teeth))) << c.name;
}

TEST(MouthModel, WholeModelForTheScene)
{
    // This row names no jaw, so its braces count for both: "metal" is expected above and below.
    Row ortho = item(0, "ortho", "done");
    ortho.insert(QStringLiteral("done_at"), QStringLiteral("2025-01-10 10:00:00"));
    // Planned for the upper jaw only, so "after" changes there alone and the lower jaw keeps its
    // metal.
    Row retainer = item(0, "retainer", "planned");
    retainer.insert(QStringLiteral("jaw"), QStringLiteral("upper"));
    const MouthModel model { QStringLiteral("mixed"),
                             { 16, 55 },
                             { item(16, "crown", "done"), ortho, retainer } };
    EXPECT_EQ(show(mouthModel(model)),
              show(json(R"({"view":"mixed","selected":[16,55],"teeth":{"16":{"b":"#d97706"}},
                            "ortho":{"now":{"upper":"metal","lower":"metal"},
                                     "after":{"upper":"retainer","lower":"metal"}}})")));

    // With no rows both jaws are still present, as null, so the scene finds the same keys in each
    // model.
    const QJsonObject bare = mouthModel(MouthModel { QStringLiteral("permanent"), {}, {} });
    EXPECT_EQ(show(bare.value(QStringLiteral("ortho")).toObject()),
              show(json(R"({"now":{"upper":null,"lower":null},"after":{"upper":null,"lower":null}})")));
    EXPECT_EQ(show(bare.value(QStringLiteral("teeth")).toObject()), "{}");
}

TEST(MouthModel, TeethOfEachDentition)
{
    // The mixed dentition is both sets together, 32 + 20 = 52, and an unknown name falls back to
    // the permanent teeth.
    EXPECT_EQ(mouthTeeth(QStringLiteral("permanent")).size(), 32);
    EXPECT_EQ(mouthTeeth(QStringLiteral("primary")).size(), 20);
    EXPECT_EQ(mouthTeeth(QStringLiteral("mixed")).size(), 52);
    EXPECT_EQ(mouthTeeth(QStringLiteral("other")), mouthTeeth(QStringLiteral("permanent")));
    EXPECT_TRUE(mouthTeeth(QStringLiteral("primary")).contains(55));
    EXPECT_FALSE(mouthTeeth(QStringLiteral("primary")).contains(16));
    EXPECT_FALSE(mouthTeeth(QStringLiteral("permanent")).contains(99));
}
