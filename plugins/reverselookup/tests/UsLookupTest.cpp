/*
 * Checks the US directory plug-in against a loopback server: the GET query it builds from the
 * number, how it rewrites the number, how it reads and decodes the name and address of a listing,
 * how it honours the charset, how it fails, and whether its deferred lookup matches the direct
 * one. UsLookup stores the server root as BaseURL, and every output starts from an "old" value so
 * that untouched fields show. The ListingCase rows feed both the parameterised page test and the
 * at-once-versus-later loop. RegexFirstMatch is also tested directly.
 */
#include "LookupTestSupport.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "plugins/reverselookup/verizonweb/CLookUp.h"
#include "plugins/reverselookup/verizonweb/ListingPage.h"

#include <QElapsedTimer>
#include <QTest>

using ClxVerizonWeb::CLookUp;
using Reply = LocalHttpServer::Reply;

namespace {

class UsLookup : public LookupTest
{
protected:
    void SetUp() override
    {
        LookupTest::SetUp();
        pointAt(ClxVerizonWeb::kProgId, server.url("/"));
    }

    QString picture() const { return home.dataDir() + "verizonweb_userimage.bmp"; }

    CLookUp plugin;
    LookupOutputs out;
};

// One listing in the shape the plug-in scans. The name follows the nofollow anchor up to its
// closing tag, and the address runs from the line break to the zipVal0 span, trailing space
// included.
QByteArray listing(const QByteArray& name, const QByteArray& address)
{
    return "<div class=\"result\"><a href=\"/bp/x\" src=sp\" target=\"_blank\" rel=\"nofollow\" >" + name + "</a><br>" +
           address + "<span id=\"zipVal0\">62701</span></div>\n";
}

// The exact target the plug-in must request: area, exchange and line go into A, X and P among
// fixed form fields.
QByteArray query(const QByteArray& area, const QByteArray& exchange, const QByteArray& line)
{
    return "/listings.jsp?SRC=&STYPE=AP&PG=L&PP=N&R=&A=" + area + "&X=" + exchange + "&P=" + line +
           "&PS=15&search=Find+It";
}

// number is what the caller passes in and sNumber what it must read back afterwards. target is
// compared exactly, so every fixed parameter counts.
struct ListingCase
{
    const char* name;
    QString number;
    QByteArray page;
    QByteArray target; // the request the directory must get
    bool found;
    QString sNumber;
    QString sName;
    QString sExtra;
    bool pictureSet;
};
void PrintTo(const ListingCase& c, std::ostream* os)
{
    *os << c.name;
}

class UsListing : public UsLookup, public ::testing::WithParamInterface<ListingCase>
{
};

TEST_P(UsListing, AsksForTheNumberAndReadsThePage)
{
    const ListingCase& c = GetParam();
    serve(c.page);
    QString number = c.number;
    // Traced from the rows: CR, LF, tab and nbsp become spaces, with CRLF as a single space, and
    // the name is trimmed. Escape sequences and DEL vanish. A reference above 255 drops only the
    // address, but in the name it fails the lookup and changes nothing. A page with no listing, or
    // with its listing 70000 bytes in, clears the name and returns false. A missing zipVal0 span
    // gives an empty address on a hit. On every failing row the number stays as given.
    EXPECT_EQ(plugin.ReverseLookup(number, out.name, out.image, out.extra), c.found);
    EXPECT_EQ(number, c.sNumber);
    EXPECT_EQ(out.name, c.sName);
    EXPECT_EQ(out.extra, c.sExtra);
    EXPECT_EQ(out.image, c.pictureSet ? picture() : QString("old image"));

    ASSERT_EQ(server.requests().size(), 1);
    const LocalHttpServer::Request request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.version, "HTTP/1.0");
    EXPECT_EQ(request.target.toStdString(), c.target.toStdString());
}

const QByteArray kJane = listing("Jane Doe", "12 Main St, Springfield, IL ");

