#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class LookupHost;
class QTimer;

namespace db {
class Connection;
}
namespace outlook {
class Store;
}

// The buffered number table: every telephone number of the address book's contacts with the contact's
// entry id, in table ContactBuffer of the system database, rebuilt once a day by the main window's timer.
// A rebuild runs on a connection of its own in one transaction, a few contacts per turn of the event
// loop, so calls go on meanwhile and lookups see the previous numbers until it is committed. A failed
// rebuild keeps the previous numbers, is reported once and is tried again at the next tick.
class OutlookBuffer : public QObject
{
    Q_OBJECT

public:
    OutlookBuffer(LookupHost& host, QTimer& timer, QObject* parent = nullptr);
    ~OutlookBuffer() override;

    // Now, for the once-a-day rule.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    // The timer's tick.
    void tmrBufferOutlookContacts_Timer();
    // Runs a whole rebuild before returning; the number of rows stored, or -1 when it failed.
    int rebuildNow();

    bool running() const { return m_run != nullptr; }
    // The start of the last successful rebuild; null before the first.
    QDateTime lastBuffer() const { return m_lastBuffer; }
    // Whole hours from one time to the other on the wall clock (10:59 to 10:00 the next day is 23).
    static qint64 hourBoundaries(const QDateTime& from, const QDateTime& to);

signals:
    // A rebuild ended: the rows stored, and whether it was committed.
    void finished(int count, bool ok);

private:
    struct Run;
    bool start();
    // Works through contacts until the slice is used up; true when the rebuild has ended.
    bool step(qint64 sliceMs);
    void schedule();
    void finish(bool ok, const QString& error);

    LookupHost& m_host;
    QPointer<QTimer> m_timer;
    std::function<QDateTime()> m_now;
    QDateTime m_lastBuffer;
    bool m_failureReported = false;
    std::unique_ptr<Run> m_run;
};
