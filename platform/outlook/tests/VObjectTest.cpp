#include "platform/outlook/VObject.h"

#include <QBuffer>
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

// The text as a file in UTF-16 with its byte order mark, as Windows tools save one.
QByteArray utf16(const char* utf8, bool littleEndian)
{
    const QString text = QString::fromUtf8(utf8);
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        out.append(littleEndian ? low : high).append(littleEndian ? high : low);
    }
    return out;
}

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
                                    "e 12\nline")},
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
        ParseCase{"Utf8ByteOrderMark",
                  "\xEF\xBB\xBF"
                  "BEGIN:VCARD\r\nFN:M\xc3\xbcller\r\nEND:VCARD\r\n",
                  "FN", QString::fromUtf8("M\xc3\xbcller")},
        ParseCase{"Utf16LittleEndian",
                  utf16("BEGIN:VCARD\r\nFN:\xc5\x9e"
                        "ahin \xe7\x8e\x8b\r\nEND:VCARD\r\n",
                        true),
                  "FN",
                  QString::fromUtf8("\xc5\x9e"
                                    "ahin \xe7\x8e\x8b")},
        ParseCase{"Utf16BigEndian", utf16("BEGIN:VCARD\r\nFN:Nguy\xe1\xbb\x85n\r\nEND:VCARD\r\n", false), "FN",
                  QString::fromUtf8("Nguy\xe1\xbb\x85n")},
        // The mark names the file's encoding: a charset parameter left from an older save does not turn the
        // text into another one, and still says what a quoted-printable value's bytes are.
        ParseCase{"MarkedFileOverridesAStaleCharset",
                  utf16("BEGIN:VCARD\r\nFN;CHARSET=Windows-1252:\xc3\x98"
                        "deg\xc3\xa5rd\r\nEND:VCARD\r\n",
                        true),
                  "FN",
                  QString::fromUtf8("\xc3\x98"
                                    "deg\xc3\xa5rd")},
        ParseCase{"MarkedFileQuotedPrintableKeepsItsCharset",
                  "\xEF\xBB\xBF"
                  "BEGIN:VCARD\r\nFN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:J=FCrgen\r\nEND:VCARD\r\n",
                  "FN", QString::fromLatin1("J\xfcrgen")},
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

struct RoundTripCase
{
    const char* name;
    QByteArray text;
};

class VObjectRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

