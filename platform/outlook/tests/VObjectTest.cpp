#include "platform/outlook/VObject.h"

#include <gtest/gtest.h>

using namespace outlook;

namespace {

struct ParseCase
{
    const char* name;
    QByteArray text;
    const char* property; // the property to read from the first component
    QString expected;     // its unescaped text; empty with ok false means the text is refused
    bool ok = true;
};

class VObjectParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(VObjectParse, ReadsTheValueOrRefusesTheText)
{
    const ParseCase& c = GetParam();
    QString error;
    const QList<VComponent> parsed = parseComponents(c.text, &error);
    if (!c.ok) {
        EXPECT_TRUE(parsed.isEmpty());
        EXPECT_FALSE(error.isEmpty());
        return;
    }
    ASSERT_EQ(parsed.size(), 1) << error.toStdString();
    EXPECT_EQ(parsed.first().text(QString::fromLatin1(c.property)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, VObjectParse,
    ::testing::Values(
        ParseCase{"FoldedLine", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Ma\r\n ria Smith\r\nEND:VCARD\r\n", "FN",
                  QStringLiteral("Anna Maria Smith")},
        ParseCase{"FoldedWithTab", "BEGIN:VCARD\nFN:Anna\n\t Smith\nEND:VCARD\n", "FN", QStringLiteral("Anna Smith")},
        ParseCase{"QuotedPrintableSoftBreak",
                  "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Stra=C3=9Fe=\r\n "
                  "12=0D=0Aline\r\nEND:VCARD\r\n",
                  "NOTE",
                  QString::fromUtf8("Stra\xc3\x9f"
                                    "e 12\r\nline")},
        ParseCase{"QuotedPrintableBareType",
                  "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;QUOTED-PRINTABLE:J=FCrgen\r\nEND:VCARD\r\n", "FN",
                  QString::fromLatin1("J\xfcrgen")},
        ParseCase{"Latin1Charset", "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=ISO-8859-1:M\xfcller\r\nEND:VCARD\r\n",
                  "FN", QString::fromLatin1("M\xfcller")},
        ParseCase{"Utf8WithoutCharset", "BEGIN:VCARD\r\nFN:M\xc3\xbcller\r\nEND:VCARD\r\n", "FN",
                  QString::fromUtf8("M\xc3\xbcller")},
        ParseCase{"EscapedSeparators", "BEGIN:VCARD\r\nFN:Smith\\, Anna\\; Jr\\nline\r\nEND:VCARD\r\n", "FN",
                  QStringLiteral("Smith, Anna; Jr\nline")},
        ParseCase{"GroupedProperty", "BEGIN:VCARD\r\nitem1.FN:Anna\r\nEND:VCARD\r\n", "FN", QStringLiteral("Anna")},
        ParseCase{"QuotedParameterWithColon", "BEGIN:VCARD\r\nFN;X-A=\"a:b;c\":Anna\r\nEND:VCARD\r\n", "FN",
                  QStringLiteral("Anna")},
        ParseCase{"NotClosed", "BEGIN:VCARD\r\nFN:Anna\r\n", "FN", QString(), false},
        ParseCase{"EndOfOtherComponent", "BEGIN:VCARD\r\nFN:Anna\r\nEND:VCALENDAR\r\n", "FN", QString(), false},
        ParseCase{"NoContentLine", "BEGIN:VCARD\r\nthis is no property\r\nEND:VCARD\r\n", "FN", QString(), false},
        ParseCase{"Empty", "", "FN", QString(), false},
        ParseCase{"Binary", QByteArray("\x00\x01\x02garbage", 10), "FN", QString(), false}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(VObject, WritingFoldsLongLinesWithoutSplittingCharactersAndReadsBackTheSame)
{
    VComponent card;
    card.name = QStringLiteral("VCARD");
    const QString longName = QString::fromUtf8("\xc3\xa4").repeated(100) + QStringLiteral(" end");
    card.setText(QStringLiteral("FN"), longName);
    const QByteArray text = serialize(card);
    for (const QByteArray& line : text.split('\n'))
        EXPECT_LE(line.size(), 76) << line.constData(); // 75 octets and the CR
    QString error;
    const QList<VComponent> back = parseComponents(text, &error);
    ASSERT_EQ(back.size(), 1) << error.toStdString();
    EXPECT_EQ(back.first().text(QStringLiteral("FN")), longName);
}

TEST(VObject, ATextWithLineBreaksAndSeparatorsNeverAddsAProperty)
{
    VComponent card;
    card.name = QStringLiteral("VCARD");
    const QString hostile = QStringLiteral("Eve\r\nTEL:999;X,Y\nEND:VCARD\rBEGIN:VCARD");
    card.setText(QStringLiteral("FN"), hostile);
    const QList<VComponent> back = parseComponents(serialize(card), nullptr);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.first().properties.size(), 1);
    EXPECT_EQ(back.first().text(QStringLiteral("FN")), QStringLiteral("Eve\nTEL:999;X,Y\nEND:VCARD\nBEGIN:VCARD"));
}

TEST(VObject, NestedComponentsAndParametersSurviveARoundTrip)
{
    const QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VJOURNAL\r\nUID:1\r\nX-UNKNOWN;X-P=a,b:keep "
                            "me\r\nEND:VJOURNAL\r\nEND:VCALENDAR\r\n";
    const QList<VComponent> parsed = parseComponents(text, nullptr);
    ASSERT_EQ(parsed.size(), 1);
    EXPECT_EQ(serialize(parsed.first()), text);
}

} // namespace
