#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace db {
class Connection;
}

// The one program-wide connection to the calls database; every reader and writer of table Calls uses
// it. Created closed by the main window's load, released by its unload.
extern std::shared_ptr<db::Connection> gCallsConn;

// The main window's members for the calls database, without the window: opening with the column probe,
// the fallbacks at start and the menu command that picks another database. The main window holds one and
// delegates to it.
class CallsDatabase
{
public:
    // The connection-string prompt; basSingle::EditConnectionString unless a test gives another.
    using Prompt = std::function<QString(const QString&)>;
    explicit CallsDatabase(Prompt prompt = {});

    // "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" InstallDir "data.mdb;Persist Security Info=False;
    // Mode=Share Deny None", built afresh each time.
    static QString defaultConnectionString();

    // The main window's load and unload: a new closed connection; closing and releasing it.
    static void createConnection();
    static void releaseConnection();

    // (Re)opens gCallsConn on the string (an empty one: the stored setting or the default, which goes
    // back to the caller) and proves that table Calls has its sixteen columns. Errors are reported and
    // give false.
    bool OpenCallsDatabase(QString& connectionString);
    // The start: the stored string, falling back to the default. Throws ErrInfo with the translated
    // "Unable to open database %s" / "Unable to open standard-database %s" when nothing opens.
    void openAtStart();
    // The file under the open calls connection removed or replaced while the program runs: rows written
    // there would reach no one. The connection is opened again on the file that is there now, the
    // standard database made anew first when it is the one missing; while that fails, each call tries
    // again. The line to log about it; empty when nothing had to be done.
    static QString reopenIfFileGone();
    // Waits until the calls saved so far are on disk. A call's save leaves its sync to run beside the call's
    // handling; no one outside the program hears of the call before it would survive a power cut. A sync that
    // failed is logged, and the first of a run of them is reported as a failed save is.
    static void waitUntilCallsAreOnDisk();
    // The folder of the calls database's file, as the calls connection names it; empty when it names none.
    static QString folder();
    // The calls database's file, as the calls connection names it; empty when it names none.
    static QString file();
    // Counts the files the calls connection was opened on again after its file went.
    static int fileGeneration();
    // Menu "&Set call-Database".
    void mnuSetCallDB_Click();

    // The same object as gCallsConn, for the plug-ins that reach it by name.
    std::shared_ptr<db::Connection> objDataConn() const;

private:
    Prompt m_prompt;
};