// Whatever is read is written so that it reads back the same; otherwise saving such a contact would lose it.
TEST_P(VObjectRoundTrip, WhatIsReadIsWrittenSoThatItReadsBackTheSame)
{
    QString error;
    const QList<VComponent> read = parseComponents(GetParam().text, &error);
    ASSERT_EQ(read.size(), 1) << error.toStdString();
    const QByteArray written = serialize(read.first());
    const QList<VComponent> back = parseComponents(written, &error);
    ASSERT_EQ(back.size(), 1) << error.toStdString() << "\n" << written.constData();
    EXPECT_TRUE(back.first() == read.first()) << written.constData();
    EXPECT_EQ(serialize(back.first()), written);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, VObjectRoundTrip,
    ::testing::Values(
        RoundTripCase{"QuoteAsParameterName", "BEGIN:VCARD\r\nT;\"=\":1\r\nEND:VCARD\r\n"},
        RoundTripCase{"QuotesInsideAValue", "BEGIN:VCARD\r\nTEL;X=a\"b,c\"d:1\r\nEND:VCARD\r\n"},
        RoundTripCase{"QuotedBareParameter", "BEGIN:VCARD\r\nTEL;\"a:b\";\"c,d\":1\r\nEND:VCARD\r\n"},
        RoundTripCase{"BlanksKeptByQuotes", "BEGIN:VCARD\r\nTEL;X=\" a \":1\r\nEND:VCARD\r\n"},
        RoundTripCase{"OnlyQuotedPrintableType", "BEGIN:VCARD\r\nFN;quoted-printable:a=3D\r\nEND:VCARD\r\n"},
        RoundTripCase{"QuotedPrintableTwice",
                      "BEGIN:VCARD\r\nFN;ENCODING=QUOTED-PRINTABLE;QUOTED-PRINTABLE:=3D41\r\nEND:VCARD\r\n"},
        RoundTripCase{"QuotedPrintableLineBreaks",
                      "BEGIN:VCARD\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab=0Dc=0A=\r\n\r\nEND:VCARD\r\n"},
        RoundTripCase{"QuotedPrintableNameElsewhere",
                      "BEGIN:VCARD\r\nNOTE;X-Y=QUOTED-PRINTABLE:ends in =\r\nEND:VCARD\r\n"},
        RoundTripCase{"Latin1Group", "BEGIN:VCARD\r\nst\xe4"
                                     "dt.FN:x\r\nEND:VCARD\r\n"},
        RoundTripCase{"UnicodeBlankAroundAValue", "BEGIN:VCARD\r\nTEL;X=\"\xc2\xa0w\":1\r\nEND:VCARD\r\n"}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST(VObject, ACardTooLargeOrALineWithTooManyParametersIsRefused)
{
    const auto card = [](const QByteArray& line) { return "BEGIN:VCARD\r\n" + line + "\r\nEND:VCARD\r\n"; };
    const auto tel = [](int params) {
        QByteArray line = "TEL";
        for (int i = 0; i < params; ++i)
            line += ";X" + QByteArray::number(i) + "=1";
        return line + ":1";
    };
    const auto types = [](int values) { return "TEL;TYPE=" + QByteArray("w,").repeated(values - 1) + "w:1"; };
    QString error;
    EXPECT_EQ(parseComponents(card(tel(kMaxParameters)), &error).size(), 1);
    EXPECT_TRUE(parseComponents(card(tel(kMaxParameters + 1)), &error).isEmpty());
    EXPECT_TRUE(error.contains("line 2")) << error.toStdString();
    EXPECT_EQ(parseComponents(card(types(kMaxParameters)), &error).size(), 1);
    EXPECT_TRUE(parseComponents(card(types(kMaxParameters + 1)), &error).isEmpty());
    const QByteArray note = "NOTE:" + QByteArray(kMaxComponentSize, 'x');
    EXPECT_TRUE(parseComponents(card(note), &error).isEmpty());
    EXPECT_TRUE(error.contains("larger than")) << error.toStdString();
}

// A long value folded into many lines, as a photo is: read whole (in time linear in its size).
TEST(VObject, AValueFoldedIntoManyLinesIsReadWhole)
{
    QByteArray text = "BEGIN:VCARD\r\nNOTE:";
    QByteArray expected;
    for (int i = 0; i < 20000; ++i) {
        const QByteArray piece = QByteArray::number(i % 10).repeated(29);
        text += (i ? "\r\n " : "") + piece;
        expected += piece;
    }
    text += "\r\nEND:VCARD\r\n";
    const QList<VComponent> read = parseComponents(text, nullptr);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.first().text("NOTE"), QString::fromLatin1(expected));
}

// A card that does not end: the imports read on past it, each card of its own, while the strict reader still
// refuses the whole text. An agent's card (vCard 2.1) stays inside its own card.
struct EachCase
{
    const char* name;
    QByteArray text;
    QStringList cards; // "FN@line" of each component read, "!" before one that does not end
    bool strictReads;  // parseComponents reads the text too
};

class VObjectEach : public ::testing::TestWithParam<EachCase>
{
};

TEST_P(VObjectEach, ACardThatDoesNotEndIsGivenAsSuchAndTheNextIsReadOn)
{
    const EachCase& c = GetParam();
    QString error;
    QStringList cards;
    for (const ReadComponent& read : parseEachComponent(c.text, &error))
        cards << (read.ended ? QString() : QStringLiteral("!")) + read.component.text(QStringLiteral("FN")) +
                     QLatin1Char('@') + QString::number(read.line);
    EXPECT_EQ(error, QString());
    EXPECT_EQ(cards, c.cards);
    QString strictError;
    EXPECT_EQ(parseComponents(c.text, &strictError).isEmpty(), !c.strictReads);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, VObjectEach,
    ::testing::Values(
        EachCase{
            "Whole", "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:B\r\nEND:VCARD\r\n", {"A@1", "B@4"}, true},
        EachCase{"NoEndBeforeTheNextCard",
                 "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:B\r\n\r\nBEGIN:VCARD\r\nFN:C\r\nEND:VCARD\r\n",
                 {"A@1", "!B@4", "C@7"},
                 false},
        EachCase{"NoEndAtTheEndOfTheText", "BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nFN:Cu", {"A@1", "!Cu@4"}, false},
        EachCase{"AnAgentsCardStaysInside",
                 "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Boss\r\nAGENT:\r\nBEGIN:VCARD\r\nFN:Aide\r\nEND:VCARD\r\n"
                 "END:VCARD\r\n",
                 {"Boss@1"},
                 true},
        EachCase{"NothingButBlankLines", "\xEF\xBB\xBF\r\n \r\n\r\n", {}, false}),
    [](const ::testing::TestParamInfo<EachCase>& info) { return std::string(info.param.name); });

TEST(VObject, AnyOtherFaultStillRefusesTheWholeText)
{
    QString error;
    EXPECT_TRUE(parseEachComponent("BEGIN:VCARD\r\nFN:A\r\nno content line\r\nEND:VCARD\r\n", &error).isEmpty());
    EXPECT_EQ(error, "line 3: not a content line, or more than 100 parameters");
    EXPECT_TRUE(parseEachComponent("FN:A\r\n", &error).isEmpty());
    EXPECT_EQ(error, "line 1: property outside a component");
}

} // namespace

