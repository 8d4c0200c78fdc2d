// Reading the keys of a JSON object in the order the text writes them.
#include "json_keys.h"

#include <gtest/gtest.h>

// Checks jsonKeysAt, which follows a path of keys from the root object and returns the keys of the
// object found there, in written order rather than sorted. Anything that leaves no readable object
// at the path gives an empty list.
TEST(JsonKeys, KeysOfTheObjectAtAPathInWrittenOrder)
{
    const struct
    {
        QByteArray json;
        QStringList path;
        QStringList keys;
    } cases[] = {
        { R"({"b": 1, "a": 2})", {}, { QStringLiteral("b"), QStringLiteral("a") } },
        { R"({"x": {"z": 1, "y": [1, {"q": 2}], "w": null}})",
          { QStringLiteral("x") },
          { QStringLiteral("z"), QStringLiteral("y"), QStringLiteral("w") } },
        { R"( { "x" : { "k\u0061" : "v", "\"}" : true , "k" : -1.5e3 } } )",
          { QStringLiteral("x") },
          { QStringLiteral("ka"), QStringLiteral("\"}"), QStringLiteral("k") } },
        { R"({"a": {"c": 1}, "b": {"d": 2, "c": 3}})",
          { QStringLiteral("b") },
          { QStringLiteral("d"), QStringLiteral("c") } },
        { R"({"a": {"b": {"z": 0, "y": 0}}})",
          { QStringLiteral("a"), QStringLiteral("b") },
          { QStringLiteral("z"), QStringLiteral("y") } },
        { R"({"a": {"b": 1, "b": 2, "c": 3}})",
          { QStringLiteral("a") },
          { QStringLiteral("b"), QStringLiteral("c") } },
        { R"({"a": {}})", { QStringLiteral("a") }, {} },
        { R"({"a": [1]})", { QStringLiteral("a") }, {} },
        // Only the text up to the object is read: what follows it is the decoder's concern.
        { R"({"a": {"b": 1})", { QStringLiteral("a") }, { QStringLiteral("b") } },
        { R"({"a": {"b": 1)", { QStringLiteral("a") }, {} },
        { R"({"a": {"b" 1}})", { QStringLiteral("a") }, {} },
        { R"([{"a": 1}])", {}, {} },
        { "", {}, {} },
        { R"({"other": {"b": 1}})", { QStringLiteral("a") }, {} },
    };
    // The JSON is printed on failure because the cases have no names.
    for (const auto &c : cases)
        EXPECT_EQ(jsonKeysAt(c.json, c.path), c.keys) << c.json.toStdString();
}
