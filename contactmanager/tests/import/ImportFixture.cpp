/*
 * Test fixture that creates an empty contacts table, opens a connection to it, and offers helpers
 * to add rows, read them back, look up single values, read the log and run an import through that
 * connection. The constructor primes the message-box seam, switches logging on and opens `conn`;
 * the destructor resets the log flags and closes `conn`. Every helper uses `conn`, so each relies
 * on the constructor having opened it.
 */
#include "contactmanager/tests/import/ImportFixture.h"

#include "common/LogFile.h"
#include "common/Settings.h"
#include "platform/db/Connection.h"
#include "testsupport/ContactsTable.h"

#include <gtest/gtest.h>

ImportFixture::ImportFixture()
{
    seam.answer(1);
    QString error;
    const QString jet = createContactsTable(&error);
    EXPECT_FALSE(jet.isEmpty()) << error.toStdString();
    basFuncs::logFlags().log = true;
    conn = db::Connection::create();
    conn->open(jet);
}

ImportFixture::~ImportFixture()
{
    basFuncs::logFlags() = {};
    conn->close();
}

void ImportFixture::addRow(const QVariantMap& values)
{
    // One "?" per entry; a QVariantMap's keys() and values() share key order, so {LastName,
    // ContactGUID} gives "(ContactGUID,LastName) VALUES (?,?)" with matching values.
    QStringList marks(values.size(), "?");
    conn->executeCommand("INSERT INTO Contacts (" + values.keys().join(',') + ") VALUES (" + marks.join(',') + ")",
                         values.values());
}

QStringList ImportFixture::rows(const QStringList& columns)
{
    QStringList out;
    db::Recordset r = conn->execute("SELECT " + columns.join(',') + " FROM Contacts ORDER BY LastName, FirstName");
    for (; !r.eof(); r.moveNext()) {
        QStringList fields;
        for (int i = 0; i < columns.size(); ++i)
            fields << (r.value(i).isNull() ? QStringLiteral("<null>") : r.value(i).toString());
        out << fields.join('|');
    }
    return out;
}

int ImportFixture::rowCount()
{
    return conn->execute("SELECT COUNT(*) FROM Contacts").value(0).toInt();
}

QVariant ImportFixture::value(const QString& lastName, const QString& column)
{
    db::Recordset r = conn->execute("SELECT " + column + " FROM Contacts WHERE LastName = ?", {lastName});
    // An invalid QVariant when no row has that last name; otherwise the first row returned.
    return r.eof() ? QVariant() : r.value(0);
}

QStringList logLinesOf(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    // CRLF-separated lines, empty ones dropped; everything up to the first ": " is cut, and a line
    // without one is kept whole.
    for (const QString& line : QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(": ");
        out << (colon < 0 ? line : line.mid(colon + 2));
    }
    return out;
}

QStringList ImportFixture::logLines()
{
    return logLinesOf(basFuncs::LogFilePath());
}

contactimport::ImportResult ImportFixture::runImport(contactimport::ImportSource& source,
                                                     contactimport::ImportOptions options)
{
    // Columns are read from the settings on each run, so settings a test saves beforehand take
    // effect.
    contactimport::ImportEngine engine(*conn, contactimport::ContactColumns::fromSettings(), options);
    return engine.run(source);
}
