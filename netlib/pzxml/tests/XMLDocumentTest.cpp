// The path-addressed XML document: loading outside texts safely, reading, changing and validating.

#include "netlib/pzxml/XMLDocument.h"

#include "netlib/pzxml/PzxmlClasses.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComError.h"
#include "platform/com/LateBind.h"
#include "testsupport/LocalHttpServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Two Item elements told apart by id, the first with an extra attribute, plus an empty Errors
// element and a nested RegVal. The path, attribute and change tests rely on this shape.
const QString kSample = QStringLiteral("<Document>"
                                       "<State>running</State>"
                                       "<Errors/>"
                                       "<List><Item id=\"0\" kind=\"a\">zero</Item><Item id=\"1\">one</Item></List>"
                                       "<SetRegVal><RegVal id=\"0\"><Val>v0</Val></RegVal></SetRegVal>"
                                       "</Document>");

// One lookup: a path, the zero-based index among its matches, and the text expected back.
struct ValueCase
{
    const char* name;
    const char* path;
    qint16 index;
    const char* value;
};

class XMLDocumentValue : public ::testing::TestWithParam<ValueCase>
{
};

// Every case expects a string back, either the text of the chosen match or the empty text, and
// never an exception.
TEST_P(XMLDocumentValue, ReadsTheMatchOrTheEmptyText)
{
    XMLDocument doc;
    doc.setXml(kSample);
    EXPECT_EQ(doc.getElementValue(GetParam().path, GetParam().index), QString::fromUtf8(GetParam().value));
}

