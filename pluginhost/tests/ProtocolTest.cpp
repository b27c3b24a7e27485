/*
 * Checks the server's wire protocol. MessageReader cuts a byte stream into NUL-terminated messages
 * whose word and fields are separated by CRLF, and ProtocolMessage::encode writes them back.
 * Protocol helpers build call messages, spread pictures over Base64 fields, and write missed-call
 * lists, device lists, dates and traffic log lines. Most tests write a message with the helpers
 * and feed its encoding back through a MessageReader, so writer and reader are checked against
 * each other. Reader limits are tested with a 16-byte bound; the default limit must hold any part
 * of a split missed-call list.
 */
#include "pluginhost/CallMessages.h"
#include "pluginhost/MessageReader.h"
#include "pluginhost/MissedCallRecord.h"
#include "pluginhost/OutgoingDeviceEntry.h"
#include "pluginhost/ProtocolDates.h"
#include "pluginhost/TrafficLog.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// The explicit size keeps embedded NULs, which a QByteArray built from a bare char pointer would
// stop at.
QByteArray bytes(const char* text, qsizetype size)
{
    return QByteArray(text, size);
}
// sizeof of a string literal counts its terminating NUL, so subtracting one leaves exactly the
// bytes written, embedded NULs included; used on a pointer it would give the pointer's size.
#define RAW(s) bytes(s, sizeof(s) - 1)

// The word comes first, so a message with no fields gives a one-element list.
QStringList wordAndFields(const ProtocolMessage& m)
{
    return QStringList{m.word()} + m.fields();
}