// After a leading 001 is dropped, the query takes the first three, next three and next four
// characters, so "+15551234567" asks for A=%2B15, X=551, P=2345. The shown number is built from
// the end: the last four digits, the three before them, and the rest in parentheses. That gives
// (1555) 123-4567 here and () 55-5123 for "555123". A 001 prefix shows as "+1 ". Dashed text still
// yields the 555/123/4567 query but keeps its own form.
const ListingCase kListings[] = {
    {"International", "0015551234567", kJane, query("555", "123", "4567"), true, "+1 (555) 123-4567", "Jane Doe",
     "12 Main St, Springfield, IL ", true},
    {"National", "5551234567", kJane, query("555", "123", "4567"), true, "(555) 123-4567", "Jane Doe",
     "12 Main St, Springfield, IL ", true},
    {"LeadingPlusStaysInTheAreaCode", "+15551234567", kJane, query("%2B15", "551", "2345"), true, "(1555) 123-4567",
     "Jane Doe", "12 Main St, Springfield, IL ", true},
    {"ShortNumber", "555123", kJane, query("555", "123", ""), true, "() 55-5123", "Jane Doe",
     "12 Main St, Springfield, IL ", true},
    {"NotANumberKeepsItsText", "555-123-4567", kJane, query("555", "123", "4567"), true, "555-123-4567", "Jane Doe",
     "12 Main St, Springfield, IL ", true},
    {"NameRepeated", "5551234567", listing("First Name", "1 A St") + listing("Second Name", "2 B St"),
     query("555", "123", "4567"), true, "(555) 123-4567", "First Name", "1 A St", true},
    {"NoAddress", "5551234567", "<a src=sp\" target=\"_blank\" rel=\"nofollow\" >Jane Doe</a><br>",
     query("555", "123", "4567"), true, "(555) 123-4567", "Jane Doe", "", true},
    {"LineBreaksTabsAndNbsp", "5551234567", listing("\r\n\tJane&nbsp;Doe\t\r\n", "12 Main\r\nSt\rSpringfield\nIL"),
     query("555", "123", "4567"), true, "(555) 123-4567", "Jane Doe", "12 Main St Springfield IL", true},
    {"ControlCharacters", "5551234567", listing("Jane\x1b]0;x\x07 Doe", "12\tMain\x7fSt"), query("555", "123", "4567"),
     true, "(555) 123-4567", "Jane Doe", "12 MainSt", true},
    {"PatternsIgnoreCase", "5551234567",
     "<A SRC=SP\" TARGET=\"_BLANK\" REL=\"NOFOLLOW\" >Jane Doe</A><BR>1 A St<SPAN ID=\"ZIPVAL0\"",
     query("555", "123", "4567"), true, "(555) 123-4567", "Jane Doe", "1 A St", true},
    {"CharacterReferences", "5551234567", listing("&#65;&amp;&#66; M&uuml;ller&#38;Co", "1 &quot;A&quot;&nbsp;St&#33;"),
     query("555", "123", "4567"), true, "(555) 123-4567", "A&B M\u00fcller&Co", "1 \"A\" St!", true},
    {"AddressReferenceAboveTheCodePage", "5551234567", listing("Jane Doe", "1 A St&#300;"), query("555", "123", "4567"),
     true, "(555) 123-4567", "Jane Doe", "old extra", true},
    {"NameReferenceAboveTheCodePage", "5551234567", listing("Jane&#300;", "1 A St"), query("555", "123", "4567"), false,
     "5551234567", "old name", "old extra", false},
    {"NoListing", "5551234567", "<html>No results</html>", query("555", "123", "4567"), false, "5551234567", "",
     "old extra", false},
    {"ListingBeyondThePageBuffer", "5551234567", QByteArray(70000, ' ') + kJane, query("555", "123", "4567"), false,
     "5551234567", "", "old extra", false},
};

INSTANTIATE_TEST_SUITE_P(Pages, UsListing, ::testing::ValuesIn(kListings),
                         [](const auto& info) { return std::string(info.param.name); });

// Each listing row runs both ways, and the deferred path must write back the same number as the
// direct one.
TEST_F(UsLookup, LaterGivesWhatAtOnceGives)
{
    for (const ListingCase& c : kListings) {
        SCOPED_TRACE(c.name);
        serve(c.page);
        expectLaterAsAtOnce(plugin, c.number);
    }
}

class UsCharset : public UsLookup, public ::testing::WithParamInterface<CharsetCase>
{
};

TEST_P(UsCharset, ReadsThePageInTheDeclaredCharset)
{
    const CharsetCase& c = GetParam();
    serve(c.head + listing(c.encodedName, c.encodedName), 200, c.contentType);
    QString number = "5551234567";
    EXPECT_TRUE(plugin.ReverseLookup(number, out.name, out.image, out.extra));
    EXPECT_EQ(out.name, kCharsetName);
    EXPECT_EQ(out.extra, kCharsetName);
}

INSTANTIATE_TEST_SUITE_P(Pages, UsCharset, ::testing::ValuesIn(kCharsetCases),
                         [](const auto& info) { return std::string(info.param.name); });