// "//State" gives empty text because a rooted path must begin at the document element, while a
// bare "State" matches at any depth. The empty path selects Document, whose text joins all its
// descendants' text: "running" + "zero" + "one" + "v0". Index 3 of two matches, index -1 and the
// malformed "List/Item[[" all give empty text. Attribute tests accept unquoted numbers as well as
// quoted values.
INSTANTIATE_TEST_SUITE_P(
    Paths, XMLDocumentValue,
    ::testing::Values(ValueCase{"Relative", "Document/State", 0, "running"},
                      ValueCase{"OneLeadingSlash", "/Document/State", 0, "running"},
                      ValueCase{"TwoLeadingSlashesFromTheRoot", "//Document/State", 0, "running"},
                      ValueCase{"RootedPathThatMissesTheRoot", "//State", 0, ""},
                      ValueCase{"AnyDepth", "State", 0, "running"},
                      ValueCase{"EmptyPathIsTheDocumentElement", "", 0, "runningzeroonev0"},
                      ValueCase{"SecondMatch", "List/Item", 1, "one"},
                      ValueCase{"IndexPastTheMatches", "List/Item", 3, ""},
                      ValueCase{"NegativeIndex", "List/Item", -1, ""}, ValueCase{"NoMatch", "Nothing/Here", 0, ""},
                      ValueCase{"NumericAttributeTest", "List/Item[@id=1]", 0, "one"},
                      ValueCase{"QuotedAttributeTest", "List/Item[@id='0']", 0, "zero"},
                      ValueCase{"AttributeTestInsideThePath", "SetRegVal/RegVal[@id=0]/Val", 0, "v0"},
                      ValueCase{"MissingAttributeValue", "SetRegVal/RegVal[@id=3]/Val", 0, ""},
                      ValueCase{"InvalidPath", "List/Item[[", 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// One text to load, with the text element "a" should then hold.
struct LoadCase
{
    const char* name;
    const char* text;
    const char* value; // of element "a"; nullptr: the document stays empty
};

class XMLDocumentLoad : public ::testing::TestWithParam<LoadCase>
{
};

// Accepted text is written back out with an XML declaration first. Refused text leaves xml() empty
// and every count at zero.
TEST_P(XMLDocumentLoad, LoadsWellFormedTextsAndNothingElse)
{
    XMLDocument doc;
    doc.setXml(QString::fromUtf8(GetParam().text));
    if (GetParam().value) {
        EXPECT_EQ(doc.getElementValue("a"), QString::fromUtf8(GetParam().value));
        EXPECT_TRUE(doc.xml().startsWith("<?xml version=\"1.0\"")) << doc.xml().toStdString();
    } else {
        EXPECT_EQ(doc.xml(), QString());
        EXPECT_EQ(doc.getElementCount("a"), 0);
    }
}

// Blanks inside "< ? xml" are accepted, yet a blank or line break before a proper declaration
// leaves the document empty. Naming ISO-8859-1 does not stop the text from being read. Any entity
// declaration, any undeclared reference and any parameter entity is refused. The bomb would expand
// l9 to 10^9 copies of "lol", which is 3×10^9 characters.
INSTANTIATE_TEST_SUITE_P(
    Texts, XMLDocumentLoad,
    ::testing::Values(
        LoadCase{"WithoutDeclaration", "<a>x</a>", "x"},
        LoadCase{"DeclarationNamingAnEncoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>x</a>", "x"},
        LoadCase{"DeclarationWithBlanks", "< ? xml version=\"1.0\"?>\r\n<a>x</a>", "x"},
        LoadCase{"NonAsciiText", "<a>M\xc3\xbcller &amp; S\xc3\xb6hne</a>", "M\xc3\xbcller & S\xc3\xb6hne"},
        LoadCase{"DoctypeWithoutEntities", "<!DOCTYPE a><a>x</a>", "x"},
        LoadCase{"BlankBeforeDeclaration", " <?xml version=\"1.0\"?><a>x</a>", nullptr},
        LoadCase{"LineBreakBeforeDeclaration", "\r\n<?xml version=\"1.0\"?><a>x</a>", nullptr},
        LoadCase{"NotWellFormed", "<a><b></a>", nullptr}, LoadCase{"CutReply", "<a><b>text", nullptr},
        LoadCase{"PlainText", "There is no XML here", nullptr}, LoadCase{"Empty", "", nullptr},
        LoadCase{"InternalEntity", "<!DOCTYPE a [<!ENTITY e \"v\">]><a>&e;</a>", nullptr},
        LoadCase{"UndeclaredEntity", "<a>&e;</a>", nullptr},
        LoadCase{"ParameterEntity", "<!DOCTYPE a [<!ENTITY % p \"<!ENTITY e 'v'>\"> %p;]><a>&e;</a>", nullptr},
        LoadCase{"EntityBomb",
                 "<!DOCTYPE a [<!ENTITY l0 \"lol\">"
                 "<!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">"
                 "<!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\">"
                 "<!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;\">"
                 "<!ENTITY l4 \"&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;\">"
                 "<!ENTITY l5 \"&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;\">"
                 "<!ENTITY l6 \"&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;\">"
                 "<!ENTITY l7 \"&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;\">"
                 "<!ENTITY l8 \"&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;\">"
                 "<!ENTITY l9 \"&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;\">]><a>&l9;</a>",
                 nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Five routes to outside data are tried: a file URL, a bare file path, a remote general entity, a
// remote parameter entity and a remote external DTD subset. The secret file's text and the
// server's entity text must appear nowhere, and the server must record no request at all.
TEST(XMLDocument, ExternalEntitiesAreNeverRead)
{
    // With no proxy variables set, a request for the loopback URL would go straight to this server
    // and show up in requests().
    LocalHttpServer::clearProxyVariables();
    LocalHttpServer server;
    ASSERT_TRUE(server.start());
    server.setHandler([](const auto&) { return LocalHttpServer::Reply::text(200, "OK", "<!ENTITY e 'remote'>"); });
    QTemporaryDir dir;
    QFile secret(dir.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("top secret");
    secret.close();

    const QString fileUrl = "file://" + secret.fileName();
    const QString remote = server.url("/entity");
    const QStringList texts = {
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + fileUrl + "\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + secret.fileName() + "\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + remote + "\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + remote + "\"> %p;]><a>&e;</a>",
        "<!DOCTYPE a SYSTEM \"" + remote + "\"><a>x</a>",
    };
    for (const QString& text : texts) {
        XMLDocument doc;
        doc.setXml(text);
        EXPECT_FALSE(doc.xml().contains("top secret")) << text.toStdString();
        EXPECT_FALSE(doc.getElementValue("a").contains("secret")) << text.toStdString();
        EXPECT_FALSE(doc.getElementValue("a").contains("remote")) << text.toStdString();
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

// Each x_i refers to x_(i-1) twice, so x29 would expand to 2^29 copies of "ha", about 1.07×10^9
// characters. The text must be refused rather than expanded, within five seconds.
TEST(XMLDocument, EntityBombEndsQuickly)
{
    QString bomb = "<!DOCTYPE a [<!ENTITY x0 \"ha\">";
    for (int i = 1; i < 30; ++i)
        bomb += QStringLiteral("<!ENTITY x%1 \"&x%2;&x%2;\">").arg(i).arg(i - 1);
    bomb += "]><a>&x29;</a>";
    QElapsedTimer clock;
    clock.start();
    XMLDocument doc;
    doc.setXml(bomb);
    EXPECT_EQ(doc.getElementValue("a"), QString());
    EXPECT_LT(clock.elapsed(), 5000);
}

// The first load shows that 40000 characters alone are accepted. The second text differs only by
// the letters "xml" placed past position 40000, beyond 16-bit range, and the document is then left
// empty.
TEST(XMLDocument, DeclarationBeyond16BitPositionsLeavesAnEmptyDocument)
{
    XMLDocument doc;
    doc.setXml("<a>" + QString(40000, 'y') + "</a>");
    EXPECT_EQ(doc.getElementValue("a").size(), 40000);
    doc.setXml("<a>" + QString(40000, 'y') + "xml</a>");
    EXPECT_EQ(doc.xml(), QString());
}

// Adding an existing attribute replaces its value, so the count stays at 2 (id and kind).
// setAttributeValue changes only an attribute that already exists and never adds a missing one.
// Markup characters in a value come back exactly as given.
TEST(XMLDocument, AttributesAreAddedReplacedSetAndRemoved)
{
    XMLDocument doc;
    doc.setXml(kSample);
    doc.addAttribute("kind", "b", "List/Item", 0);
    EXPECT_EQ(doc.getAttributeValue("kind", "List/Item", 0), "b");
    EXPECT_EQ(doc.getAttributeCount("List/Item", 0), 2);
    doc.addAttribute("new", "<&\"'>", "List/Item", 1);
    EXPECT_EQ(doc.getAttributeValue("new", "List/Item", 1), "<&\"'>");

    doc.setAttributeValue("missing", "x", "List/Item", 0);
    EXPECT_EQ(doc.getAttributeCount("List/Item", 0), 2);
    doc.setAttributeValue("kind", "c", "List/Item", 0);
    EXPECT_EQ(doc.getAttributeValue("kind", "List/Item", 0), "c");

    doc.removeAttribute("kind", "List/Item", 0);
    EXPECT_EQ(doc.getAttributeCount("List/Item", 0), 1);
    // Swallowed: no match changes nothing and raises nothing.
    doc.addAttribute("x", "1", "Nothing", 0);
    doc.removeAttribute("id", "List/Item", 7);
    doc.setAttributeValue("id", "9", "Nothing", 0);
    EXPECT_EQ(doc.getElementValue("List/Item[@id=1]"), "one");
}

// setElementValue stores its value as text, so the markup in it is escaped and no b element
// appears. removeElement and removeNode each take out the first match, leaving one of the three
// Items. An index past the matches, or a path with no match, changes nothing.
TEST(XMLDocument, ElementsAreAddedSetAndRemoved)
{
    XMLDocument doc;
    doc.setXml(kSample);
    doc.addElement("Item", "two", "List", 0);
    EXPECT_EQ(doc.getElementCount("List/Item"), 3);
    EXPECT_EQ(doc.getElementValue("List/Item", 2), "two");
    EXPECT_EQ(doc.getElementXML("List/Item", 2), "<Item>two</Item>");

    doc.setElementValue("List/Item", "<b>&amp;</b>", 2);
    EXPECT_EQ(doc.getElementValue("List/Item", 2), "<b>&amp;</b>");
    EXPECT_EQ(doc.getElementCount("b"), 0);

    doc.removeElement("List/Item", 0);
    doc.removeNode("List/Item", 0);
    EXPECT_EQ(doc.getElementCount("List/Item"), 1);
    EXPECT_EQ(doc.getElementValue("List/Item"), "<b>&amp;</b>");
    doc.removeElement("List/Item", 5);
    doc.setElementValue("Nothing", "x", 0);
    EXPECT_EQ(doc.getElementCount("List/Item"), 1);
}

// One call expected to raise, with the error number it must carry.
struct RaisedCase
{
    const char* name;
    std::function<void(XMLDocument&)> call;
    long number;
};

class XMLDocumentRaises : public ::testing::TestWithParam<RaisedCase>
{
};

// The call must raise, and the serialized document must be exactly as it was before the call.
TEST_P(XMLDocumentRaises, WithTheErrorNumberAndChangesNothing)
{
    XMLDocument doc;
    doc.setXml(kSample);
    const QString before = doc.xml();
    try {
        GetParam().call(doc);
        FAIL() << "nothing raised";
    } catch (const ComError& error) {
        EXPECT_EQ(error.number(), GetParam().number) << error.description().toStdString();
    }
    EXPECT_EQ(doc.xml(), before);
}

// Number 91 is expected whenever no node matches. That includes adding under the second List when
// there is only one. Number 5 is expected for an element name containing a blank, and the large
// negative number both for setting a node value on an element and for counting with a malformed
// path.
INSTANTIATE_TEST_SUITE_P(
    Members, XMLDocumentRaises,
    ::testing::Values(
        RaisedCase{"AddElementWithoutParent", [](XMLDocument& d) { d.addElement("x", "1", "Nothing", 0); }, 91},
        RaisedCase{"AddElementPastTheMatches", [](XMLDocument& d) { d.addElement("x", "1", "List", 1); }, 91},
        RaisedCase{"AddElementWithBadName", [](XMLDocument& d) { d.addElement("a b", "1", "List", 0); }, 5},
        RaisedCase{"MissingAttribute", [](XMLDocument& d) { d.getAttributeValue("none", "List/Item", 0); }, 91},
        RaisedCase{"AttributeCountWithoutMatch", [](XMLDocument& d) { d.getAttributeCount("Nothing", 0); }, 91},
        RaisedCase{"ElementXmlWithoutMatch", [](XMLDocument& d) { d.getElementXML("List/Item", 2); }, 91},
        RaisedCase{"NodeValueOfAnElement", [](XMLDocument& d) { d.setNodeValue("State", "x", 0); }, -2147467259},
        RaisedCase{"CountOfAnInvalidPath", [](XMLDocument& d) { d.getElementCount("a[[b"); }, -2147467259}),
    [](const auto& info) { return std::string(info.param.name); });

// 32768 matches is one more than qint16 can hold, so the count raises error 6. After one removal,
// getNodeCount returns exactly 32767.
TEST(XMLDocument, CountsAbove32767Overflow)
{
    QString many = "<r>";
    for (int i = 0; i < 32768; ++i)
        many += "<i/>";
    many += "</r>";
    XMLDocument doc;
    doc.setXml(many);
    try {
        doc.getElementCount("i");
        FAIL() << "no overflow";
    } catch (const ComError& error) {
        EXPECT_EQ(error.number(), 6);
    }
    doc.removeElement("i", 0);
    EXPECT_EQ(doc.getNodeCount("i"), 32767);
}

// The test expects CreateEmptyDocument to return false and State to start as empty text. Setting
// State twice leaves one State element holding the later value. A document whose root is not
// Document raises instead.
TEST(XMLDocument, StateIsAddedOnceThenSet)
{
    XMLDocument doc;
    EXPECT_FALSE(doc.CreateEmptyDocument());
    EXPECT_EQ(doc.State(), "");
    doc.setState("first");
    doc.setState("second");
    EXPECT_EQ(doc.getElementCount("Document/State"), 1);
    EXPECT_EQ(doc.State(), "second");

    XMLDocument other;
    other.setXml("<Root/>");
    EXPECT_THROW(other.setState("x"), ComError);
}

// Without an Errors element, recording the error raises. Once Errors exists, each call adds an
// Error whose ID is the error number, with six Value elements named by their ID attribute and in
// this order.
TEST(XMLDocument, RuntimeErrorsAreRecordedUnderErrors)
{
    XMLDocument doc;
    doc.CreateEmptyDocument();
    const ErrInfo error{"Division by zero", 11, "Calindo", 0};
    EXPECT_THROW(doc.handleRuntimeError("basMain", "Divide", error, 12), ComError);

    doc.addElement("Errors", "", "Document", 0);
    doc.handleRuntimeError("basMain", "Divide", error, 12);
    EXPECT_EQ(doc.getElementCount("Document/Errors/Error"), 1);
    EXPECT_EQ(doc.getAttributeValue("ID", "Document/Errors/Error", 0), "11");
    const QString values = "Document/Errors/Error[@ID='11']/Values/Value";
    const QStringList names = {"Module", "Procedure", "Err.Number", "Err.Description", "Err.Source", "Err.Line"};
    const QStringList texts = {"basMain", "Divide", "11", "Division by zero", "Calindo", "12"};
    ASSERT_EQ(doc.getElementCount(values), 6);
    for (qint16 i = 0; i < 6; ++i) {
        EXPECT_EQ(doc.getAttributeValue("ID", values, i), names[i]);
        EXPECT_EQ(doc.getElementValue(values, i), texts[i]);
    }

    // A second error of that number adds its values to the first record's first Values.
    doc.handleRuntimeError("basOther", "Run", error, 40);
    // Both records carry ID 11, so the attribute test matches both of them. The Values count of 2
    // is one per record, while all twelve Value elements sit under the first record.
    EXPECT_EQ(doc.getElementCount("Document/Errors/Error"), 2);
    EXPECT_EQ(doc.getElementCount("Document/Errors/Error[@ID='11']/Values"), 2);
    EXPECT_EQ(doc.getElementCount(values), 12);
    EXPECT_EQ(doc.getElementValue(values, 6), "basOther");
}

// setXMLDOM makes the second object share the first's document, so a change through one is seen
// through the other. A QObject that is not a document raises.
TEST(XMLDocument, DocumentObjectIsHandedOutAndShared)
{
    XMLDocument first;
    first.setXml("<a>shared</a>");
    XMLDocument second;
    second.setXMLDOM(first.XMLDOM());
    EXPECT_EQ(second.getElementValue("a"), "shared");
    second.setElementValue("a", "changed");
    EXPECT_EQ(first.getElementValue("a"), "changed");
    QObject notADocument;
    EXPECT_THROW(second.setXMLDOM(&notADocument), ComError);
}

// Writes a DTD into a temporary directory that allows only a Reply holding one ActVersion with
// text.
class XMLDocumentDtd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dtd = write("reply.dtd", "<!ELEMENT Reply (ActVersion)>\n<!ELEMENT ActVersion (#PCDATA)>\n");
    }
    QString write(const QString& name, const QByteArray& text)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    }
    QTemporaryDir dir;
    QString dtd;
};

// The root name given must match ("Other" fails), and validating leaves the serialized document
// unchanged. An extra element fails, and so does a DTD file that does not exist.
TEST_F(XMLDocumentDtd, ValidatesAgainstTheCallersDtdOnly)
{
    XMLDocument doc;
    doc.setXml("<?xml version=\"1.0\"?><Reply><ActVersion>2.0</ActVersion></Reply>");
    const QString before = doc.xml();
    EXPECT_EQ(doc.ValidateXMLDTD(dtd, "Reply"), "ok");
    EXPECT_NE(doc.ValidateXMLDTD(dtd, "Other"), "ok");
    EXPECT_EQ(doc.xml(), before);

    doc.setXml("<Reply><ActVersion>2.0</ActVersion><Extra/></Reply>");
    EXPECT_NE(doc.ValidateXMLDTD(dtd, "Reply"), "ok");
    EXPECT_NE(doc.ValidateXMLDTD(dir.filePath("missing.dtd"), "Reply"), "ok");

    // A DTD that pulls in another file does not get it.
    write("part.dtd", "<!ELEMENT Reply (ActVersion)>\n<!ELEMENT ActVersion (#PCDATA)>\n");
    const QString outer =
        write("outer.dtd", "<!ENTITY % part SYSTEM \"" + dir.filePath("part.dtd").toUtf8() + "\">\n%part;\n");
    doc.setXml("<Reply><ActVersion>2.0</ActVersion></Reply>");
    // The entity loader reads only the DTD named in the call, so part.dtd stays unread and Reply
    // is left undeclared.
    EXPECT_NE(doc.ValidateXMLDTD(outer, "Reply"), "ok");
}

// Calling registerClasses twice is tolerated. The class is found by name in any letter case and by
// its class identifier. Through late binding, xml is set, and getElementValue accepts one argument
// or two, including a rooted path.
TEST(XMLDocumentClass, IsCreatedByNameAndCalledLateBound)
{
    pzxml::registerClasses();
    pzxml::registerClasses();
    for (const QString& name : {QStringLiteral("PZXML.XMLDocument"), QStringLiteral("pzxml.xmldocument"),
                                QStringLiteral("{8369B309-B777-4096-886A-BA85814E9128}")}) {
        std::unique_ptr<QObject> object = ClassRegistry::instance().create(name);
        ASSERT_NE(qobject_cast<XMLDocument*>(object.get()), nullptr) << name.toStdString();
        latebind::set(object.get(), "xml", "<Reply><ActVersion>3.1</ActVersion></Reply>");
        EXPECT_EQ(latebind::call(object.get(), "getElementValue", {"ActVersion"}).toString(), "3.1");
        EXPECT_EQ(latebind::call(object.get(), "getElementValue", {"/Reply/ActVersion", 0}).toString(), "3.1");
    }
}

} // namespace
