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

QString databaseProblemReason(const Translate& T, const QString& connectString, const db::DbError& error)
{
    const auto parsed = db::ConnectionString::parse(connectString);
    const QString file = parsed ? parsed->dataSource() : QString();
    // What the user can see of the file says more than the engine's words.
    if (!parsed)
        return T(QStringLiteral("its connection text cannot be read."), {});
    if (file.isEmpty())
        return T(QStringLiteral("its connection names no database file."), {});
    if (const QFileInfo info(file); !info.exists())
        return T(QStringLiteral("the file does not exist."), {});
    else if (info.isDir())
        return T(QStringLiteral("this is a folder, not a database file."), {});
    else if (!info.isReadable())
        return T(QStringLiteral("the file cannot be read: its permissions do not allow it."), {});
    if (error.number() == kNotADatabase || error.description().contains(QLatin1String("not a database")))
        return T(QStringLiteral("the file is not a database."), {});
    if (error.number() == kDamaged)
        return T(QStringLiteral("the file is damaged."), {});
    return T(QStringLiteral("the database says: %s."), {error.description()});
}

QString contactDatabaseProblem(LookupHost& host, const QString& connectString, const db::DbError& error,
                               ProblemPlace place)
{
    const Translate T = [&host](const QString& text, const QStringList& params) {
        return host.getTranslation(text, params);
    };
    const QString reason = databaseProblemReason(T, connectString, error);
    QString what;
    switch (place) {
    case ProblemPlace::Dialog:
        what = T(QStringLiteral("Choose the contact database's file with Build."), {});
        break;
    case ProblemPlace::DialogOk:
        what = T(QStringLiteral("Nothing was stored: choose the contact database's file with Build, then OK."), {});
        break;
    case ProblemPlace::Call:
        // While the monitor listens the Contacts page is locked ("..." is greyed): Stop comes first.
        what = T(host.listening()
                     ? QStringLiteral("It is set as Connection in the contact database's settings (\"...\" on the "
                                      "Contacts page of the main window; setting Data\\ConnectString): press Stop, "
                                      "then choose the contact database's file there with Build.")
                     : QStringLiteral("It is set as Connection in the contact database's settings (\"...\" on the "
                                      "Contacts page of the main window; setting Data\\ConnectString): choose the "
                                      "contact database's file there with Build."),
                 {});
        break;
    }
    const auto parsed = db::ConnectionString::parse(connectString);
    const QString file = parsed ? parsed->dataSource() : QString();
    if (file.isEmpty())
        return T(QStringLiteral("The contact database cannot be used: %s %s"), {reason, what});
    return T(QStringLiteral("The contact database \"%s\" cannot be used: %s %s"), {file, reason, what});
}

} // namespace lookup
