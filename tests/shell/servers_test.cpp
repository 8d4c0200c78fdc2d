/*
 * Checks how a server specification becomes the list of countries, and how a stored address is
 * matched back to its country. The specification is passed straight to fromSpec or set in
 * HALVORA_SERVERS, which the lookups follow even when it changes between calls.
 */
#include "servers.h"

#include <gtest/gtest.h>

TEST(Servers, CompiledInListIsSyriaThenPalestineOverHttps)
{
    const QList<Country> list = Servers::fromSpec(QString());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).code, QStringLiteral("sy"));
    EXPECT_EQ(list.at(0).name, QStringLiteral("سوريا"));
    EXPECT_EQ(list.at(1).code, QStringLiteral("ps"));
    EXPECT_EQ(list.at(1).name, QStringLiteral("فلسطين"));
    for (const Country &country : list)
        EXPECT_TRUE(country.server.startsWith(QStringLiteral("https://"))) << country.server.toStdString();
    EXPECT_TRUE(list.at(1).server.contains(QStringLiteral("ps.")));
}

TEST(Servers, EnvironmentReplacesTheAddresses)
{
    // An empty servers list in a case stands for the compiled-in addresses, not for a result
    // without servers.
    struct Case
    {
        const char *spec;
        QStringList codes; // expected list, in order
        QStringList servers;
    };
    const QList<Case> cases = {
        { "sy=http://127.0.0.1:8765", { QStringLiteral("sy") }, { QStringLiteral("http://127.0.0.1:8765") } },
        { "ps=http://localhost:9000/, sy=https://sy.example.org",
          { QStringLiteral("sy"), QStringLiteral("ps") },
          { QStringLiteral("https://sy.example.org"), QStringLiteral("http://localhost:9000") } },
        { "sy=http://[::1]:8080", { QStringLiteral("sy") }, { QStringLiteral("http://[::1]:8080") } },
        // Plain http away from this computer, odd schemes and unknown codes are refused; with
        // nothing usable left the compiled-in list stays.
        { "sy=http://192.168.1.5:8765", { QStringLiteral("sy"), QStringLiteral("ps") }, {} },
        { "sy=ftp://127.0.0.1", { QStringLiteral("sy"), QStringLiteral("ps") }, {} },
        { "xx=https://x.example.org", { QStringLiteral("sy"), QStringLiteral("ps") }, {} },
        { "sy=http://127.0.0.1:1,sy=http://127.0.0.1:2",
          { QStringLiteral("sy") },
          { QStringLiteral("http://127.0.0.1:1") } },
    };
    for (const Case &c : cases) {
        const QList<Country> list = Servers::fromSpec(QString::fromUtf8(c.spec));
        QStringList codes;
        QStringList servers;
        for (const Country &country : list) {
            codes << country.code;
            servers << country.server;
        }
        EXPECT_EQ(codes, c.codes) << c.spec;
        if (!c.servers.isEmpty())
            EXPECT_EQ(servers, c.servers) << c.spec;
        else
            EXPECT_EQ(
                servers,
                (QStringList { Servers::fromSpec({}).at(0).server, Servers::fromSpec({}).at(1).server }))
                << c.spec;
    }
}

TEST(Servers, CountryOfFindsTheStoredServerInTheList)
{
    // A value set outside the test would replace the compiled-in list that the first half relies
    // on.
    qunsetenv("HALVORA_SERVERS");
    const QList<Country> list = Servers::countries();
    const QString ps = list.at(1).server;
    ASSERT_TRUE(Servers::countryOf(ps));
    EXPECT_EQ(Servers::countryOf(ps)->code, QStringLiteral("ps"));
    EXPECT_EQ(Servers::countryOf(ps + QStringLiteral("/"))->code, QStringLiteral("ps"));
    // Upper-casing the whole address and then restoring the scheme leaves only the rest in
    // capitals, so the match must ignore case there.
    EXPECT_EQ(Servers::countryOf(
                  list.at(0).server.toUpper().replace(QStringLiteral("HTTPS"), QStringLiteral("https")))
                  ->code,
              QStringLiteral("sy"));
    // An address that merely holds "ps." names no country.
    EXPECT_FALSE(Servers::countryOf(QStringLiteral("https://maps.example.org")));
    EXPECT_FALSE(Servers::countryOf(QString()));

    qputenv("HALVORA_SERVERS", "ps=http://127.0.0.1:4321");
    EXPECT_EQ(Servers::countryOf(QStringLiteral("http://127.0.0.1:4321"))->name, QStringLiteral("فلسطين"));
    // ps still holds the compiled-in address. Once the variable replaces the list, that address
    // belongs to no country.
    EXPECT_FALSE(Servers::countryOf(ps));
    // The environment is shared by the whole process, so the variable is removed for the tests
    // that follow.
    qunsetenv("HALVORA_SERVERS");
}
