/*
 * Checks the German directory plug-in against a loopback HTTP server: the form it posts, how it
 * reads a name and address from a result page, how it honours the page's charset, how it fails,
 * and whether its deferred lookup agrees with the direct one. GermanLookup stores the server as
 * the plug-in's BaseURL, and every output starts from an "old" value, so a test can tell a written
 * field from an untouched one. Table rows drive value-parameterised tests, and the kPages rows are
 * also replayed through the deferred path.
 */
#include "LookupTestSupport.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "plugins/reverselookup/dasoertliche/CLookUp.h"
#include "plugins/reverselookup/dasoertliche/DirectoryPage.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

using ClxDasOertliche::CLookUp;
using Reply = LocalHttpServer::Reply;

namespace {

const QString kPicture = "germandir_userimage.bmp";

class GermanLookup : public LookupTest
{
protected:
    void SetUp() override
    {
        LookupTest::SetUp();
        // BaseURL is the bare server root; the plug-in appends /Controller itself, as the request
        // test shows.
        pointAt(ClxDasOertliche::kProgId, server.url(""));
    }

    // ReverseLookup rewrites the number in place, so the number is taken by value here and the
    // caller's text stays as it was.
    bool lookup(QString number = "+49 30 1234567")
    {
        return plugin.ReverseLookup(number, out.name, out.image, out.extra);
    }

    QString picture() const { return home.dataDir() + kPicture; }

    CLookUp plugin;
    LookupOutputs out;
};

TEST_F(GermanLookup, PostsTheReverseSearchFormWithThePercentEncodedNumber)
{
    serve("<a class=\"preview\">Hans Meier</a>");
    // Spaces, parentheses and dashes are stripped and the result is written back: "+49 (30)
    // 123-45" becomes "+493012345", and its plus goes out percent-encoded as %2B in the ph field.
    QString number = "+49 (30) 123-45";
    EXPECT_TRUE(plugin.ReverseLookup(number, out.name, out.image, out.extra));
    EXPECT_EQ(number, "+493012345");

    ASSERT_EQ(server.requests().size(), 1);
    const LocalHttpServer::Request request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/Controller");
    EXPECT_EQ(request.version, "HTTP/1.0");
    EXPECT_EQ(request.body, "form_name=search_inv&la=de&page=5&context=4&action=43&ph=%2B493012345");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.header("User-Agent"), "http generic");
    EXPECT_EQ(request.header("Pragma"), "no-cache");
    EXPECT_TRUE(request.header("Accept").isNull());
}

// One result page and the expected outcome: found is the return value, sName and sExtra are the
// expected texts, and pictureSet says whether the image path is written. A field the page leaves
// alone keeps its "old" value.
struct PageCase
{
    const char* name;
    QByteArray page;
    bool found;
    QString sName;
    bool pictureSet;
    QString sExtra;
};
void PrintTo(const PageCase& c, std::ostream* os)
{
    *os << c.name;
}

class GermanPage : public GermanLookup, public ::testing::WithParamInterface<PageCase>
{
};

TEST_P(GermanPage, GivesNameAddressAndPicture)
{
    const PageCase& c = GetParam();
    serve(c.page);
    EXPECT_EQ(lookup(), c.found);
    EXPECT_EQ(out.name, c.sName);
    // A picture can be written without a true result: in the EmptyName row the lookup returns
    // false yet still sets the image and the address.
    EXPECT_EQ(out.image, c.pictureSet ? picture() : QString("old image"));
    EXPECT_EQ(out.extra, c.sExtra);
}

// One hit in the shape the plug-in scans: the name runs from the preview anchor to its closing
// tag, and the address from the strasse div to the first closing div after it. The extra div after
// that closing div checks that the address stops at the first one.
QByteArray hit(const QByteArray& name, const QByteArray& address)
{
    return "<html><li><a href=\"#\" class=\"preview\">" + name + "</a>\r\n<div class=\"strasse\">" + address +
           "</div><div>more</div></li></html>";
}

