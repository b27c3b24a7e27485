#include "lookup/ContactDatabaseProblem.h"

#include "lookup/LookupHost.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/DbError.h"

#include <QFileInfo>

namespace lookup {
namespace {

// The engine's code for a file that is no database of its kind, and for one whose pages are damaged.
constexpr long kNotADatabase = 26;
constexpr long kDamaged = 11;

} // namespace

QString contactDatabaseProblem(LookupHost& host, const QString& connectString, const db::DbError& error)
{
    const auto parsed = db::ConnectionString::parse(connectString);
    const QString file = parsed ? parsed->dataSource() : QString();
    // The file is looked at first: what the user can see of it says more than the engine's words.
    QString reason;
    if (!parsed)
        reason = host.getTranslation(QStringLiteral("its connection text cannot be read."));
    else if (file.isEmpty())
        reason = host.getTranslation(QStringLiteral("its connection names no database file."));
    else if (const QFileInfo info(file); !info.exists())
        reason = host.getTranslation(QStringLiteral("the file does not exist."));
    else if (info.isDir())
        reason = host.getTranslation(QStringLiteral("this is a folder, not a database file."));
    else if (!info.isReadable())
        reason = host.getTranslation(QStringLiteral("the file cannot be read: its permissions do not allow it."));
    else if (error.number() == kNotADatabase || error.description().contains(QLatin1String("not a database")))
        reason = host.getTranslation(QStringLiteral("the file is not a database."));
    else if (error.number() == kDamaged)
        reason = host.getTranslation(QStringLiteral("the file is damaged."));
    else
        reason = host.getTranslation(QStringLiteral("the database says: %s."), {error.description()});
    const QString where = host.getTranslation(
        QStringLiteral("It is set as Connection in the contact database's settings (\"...\" on the Contacts page of "
                       "the main window; setting Data\\ConnectString): choose the contact database's file there "
                       "with Build."));
    if (file.isEmpty())
        return host.getTranslation(QStringLiteral("The contact database cannot be used: %s %s"), {reason, where});
    return host.getTranslation(QStringLiteral("The contact database \"%s\" cannot be used: %s %s"),
                               {file, reason, where});
}

} // namespace lookup