namespace {

// Keeps the lines of the names it is given, for every component it is made for.
class KeepNames : public LineFilter
{
public:
    explicit KeepNames(QStringList names) : m_names(std::move(names)) {}
    bool keep(const VProperty& line) override { return m_names.contains(line.name); }

private:
    QStringList m_names;
};

} // namespace

// A reader told what to keep holds nothing else: each component, nested ones too, gets a filter of its own, asked
// in file order, and what it passes over is only counted.
TEST(VObject, AFilterKeepsWhatItChoosesAndCountsTheRest)
{
    QByteArray text = "BEGIN:VCARD\r\nFN:Ann\r\n";
    for (int i = 0; i < 5000; ++i)
        text += "TEL:" + QByteArray::number(i) + "\r\nNOTE:n\r\n";
    text += "AGENT:\r\nBEGIN:VCARD\r\nFN:Aide\r\nTEL:1\r\nEND:VCARD\r\nEND:VCARD\r\n"
            "BEGIN:VCALENDAR\r\nX-A:1\r\nBEGIN:VJOURNAL\r\nUID:j\r\nEND:VJOURNAL\r\nEND:VCALENDAR\r\n";
    QStringList asked;
    const LineFilters filters = [&asked](const QString& component) -> std::unique_ptr<LineFilter> {
        asked << component;
        if (component == QLatin1String("VCALENDAR"))
            return nullptr; // all of it
        return std::make_unique<KeepNames>(component == QLatin1String("VCARD") ? QStringList{"FN"}
                                                                               : QStringList{"UID"});
    };
    QString error;
    const QList<ReadComponent> read = parseEachComponent(text, &error, filters);
    ASSERT_EQ(read.size(), 2) << error.toStdString();
    EXPECT_EQ(asked, (QStringList{"VCARD", "VCARD", "VCALENDAR", "VJOURNAL"}));
    const VComponent& card = read[0].component;
    EXPECT_EQ(card.properties.size(), 1);
    EXPECT_EQ(card.text("FN"), "Ann");
    EXPECT_EQ(card.passedOver, (QHash<QString, qsizetype>{{"TEL", 5000}, {"NOTE", 5000}, {"AGENT", 1}}));
    ASSERT_EQ(card.children.size(), 1);
    EXPECT_EQ(card.children[0].text("FN"), "Aide");
    EXPECT_EQ(card.children[0].passedOver.value("TEL"), 1);
    const VComponent& calendar = read[1].component;
    EXPECT_EQ(calendar.text("X-A"), "1");
    EXPECT_TRUE(calendar.passedOver.isEmpty());
    ASSERT_EQ(calendar.children.size(), 1);
    EXPECT_EQ(calendar.children[0].text("UID"), "j");

    // Read whole, nothing is passed over.
    for (const ReadComponent& whole : parseEachComponent(text, &error))
        EXPECT_TRUE(whole.component.passedOver.isEmpty());
}

