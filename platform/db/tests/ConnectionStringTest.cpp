/*
 * Tests of ConnectionString: parsing key=value text, rebuilding it with toString, hiding secrets
 * for display, splitting off the password, and turning what a user typed into a connection string.
 * Malformed text makes parse return an empty optional rather than throw. Each non-empty typed case
 * is also fed back into parse, so fromTyped's output must be parseable.
 */
#include "platform/db/ConnectionString.h"

#include <QDir>
#include <gtest/gtest.h>

using db::ConnectionString;

TEST(ConnectionString, ParsesJetStringsWithQuotesAndEmptyParts)
{
    struct Case
    {
        QString text;
        QString key;
        QString expected;
    };
    // Keys match regardless of case. Spaces around keys and values are trimmed, but inner ones
    // stay. A quoted value may hold ';', a doubled single quote stands for one, and empty parts
    // are skipped. An absent key reads as an empty string.
    const Case cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/h/data/data.mdb;Persist Security Info=False", "data source",
         "/h/data/data.mdb"},
        {"Data Source = /a b/c.mdb ;", "Data Source", "/a b/c.mdb"},
        {"Data Source=\"/x;y/z.mdb\";Mode=Share Deny None", "Data Source", "/x;y/z.mdb"},
        {"Data Source='it''s.mdb'", "Data Source", "it's.mdb"},
        {";;Data Source=a.mdb;;", "DATA SOURCE", "a.mdb"},
        {"Provider=x", "Data Source", ""},
    };
    for (const Case& c : cases) {
        const auto parsed = ConnectionString::parse(c.text);
        // ASSERT ends the test at the first unparsed case, because dereferencing an empty optional
        // below would be undefined.
        ASSERT_TRUE(parsed.has_value()) << c.text.toStdString();
        EXPECT_EQ(parsed->value(c.key), c.expected) << c.text.toStdString();
    }
}

TEST(ConnectionString, RefusesMalformedText)
{
    // Each case fails in its own way: no '=', an unclosed quote, an empty key, a part without '=',
    // and text after a closing quote.
    for (const QString& text :
         {QStringLiteral("just a file name"), QStringLiteral("Data Source=\"open"), QStringLiteral("=value"),
          QStringLiteral("a=1;garbage;b=2"), QStringLiteral("Data Source=\"x\"trailing")})
        EXPECT_FALSE(ConnectionString::parse(text).has_value()) << text.toStdString();
}

TEST(ConnectionString, RoundTripsThroughToString)
{
    // The value holding ';' must come back quoted from toString, or the second parse would split
    // it; the space before admin is trimmed.
    const auto parsed = ConnectionString::parse("Provider=P;Data Source=\"/x;y.mdb\";User ID= admin");
    ASSERT_TRUE(parsed);
    const auto again = ConnectionString::parse(parsed->toString());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->dataSource(), "/x;y.mdb");
    EXPECT_EQ(again->value("User ID"), "admin");
}

TEST(ConnectionString, MasksEverySecretWhereverItStands)
{
    struct Case
    {
        QString text;
        QString secret;
    };
    // The secret key stands first, in the middle or last, under several names and cases. The data
    // source must survive masking each time.
    const Case cases[] = {
        {"Provider=P;Data Source=a.mdb;Password=s3cr3t;Mode=Share", "s3cr3t"},
        {"PWD=hunter2;Data Source=a.mdb", "hunter2"},
        {"Data Source=a.mdb;Jet OLEDB:Database Password=\"quoted;pw\"", "quoted;pw"},
        // Not a connection string at all: everything after the secret key is hidden.
        {"Data Source=a.mdb;garbage;password=topsecret;x", "topsecret"},
    };
    for (const Case& c : cases) {
        const QString masked = ConnectionString::masked(c.text);
        EXPECT_FALSE(masked.contains(c.secret)) << masked.toStdString();
        EXPECT_TRUE(masked.contains("****")) << masked.toStdString();
        EXPECT_TRUE(masked.contains("a.mdb")) << masked.toStdString();
    }
    // Nothing to hide: the text stays exactly as it was.
    const QString plain = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/data.mdb;Persist Security Info=False";
    EXPECT_EQ(ConnectionString::masked(plain), plain);
}

TEST(ConnectionString, SplitsOffThePassword)
{
    const auto parsed = ConnectionString::parse("Data Source=a.mdb;Password=pw;Mode=1");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->password(), "pw");
    // Dropping the key also drops its separator and keeps the other parts in order.
    const ConnectionString rest = parsed->withoutPassword();
    EXPECT_FALSE(rest.contains("Password"));
    EXPECT_EQ(rest.toString(), "Data Source=a.mdb;Mode=1");
}

// What a user types where a connection string goes: a string stays; a path, however a file manager copied it,
// stands for a string naming that file (quoted where it holds a ";").
TEST(ConnectionString, TakesATypedPathAsTheFileItNames)
{
    const QString jet = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Persist Security Info=False";
    struct Case
    {
        QString typed;
        QString expected;
    };
    // A connection string and empty text stay as typed. A path is trimmed, unquoted and put into
    // the Jet template. A file URL loses its scheme and its %20 becomes a space, and '~' becomes
    // the home path.
    const Case cases[] = {
        {"Provider=P;Data Source=/a/b.mdb", "Provider=P;Data Source=/a/b.mdb"},
        {"", ""},
        {"/home/ann/contacts.mdb", jet.arg("/home/ann/contacts.mdb")},
        {"  '/home/ann/my contacts.mdb' ", jet.arg("/home/ann/my contacts.mdb")},
        {"\"/home/ann/a=b.mdb\"", jet.arg("/home/ann/a=b.mdb")},
        {"/home/ann/x;y.mdb", jet.arg("\"/home/ann/x;y.mdb\"")},
        {"file:///home/ann/c%20d.mdb", jet.arg("/home/ann/c d.mdb")},
        {"~/contacts.mdb", jet.arg(QDir::homePath() + "/contacts.mdb")},
        {"contacts.mdb", jet.arg("contacts.mdb")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConnectionString::fromTyped(c.typed), c.expected) << c.typed.toStdString();
        if (!c.typed.isEmpty()) {
            EXPECT_TRUE(ConnectionString::parse(ConnectionString::fromTyped(c.typed))) << c.typed.toStdString();
        }
    }
}
