/*
 * Sets up the ground for the number lookup tests. FakeLookupHost answers the lookup's questions
 * from public fields, records log lines and refills, and answers reverse lookups at once.
 * LookupFixture makes contacts.mdb and cdsystem.mdb from schema scripts in a temporary home and
 * points the Data settings at contacts.mdb. Tests add rows with addContact or write vCards with
 * writeCard, then read back the boxes shown through the seam.
 */
#include "lookup/tests/LookupFixture.h"

#include "common/Settings.h"
#include "platform/db/Connection.h"
#include "platform/db/SchemaScript.h"
#include "platform/paths/Paths.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The ASSERT macros return from this helper alone, so a missing script or a failed build is
// reported while the fixture's constructor runs on.
void makeDatabase(const QString& file, const QString& schema)
{
    QFile f(paths::shareDir() + "/schema/" + schema);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    QString error;
    ASSERT_TRUE(db::createDatabaseFromScript(file, QString::fromUtf8(f.readAll()), &error)) << error.toStdString();
}

} // namespace

FakeLookupHost::FakeLookupHost() : contactConn(db::Connection::create()), systemConn(db::Connection::create()) {}

// Each parameter takes the place of the next "%s", left to right, and parameters left over once no
// "%s" remains are dropped. For example, "Call %s from %s" with {"A"} gives "Call A from %s".
QString FakeLookupHost::getTranslation(const QString& text, const QStringList& params)
{
    QString out = text;
    for (const QString& p : params) {
        const qsizetype at = out.indexOf(QStringLiteral("%s"));
        if (at < 0)
            break;
        out.replace(at, 2, p);
    }
    return out.replace(QStringLiteral("{\\r}"), QStringLiteral("\r"));
}

// Calls done before returning, so a test can read the answer as soon as the lookup call returns.
void FakeLookupHost::QueryReversePluginLater(const LaterReverseLookup::Values& values, Done done)
{
    ++reverseAsked;
    LaterReverseLookup::Values answer = values;
    answer.name = reverseName;
    answer.extra = reverseExtra;
    done(reverseResult, answer);
}

LookupFixture::LookupFixture()
{
    seam.answer(1);
    using basCalindo::SaveRegSetting;
    // The databases below are made in this data folder, and the Data settings name columns that
    // addContact's INSERT fills.
    SaveRegSetting(QString(), "InstallDir", home.dataDir());
    makeDatabase(home.dataDir() + "contacts.mdb", "contacts.sql");
    makeDatabase(home.dataDir() + "cdsystem.mdb", "cdsystem.sql");
    SaveRegSetting("Data", "ConnectString", jet(home.dataDir() + "contacts.mdb"));
    SaveRegSetting("Data", "DBTable", "Contacts");
    SaveRegSetting("Data", "PrimKey", "ContactGUID");
    SaveRegSetting("Data", "FirstName", "FirstName");
    SaveRegSetting("Data", "LastName", "LastName");
    SaveRegSetting("Data", "ExtraField", "Company");
    SaveRegSetting("Data", "Picture", "Picture");
    SaveRegSetting("Data", "Number1", "TelPrivate");
    SaveRegSetting("Data", "Number2", "Mobile");
    // Most numbers here are German ones, called from German lines.
    SaveRegSetting("Options", "CountryCode", "49");
    pim = home.path() + "/pim";
    QDir().mkpath(pim + "/contacts");
}

LookupFixture::~LookupFixture() = default;

QString LookupFixture::jet(const QString& file)
{
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";Persist Security Info=False";
}

void LookupFixture::addContact(const QString& guid, const QString& first, const QString& last, const QString& company,
                               const QVariant& telPrivate, const QVariant& mobile, const QByteArray& picture)
{
    auto conn = db::Connection::create();
    // A connection of its own, closed again, so the host's contactConn stays untouched. An empty
    // picture is stored as NULL.
    conn->open(jet(home.dataDir() + "contacts.mdb"));
    conn->executeCommand(
        "INSERT INTO Contacts (ContactGUID, FirstName, LastName, Company, TelPrivate, Mobile, Picture) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {guid, first, last, company, telPrivate, mobile, picture.isEmpty() ? QVariant() : QVariant(picture)});
    conn->close();
}

QString LookupFixture::writeCard(const QString& relative, const QString& uid, const QString& last, const QString& first,
                                 const QStringList& tels, const QString& company, const QByteArray& photo)
{
    // FN is trimmed, so an empty first name gives "FN:Smith" and not " Smith".
    QByteArray text = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid.toUtf8() + "\r\nN:" + last.toUtf8() + ";" +
                      first.toUtf8() + ";;;\r\nFN:" + (first + " " + last).trimmed().toUtf8() + "\r\n";
    if (!company.isEmpty())
        text += "ORG:" + company.toUtf8() + "\r\n";
    for (const QString& tel : tels) {
        // Each entry is "type:number": "CELL:0171 2345678" becomes "TEL;TYPE=CELL:0171 2345678".
        // Without a colon, indexOf gives -1 and the whole text is both type and number.
        const qsizetype colon = tel.indexOf(':');
        text += "TEL;TYPE=" + tel.left(colon).toUtf8() + ":" + tel.mid(colon + 1).toUtf8() + "\r\n";
    }
    if (!photo.isEmpty())
        text += "PHOTO;ENCODING=b;TYPE=JPEG:" + photo.toBase64() + "\r\n";
    text += "END:VCARD\r\n";
    const QString path = pim + "/" + relative;
    // Creates any subfolders that the relative path names below pim.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

int LookupFixture::lastIcon() const
{
    // The icon numbers are the multiples of 16 up to 64 in a style.
    return seam.shown().isEmpty() ? -1 : seam.shown().last().request.style & 0x70;
}

// The prompts of all boxes shown so far, in the order they were shown.
QStringList LookupFixture::boxes() const
{
    QStringList texts;
    for (const auto& r : seam.shown())
        texts << r.request.prompt;
    return texts;
}