namespace {

// Every component of a text as a reader of the device reads them, with the line and offset it gives of each.
QList<ReadComponent> readFromDevice(const QByteArray& text, bool goOn, const LineFilters& filters = {},
                                    QString* error = nullptr)
{
    QByteArray copy = text;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    ComponentReader reader(buffer, goOn, filters);
    QList<ReadComponent> read;
    ReadComponent one;
    while (reader.next(one))
        read << std::move(one);
    if (error)
        *error = reader.error();
    return read;
}

// The text in UTF-16 with its mark, from the bytes of a UTF-8 text.
QByteArray utf16Of(const QByteArray& utf8, bool littleEndian)
{
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    const QString text = QString::fromUtf8(utf8);
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        out.append(littleEndian ? low : high).append(littleEndian ? high : low);
    }
    return out;
}

struct StreamCase
{
    const char* name;
    QByteArray text;
};

class VObjectStream : public ::testing::TestWithParam<StreamCase>
{
};

// Read a line at a time, a text gives what the whole text gives, and the offset of each component is where a
// reader that goes there reads that component again, also across the reader's chunks and in every encoding.
TEST_P(VObjectStream, EachComponentIsReadAgainFromItsOffset)
{
    const QByteArray& text = GetParam().text;
    QString error;
    const QList<ReadComponent> whole = parseEachComponent(text, &error);
    ASSERT_FALSE(whole.isEmpty()) << error.toStdString();
    const QList<ReadComponent> streamed = readFromDevice(text, true);
    ASSERT_EQ(streamed.size(), whole.size());
    QByteArray copy = text;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    ComponentReader again(buffer, true);
    // From the last back to the first, so that every seek goes somewhere else.
    for (qsizetype i = streamed.size() - 1; i >= 0; --i) {
        EXPECT_EQ(streamed[i].component, whole[i].component) << i;
        EXPECT_EQ(streamed[i].line, whole[i].line) << i;
        ASSERT_TRUE(again.seek(streamed[i].offset)) << i;
        ReadComponent read;
        ASSERT_TRUE(again.next(read)) << i;
        EXPECT_EQ(read.component, whole[i].component) << i;
        EXPECT_EQ(read.offset, streamed[i].offset) << i;
    }
}

QByteArray manyCards(int count, const QByteArray& lineEnd)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "BEGIN:VCARD" + lineEnd + "VERSION:3.0" + lineEnd + "UID:u" + QByteArray::number(i) + lineEnd +
                "FN:Name " + QByteArray::number(i) + lineEnd + "NOTE:" + QByteArray(i % 97, 'n') + lineEnd + " folded" +
                lineEnd + "TEL;TYPE=home:030 " + QByteArray::number(1000000 + i) + lineEnd + "END:VCARD" + lineEnd;
    return text;
}