class UsFailure : public UsLookup, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(UsFailure, GivesFalseAndChangesNothing)
{
    logOn();
    MsgBoxSeam boxes;
    pointAt(ClxVerizonWeb::kProgId, GetParam().prepare(server));
    // The limit is cut to 1500 so the trickling case ends quickly. The number must stay exactly as
    // given.
    plugin.setTimeLimit(1500);
    QString number = "0015551234567";
    EXPECT_FALSE(plugin.ReverseLookup(number, out.name, out.image, out.extra));
    EXPECT_EQ(number, "0015551234567");
    EXPECT_EQ(out.name, "old name");
    EXPECT_EQ(out.image, "old image");
    EXPECT_EQ(out.extra, "old extra");
    EXPECT_TRUE(logText().contains("ClxVerizonWeb: ")) << logText().toStdString();
    EXPECT_TRUE(boxes.shown().isEmpty());
}

const std::vector<FailureCase> kFailures =
    failuresOf(kJane, {{"RedirectLoop",
                        [](LocalHttpServer& s) {
                            // Every request is redirected to its own target, a loop the plug-in
                            // has to break off.
                            s.setHandler([](const LocalHttpServer::Request& r) { return Reply::redirect(r.target); });
                            return s.url("");
                        }},
                       {"NoScheme", [](LocalHttpServer& s) { return "127.0.0.1:" + QString::number(s.port()); }},
                       {"PageCutByTheTimeLimit", [](LocalHttpServer& s) {
                            // The listing comes first and the padding trickles out slowly, so the
                            // time limit ends the page early. A cut page must fail even though it
                            // already holds the listing.
                            s.setHandler([](const auto&) {
                                Reply reply = Reply::text(200, "OK", kJane + QByteArray(4000, ' '));
                                reply.trickleMs = 5;
                                return reply;
                            });
                            return s.url("");
                        }}});

INSTANTIATE_TEST_SUITE_P(Answers, UsFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsLookup, SilentServerEndsAtTheTimeLimit)
{
    QTcpServer silent; // the kernel accepts the connection; nobody ever answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    pointAt(ClxVerizonWeb::kProgId, QString("http://127.0.0.1:%1").arg(silent.serverPort()));
    plugin.setTimeLimit(300);
    QElapsedTimer clock;
    clock.start();
    QString number = "5551234567";
    EXPECT_FALSE(plugin.ReverseLookup(number, out.name, out.image, out.extra));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(out.name, "old name");
}

// The index picks the n-th match, and that match's first group is returned. An index past the last
// match gives an empty string. The last check shows that matching ignores case, that ^ matches at
// each line start, and that a pattern without a group returns the whole match.
TEST(UsListingPage, RegexFirstMatchTakesTheGroupOfTheNumberedMatch)
{
    const QString text = "<b>one</b>\n<B>two</B>";
    EXPECT_EQ(ClxVerizonWeb::RegexFirstMatch(text, "<b>([^<]+)</b>", 0), "one");
    EXPECT_EQ(ClxVerizonWeb::RegexFirstMatch(text, "<b>([^<]+)</b>", 1), "two");
    EXPECT_EQ(ClxVerizonWeb::RegexFirstMatch(text, "<b>([^<]+)</b>", 2), "");
    EXPECT_EQ(ClxVerizonWeb::RegexFirstMatch(text, "^<b>t\\w+", 0), "<B>two");
}

// ShowAbout and ShowHelp each show one OK box with the plug-in's title, ShowOptions shows none,
// and the country code is 1.
TEST_F(UsLookup, AboutAndHelpAreOkBoxesWithThePluginsTitle)
{
    MsgBoxSeam boxes;
    boxes.answer(msgbox::vbOK);
    plugin.ShowAbout(nullptr);
    plugin.ShowHelp(nullptr);
    plugin.ShowOptions(nullptr);
    ASSERT_EQ(boxes.shown().size(), 2);
    for (const auto& box : boxes.shown()) {
        EXPECT_EQ(box.request.style, msgbox::vbOKOnly);
        EXPECT_EQ(box.request.title, "US telephone directory");
    }
    EXPECT_TRUE(boxes.shown()[0].request.prompt.contains("US"));
    EXPECT_EQ(boxes.shown()[1].request.prompt, "Sorry, no help available...");
    EXPECT_FALSE(plugin.hasOptions());
    EXPECT_EQ(plugin.CountryCode(), 1);
}

} // namespace
