// The picture that GetCallByID gives a client: from the contact database or the address book, the key
// bound rather than pasted into the query, one file per contact reused by later requests, and the files
// gone when the program exits.

#include "callwindows/CallWindowsHost.h"
#include "common/Settings.h"
#include "monitor/automation/MainFormAutomation.h"
#include "monitor/callwindows/MainFormCallWindows.h"
#include "monitor/contacts/ContactConnections.h"
#include "monitor/contacts/MainFormContacts.h"
#include "monitor/tests/AutomationTestSupport.h"
#include "monitor/tests/CallRoadsScenarioSupport.h"
#include "platform/db/SchemaScript.h"
#include "platform/paths/Paths.h"
#include "testsupport/PrivateBus.h"

#include <QBuffer>
#include <QComboBox>
#include <QDBusArgument>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

using basCalindo::SaveRegSetting;

namespace {

enum class Source
{
    Database = 1,
    AddressBook = 2
};

struct PictureCase
{
    const char* name;
    Source source;
    bool contactHasPicture;
    // The key the stored call names, when not the contact's own.
    QString storedKey;
    bool pictureGiven;
};

const QString kNumber = QStringLiteral("+49 30 1234567");

class AutomationPicture : public CallRoadsScenarioTest, public ::testing::WithParamInterface<PictureCase>
{
protected:
    void SetUp() override
    {
        CallRoadsScenarioTest::SetUp();
        ASSERT_TRUE(bus.isValid());
        links.contacts = contacts;
        automation = std::make_shared<MainFormAutomation>(bus.connect());
        links.automation = automation;
        client = std::make_unique<ApiClient>(bus.connect());

        for (const char* name : {"contacts", "cdsystem"}) {
            QFile schema(paths::shareDir() + "/schema/" + name + ".sql");
            ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
            ASSERT_TRUE(
                db::createDatabaseFromScript(home.dataDir() + name + ".mdb", QString::fromUtf8(schema.readAll())));
        }
        const QString file = home.dataDir() + "contacts.mdb";
        const QPair<const char*, QString> data[] = {
            {"ConnectString", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file},
            {"DBTable", "Contacts"},
            {"PrimKey", "ContactGUID"},
            {"FirstName", "FirstName"},
            {"LastName", "LastName"},
            {"Number1", "TelPrivate"},
            {"Picture", "Picture"}};
        for (const auto& [name, value] : data)
            SaveRegSetting("Data", name, value);
        SaveRegSetting("Outlook", "BufferContacts", "0");
        // A German user: the national caller is the contact's international number.
        SaveRegSetting("Options", "CountryCode", "49");
        QDir().mkpath(home.path() + "/pim/contacts");
    }
    void TearDown() override
    {
        client.reset();
        callwindows::setHost(nullptr);
        windows.reset();
        CallRoadsScenarioTest::TearDown();
        links.automation = std::make_shared<NullAutomationLink>();
        automation.reset();
        contacts.reset();
        gContactConn.reset();
        objSystemConn.reset();
        callwindows::setContactConnection(nullptr);
    }

    static QByteArray png()
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    static QByteArray fileBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The contact "c1" with the number, in the chosen source; a second contact with a picture beside it,
    // which a key pasted into the query would reach.
    void contact(Source source, bool withPicture)
    {
        if (source == Source::Database) {
            auto conn = db::Connection::create();
            conn->open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home.dataDir() + "contacts.mdb");
            conn->executeCommand(
                "INSERT INTO Contacts (ContactGUID, LastName, TelPrivate, Picture) VALUES (?, ?, ?, ?)",
                {"c0", "Other", "0409999", png()});
            conn->executeCommand(
                "INSERT INTO Contacts (ContactGUID, LastName, TelPrivate, Picture) VALUES (?, ?, ?, ?)",
                {"c1", "Muster", kNumber, withPicture ? QVariant(png()) : QVariant()});
            return;
        }
        card("c0.vcf", "c0", "Other", "0409999", true);
        // The direct search matches the number as dialled.
        card("c1.vcf", "c1", "Muster", "030 1234567", withPicture);
    }
    void card(const QString& file, const QString& uid, const QString& last, const QString& tel, bool withPhoto)
    {
        QFile f(home.path() + "/pim/contacts/" + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid.toUtf8() + "\r\nN:" + last.toUtf8() +
                ";;;;\r\nFN:" + last.toUtf8() + "\r\nTEL;TYPE=cell:" + tel.toUtf8() + "\r\n");
        if (withPhoto)
            f.write("PHOTO;ENCODING=b;TYPE=PNG:" + png().toBase64() + "\r\n");
        f.write("END:VCARD\r\n");
    }

