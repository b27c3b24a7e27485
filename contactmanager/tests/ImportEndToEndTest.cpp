// The installed contact manager run as a process: the unattended import of all three sources ends by
// itself, logs one line a source, and the monitor then names a caller from an imported entry.

#include "common/Settings.h"
#include "contactmanager/tests/import/ImportFixture.h"
#include "platform/registry/Registry.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/PictureFiles.h"
#include "testsupport/SmallDisk.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;

namespace {

bool writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// The contact manager's unattended import on the run's home, waited for until it ends by itself; the time is a
// safety net only. A run that still waits for a person then is a failure, and it is ended.
void importUnattended(QProcess& program, const MonitorRun& run, int safetyNetMs)
{
    program.setProcessEnvironment(run.env);
    program.start(testpaths::program("calindo-contactmanager"), {"/autoimport=wab"});
    const bool ended = program.waitForFinished(safetyNetMs);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    ASSERT_TRUE(ended) << "it waits for a person";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
}

TEST(ImportEndToEnd, AutoImportOfAllSourcesEndsByItselfAndTheMonitorNamesAnImportedCaller)
{
    TempHome home;
    MonitorRun run(home.path());
    ASSERT_EQ(run.runToEnd("calindo-install"), "");

    // One clean source of each kind.
    ASSERT_TRUE(writeFile(home.path() + "/pim/contacts/erika.vcf",
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:erika\r\nN:Mustermann;Erika;;;\r\n"
                          "FN:Erika Mustermann\r\nTEL;TYPE=HOME:+49 30 1234567\r\nEND:VCARD\r\n"));
    const QString friends = home.file("friends.json");
    ASSERT_TRUE(writeFile(friends, R"([{"handle":"ann.ng","fullName":"Ann Ng","country":"Singapore",)"
                                   R"("phoneHome":"+65 6123 4567","phoneOffice":"","phoneMobile":""},)"
                                   R"({"handle":"bo_li","fullName":"Bo Li","phoneMobile":"+86 139 0000"}])"));
    registry::setValue(registry::HKEY_CURRENT_USER, "SOFTWARE\\skype\\phone", "SkypePath", registry::REG_SZ,
                       friends.toUtf8() + '\0');
    ASSERT_TRUE(writeFile(home.dataDir() + "addressbook.vcf",
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mary O'Brien\r\nN:O'Brien;Mary;;;\r\n"
                          "ADR;TYPE=HOME:;;1 Quay St;Galway;;;IE\r\nTEL;TYPE=HOME:+353 91 1\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Sam Ward\r\nN:Ward;Sam;;;\r\n"
                          "TEL;TYPE=HOME:+44 20 7946 0000\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Tia Nakamura\r\nN:Nakamura;Tia;;;\r\nEND:VCARD\r\n"));
    SaveRegSetting(QString(), "Log", "1");
    SaveRegSetting(QString(), "Look4Update", "0");

    ASSERT_EQ(run.runToEnd("calindo-contactmanager", {"/autoimport=all"}), "");
    EXPECT_EQ(logLinesOf(home.dataDir() + "protocol.log"),
              QStringList({"Auto-import from the address book: 1 card read, 1 contact added, 0 updated, 0 skipped",
                           "Auto-import from Skype: 2 friends read, 2 contacts added, 0 updated, 0 skipped",
                           "Auto-import from the vCard file: 3 cards read, 3 contacts added, 0 updated, 0 skipped"}));
    const QString contacts = home.dataDir() + "contacts.mdb";
    EXPECT_EQ(sqlColumn(contacts, "SELECT LastName FROM Contacts ORDER BY LastName"),
              QStringList({"Ann Ng", "Bo Li", "Mustermann", "Nakamura", "O'Brien", "Ward"}));
    // The list it showed only while it imported has no place the user gave it: the first start leaves it to the
    // desktop.
    for (const char* name : {"Left", "Top", "WindowState", "Visible"})
        EXPECT_TRUE(basCalindo::GetRegSetting("ContactManagerWin", name, QVariant()).isNull()) << name;

    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    SaveRegSetting("Options\\Devices\\" + firstLine, "Monitor", "1");
    SaveRegSetting("Options", "ConnectOnStart", "1");
    SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
    // A German user: the national caller is the card's international number.
    SaveRegSetting("Options", "CountryCode", "49");
    ASSERT_EQ(run.startMonitor(firstLine), "");
    const QString call = run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const QString data = home.dataDir() + "data.mdb";
    const QString named = "SELECT CallerName FROM Calls WHERE CallerID = '+49 30 1234567'";
    EXPECT_TRUE(QTest::qWaitFor([&] { return sqlColumn(data, named) == QStringList{"Erika Mustermann"}; }, 30000))
        << sqlColumn(data, "SELECT CallerID || '|' || IFNULL(CallerName, '') FROM Calls").join(',').toStdString();
    run.tapisim({"idle", "--call", call});
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
}

QByteArray exported(const QString& name)
{
    QFile f(QStringLiteral(CALINDO_IMPORT_TEST_DATA "/exports/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Cards whose photos are cut short: half a PNG, and a JPEG cut within its tables, as a broken export leaves them.
QByteArray cardsWithBrokenPhotos()
{
    QImage picture(QSize(40, 40), QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray book;
    for (const char* kind : {"PNG", "JPEG"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, kind);
        book += QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Broken ") + kind + "\r\nN:" + kind +
                ";Broken;;;\r\nTEL;TYPE=HOME:+353 91 " + QByteArray::number(book.size()) +
                "\r\nPHOTO;ENCODING=b;TYPE=" + kind + ":" +
                bytes.left(qstrcmp(kind, "PNG") == 0 ? bytes.size() / 2 : 200).toBase64() + "\r\nEND:VCARD\r\n";
    }
    return book;
}

// Cards whose PNG photos have their check sums right over broken contents: a header of the wrong length, image data
// of a block type no compressor writes, a note before the header.
QByteArray cardsWithPhotosBrokenInside()
{
    QByteArray header(13, '\0');
    qToBigEndian(quint32(2), header.data());
    qToBigEndian(quint32(2), header.data() + 4);
    header[8] = 8;
    header[9] = 2;
    const QByteArray row = QByteArray(1, '\0') + QByteArray(6, '\x40');
    const QByteArray data = qCompress(row + row).mid(4);
    const QList<QList<QPair<const char*, QByteArray>>> photos = {
        {{"IHDR", header + '\0'}, {"IDAT", data}, {"IEND", {}}},
        {{"IHDR", header}, {"IDAT", QByteArray("\x78\x9c\x07\x00\x00\x00", 6)}, {"IEND", {}}},
        {{"tEXt", QByteArray("Comment\0a note", 14)}, {"IHDR", header}, {"IDAT", data}, {"IEND", {}}},
    };
    QByteArray book;
    int i = 0;
    for (const auto& chunks : photos) {
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        for (const auto& [type, bytes] : chunks)
            picturefiles::appendPngChunk(png, type, bytes);
        const QByteArray n = QByteArray::number(++i);
        book += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Broken " + n + "\r\nN:Broken " + n +
                ";Photo;;;\r\nTEL;TYPE=HOME:+353 91 " + n + "\r\nPHOTO;ENCODING=b;TYPE=PNG:" + png.toBase64() +
                "\r\nEND:VCARD\r\n";
    }
    return book;
}

// Whatever the address book holds, an unattended import never waits for a person: it ends by itself, its
// messages are in the log and on the error output, and it ends with status 1 when it imported nothing.
TEST(ImportEndToEnd, AnUnattendedImportOfAnyFileEndsByItselfAndSaysWhatHappened)
{
    const struct
    {
        const char* name;
        QByteArray book; // null: there is no addressbook.vcf
        bool brokenDatabase;
        int status;
        QString told; // the last line of the log, also on the error output
        int rows;     // -1: the contact database cannot be read
    } cases[] = {
        {"a card file with a byte order mark", exported("bom-utf8.vcf"), false, 0,
         "Auto-import from the vCard file: 1 card read, 1 contact added, 0 updated, 0 skipped", 1},
        {"a card file in UTF-16", exported("utf16le.vcf"), false, 0,
         "Auto-import from the vCard file: 2 cards read, 2 contacts added, 0 updated, 0 skipped", 2},
        // A file without a card says why, as the folder import says it of such a file.
        {"a file without cards", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", false, 1,
         "No entries found in the vCard file: %1 holds no contact card (no line BEGIN:VCARD)", 0},
        {"an empty file", "\r\n", false, 1, "No entries found in the vCard file: %1 is empty; it holds no card", 0},
        {"a file that is no vCard file", "Name;Phone\r\nAnn;030 1234567\r\n", false, 1,
         "No entries found in the vCard file: %1: line 1: not a content line, or more than 100 parameters", 0},
        {"a file of contact groups", "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nFN:Team\r\nEND:VCARD\r\n", false, 1,
         "No entries found in the vCard file: %1 holds contact groups only", 0},
        {"a card that cannot be read", QByteArray("BEGIN:VCARD\r\n\x00\x01\x02\r\nEND:VCARD\r\n", 29), false, 1,
         "Auto-import from the vCard file: 1 card read, 0 contacts added, 0 updated, 1 skipped (1 failed)", 0},
        {"no address book", QByteArray(), false, 1, "Auto-import from the vCard file: the source is not available", 0},
        // The contacts are imported without the photos, and the line says so; no reader's own lines are printed.
        {"cards whose photos are damaged", cardsWithBrokenPhotos(), false, 0,
         "Auto-import from the vCard file: 2 cards read, 2 contacts added, 0 updated, 0 skipped; 2 contact photos "
         "left out (2 damaged); the log names the contacts, imported without them",
         2},
        {"cards whose photos are broken inside", cardsWithPhotosBrokenInside(), false, 0,
         "Auto-import from the vCard file: 3 cards read, 3 contacts added, 0 updated, 0 skipped; 3 contact photos "
         "left out (3 damaged); the log names the contacts, imported without them",
         3},
        {"a contact database that cannot be opened", exported("bom-utf8.vcf"), true, 1,
         "Auto-import from the vCard file: The contact database \"%2/no/such/contacts.mdb\" cannot be used: the file "
         "does not exist. It is set as Connection in the contact database's settings (\"...\" on the Contacts page of "
         "the main window; setting Data\\ConnectString): choose the contact database's file there with Build. Nothing "
         "was imported.",
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        MonitorRun run(home.path());
        ASSERT_EQ(run.runToEnd("calindo-install"), "");
        if (!c.book.isNull()) {
            ASSERT_TRUE(writeFile(home.dataDir() + "addressbook.vcf", c.book));
        }
        if (c.brokenDatabase)
            SaveRegSetting("Data", "ConnectString",
                           "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home.path() + "/no/such/contacts.mdb");
        SaveRegSetting(QString(), "Log", "1");
        // Where the user left the list last time, shown.
        const std::pair<const char*, const char*> place[] = {{"Left", "2400"},     {"Top", "1800"},
                                                             {"Width", "14700"},   {"Height", "9000"},
                                                             {"WindowState", "0"}, {"Visible", "1"}};
        for (const auto& [name, value] : place)
            SaveRegSetting("ContactManagerWin", name, value);

        QProcess program;
        importUnattended(program, run, 60000);
        if (::testing::Test::HasFatalFailure())
            return;
        EXPECT_EQ(program.exitCode(), c.status);
        const QStringList log = logLinesOf(home.dataDir() + "protocol.log");
        ASSERT_FALSE(log.isEmpty());
        const QString told =
            QString(c.told).replace("%1", home.dataDir() + "addressbook.vcf").replace("%2", home.path());
        EXPECT_EQ(log.last().toStdString(), told.toStdString());
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_TRUE(errors.contains(told)) << errors.toStdString();
        for (const char* decoders : {"libpng", "IHDR", "IDAT", "tEXt", "Read Error", "JPEG file"})
            EXPECT_FALSE(errors.contains(decoders)) << errors.toStdString();
        EXPECT_FALSE(errors.contains("JPEG file")) << errors.toStdString();
        // The list, shown only while it imported, leaves that place as it was.
        for (const auto& [name, value] : place)
            EXPECT_EQ(basCalindo::GetRegSetting("ContactManagerWin", name, QString()).toString(), value) << name;
        if (c.rows >= 0) {
            EXPECT_EQ(sqlColumn(home.dataDir() + "contacts.mdb", "SELECT COUNT(*) FROM Contacts"),
                      QStringList({QString::number(c.rows)}));
        }
    }
}

// An unattended import of 30,000 cards onto a contact database whose disk fills part-way (a small file system of its
// own): it says the disk is full in words, blames no setting, keeps nothing of the run and says so, and ends with
// status 1. What it says is what the database holds.
TEST(ImportEndToEnd, AnUnattendedImportOntoADiskThatFillsSaysSoAndWhatItSaysIsStored)
{
    TempHome home;
    MonitorRun run(home.path());
    ASSERT_EQ(run.runToEnd("calindo-install"), "");
    const QString folder = home.path() + "/small";
    ASSERT_TRUE(QDir().mkpath(folder));
    SmallDisk disk(folder, 1024 * 1024);
    CALINDO_REQUIRE_SMALL_DISK(disk);
    const QString contacts = folder + "/contacts.mdb";
    // The installed database, moved whole (its write-ahead log too, where one is left).
    for (const QString suffix : {"", "-wal"}) {
        if (QFile::exists(home.dataDir() + "contacts.mdb" + suffix)) {
            ASSERT_TRUE(QFile::copy(home.dataDir() + "contacts.mdb" + suffix, contacts + suffix));
        }
    }
    SaveRegSetting("Data", "ConnectString", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + contacts);
    QByteArray book;
    for (int i = 0; i < 30000; ++i) {
        const QByteArray n = QByteArray::number(i);
        book += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Card " + n + " Person\r\nN:Person " + n + ";Card " + n +
                ";;;\r\nORG:Company number " + n + "\r\nTEL;TYPE=HOME:+353 91 " + n + "\r\nEND:VCARD\r\n";
    }
    ASSERT_TRUE(writeFile(home.dataDir() + "addressbook.vcf", book));
    SaveRegSetting(QString(), "Log", "1");

    QProcess program;
    importUnattended(program, run, 300000);
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_EQ(program.exitCode(), 1);
    const QString told = "Auto-import from the vCard file: The disk that holds the contact database \"" + contacts +
                         "\" is full. Free some space on that disk. Nothing was imported.";
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    // Said once, in those words, with no setting blamed and no engine text.
    EXPECT_EQ(errors.count(told), 1) << errors.toStdString();
    EXPECT_EQ(errors.count("Nothing was imported"), 1) << errors.toStdString();
    for (const char* notSo : {"Connection", "settings", "cannot commit", "no transaction", "nothing of it was kept"})
        EXPECT_FALSE(errors.contains(notSo)) << errors.toStdString();
    EXPECT_EQ(logLinesOf(home.dataDir() + "protocol.log").last().toStdString(), told.toStdString());
    EXPECT_EQ(sqlColumn(contacts, "SELECT COUNT(*) FROM Contacts"), QStringList({"0"}));
}

// Two unattended runs of both card imports with "match by number": the second finds every row the first
// wrote, however a number is written; a card of the vCard file without END is skipped with its line and
// the cards after it are imported.
TEST(ImportEndToEnd, ASecondUnattendedImportByNumberUpdatesTheRowsTheFirstAdded)
{
    TempHome home;
    MonitorRun run(home.path());
    ASSERT_EQ(run.runToEnd("calindo-install"), "");
    SaveRegSetting(QString(), "Log", "1");
    SaveRegSetting(QString(), "Look4Update", "0");
    SaveRegSetting("Options", "CountryCode", "49");
    SaveRegSetting("Import", "UniqueKey", "2");
    const auto writeCards = [&](const QByteArray& annNumber) {
        // Preferred and home numbers differ; a mobile alone; the same number written another way next time.
        EXPECT_TRUE(writeFile(home.path() + "/pim/contacts/people.vcf",
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Pref\r\nN:Pref;Ann;;;\r\n"
                              "TEL;TYPE=HOME:+49 30 2000001\r\nTEL;TYPE=PREF:+49 30 1000001\r\nEND:VCARD\r\n"
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mo Bile\r\nN:Bile;Mo;;;\r\n"
                              "TEL;TYPE=CELL:" +
                                  annNumber + "\r\nEND:VCARD\r\n"));
        QByteArray book;
        for (int i = 1; i <= 9; ++i) {
            book += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Card " + QByteArray::number(i) +
                    "\r\nN:" + QByteArray::number(i) + ";Card;;;\r\nTEL;TYPE=WORK:+49 40 300000" +
                    QByteArray::number(i) + "\r\nTEL;TYPE=HOME:040 10000" + QByteArray::number(i) + "\r\n";
            if (i != 4)
                book += "END:VCARD\r\n";
        }
        EXPECT_TRUE(writeFile(home.dataDir() + "addressbook.vcf", book));
    };
    const QString contacts = home.dataDir() + "contacts.mdb";
    const QString log = home.dataDir() + "protocol.log";
    const QString broken = "Error occurred importing:  10 The card \"Card 4\" on line 22 of " + home.dataDir() +
                           "addressbook.vcf does not end: no END:VCARD before the next card or the end of the file";

    writeCards("0171 1234567");
    ASSERT_EQ(run.runToEnd("calindo-contactmanager", {"/autoimport=outlook"}), "");
    ASSERT_EQ(run.runToEnd("calindo-contactmanager", {"/autoimport=wab"}), "");
    EXPECT_EQ(
        logLinesOf(log),
        QStringList({"Auto-import from the address book: 2 cards read, 2 contacts added, 0 updated, 0 skipped", broken,
                     "Auto-import from the vCard file: 9 cards read, 8 contacts added, 0 updated, 1 skipped "
                     "(1 failed)"}));
    QFile::remove(log);

    writeCards("+49 171 1234567");
    ASSERT_EQ(run.runToEnd("calindo-contactmanager", {"/autoimport=outlook"}), "");
    ASSERT_EQ(run.runToEnd("calindo-contactmanager", {"/autoimport=wab"}), "");
    EXPECT_EQ(
        logLinesOf(log),
        QStringList({"Auto-import from the address book: 2 cards read, 0 contacts added, 2 updated, 0 skipped", broken,
                     "Auto-import from the vCard file: 9 cards read, 0 contacts added, 8 updated, 1 skipped "
                     "(1 failed)"}));
    EXPECT_EQ(sqlColumn(contacts, "SELECT LastName || '|' || IFNULL(TelPrivate, '') || '|' || IFNULL(Mobile, '') "
                                  "FROM Contacts WHERE LastName IN ('Pref', 'Bile', '5') ORDER BY LastName"),
              QStringList({"5|040 100005|", "Bile||+49 171 1234567", "Pref|+49 30 1000001|"}));
    EXPECT_EQ(sqlColumn(contacts, "SELECT COUNT(*) FROM Contacts"), QStringList({"10"}));
}

// A card whose number is longer than its column, imported twice with "match by number": the number is stored
// squeezed, the second run updates the row the first added, and the monitor names the caller from it.
TEST(ImportEndToEnd, ACardWithAVeryLongNumberIsFoundAgainAndNamesItsCaller)
{
    TempHome home;
    MonitorRun run(home.path());
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    ASSERT_EQ(run.installMonitoring({firstLine}), "");
    SaveRegSetting(QString(), "Log", "1");
    SaveRegSetting(QString(), "Look4Update", "0");
    SaveRegSetting("Options", "CountryCode", "1");
    SaveRegSetting("Options", "DataSource", "1");
    SaveRegSetting("Import", "UniqueKey", "2");
    ASSERT_TRUE(writeFile(home.path() + "/pim/contacts/long.vcf",
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:long\r\nN:Long;Ann;;;\r\nFN:Ann Long\r\n"
                          "TEL;TYPE=HOME:+1 416 555" +
                              QByteArray(42, ' ') + "0152\r\nEND:VCARD\r\n"));
    const QString log = home.dataDir() + "protocol.log";
    ASSERT_EQ(run.runToEnd("calindo-contactmanager", {"/autoimport=outlook"}), "");
    ASSERT_EQ(run.runToEnd("calindo-contactmanager", {"/autoimport=outlook"}), "");
    EXPECT_EQ(logLinesOf(log),
              QStringList({"Auto-import from the address book: 1 card read, 1 contact added, 0 updated, 0 skipped",
                           "Auto-import from the address book: 1 card read, 0 contacts added, 1 updated, 0 skipped"}));
    EXPECT_EQ(sqlColumn(home.dataDir() + "contacts.mdb", "SELECT LastName || '|' || TelPrivate FROM Contacts"),
              QStringList({"Long|+1 416 555 0152"}));

    ASSERT_EQ(run.startMonitor(firstLine), "");
    const QString call = run.tapisim({"offer", "--line", "0", "--from", "+14165550152", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const QString data = home.dataDir() + "data.mdb";
    const QString stored = "SELECT CallerID || '|' || IFNULL(CallerName, '') FROM Calls";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return sqlColumn(data, stored) == QStringList{"+1 416 555 0152|Ann Long"}; }, 30000))
        << sqlColumn(data, stored).join(',').toStdString();
    run.tapisim({"idle", "--call", call});
}

// A card of five numbers imported again after it dropped its pager number (its fifth), which another card holds now:
// the row keeps no number its card dropped, nor loses the photo the card still has in the row, and the monitor names
// the caller from that number after the card that holds it now.
TEST(ImportEndToEnd, ANumberACardDroppedNamesItsNewHolderAfterTheNextImport)
{
    TempHome home;
    MonitorRun run(home.path());
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    ASSERT_EQ(run.installMonitoring({firstLine}), "");
    SaveRegSetting(QString(), "Log", "1");
    SaveRegSetting(QString(), "Look4Update", "0");
    SaveRegSetting("Options", "CountryCode", "49");
    SaveRegSetting("Options", "DataSource", "1");
    QImage photo(40, 50, QImage::Format_RGB32);
    photo.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    const QByteArray al = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Al Five\r\nN:Five;Al;;;\r\nTEL;TYPE=HOME:030 1000001\r\n";
    ASSERT_TRUE(writeFile(home.dataDir() + "addressbook.vcf",
                          al +
                              "TEL;TYPE=WORK:030 1000002\r\nTEL;TYPE=CELL:0171 1000003\r\nTEL;TYPE=FAX:030 1000004\r\n"
                              "TEL;TYPE=PAGER:030 1000005\r\nPHOTO;ENCODING=b;TYPE=PNG:" +
                              png.toBase64() + "\r\nEND:VCARD\r\n"));
    ASSERT_EQ(run.runToEnd("calindo-contactmanager", {"/autoimport=wab"}), "");
    ASSERT_TRUE(writeFile(home.dataDir() + "addressbook.vcf",
                          al + "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bo New\r\nN:New;Bo;;;\r\n"
                               "TEL;TYPE=HOME:+49 30 1000005\r\nEND:VCARD\r\n"));
    ASSERT_EQ(run.runToEnd("calindo-contactmanager", {"/autoimport=wab"}), "");
    const QString contacts = home.dataDir() + "contacts.mdb";
    EXPECT_EQ(sqlColumn(contacts,
                        "SELECT LastName || '|' || IFNULL(TelPrivate, '-') || '|' || IFNULL(TelCompany, '-') || '|' || "
                        "IFNULL(Mobile, '-') || '|' || IFNULL(Fax, '-') || '|' || IFNULL(VoIP, '-') || '|' || "
                        "(Picture IS NOT NULL) FROM Contacts ORDER BY LastName"),
              QStringList({"Five|030 1000001|||||1", "New|+49 30 1000005|||||0"}));

    ASSERT_EQ(run.startMonitor(firstLine), "");
    const QString call = run.tapisim({"offer", "--line", "0", "--from", "0301000005", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const QString data = home.dataDir() + "data.mdb";
    const QString stored = "SELECT CallerID || '|' || IFNULL(CallerName, '') FROM Calls";
    EXPECT_TRUE(QTest::qWaitFor([&] { return sqlColumn(data, stored) == QStringList{"+49 30 1000005|Bo New"}; }, 30000))
        << sqlColumn(data, stored).join(',').toStdString();
    run.tapisim({"idle", "--call", call});
}

// A home the program cannot set up at its first start: the unattended run says why where its scheduler reads it
// and ends, rather than wait on a box nobody sees.
TEST(ImportEndToEnd, AnUnattendedRunOnAHomeThatCannotBeSetUpEndsByItselfAndSaysWhy)
{
    TempHome home;
    MonitorRun run(home.path());
    // A file where the data folder must go.
    QDir(home.dataDir()).removeRecursively();
    ASSERT_TRUE(writeFile(home.path() + "/data", "not a folder"));

    QProcess program;
    importUnattended(program, run, 60000);
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_EQ(program.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(errors.contains("Calindo cannot set up its folder \"" + home.path() + "\"")) << errors.toStdString();
}

// The way the README gives: the friend list's path is set with the installer's import, and the unattended
// Skype import then fills the contact table from it.
TEST(ImportEndToEnd, AFriendListSetByTheInstallersImportIsImportedUnattended)
{
    TempHome home;
    MonitorRun run(home.path());
    ASSERT_EQ(run.runToEnd("calindo-install"), "");
    const QString friends = home.file("friends.json");
    ASSERT_TRUE(writeFile(friends, R"([{"handle":"ann.ng","fullName":"Ann Ng","phoneHome":"+65 6123 4567"},)"
                                   R"({"handle":"bo_li","fullName":"","phoneMobile":"+86 139 0000"}])"));
    const QString reg = home.file("skype.reg");
    QString escaped = friends;
    escaped.replace('\\', "\\\\");
    ASSERT_TRUE(writeFile(reg, "Windows Registry Editor Version 5.00\r\n\r\n"
                               "[HKEY_CURRENT_USER\\SOFTWARE\\skype\\phone]\r\n\"SkypePath\"=\"" +
                                   escaped.toUtf8() + "\"\r\n"));
    ASSERT_EQ(run.runToEnd("calindo-install", {"--import", reg}), "");

    ASSERT_EQ(run.runToEnd("calindo-contactmanager", {"/autoimport=skype"}), "");
    EXPECT_EQ(sqlColumn(home.dataDir() + "contacts.mdb", "SELECT LastName || '|' || IFNULL(TelPrivate, '') || '|' || "
                                                         "IFNULL(Mobile, '') FROM Contacts ORDER BY LastName"),
              QStringList({"Ann Ng|+65 6123 4567|", "bo_li||+86 139 0000"}));
}

} // namespace