// A card whose CR LF straddles the reader's chunk of 64 KiB.
QByteArray breakAcrossChunks()
{
    QByteArray text = "BEGIN:VCARD\r\nNOTE:";
    text += QByteArray(64 * 1024 - text.size() - 1, 'x');
    text += "\r\nFN:After\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Next\r\nEND:VCARD\r\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, VObjectStream,
    ::testing::Values(StreamCase{"CrLf", manyCards(3000, "\r\n")}, StreamCase{"Lf", manyCards(3000, "\n")},
                      StreamCase{"Cr", manyCards(300, "\r")},
                      StreamCase{"Utf8Mark", "\xEF\xBB\xBF" + manyCards(300, "\r\n")},
                      StreamCase{"Utf16LittleEndian", utf16Of(manyCards(2000, "\r\n"), true)},
                      StreamCase{"Utf16BigEndian", utf16Of(manyCards(300, "\n"), false)},
                      StreamCase{"BreakAcrossChunks", breakAcrossChunks()},
                      StreamCase{
                          "QuotedPrintableAndNoEnd",
                          "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=\r\nBEGIN:VCARD\r\n"
                          "FN:A\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Open\r\n\r\nBEGIN:VCARD\r\nFN:B\r\nEND:VCARD"}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// A file of many cards is read whatever its size; what is bounded is what is kept of each card. A card with more to
// keep is given as too large, its lines beyond the bound not kept, and the next card is read on; the strict reader
// refuses it. A line the filter passes over is only counted, however long.
TEST(VObject, WhatIsKeptOfEachCardIsBoundedNotTheText)
{
    QByteArray big;
    for (int i = 0; i < 12; ++i)
        big += "BEGIN:VCARD\r\nFN:Name " + QByteArray::number(i) + "\r\nNOTE:" + QByteArray(1024 * 1024, 'n') +
               "\r\nEND:VCARD\r\n";
    ASSERT_GT(big.size(), kMaxComponentSize);
    QString error;
    const QList<ReadComponent> all = readFromDevice(big, true, {}, &error);
    ASSERT_EQ(all.size(), 12) << error.toStdString();
    EXPECT_EQ(all.last().component.text("FN"), "Name 11");
    EXPECT_EQ(parseComponents(big, &error).size(), 12) << error.toStdString();

    const QByteArray huge =
        "BEGIN:VCARD\r\nFN:Huge\r\nNOTE:" + QByteArray(kMaxComponentSize, 'x') + "\r\nTEL:1\r\nEND:VCARD\r\n";
    const QByteArray wide = "BEGIN:VCARD\r\nFN:Wide\r\n" +
                            QByteArray("NOTE:" + QByteArray(1024 * 1024, 'y') + "\r\n").repeated(9) + "END:VCARD\r\n";
    const QByteArray after = "BEGIN:VCARD\r\nFN:After\r\nEND:VCARD\r\n";
    for (const QByteArray& large : {huge, wide}) {
        const QList<ReadComponent> read = readFromDevice(large + after, true, {}, &error);
        ASSERT_EQ(read.size(), 2) << error.toStdString();
        EXPECT_TRUE(read[0].tooLarge);
        EXPECT_TRUE(read[0].ended);
        EXPECT_EQ(read[0].component.text("FN"), QString::fromLatin1(large.mid(16, 4)));
        EXPECT_FALSE(read[1].tooLarge);
        EXPECT_EQ(read[1].component.text("FN"), "After");
        qsizetype kept = 0;
        for (const VProperty& p : read[0].component.properties)
            kept += p.value.size();
        EXPECT_LE(kept, kMaxComponentSize);
        EXPECT_TRUE(parseComponents(large + after, &error).isEmpty());
        EXPECT_TRUE(error.startsWith("line 1: VCARD larger than")) << error.toStdString();
    }
    // The lines the lookups keep of it: the long line is passed over, and the card is whole.
    const LineFilters names = [](const QString&) -> std::unique_ptr<LineFilter> {
        struct Names : LineFilter
        {
            bool keep(const VProperty& line) override { return line.name != QLatin1String("NOTE"); }
        };
        return std::make_unique<Names>();
    };
    const QList<ReadComponent> lean = readFromDevice(huge + after, true, names, &error);
    ASSERT_EQ(lean.size(), 2) << error.toStdString();
    EXPECT_FALSE(lean[0].tooLarge);
    EXPECT_EQ(lean[0].component.text("FN"), "Huge");
    EXPECT_EQ(lean[0].component.text("TEL"), "1");
    EXPECT_EQ(lean[0].component.passedOver.value("NOTE"), 1);
}

// A fault ends the reading there: the components before it were given, the reader says on which line.
TEST(VObject, AFaultEndsTheReadingAfterWhatWasGiven)
{
    QString error;
    const QList<ReadComponent> read =
        readFromDevice("BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\nBEGIN:VCARD\r\nno content line\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nFN:C\r\nEND:VCARD\r\n",
                       true, {}, &error);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].component.text("FN"), "A");
    EXPECT_EQ(error, "line 5: not a content line, or more than 100 parameters");
}

} // namespace
