#include "monitor/calls/CallsDatabase.h"

#include "common/DiskFull.h"
#include "common/ErrInfo.h"
#include "common/LogFile.h"
#include "common/Settings.h"
#include "monitor/calls/DataRoutines.h"
#include "monitor/desktop/StandardDatabase.h"
#include "monitor/devices/MonitorMessages.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/DbError.h"
#include "platform/paths/HomePaths.h"
#include "platform/paths/Paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <utility>
#include <vector>

std::shared_ptr<db::Connection> gCallsConn;

namespace {

const QString kSection = QStringLiteral("Options");
const QString kValue = QStringLiteral("CallsConnection");

// Fails when table Calls or one of its columns is missing; nothing is read.
const QString kColumnProbe = QStringLiteral(
    "SELECT CallID,CallerID,CallerName,CallerGUID,CallerExtra,CalledID,CalledName,"
    "CalledGUID,CalledExtra,CalledDevice,Answered,Incoming,New,CallDate,CallEnd,CallDuration FROM Calls");

// Opens the calls connection on the string (the one set before when empty) and proves it has every column a
// call is stored in. Every call's save then syncs its commit before the call goes any further: the log's room
// is written now, not by the first calls.
void openProbed(const QString& connectionString)
{
    gCallsConn->open(connectionString);
    gCallsConn->execute(kColumnProbe).close();
    gCallsConn->reserveLogSpace();
}

ErrInfo startupError(const QString& text)
{
    ErrInfo info;
    info.description = text;
    info.number = -1;
    info.source = QStringLiteral("Calindo");
    return info;
}

} // namespace

CallsDatabase::CallsDatabase(Prompt prompt) : m_prompt(std::move(prompt))
{
    if (!m_prompt)
        m_prompt = basSingle::EditConnectionString;
}

namespace {
// The file's device and inode, to tell one file from another put under its name.
std::optional<std::pair<quint64, quint64>> fileIdentity(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return std::pair<quint64, quint64>(static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino));
}

// The calls connection lost its file and could not be opened again yet, and the file it had.
bool gCallsFileLost = false;
int gCallsFileGeneration = 0;
QString gLostFile;
} // namespace

QString CallsDatabase::defaultConnectionString()
{
    const QString installDir =
        basCalindo::GetRegSetting(QString(), QStringLiteral("InstallDir"), paths::programDir() + '/').toString();
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") +
           paths::inFolder(installDir, QStringLiteral("data.mdb")) +
           QStringLiteral(";Persist Security Info=False;Mode=Share Deny None");
}

void CallsDatabase::createConnection()
{
    gCallsFileLost = false;
    gCallsConn = db::Connection::create();
}

void CallsDatabase::releaseConnection()
{
    if (gCallsConn)
        gCallsConn->close();
    gCallsConn.reset();
}

bool CallsDatabase::OpenCallsDatabase(QString& connectionString)
{
    try {
        if (!gCallsConn)
            createConnection();
        if (gCallsConn->isOpen())
            gCallsConn->close();
        if (connectionString.isEmpty())
            connectionString = basCalindo::GetRegSetting(kSection, kValue, defaultConnectionString()).toString();
        // A stored empty value stands for the default database as well.
        if (connectionString.isEmpty())
            connectionString = defaultConnectionString();
        gCallsConn->setConnectionString(connectionString);
        gCallsFileLost = false;
        openProbed(connectionString);
        return true;
    } catch (const db::DbError& error) {
        monitormsg::RaiseError(QString(), monitormsg::errInfo(error), true);
        return false;
    }
}

void CallsDatabase::openAtStart()
{
    const QString stored = basCalindo::GetRegSetting(kSection, kValue, QString()).toString();
    if (!stored.isEmpty()) {
        QString used = stored;
        if (OpenCallsDatabase(used))
            return;
        QString fallback = defaultConnectionString();
        if (!OpenCallsDatabase(fallback))
            throw startupError(monitormsg::getTranslation(QStringLiteral("Unable to open database %s"),
                                                          {db::ConnectionString::masked(defaultConnectionString())}));
        return;
    }
    QString standard = defaultConnectionString();
    if (!OpenCallsDatabase(standard))
        throw startupError(monitormsg::getTranslation(QStringLiteral("Unable to open standard-database %s"),
                                                      {db::ConnectionString::masked(standard)}));
}

