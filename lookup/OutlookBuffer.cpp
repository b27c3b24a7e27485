#include "lookup/OutlookBuffer.h"

#include "common/ErrorReport.h"
#include "common/OutlookHelpers.h"
#include "lookup/LookupHost.h"
#include "lookup/NumberText.h"
#include "lookup/OutlookContactSearch.h"
#include "lookup/SystemDatabase.h"
#include "platform/com/ComError.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ContactItem.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/VObject.h"

#include <QThread>
#include <QTimeZone>
#include <QTimer>

namespace {

constexpr int kFirstInterval = 100;
constexpr int kInterval = 30000;

void addCardColumns(db::Connection& conn, const QString& table)
{
    // A system database made before the buffer said where each card is: its table, emptied, learns the columns
    // now, and this fill writes them.
    QStringList have;
    for (const db::ColumnInfo& column : conn.columns(QStringLiteral("ContactBuffer")))
        have << column.name.toLower();
    if (!have.contains(QLatin1String("contactfile")))
        conn.executeCommand(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN contactfile TEXT"));
    if (!have.contains(QLatin1String("contactplace")))
        conn.executeCommand(QStringLiteral("ALTER TABLE ") + table +
                            QStringLiteral(" ADD COLUMN contactplace INTEGER"));
    if (!have.contains(QLatin1String("contactoffset")))
        conn.executeCommand(QStringLiteral("ALTER TABLE ") + table +
                            QStringLiteral(" ADD COLUMN contactoffset INTEGER"));
    if (!have.contains(QLatin1String("contactstamp")))
        conn.executeCommand(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN contactstamp TEXT"));
    conn.executeCommand(QStringLiteral("CREATE INDEX IF NOT EXISTS ContactBufferByCard ON ") + table +
                        QStringLiteral(" (contactfile, contactplace)"));
    // A contact opened by its entry id is looked for where the copy saw it.
    conn.executeCommand(QStringLiteral("CREATE INDEX IF NOT EXISTS ContactBufferByContact ON ") + table +
                        QStringLiteral(" (contactid)"));
}

} // namespace

struct OutlookBuffer::Run
{
    // Taken on the window's thread before the work starts.
    QString root;             // the address book's root
    QString top;              // the contacts folder
    QString connectionString; // the system database
    QDateTime started;
    QDateTime previous; // the last rebuild's start before this one
    std::function<void(const std::atomic<bool>&)> afterContact;
    // Set on the window's thread: the program ends, the rebuild stops and leaves the previous numbers.
    std::atomic<bool> stop{false};
    // The work's result, read once it has ended.
    QHash<QString, outlook::Store::Location> locations; // of every contact read, the first of each entry id
    int count = 0;
    bool topEmpty = false;
    bool ok = false;
    QString error;
};

OutlookBuffer::OutlookBuffer(LookupHost& host, QTimer& timer, QObject* parent)
    : QObject(parent), m_host(host), m_timer(&timer), m_now([] { return QDateTime::currentDateTime(); })
{
}

OutlookBuffer::~OutlookBuffer()
{
    // The program ends during a rebuild: it stops at its next contact, and the previous numbers stay.
    if (m_run) {
        m_run->stop = true;
        m_run->stop.notify_all();
    }
    if (m_thread)
        m_thread->wait();
}

qint64 OutlookBuffer::hourBoundaries(const QDateTime& from, const QDateTime& to)
{
    // Whole hours on the wall clock, whatever the time zone does in between: 10:59 to 10:00 the next day
    // is 23, to 11:00 the next day 24.
    const auto wall = [](const QDateTime& t) {
        return QDateTime(t.date(), t.time(), QTimeZone::utc()).toSecsSinceEpoch();
    };
    const qint64 secs = wall(to) - wall(from);
    return secs >= 0 ? secs / 3600 : -((-secs) / 3600);
}

void OutlookBuffer::tmrBufferOutlookContacts_Timer()
{
    if (!m_timer)
        return;
    if (m_timer->interval() == kFirstInterval) {
        m_timer->setInterval(kInterval);
        m_lastBuffer = QDateTime();
    }
    const bool buffering = basCalindo::BufferingContacts();
    if (!buffering || !m_host.outlookAvailable()) {
        m_timer->stop();
        return;
    }
    if (running())
        return; // never two at once
    if (m_lastBuffer.isValid() && hourBoundaries(m_lastBuffer, m_now()) <= 23)
        return;
    const std::shared_ptr<Run> run = prepare();
    if (!run)
        return;
    // A thread of the buffer's own: reading a large address book never holds the window, nor waits for a
    // thread that other work shares.
    m_thread.reset(QThread::create([this, run] {
        // The log is written on the window's thread.
        const outlook::Store::ThreadLogSink notes([this](const QString& text) {
            QMetaObject::invokeMethod(
                this, [text] { outlook::Store::log(text); }, Qt::QueuedConnection);
        });
        work(*run);
    }));
    m_thread->setObjectName(QStringLiteral("OutlookBuffer"));
    connect(m_thread.get(), &QThread::finished, this, [this, run] {
        if (m_thread) {
            m_thread->wait();
            m_thread.release()->deleteLater();
        }
        finish(run);
    });
    m_thread->start(QThread::LowPriority);
}

void OutlookBuffer::refillSoon()
{
    if (!m_timer)
        return;
    if (running()) {
        m_refillAfterRun = true;
        return;
    }
    m_timer->setInterval(kFirstInterval);
    m_timer->start();
}

std::shared_ptr<OutlookBuffer::Run> OutlookBuffer::prepare()
{
    if (!m_host.outlookAvailable())
        return nullptr;
    auto run = std::make_shared<Run>();
    run->started = m_now();
    run->previous = m_lastBuffer;
    run->afterContact = m_afterContact;
    try {
        run->top = basCalindo::OutlookContactsFolder().path();
        run->root = basCalindo::GetOutlook()->store()->root();
        run->connectionString = lookup::systemConnectionString();
    } catch (const ComError& error) {
        failed(error.description());
        return nullptr;
    }
    m_lastBuffer = run->started;
    m_run = run;
    return run;
}

void OutlookBuffer::work(Run& run)
{
    const std::shared_ptr<db::Connection> conn = db::Connection::create();
    try {
        conn->open(run.connectionString);
        const QString table = conn->checkedTable(QStringLiteral("ContactBuffer"));
        conn->beginTransaction();
        conn->executeCommand(QStringLiteral("DELETE FROM ") + table);
        addCardColumns(*conn, table);
        const QString removeCard =
            QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE contactfile=? AND contactplace=?");
        const QString addNumber =
            QStringLiteral("INSERT INTO ") + table +
            QStringLiteral(" (phonenumber, contactid, contactfile, contactplace, contactoffset, contactstamp) VALUES "
                           "(?, ?, ?, ?, ?, ?)");
        // A store of the rebuild's own: the window's thread reads the program's store meanwhile.
        const outlook::Store store(run.root);
        // A contact's numbers, under its entry id and where its card is: each card has rows of its own, whatever
        // UID it shares with another.
        const auto bufferContact = [&](const QString& path, const outlook::VComponent& card,
                                       const outlook::Store::Location& where) {
            if (card.name != QLatin1String("VCARD") ||
                outlook::cardMessageClass(card).left(11) != QLatin1String("IPM.Contact"))
                return;
            const QString& file = where.file;
            const int place = where.place;
            const QString id = store.entryIdOf(card, file, place);
            // With its offset: the program's store reads the card from there alone, also in a file of many.
            if (!id.isEmpty() && !run.locations.contains(id))
                run.locations.insert(id, where);
            // The card is read from its offset while its file stays as it was.
            const QString stamp = lookup::fileStamp(where);
            // A card reached twice (its file linked from another name) keeps one set.
            try {
                conn->executeCommand(removeCard, {path, place});
            } catch (const db::DbError&) {
            }
            for (const QString& number : outlook::cardTelephones(card, file)) {
                // A text longer than any number is no number: not kept.
                if (!lookup::mayBeNumber(number))
                    continue;
                try {
                    conn->executeCommand(addNumber, {number, id, path, place, where.offset, stamp});
                } catch (const db::DbError&) {
                    // One number that cannot be stored does not end the rebuild.
                }
            }
            if (run.afterContact)
                run.afterContact(run.stop);
        };
        bool top = true;
        store.walk(
            run.top,
            [&](const QString&, const QStringList& files) {
                int readable = 0;
                for (const QString& file : files) {
                    if (run.stop)
                        break;
                    const QString path = store.pathBelowRoot(file);
                    // Every card of a file is a contact of its own, read one at a time: an export of many thousand
                    // cards costs the memory of one.
                    const bool read =
                        outlook::Store::eachItem(file, outlook::lookupLines(),
                                                 [&](outlook::VComponent& card, const outlook::Store::Location& where) {
                                                     bufferContact(path, card, where);
                                                     return !run.stop;
                                                 });
                    if (read)
                        ++readable;
                }
                // A folder without items is not looked into further; a contacts folder without any is not
                // reported.
                if (top)
                    run.topEmpty = readable == 0;
                top = false;
                return readable > 0;
            },
            [&run] { return run.stop.load(); });
        if (run.stop) {
            conn->rollbackTransaction();
        } else {
            // Only the rows that are really there count (a card reached twice keeps one set).
            run.count = conn->execute(QStringLiteral("SELECT COUNT(*) FROM ") + table).value(0).toInt();
            conn->commitTransaction();
            run.ok = true;
        }
    } catch (const db::DbError& error) {
        run.error = error.description();
        try {
            if (conn->inTransaction())
                conn->rollbackTransaction();
        } catch (const db::DbError&) {
        }
    }
    try {
        conn->close();
    } catch (const db::DbError&) {
    }
}

void OutlookBuffer::finish(const std::shared_ptr<Run>& run)
{
    if (m_run == run)
        m_run.reset();
    if (m_refillAfterRun) {
        m_refillAfterRun = false;
        refillSoon();
    }
    if (!run->ok) {
        // The previous numbers stay; the next tick tries again.
        m_lastBuffer = run->previous;
        failed(run->error);
        return;
    }
    m_failureReported = false;
    // The lookup that finds a buffered number opens its contact from the program's store: that store learns
    // where the contacts are, rather than reading every file of the address book at the first call.
    try {
        const std::shared_ptr<outlook::Store> store = basCalindo::GetOutlook()->store();
        if (store->root() == run->root)
            store->noteLocations(std::move(run->locations));
    } catch (const ComError&) {
        // The address book has gone meanwhile; the lookup says so when it comes.
    }
    if (!run->topEmpty)
        m_host.LogStr(m_host.getTranslation(run->count == 1
                                                ? QStringLiteral("%s number buffered from the address book")
                                                : QStringLiteral("%s numbers buffered from the address book"),
                                            {QString::number(run->count)}));
    emit finished(run->count, true);
}

void OutlookBuffer::failed(const QString& error)
{
    if (!m_failureReported) {
        m_failureReported = true;
        basFuncs::RaiseError(QString(), ErrInfo{error, 0, QStringLiteral("Calindo"), 0}, true);
    }
    emit finished(0, false);
}
