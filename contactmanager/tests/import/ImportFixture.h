#pragma once

#include "contactmanager/import/ImportEngine.h"
#include "platform/db/Connection.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/TempHome.h"

#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace db {
class Connection;
}

// The lines of a log file written as the program's log is, without their date; none when it cannot be read.
QStringList logLinesOf(const QString& file);

// A home with an empty contact database in the default layout, the Data settings naming it, the log
// switched on, and every message box answered.
class ImportFixture : public TempHomeTest
{
protected:
    ImportFixture();
    ~ImportFixture() override;

    // Adds a row; the map's keys are the table's column names.
    void addRow(const QVariantMap& values);
    // Every row, ordered by last name and then first name, as "First|Last|Company|TelPrivate|...".
    QStringList rows(const QStringList& columns = {"FirstName", "LastName", "Company", "TelPrivate"});
    int rowCount();
    QVariant value(const QString& lastName, const QString& column);
    // The lines of protocol.log without their date.
    QStringList logLines();

    contactimport::ImportResult runImport(contactimport::ImportSource& source, contactimport::ImportOptions options);

    std::shared_ptr<db::Connection> conn;
    MsgBoxSeam seam;
};