QString CallsDatabase::reopenIfFileGone()
{
    if (!gCallsConn || gCallsConn->inTransaction())
        return QString();
    if (gCallsConn->isOpen() ? gCallsConn->fileIsStillThere() : !gCallsFileLost)
        return QString();
    QString line;
    // The old handle goes first. Its write-ahead log and shared-memory index are still named after the
    // file: closing an unlinked database leaves them behind, and the new file would replay the old one's
    // pages. Those two files, the very ones the old handle had, go with it.
    std::vector<std::pair<QString, std::optional<std::pair<quint64, quint64>>>> leftovers;
    if (!gCallsFileLost) {
        gLostFile = gCallsConn->database().databaseName();
        line = QStringLiteral("The calls database %1 was removed or replaced while open").arg(gLostFile);
        for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            leftovers.emplace_back(gLostFile + suffix, fileIdentity(gLostFile + suffix));
    }
    gCallsFileLost = true;
    gCallsConn->close();
    for (const auto& [path, identity] : leftovers)
        if (identity && fileIdentity(path) == identity)
            QFile::remove(path);
    // Only the standard database is made anew; a database of the user's choice must come back itself.
    if (QFileInfo(gLostFile).absoluteFilePath() == QFileInfo(standarddatabase::path()).absoluteFilePath()) {
        const QString made = standarddatabase::recreateIfMissing();
        if (!made.isEmpty())
            line = line.isEmpty() ? made : line + QStringLiteral("; ") + made;
    }
    try {
        openProbed(QString());
        gCallsFileLost = false;
        ++gCallsFileGeneration;
    } catch (const db::DbError&) {
        // The save that follows fails on the closed connection and waits for its retry.
        if (gCallsConn->isOpen())
            gCallsConn->close();
    }
    return line;
}

void CallsDatabase::waitUntilCallsAreOnDisk()
{
    // One box for a run of failed syncs, as for a run of failed saves; each is logged.
    static bool failing = false;
    if (!gCallsConn)
        return;
    const int error = gCallsConn->waitUntilDurable();
    if (error == 0) {
        failing = false;
        return;
    }
    const bool full = error == ENOSPC || error == EDQUOT;
    const QString text =
        full ? QStringLiteral("Calls database: saved calls may not have reached the disk: the disk "
                              "that holds it is full.")
             : QStringLiteral("Calls database: saved calls may not have reached the disk: ") + qt_error_string(error);
    basFuncs::LogToFile(text);
    if (std::exchange(failing, true))
        return;
    // Shown once the call's handling has gone on, as a failed save's box is: its loop never runs in the road.
    if (full) {
        const QString said = basFuncs::DiskFullReport(
            folder(), monitormsg::getTranslation(QStringLiteral(
                          "Calls stored just now may not have reached the disk: they may be lost if the computer "
                          "loses power.")));
        QTimer::singleShot(0, QCoreApplication::instance(), [said] { monitormsg::RaiseWarning(said); });
        return;
    }
    const ErrInfo info = monitormsg::errInfo(db::DbError(text, error));
    QTimer::singleShot(0, QCoreApplication::instance(), [info] { monitormsg::RaiseError(QString(), info, true); });
}

QString CallsDatabase::folder()
{
    const QString named = file();
    return named.isEmpty() ? QString() : QFileInfo(named).absolutePath();
}

QString CallsDatabase::file()
{
    if (!gCallsConn)
        return QString();
    const auto parsed = db::ConnectionString::parse(gCallsConn->connectionString());
    if (!parsed || parsed->dataSource().isEmpty())
        return QString();
    return QFileInfo(parsed->dataSource()).absoluteFilePath();
}

int CallsDatabase::fileGeneration()
{
    return gCallsFileGeneration;
}

void CallsDatabase::mnuSetCallDB_Click()
{
    if (!gCallsConn)
        createConnection();
    const QString current = gCallsConn->connectionString();
    const QString edited = m_prompt(current);
    // Cancelled or unchanged: the connection stays as it is. An empty answer means nothing was chosen.
    if (edited == gCallsConn->connectionString() || edited.trimmed().isEmpty())
        return;
    if (gCallsConn->isOpen())
        gCallsConn->close();
    QString used = edited;
    if (OpenCallsDatabase(used)) {
        basCalindo::SaveRegSetting(kSection, kValue, edited);
        return;
    }
    monitormsg::RaiseError(monitormsg::getTranslation(
                               QStringLiteral("Unable to open database %s. Using previous set or default database."),
                               {db::ConnectionString::masked(edited)}),
                           std::nullopt, true);
    QString previous;
    OpenCallsDatabase(previous);
}

std::shared_ptr<db::Connection> CallsDatabase::objDataConn() const
{
    return gCallsConn;
}