// Traced from the rows: references of one to three digits up to 255 are decoded, and 128 to 255
// are read as Windows-1252, so &#128; gives the euro sign. References with four digits, zero, no
// digits or no semicolon stay as text. A reference above 255 drops only the address, but in the
// name it fails the lookup. Named references ignore case. CR and LF each become a space, tab
// becomes a space, and escape sequences and other control characters vanish. Only the first hit
// counts. BinaryPage needs fromRawData because its bytes contain a zero.
const PageCase kPages[] = {
    {"NameAndAddress", hit("Hans Meier", "Hauptstr. 1, 10115 Berlin"), true, "Hans Meier", true,
     "Hauptstr. 1, 10115 Berlin"},
    {"DecimalReference", hit("A", "K&#252;ferweg 3"), true, "A", true, "K\u00fcferweg 3"},
    {"FourDigitReferenceStays", hit("A", "Weg &#2520; 3"), true, "A", true, "Weg &#2520; 3"},
    {"ReferencesSideBySide", hit("A", "&#65;&#66;"), true, "A", true, "AB"},
    {"ReferenceInsideBrokenOne", hit("A", "&#&#65;"), true, "A", true, "&#A"},
    {"Windows1252Code", hit("A", "&#128; 5"), true, "A", true, "\u20ac 5"},
    {"ZeroOrNoDigitsStay", hit("A", "&#0; &#x; &#;"), true, "A", true, "&#0; &#x; &#;"},
    {"UnterminatedReferenceStays", hit("A", "Nr &#65"), true, "A", true, "Nr &#65"},
    {"ReferenceAbove255KeepsTheAddress", hit("A", "&#999;"), true, "A", true, "old extra"},
    {"NamedReferences", hit("A", "&Uuml;&uuml; &AMP; &lt;&GT; &quot;x&quot; &auml;&Ouml;&SZLIG;"), true, "A", true,
     "\u00dc\u00fc & <> \"x\" \u00e4\u00d6\u00df"},
    {"NameIsDecoded", hit("M&uuml;ller", "Weg 1"), true, "M\u00fcller", true, "Weg 1"},
    {"LineBreaksAndNbsp", hit("\r\nHans&nbsp;Meier", " Street\r\nTown"), true, "Hans Meier", true, " Street  Town"},
    // Control characters, given raw or by reference, would reach the database and the log's terminal.
    {"ControlCharacters", hit("Hans\x1b[31m\tMeier&#27;", "Weg\x07 1\x01"), true, "Hans Meier", true, "Weg 1"},
    {"MarkersInCapitals", "<A CLASS=\"PREVIEW\">Hans</A><DIV CLASS=\"STRASSE\">Weg 1</DIV>", true, "Hans", true,
     "Weg 1"},
    {"EmptyName", hit("", "Weg 1"), false, "", true, "Weg 1"},
    {"AddressMarkersReversed", "<a class=\"preview\">Hans</a></div><div class=\"strasse\">Weg 1</div>", true, "Hans",
     true, "old extra"},
    {"NoAddressMarker", "<a class=\"preview\">Hans</a></div>", true, "Hans", true, "old extra"},
    {"NamesRepeated", hit("Erste", "Weg 1") + hit("Zweite", "Weg 2"), true, "Erste", true, "Weg 1"},
    {"NoNameMarker", "<html><body>Kein Treffer</body></html>", false, "old name", false, "old extra"},
    {"NameReferenceAbove255", hit("&#300;", "Weg 1"), false, "old name", false, "old extra"},
    {"ControlCharactersRawAndByReference", hit("Hans\x1b[2J\tMeier\x07", "Weg&#9;1&#27;[0m\x7f&#8;"), true,
     "Hans Meier", true, "Weg 1"},
    {"BinaryPage", QByteArray::fromRawData("\x00\xff\x01\x80 class=\"preview\">B\xe4r<", 25), true, "B\u00e4r", true,
     "old extra"},
};

class GermanCharset : public GermanLookup, public ::testing::WithParamInterface<CharsetCase>
{
};

// Each row writes the same name, in one charset's bytes, into both the name and the address. The
// rows show that a header charset beats a meta tag, and that a page with no charset, an unknown
// one or ISO-8859-1 is read as Windows-1252. A meta tag more than about 1100 bytes down the page
// is not seen.
TEST_P(GermanCharset, ReadsThePageInTheDeclaredCharset)
{
    const CharsetCase& c = GetParam();
    serve(c.head + hit(c.encodedName, c.encodedName), 200, c.contentType);
    EXPECT_TRUE(lookup());
    EXPECT_EQ(out.name, kCharsetName);
    EXPECT_EQ(out.extra, kCharsetName);
}

INSTANTIATE_TEST_SUITE_P(Pages, GermanCharset, ::testing::ValuesIn(kCharsetCases),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Pages, GermanPage, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.name); });

class GermanFailure : public GermanLookup, public ::testing::WithParamInterface<FailureCase>
{
};

// Every failure must leave all three outputs untouched, log a line with the plug-in's prefix, and
// show no box. logOn runs first so that the log file is written.
TEST_P(GermanFailure, GivesFalseALogLineAndNoBox)
{
    logOn();
    MsgBoxSeam boxes;
    pointAt(ClxDasOertliche::kProgId, GetParam().prepare(server));
    EXPECT_FALSE(lookup());
    EXPECT_EQ(out.name, "old name");
    EXPECT_EQ(out.image, "old image");
    EXPECT_EQ(out.extra, "old extra");
    EXPECT_TRUE(logText().contains("ClxDasOertliche: ")) << logText().toStdString();
    EXPECT_TRUE(boxes.shown().isEmpty());
}

const QByteArray kHitPage = hit("Hans", "Weg 1");

