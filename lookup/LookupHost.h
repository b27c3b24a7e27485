#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QObject;
class ReverseLookup;

namespace db {
class Connection;
}

// What the contact lookup needs of the main window: its controls, its log, the connection objects, the
// reverse lookup and the call records. The main window implements it; tests give a fake.
class LookupHost
{
public:
    virtual ~LookupHost() = default;

    // cmbDataConnection's index, read anew at each use: 0 none, 1 the contact database, 2 the address book.
    virtual int contactSource() = 0;
    // cbReverseLookup is ticked.
    virtual bool reverseLookupOn() = 0;
    // The address book was reached when the main window loaded (gOutlookAvailable).
    virtual bool outlookAvailable() = 0;
    // The setting Debug or Log was on at program start.
    virtual bool debugOrLog() = 0;
    // The monitor listens: the contact source's settings on the main window are locked until Stop.
    virtual bool listening() = 0;

    virtual void LogStr(const QString& text) = 0;
    virtual QString getTranslation(const QString& text, const QStringList& params = {}) = 0;

    // gContactConn and objSystemConn: created closed at load, opened on demand; never null.
    virtual std::shared_ptr<db::Connection> contactConnection() = 0;
    virtual std::shared_ptr<db::Connection> systemConnection() = 0;

    virtual ReverseLookup& reverseLookup() = 0;

    // The number buffer named a contact that no longer holds the number: a new copy is wanted soon.
    virtual void refillBuffer() {}

    // A call record loaded from its row of table Calls (LoadCall), owned by the caller; null when there
    // is no such row.
    virtual QObject* loadCall(qint32 dbCallId) = 0;
};