TEST(MessageReader, CutsArrivalsIntoWholeMessages)
{
    // Each case feeds its arrivals in order to one fresh reader. It compares every message
    // completed across all of them and the bytes still held afterwards, for example 9 for
    // "listen\r\nA", which no NUL has ended yet.
    struct Case
    {
        const char* what;
        QList<QByteArray> arrivals;
        QList<QStringList> expected;
        qsizetype pendingAfter;
    };
    const Case cases[] = {
        {"two messages in one arrival, in order",
         {RAW("ping\0getoutgoingdevices\0")},
         {{"ping"}, {"getoutgoingdevices"}},
         0},
        {"text without NUL waits for the rest", {RAW("listen\r\nA")}, {}, 9},
        {"listen completed by a later NUL", {RAW("listen\r\nA"), RAW("\0")}, {{"listen", "A"}}, 0},
        {"a message split by TCP is read once",
         {RAW("lis"), RAW("ten\r\n0301;0302\r\nse"), RAW("cret\r\nPC-1\r\n20240301093000\r\n1.0.5\0")},
         {{"listen", "0301;0302", "secret", "PC-1", "20240301093000", "1.0.5"}},
         0},
        {"empty pieces are skipped", {RAW("\0\0ping\0\0")}, {{"ping"}}, 0},
        {"the rest after the last NUL stays",
         {RAW("startcall\r\n1001\r\n0301234\0pi")},
         {{"startcall", "1001", "0301234"}},
         2},
        {"empty fields are kept", {RAW("listen\r\n\r\n\r\nPC\0")}, {{"listen", "", "", "PC"}}, 0},
        {"a lone CR or LF belongs to its field", {RAW("rejectcall\r\n1\r2\n3\0")}, {{"rejectcall", "1\r2\n3"}}, 0},
        {"UTF-8 is read in every script",
         {RAW("x\r\n\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xCE\x9D\xCE\xAF\xCE\xBA\xCE\xB7 \xD8\xB9\xD9\x84\xD9\x8A "
              "\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E M\xC3\xBCller\xC3\xBF\0")},
         {{"x", QString::fromUtf8("Иван Νίκη علي 王小明 Müllerÿ")}},
         0},
        {"a character cut by TCP is read whole",
         {RAW("x\r\n\xE7\x8E"), RAW("\x8B\0")},
         {{"x", QString::fromUtf8("王")}},
         0},
        {"bytes that are not UTF-8 are read in the Windows code page",
         {RAW("listen\r\nM\xFCller \x80\xFF\0")},
         {{"listen", QString::fromUtf8("Müller €ÿ")}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageReader reader;
        QList<QStringList> got;
        for (const QByteArray& arrival : c.arrivals) {
            // Each append returns only the messages that this arrival completes; bytes after the
            // last NUL are carried into the next append.
            const MessageReader::Result r = reader.append(arrival);
            // Every case stays far below the default limit, so overflow is never expected here.
            EXPECT_FALSE(r.overflow);
            for (const ProtocolMessage& m : r.messages)
                got << wordAndFields(m);
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(reader.pending(), c.pendingAfter);
    }
}

// field(0) is the word, so fields are numbered with the word at 0. Any index past the last field,
// or negative, yields a null string rather than failing.
TEST(MessageReader, FieldsBeyondTheLastOneReadEmpty)
{
    MessageReader reader;
    const auto r = reader.append(RAW("listen\r\nA\0"));
    ASSERT_EQ(r.messages.size(), 1);
    const ProtocolMessage& m = r.messages[0];
    EXPECT_EQ(m.field(0), "listen");
    EXPECT_EQ(m.field(1), "A");
    for (int n = 2; n <= 5; ++n)
        EXPECT_EQ(m.field(n), QString()) << n;
    EXPECT_EQ(m.field(50), QString());
    EXPECT_EQ(m.field(-1), QString());
}

TEST(MessageReader, MessageDeliveredOneByteAtATimeIsReadOnce)
{
    protocol::IncomingCallMessage call;
    call.CallID = "12";
    call.callerId = "0301234";
    call.callerName = "Ann";
    call.picture = protocol::CallPicture{"/tmp/ann.jpg", QByteArray(200, '\x7F')};
    // The incoming call carries a 200-byte picture and is followed by a second message, so the
    // reader must end the first exactly at its own NUL.
    const QByteArray wire = protocol::incomingCall(call).encode() + RAW("ping\0");

    MessageReader reader;
    QList<ProtocolMessage> got;
    for (char b : wire) {
        // One byte per append: every field separator, Base64 line and NUL arrives alone.
        const auto r = reader.append(QByteArray(1, b));
        got += r.messages;
    }
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].text(), protocol::incomingCall(call).text());
    // The picture's Base64 lines start at field 19 of an incoming call.
    EXPECT_EQ(protocol::pictureFromFields(got[0], 19), call.picture->bytes);
    EXPECT_EQ(got[1].word(), "ping");
    EXPECT_EQ(reader.pending(), 0);
}

TEST(MessageReader, BufferIsBounded)
{
    // A message longer than the limit is dropped up to its NUL; the stream goes on after it.
    MessageReader small(16);
    // With a limit of 16, ten bytes fit; the next ten take the held message to 20 bytes, so it is
    // dropped and nothing stays pending.
    auto r = small.append(QByteArray(10, 'a'));
    EXPECT_FALSE(r.overflow);
    r = small.append(QByteArray(10, 'b'));
    EXPECT_TRUE(r.overflow);
    EXPECT_EQ(small.pending(), 0);
    // Bytes up to the dropped message's NUL are discarded, and the reader takes up the stream at
    // the next message.
    r = small.append(RAW("bbbb\0ping\0"));
    EXPECT_FALSE(r.overflow);
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_EQ(r.messages[0].word(), "ping");

    // A complete message beyond the limit within one arrival is dropped too.
    r = small.append(QByteArray(40, 'c') + RAW("\0ping\0"));
    EXPECT_TRUE(r.overflow);
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_EQ(r.messages[0].word(), "ping");

    // The server's reader holds at most 1 MiB.
    MessageReader server;
    // Exactly kDefaultLimit bytes still fit, while one more byte overflows, so a message may be as
    // long as the limit itself.
    EXPECT_FALSE(server.append(QByteArray(MessageReader::kDefaultLimit, 'x')).overflow);
    EXPECT_TRUE(server.append("x").overflow);
    EXPECT_EQ(server.pending(), 0);
}

// A reader that keeps the head of a message it drops gives the message's first `limit` bytes, wherever the message
// began and however it arrived; the stream goes on after its NUL as before.
TEST(MessageReader, ADroppedMessageKeepsItsHeadUpToTheBound)
{
    struct Case
    {
        const char* what;
        QList<QByteArray> arrivals;
        QByteArray head;
    };
    const Case cases[] = {
        {"grown past the bound over arrivals", {"abcdefgh", "ijklmnopqrst"}, "abcdefghijklmnop"},
        {"begun after a whole message", {RAW("ping\0abcdef"), "ghijklmnopqrstuv"}, "abcdefghijklmnop"},
        {"beyond the bound in one arrival", {RAW("ping\0abcdefghijklmnopqrstuvwxyz")}, "abcdefghijklmnop"},
        {"a whole message beyond the bound", {RAW("abcdefghijklmnopqrstuvwxyz\0")}, "abcdefghijklmnop"},
        {"carried, and ended beyond the bound", {"abcdefgh", RAW("ijklmnopqrstuvwxyz\0")}, "abcdefghijklmnop"},
        {"the first of two dropped", {RAW("abcdefghijklmnopq\0ABCDEFGHIJKLMNOPQ\0")}, "abcdefghijklmnop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageReader reader(16);
        reader.keepDroppedHead(true);
        QByteArray head;
        int dropped = 0;
        for (const QByteArray& arrival : c.arrivals) {
            const MessageReader::Result r = reader.append(arrival);
            dropped += r.overflow ? 1 : 0;
            // Only the first head seen is kept, so a later arrival cannot replace it.
            if (head.isEmpty())
                head = r.droppedHead;
        }
        EXPECT_EQ(dropped, 1);
        EXPECT_EQ(head, c.head);
        // The stream goes on after the dropped message.
        const MessageReader::Result after = reader.append(RAW("\0ping\0"));
        ASSERT_EQ(after.messages.size(), 1);
        EXPECT_EQ(after.messages[0].word(), "ping");
        EXPECT_TRUE(after.droppedHead.isEmpty());
    }
    // A reader that keeps none gives none.
    MessageReader plain(16);
    // Without keepDroppedHead, overflow still happens but no head is returned.
    EXPECT_TRUE(plain.append(QByteArray(40, 'x')).droppedHead.isEmpty());
}

TEST(ProtocolWriting, MessagesAreTheWordFieldsAfterCrLfAndOneNul)
{
    // Each field is preceded by CRLF and one NUL ends the message. CR, LF and NUL inside a field
    // become blanks, a CRLF pair becoming a single blank ("a\r\nb" is written "a b"). The
    // separators therefore cannot appear inside a field.
    struct Case
    {
        const char* what;
        ProtocolMessage message;
        QByteArray wire;
    };
    const Case cases[] = {
        {"no fields", ProtocolMessage("connect", {}), RAW("connect\0")},
        {"fields in order", ProtocolMessage("answered", {"17"}), RAW("answered\r\n17\0")},
        {"an empty field", ProtocolMessage("wrongprotocol", {""}), RAW("wrongprotocol\r\n\0")},
        {"line breaks and NUL become blanks",
         ProtocolMessage("x", {QString("a\r\nb"), QString("c\rd\ne"), QString("f") + QChar(0) + "g"}),
         RAW("x\r\na b\r\nc d e\r\nf g\0")},
        {"UTF-8", ProtocolMessage("x", {QString::fromUtf8("Müller € Иван 王")}),
         RAW("x\r\nM\xC3\xBCller \xE2\x82\xAC \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xE7\x8E\x8B\0")},
        {"an empty missed-call list is one empty field", protocol::accepted({}).value(0), RAW("accepted\r\n\0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.message.encode(), c.wire);
    }
}

// Call fields also lose "|" and QChar(0xFF), the separators that the lists use, each becoming one
// blank. canReject is written as "1".
TEST(ProtocolWriting, CallFieldsAreCleanedOfSeparators)
{
    protocol::IncomingCallMessage call;
    call.CallID = "3";
    call.callerId = "030|1234";
    call.calledId = "555";
    call.calledName = QString("Office") + QChar(0xFF);
    call.callerName = "Ann\r\nExample";
    call.canReject = true;
    call.callerExtra = QString("Line one\rline two") + QChar(0);
    const ProtocolMessage m = protocol::incomingCall(call);
    EXPECT_EQ(wordAndFields(m), QStringList({"incomingcall", "3", "030 1234", "555", "Office ", "Ann Example", "1",
                                             "Line one line two "}));

    // The outgoing call has five fields in the order shown by the expected list, and "|" in a name
    // is blanked here too.
    protocol::OutgoingCallMessage out{"4", "555", "Office", "0309876", "Bob|B", std::nullopt};
    EXPECT_EQ(wordAndFields(protocol::outgoingCall(out)),
              QStringList({"outgoingcall", "4", "555", "Office", "0309876", "Bob B"}));
}

TEST(ProtocolWriting, PictureIsSpreadOverBase64Fields)
{
    struct Case
    {
        qsizetype size;
        int fieldCount;
        QList<int> lineLengths; // of fields 19, 20, ...
    };
    // Base64 lines of 76 characters, one per field from 19 on: 57 bytes give 76 characters in one
    // field; 60 give 80, split 76 and 4, so 20 fields. 0 bytes still give one empty picture field,
    // and 114 give two full lines.
    const Case cases[] = {{57, 19, {76}}, {60, 20, {76, 4}}, {0, 19, {0}}, {114, 20, {76, 76}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        QByteArray picture(c.size, '\0');
        for (qsizetype i = 0; i < c.size; ++i)
            picture[i] = static_cast<char>(i * 37);
        protocol::IncomingCallMessage call;
        call.CallID = "1";
        call.picture = protocol::CallPicture{"/home/u/pics.d/ann.jpeg", picture};
        const ProtocolMessage written = protocol::incomingCall(call);

        const auto read = MessageReader().append(written.encode());
        ASSERT_EQ(read.messages.size(), 1);
        const ProtocolMessage& m = read.messages[0];
        EXPECT_EQ(m.fieldCount(), c.fieldCount);
        // Fields 8 to 17 stay empty between the seven call fields and the picture.
        for (int n = 8; n <= 17; ++n)
            EXPECT_EQ(m.field(n), QString()) << n;
        // The extension comes from the file name without its dot; the dot in the "pics.d"
        // directory is ignored.
        EXPECT_EQ(m.field(protocol::kIncomingPictureExtensionField), "jpeg");
        for (int i = 0; i < c.lineLengths.size(); ++i)
            EXPECT_EQ(m.field(19 + i).size(), c.lineLengths[i]);
        EXPECT_EQ(protocol::pictureFromFields(m, 19), picture);
    }

    protocol::IncomingCallMessage plain;
    // Without a picture only the seven call fields are written.
    EXPECT_EQ(protocol::incomingCall(plain).fieldCount(), 7);

    protocol::OutgoingCallMessage out{"2",       "555", "Office",
                                      "0309876", "Bob", protocol::CallPicture{"bob.png", QByteArray(10, 'b')}};
    const ProtocolMessage m = protocol::outgoingCall(out);
    // An outgoing call's picture begins at field 17; ten bytes make 16 Base64 characters, all in
    // that one field.
    EXPECT_EQ(m.fieldCount(), 17);
    EXPECT_EQ(m.field(protocol::kOutgoingPictureExtensionField), "png");
    EXPECT_EQ(protocol::pictureFromFields(m, 17), QByteArray(10, 'b'));
    EXPECT_EQ(protocol::outgoingCall({"2", "555", "Office", "0309876", "Bob", std::nullopt}).fieldCount(), 5);
}

TEST(ProtocolWriting, PictureExtensions)
{
    const std::pair<const char*, const char*> extensions[] = {
        {"/tmp/ann.jpg", "jpg"}, {"/tmp/a.b/picture", ""}, {"noext", ""}, {"x.tar.gz", "gz"}, {"dot.", ""}};
    for (const auto& [file, ext] : extensions)
        EXPECT_EQ(protocol::pictureExtension(file), ext) << file;

    // The accepted cases are one to five ASCII letters or digits in either case; longer ones, path
    // characters, dots, blanks and non-ASCII letters are refused.
    const std::pair<const char*, bool> received[] = {
        {"jpg", true},     {"JPEG", true},  {"png1", true}, {"abcde", true}, {"", false},
        {"abcdef", false}, {"../x", false}, {"a/b", false}, {"j.g", false},  {"jp g", false}};
    for (const auto& [ext, valid] : received)
        EXPECT_EQ(protocol::isValidPictureExtension(ext), valid) << ext;
    EXPECT_FALSE(protocol::isValidPictureExtension(QString::fromUtf8("jpé")));
}

TEST(ProtocolLists, MissedCallRecordsCarryTheirRowAsThirteenFields)
{
    // A null value is written as an empty field, except Answered, which becomes "0". Booleans and
    // numbers become "0" or "1", dates become fourteen digits, and separators in text are blanked.
    QVariantMap running{{"CallDate", QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7))},
                        {"CallEnd", QVariant()},
                        {"CalledDevice", QVariant()},
                        {"CallerID", "0301234"},
                        {"CallerName", "Ann\r\nExample"},
                        {"CallerGUID", "{g1}"},
                        {"CalledID", "555"},
                        {"CalledName", "Office|Main"},
                        {"CalledGUID", ""},
                        {"Incoming", true},
                        {"Answered", QVariant()},
                        {"CallerExtra", QString("x") + QChar(0xFF) + "y"}};
    QVariantMap finished{{"CallDate", "2024-03-01T10:00:00"},
                         {"CallEnd", "2024-03-01T10:02:30"},
                         {"CalledDevice", "Line 1"},
                         {"Incoming", 0},
                         {"Answered", 1},
                         {"CalledExtra", "z"}};
    // accepted returns a list of messages; the first message's field 1 holds the whole list when
    // it fits in one.
    const QString list =
        protocol::accepted({MissedCallRecord::fromRow(running), MissedCallRecord::fromRow(finished)}).value(0).field(1);

    const QList<QStringList> records = MissedCallRecord::parseList(list);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0], QStringList({"20240301090507", "", "", "0301234", "Ann Example", "{g1}", "555", "Office Main",
                                       "", "1", "0", "x y", ""}));
    EXPECT_EQ(records[1],
              QStringList({"20240301100000", "20240301100230", "Line 1", "", "", "", "", "", "", "0", "1", "", "z"}));
    // Each record, the last included, ends with QChar(0xFF), so an empty list is an empty field.
    EXPECT_TRUE(list.endsWith(QChar(0xFF)));
    EXPECT_EQ(protocol::accepted({}).value(0).field(1), QString());
    EXPECT_TRUE(MissedCallRecord::parseList(QString()).isEmpty());
}

TEST(ProtocolLists, StoredDatesBecomeFourteenDigitsOrNothing)
{
    // Date-times, dates and ISO strings become yyyyMMddhhmmss, with midnight for a bare date;
    // null, invalid, empty or unparsable values give an empty field.
    const std::pair<QVariant, const char*> cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), "20240305070809"},
        {QDateTime(QDate(2024, 12, 31), QTime(0, 0)), "20241231000000"},
        {QDate(2024, 12, 31), "20241231000000"},
        {"2024-03-05T07:08:09", "20240305070809"},
        {"2024-03-05", "20240305000000"},
        {QVariant(), ""},
        {QVariant(QMetaType(QMetaType::QDateTime)), ""},
        {"", ""},
        {"not a date", ""},
    };
    for (const auto& [stored, text] : cases)
        EXPECT_EQ(protocol::serverDate(stored), text) << stored.toString().toStdString();
}