const std::vector<FailureCase> kFailures = failuresOf(
    kHitPage, {{"RedirectLoop",
                [](LocalHttpServer& s) {
                    // Every answer redirects back to the same path, so the plug-in has to give up
                    // following the redirects instead of looping.
                    s.setHandler([](const auto&) { return Reply::redirect("/Controller"); });
                    return s.url("");
                }},
               {"FtpAddress", [](LocalHttpServer& s) { return "ftp://127.0.0.1:" + QString::number(s.port()); }},
               {"NoAddress", [](LocalHttpServer&) { return QString("   "); }},
               {"EndlessPage",
                [](LocalHttpServer& s) {
                    s.setHandler([](const auto&) {
                        Reply reply = Reply::text(200, "OK", {});
                        // The server keeps sending 64 KiB blocks without end, so the lookup has to
                        // stop on its own.
                        reply.endlessBlock = 64 * 1024;
                        return reply;
                    });
                    return s.url("");
                }},
               {"NotHttp",
                [](LocalHttpServer& s) {
                    s.setHandler([](const auto&) {
                        Reply reply;
                        reply.raw = "\x16\x03\x01 not a web server";
                        return reply;
                    });
                    return s.url("");
                }},
               {"PageOverTheLimit",
                [](LocalHttpServer& s) {
                    s.setHandler([](const auto&) {
                        // The hit sits at the very start, but the body is longer than kPageLimit.
                        // The whole page must be refused rather than read from its head.
                        return Reply::text(200, "OK", kHitPage + QByteArray(ClxDasOertliche::kPageLimit, ' '));
                    });
                    return s.url("");
                }},
               {"NoEndOfName", [](LocalHttpServer& s) {
                    // The name marker opens and nothing closes it, which counts as a failure
                    // rather than a partial name.
                    s.setHandler([](const auto&) { return Reply::text(200, "OK", "<a class=\"preview\">Hans"); });
                    return s.url("");
                }}});

INSTANTIATE_TEST_SUITE_P(Answers, GermanFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GermanLookup, SilentServerEndsAtTheTimeLimit)
{
    QTcpServer silent; // the kernel accepts the connection; nobody ever answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    pointAt(ClxDasOertliche::kProgId, QString("http://127.0.0.1:%1").arg(silent.serverPort()));
    plugin.setTimeLimit(300);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(lookup());
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(out.name, "old name");
}

// Asked for a call, the plug-in fetches the page on a worker: the event loop goes on while the directory
// keeps the question, and the answer comes back through it.
TEST_F(GermanLookup, LaterLeavesTheEventLoopRunningWhileTheDirectoryIsSilent)
{
    // asked is released once the request reaches the server. release then holds the handler until
    // the test lets the answer go. The test can only pass if the handler runs off the thread that
    // drives the event loop.
    QSemaphore asked;
    QSemaphore release;
    server.setHandler([&](const LocalHttpServer::Request&) {
        asked.release();
        release.acquire();
        return Reply::text(200, "OK", hit("Hans Meier", "Weg 1"));
    });
    LaterAnswer later;
    plugin.ReverseLookupLater({"+49 30 1234567", "", "", ""}, later.done());
    // The callback must not run inside ReverseLookupLater itself.
    EXPECT_EQ(later.answers, 0);

    int ticks = 0;
    // A zero-interval timer counts turns of the event loop. Twenty ticks after the request arrived
    // show that the loop kept running while the lookup waited.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked.available() > 0 && ticks >= 20; }, 10000));
    EXPECT_EQ(asked.available(), 1);
    EXPECT_GE(ticks, 20);
    EXPECT_EQ(later.answers, 0);

    // Once the handler answers, the callback runs exactly once, with the number normalised from
    // "+49 30 1234567" to "+49301234567".
    release.release();
    EXPECT_TRUE(later.arrives());
    ASSERT_EQ(later.answers, 1);
    EXPECT_TRUE(later.found);
    EXPECT_EQ(later.values.number, "+49301234567");
    EXPECT_EQ(later.values.name, "Hans Meier");
    EXPECT_EQ(later.values.extra, "Weg 1");
    EXPECT_EQ(later.values.image, picture());
}

TEST_F(GermanLookup, LaterGivesWhatAtOnceGives)
{
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.name);
        serve(c.page);
        expectLaterAsAtOnce(plugin, "+49 30 1234567");
    }
}

TEST_F(GermanLookup, AboutAndHelpAreOkBoxesWithThePluginsTitle)
{
    MsgBoxSeam boxes;
    boxes.answer(msgbox::vbOK);
    plugin.ShowAbout(nullptr);
    plugin.ShowHelp(nullptr);
    plugin.ShowOptions(nullptr);
    // ShowAbout and ShowHelp each show one OK box, and ShowOptions shows none, which agrees with
    // hasOptions being false. The seam answers vbOK, so no box waits for a user.
    ASSERT_EQ(boxes.shown().size(), 2);
    for (const auto& box : boxes.shown()) {
        EXPECT_EQ(box.request.style, msgbox::vbOKOnly);
        EXPECT_EQ(box.request.title, "German telephone directory");
    }
    EXPECT_TRUE(boxes.shown()[0].request.prompt.contains("German"));
    EXPECT_EQ(boxes.shown()[1].request.prompt, "Sorry, no help available...");
    EXPECT_FALSE(plugin.hasOptions());
    EXPECT_EQ(plugin.CountryCode(), 49);
}

} // namespace