    // The window with the call windows' host, monitoring with the chosen contact source.
    MainForm& monitoringWith(Source source)
    {
        SaveRegSetting("Options", "DataSource", QString::number(int(source)));
        MainForm& f = makeForm();
        windows = std::make_unique<MainFormCallWindows>(f);
        callwindows::setHost(windows.get());
        f.Form_Load();
        monitor->btnStartStop_Click(f);
        EXPECT_TRUE(f.Active());
        EXPECT_EQ(f.cmbDataConnection->currentIndex(), int(source));
        return f;
    }

    // The stored row key of one call from the contact's number, named by the lookup. The row is written when the call
    // comes and the lookup's key follows it: the wait is for the key.
    int storedCall()
    {
        const tapi::DWORD id = offer(0, "0301234567", "", "5551");
        EXPECT_TRUE(
            pumpUntil([&] { return rows().size() == 1 && !rows().at(0).value("CallerGUID").toString().isEmpty(); }));
        pump();
        EXPECT_TRUE(SimTapi::instance().idleCall(id));
        pump();
        return rows().value(0).value("CallID").toInt();
    }

    QString pictureOf(int rowKey)
    {
        const QDBusMessage reply = client->call("GetCallByID", {rowKey});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return qdbus_cast<QVariantMap>(reply.arguments().value(0)).value("PictureFilename").toString();
    }

    PrivateBus bus;
    std::shared_ptr<MainFormContacts> contacts = std::make_shared<MainFormContacts>();
    std::shared_ptr<MainFormAutomation> automation;
    std::unique_ptr<MainFormCallWindows> windows;
    std::unique_ptr<ApiClient> client;
};

TEST_P(AutomationPicture, IsTheContactsOwnOneFileReusedAndRemovedAtExit)
{
    const PictureCase& c = GetParam();
    contact(c.source, c.contactHasPicture);
    monitoringWith(c.source);
    ASSERT_TRUE(automation->exported());
    const int rowKey = storedCall();
    ASSERT_GT(rowKey, 0);
    ASSERT_EQ(rows().at(0).value("CallerGUID").toString(),
              c.source == Source::Database ? "c1" : "c1?card=contacts/c1.vcf");
    if (!c.storedKey.isEmpty())
        gCallsConn->executeCommand("UPDATE Calls SET CallerGUID=? WHERE CallID=?", {c.storedKey, rowKey});

    const QString picture = pictureOf(rowKey);
    if (!c.pictureGiven) {
        EXPECT_EQ(picture, QString());
        return;
    }
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_EQ(fileBytes(picture), png());
    // Asked again, the same file; nothing new is written for the same contact.
    EXPECT_EQ(pictureOf(rowKey), picture);
    EXPECT_EQ(pictureOf(rowKey), picture);
    // A file removed by someone else is written anew.
    ASSERT_TRUE(QFile::remove(picture));
    const QString again = pictureOf(rowKey);
    ASSERT_FALSE(again.isEmpty());
    EXPECT_EQ(fileBytes(again), png());

    automation->FireExit();
    EXPECT_FALSE(QFile::exists(again));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, AutomationPicture,
    ::testing::Values(PictureCase{"DatabaseContactWithPicture", Source::Database, true, {}, true},
                      PictureCase{"DatabaseContactWithoutPicture", Source::Database, false, {}, false},
                      PictureCase{"DatabaseKeyIsNotPartOfTheQuery", Source::Database, true, "x' OR '1'='1", false},
                      PictureCase{"DatabaseUnknownKey", Source::Database, true, "nobody", false},
                      PictureCase{"AddressBookContactWithPhoto", Source::AddressBook, true, {}, true},
                      PictureCase{"AddressBookContactWithoutPhoto", Source::AddressBook, false, {}, false},
                      PictureCase{"AddressBookUnknownKey", Source::AddressBook, true, "nobody", false}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

} // namespace