TEST(ProtocolLists, ALongMissedCallListGoesInPartsTheClientReads)
{
    // Names of two and three bytes a character: the parts are measured in bytes as they go.
    const QString name = QString::fromUtf8("Иван Петров 王小明");
    const auto missed = [&](int n) {
        QList<MissedCallRecord> records;
        for (int i = 0; i < n; ++i) {
            MissedCallRecord r = MissedCallRecord::fromRow(
                {{"CallDate", "2024-03-01T09:05:07"}, {"CallerID", QString::number(i)}, {"CallerName", name}});
            records << r;
        }
        return records;
    };
    struct Case
    {
        const char* what;
        int records;
        qsizetype budget;
        bool inParts;
    };
    const Case cases[] = {
        {"no calls: one empty list", 0, 4096, false},
        {"what fits goes in one", 20, 4096, false},
        {"more than fits goes in parts", 500, 4096, true},
        {"twenty thousand calls within the client's limit", 20000, protocol::kAcceptedPartBytes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<ProtocolMessage> parts = protocol::accepted(missed(c.records), c.budget);
        // Zero records still yield one message, with an empty list.
        EXPECT_EQ(parts.size() > 1, c.inParts);
        // A reader whose limit is the budget (and so the client's, a megabyte) reads every part whole.
        MessageReader client(c.budget);
        QStringList callers;
        int lists = 0;
        for (const ProtocolMessage& part : parts) {
            const MessageReader::Result read = client.append(part.encode());
            EXPECT_FALSE(read.overflow);
            ASSERT_EQ(read.messages.size(), 1);
            EXPECT_EQ(read.messages[0].word(), "accepted");
            ++lists;
            // A record never straddles parts: each one parses to its full field count, and the
            // callers come back in order.
            for (const QStringList& record : MissedCallRecord::parseList(read.messages[0].field(1))) {
                ASSERT_EQ(record.size(), MissedCallRecord::FieldCount);
                EXPECT_EQ(record[MissedCallRecord::CallerName], name);
                callers << record[MissedCallRecord::CallerID];
            }
        }
        EXPECT_EQ(lists, parts.size());
        ASSERT_EQ(callers.size(), c.records);
        for (int i = 0; i < c.records; ++i)
            ASSERT_EQ(callers[i], QString::number(i));
    }
    // A part must fit the server's own default reader.
    EXPECT_LE(protocol::kAcceptedPartBytes, MessageReader::kDefaultLimit);
}

TEST(ProtocolLists, OutgoingDevicesCarryIdAndName)
{
    const QString list =
        OutgoingDeviceEntry::encodeList({{501, "ISDN 1 (Calindo Server)"}, {1, "Line|2 (Calindo Server)"}});
    // Each entry is "id|name" followed by QChar(0xFF); a "|" inside the name becomes a blank, so
    // the name cannot split the entry.
    EXPECT_EQ(list, QString("501|ISDN 1 (Calindo Server)") + QChar(0xFF) + "1|Line 2 (Calindo Server)" + QChar(0xFF));
    // Malformed entries after the valid ones add nothing to the parsed list.
    const QList<OutgoingDeviceEntry> parsed = OutgoingDeviceEntry::parseList(list + "junk" + QChar(0xFF) + "x|y");
    ASSERT_EQ(parsed.size(), 2);
    EXPECT_EQ(parsed[0].id, 501);
    EXPECT_EQ(parsed[1].name, "Line 2 (Calindo Server)");
}

TEST(TrafficLog, LinesAboutTheTraffic)
{
    // Returns the first message read, or a default message when none was completed.
    const auto read = [](const QByteArray& wire) { return MessageReader().append(wire).messages.value(0); };
    struct Case
    {
        const char* what;
        QByteArray wire;
        std::optional<QString> line;
    };
    // A listen message's third field is always shown as "*****", empty or not. Fields are joined
    // by " | ", an empty peer name leaves "Data from :" with nothing before the colon, and ping
    // gives no line at all.
    const Case cases[] = {
        {"the right password is masked", RAW("listen\r\n0301\r\nsecret\r\nPC-1\r\n20240301\r\n1.0\0"),
         "Data from : listen | 0301 | ***** | PC-1 | 20240301 | 1.0"},
        {"a wrong password is masked as well", RAW("listen\r\n\r\nwrong\r\nPC-1\0"),
         "Data from : listen |  | ***** | PC-1"},
        {"a password that is the last field", RAW("listen\r\n0301\r\nsecret\0"), "Data from : listen | 0301 | *****"},
        {"a listen without password field", RAW("listen\r\n0301\0"), "Data from : listen | 0301"},
        {"other words show every field", RAW("startcall\r\n1001\r\n0301234\0"),
         "Data from : startcall | 1001 | 0301234"},
        {"ping is not logged", RAW("ping\0"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(protocol::dataFromLogLine(QString(), read(c.wire)), c.line);
    }
    EXPECT_EQ(protocol::dataFromLogLine("PC-1", read(RAW("getoutgoingdevices\0"))),
              QString("Data from PC-1: getoutgoingdevices"));

    EXPECT_EQ(protocol::sendingLogLine("PC-1", ProtocolMessage("answered", {"17"})),
              "Sending \"answered\" to PC-1: answered\r\n17");
    // A translated template replaces the English one, its two "%s" taking the word and the peer.
    EXPECT_EQ(protocol::sendingLogLine("PC-1", ProtocolMessage("answered", {"17"}), "Sende \"%s\" an %s"),
              "Sende \"answered\" an PC-1: answered\r\n17");
    EXPECT_EQ(protocol::unableToSendLogLine("timeout", "PC-1", 8), "Unable to send \"timeout\" to PC-1. State: 8");

    // A part of a long replay, a call's picture, or what a peer sent: the log shows their start.
    const QString list(300 * 1024, 'r');
    // The whole sending line is cut to kLoggedMessageLength counting the message text
    // "accepted\r\n", then "..." is appended.
    EXPECT_EQ(protocol::sendingLogLine("PC-1", ProtocolMessage("accepted", {list})),
              "Sending \"accepted\" to PC-1: accepted\r\n" +
                  list.left(protocol::kLoggedMessageLength - QString("accepted\r\n").size()) + "...");
    // Incoming fields are cut one by one to kLoggedFieldLength. The escape character is removed
    // before the cut, so "desk" takes four characters of the field's share.
    EXPECT_EQ(protocol::dataFromLogLine("PC-1", ProtocolMessage("listen", {"", "pw", "desk\x1b" + list})),
              "Data from PC-1: listen |  | ***** | desk" + list.left(protocol::kLoggedFieldLength - 4) + "...");
}

} // namespace
