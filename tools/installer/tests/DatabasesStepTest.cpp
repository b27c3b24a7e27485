/*
 * Runs calindo-install as a separate process on the test's home and checks what its database step
 * leaves there. The first test checks three database files and their tables, then the contact
 * lookup settings. The second runs the installer twice and checks that a stored call and a chosen
 * contact database survive the second run. runInstaller and openDb are the shared helpers; each
 * test starts with the installer's exit code.
 */
#include "common/Settings.h"
#include "platform/db/Connection.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

int runInstaller()
{
    QProcess p;
    p.start(testpaths::program("calindo-install"), QStringList());
    // Waits up to a minute for the installer to end; its exit code is what the tests require to be
    // 0.
    p.waitForFinished(60000);
    return p.exitCode();
}

std::shared_ptr<db::Connection> openDb(const QString& file)
{
    auto conn = db::Connection::create();
    conn->open("Data Source=" + file);
    return conn;
}

class DatabasesStep : public TempHomeTest
{
};

TEST_F(DatabasesStep, CreatesTheDatabasesAndPointsTheLookupAtTheContacts)
{
    ASSERT_EQ(runInstaller(), 0);
    struct Case
    {
        QString file;
        QString table;
        QStringList columns;
    };
    // The column lists are compared whole with EXPECT_EQ, so they must list the names in the
    // table's own order.
    const Case cases[] = {
        {"data.mdb",
         "Calls",
         {"CallID", "CallerID", "CallerName", "CallerGUID", "CallerExtra", "CalledID", "CalledName", "CalledGUID",
          "CalledExtra", "CalledDevice", "Answered", "Incoming", "New", "CallDate", "CallEnd", "CallDuration"}},
        {"cdsystem.mdb",
         "ContactBuffer",
         {"phonenumber", "contactid", "contactfile", "contactplace", "contactoffset", "contactstamp"}},
        {"contacts.mdb",
         "Contacts",
         {"ContactGUID", "FirstName", "LastName", "Company", "Picture", "TelPrivate", "TelCompany", "Mobile", "Fax",
          "VoIP"}},
    };
    for (const Case& c : cases) {
        const QString file = home.dataDir() + c.file;
        ASSERT_TRUE(QFileInfo::exists(file)) << c.file.toStdString();
        // Neither the group nor other users may read a database file.
        EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
        auto conn = openDb(file);
        QStringList names;
        for (const db::ColumnInfo& column : conn->columns(c.table))
            names.append(column.name);
        EXPECT_EQ(names, c.columns) << c.file.toStdString();
    }

    // A new row gets its CallDate from the table itself.
    auto calls = openDb(home.dataDir() + "data.mdb");
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    calls->executeCommand("INSERT INTO Calls (CallID) VALUES (1)");
    const QDateTime stamped =
        QDateTime::fromString(calls->execute("SELECT CallDate FROM Calls").value(0).toString(), Qt::ISODate);
    // The lower bound is one second before the insert, with its milliseconds cut off, because a
    // parsed CallDate may carry only whole seconds. For example, an insert at 12:00:05.750 gives a
    // bound of 12:00:04.000.
    EXPECT_GE(stamped, before.addMSecs(-before.time().msec()));
    EXPECT_LE(stamped, QDateTime::currentDateTime());

    const auto data = [](const char* name) { return basCalindo::GetRegSetting("Data", name, "<none>").toString(); };
    EXPECT_EQ(data("ConnectString"), "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home.dataDir() +
                                         "contacts.mdb;Persist Security Info=False");
    EXPECT_EQ(data("DBTable"), "Contacts");
    EXPECT_EQ(data("PrimKey"), "ContactGUID");
    EXPECT_EQ(data("ExtraField"), "Company");
    EXPECT_EQ(data("Number5"), "VoIP");
    EXPECT_EQ(data("CaptionFirstName"), "<none>"); // captions stay translated defaults
}

TEST_F(DatabasesStep, NeverOverwritesDatabasesOrAChosenContactDatabase)
{
    ASSERT_EQ(runInstaller(), 0);
    // This row would be lost if the second run made data.mdb anew.
    openDb(home.dataDir() + "data.mdb")->executeCommand("INSERT INTO Calls (CallID, CallerID) VALUES (5, 'kept')");
    // Points the lookup at a contact database of the user's own choice, which the second run must
    // leave as it is.
    basCalindo::SaveRegSetting("Data", "ConnectString", "Data Source=/elsewhere/mine.mdb");
    basCalindo::SaveRegSetting("Data", "DBTable", "People");
    ASSERT_EQ(runInstaller(), 0);
    EXPECT_EQ(openDb(home.dataDir() + "data.mdb")->execute("SELECT CallerID FROM Calls").value(0).toString(), "kept");
    EXPECT_EQ(basCalindo::GetRegSetting("Data", "ConnectString", "").toString(), "Data Source=/elsewhere/mine.mdb");
    EXPECT_EQ(basCalindo::GetRegSetting("Data", "DBTable", "").toString(), "People");
}

} // namespace
