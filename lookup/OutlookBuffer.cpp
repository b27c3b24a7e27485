#include "lookup/OutlookBuffer.h"

#include "common/ErrorReport.h"
#include "common/OutlookHelpers.h"
#include "common/Settings.h"
#include "lookup/LookupHost.h"
#include "lookup/NumberPattern.h"
#include "platform/com/ComError.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/outlook/ContactItem.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/TelephoneFields.h"

#include <QElapsedTimer>
#include <QTimeZone>
#include <QTimer>

namespace {

constexpr int kFirstInterval = 100;
constexpr int kInterval = 30000;

struct FolderFrame
{
    QString dir;
    QStringList files;
    int next = 0;
    // The cards of the file being read, taken one at a time so that a file of many cards is sliced too.
    QString cardFile;
    QList<outlook::VComponent> cards;
    int nextCard = 0;
    int readable = 0;
    bool subsListed = false;
    QStringList subs;
    int nextSub = 0;
};

} // namespace

struct OutlookBuffer::Run
{
    std::shared_ptr<db::Connection> conn;
    std::shared_ptr<outlook::Store> store;
    std::vector<FolderFrame> stack;
    QString table;
    int count = 0;
    bool topEmpty = false;
    QDateTime started;
    QDateTime previous;
};

OutlookBuffer::OutlookBuffer(LookupHost& host, QTimer& timer, QObject* parent)
    : QObject(parent), m_host(host), m_timer(&timer), m_now([] { return QDateTime::currentDateTime(); })
{
}

OutlookBuffer::~OutlookBuffer()
{
    if (m_run && m_run->conn) {
        try {
            m_run->conn->rollbackTransaction();
        } catch (const db::DbError&) {
        }
    }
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
    const bool buffering = basCalindo::GetRegSetting(QStringLiteral("Outlook"), QStringLiteral("BufferContacts"), 1)
                               .toString()
                               .trimmed() != QLatin1String("0");
    if (!buffering || !m_host.outlookAvailable()) {
        m_timer->stop();
        return;
    }
    if (running())
        return; // never two at once
    if (m_lastBuffer.isValid() && hourBoundaries(m_lastBuffer, m_now()) <= 23)
        return;
    if (start())
        schedule();
}

int OutlookBuffer::rebuildNow()
{
    if (running() || !start())
        return -1;
    int count = -1;
    bool ok = false;
    const auto connection = connect(this, &OutlookBuffer::finished, this, [&](int c, bool success) {
        count = c;
        ok = success;
    });
    while (running())
        step(1000 * 60 * 60);
    disconnect(connection);
    return ok ? count : -1;
}

bool OutlookBuffer::start()
{
    if (!m_host.outlookAvailable())
        return false;
    auto run = std::make_unique<Run>();
    run->started = m_now();
    run->previous = m_lastBuffer;
    std::optional<outlook::Folder> folder;
    try {
        folder = basCalindo::OutlookContactsFolder();
        run->store = basCalindo::GetOutlook()->store();
        run->conn = db::Connection::create();
        run->conn->open(lookup::systemConnectionString());
        run->table = run->conn->checkedTable(QStringLiteral("ContactBuffer"));
        run->conn->beginTransaction();
        run->conn->executeCommand(QStringLiteral("DELETE FROM ") + run->table);
    } catch (const db::DbError& error) {
        m_run = std::move(run);
        finish(false, error.description());
        return false;
    } catch (const ComError& error) {
        m_run = std::move(run);
        finish(false, error.description());
        return false;
    }
    FolderFrame top;
    top.dir = folder->path();
    top.files = run->store->itemFiles(top.dir);
    run->stack.push_back(top);
    m_lastBuffer = run->started;
    m_run = std::move(run);
    return true;
}

void OutlookBuffer::schedule()
{
    QTimer::singleShot(0, this, [this] {
        if (running() && !step(10))
            schedule();
    });
}

bool OutlookBuffer::step(qint64 sliceMs)
{
    QElapsedTimer clock;
    clock.start();
    Run& run = *m_run;
    // One card's numbers, under its entry id.
    auto bufferContact = [&run](const QString& dir, const QString& file, const outlook::VComponent& component,
                                int place) {
        const auto item = outlook::makeItem(run.store, dir, file, component, place);
        auto* contact = qobject_cast<outlook::ContactItem*>(item.get());
        if (!contact || contact->MessageClass().left(11) != QLatin1String("IPM.Contact"))
            return;
        const QString id = contact->EntryID();
        try {
            run.conn->executeCommand(QStringLiteral("DELETE FROM ") + run.table + QStringLiteral(" WHERE contactid=?"),
                                     {id});
        } catch (const db::DbError&) {
        }
        for (int f = 0; f < outlook::telephone::kFieldCount; ++f) {
            const QString number = contact->telephone(f);
            if (number.isEmpty())
                continue;
            try {
                run.conn->executeCommand(QStringLiteral("INSERT INTO ") + run.table +
                                             QStringLiteral(" (phonenumber, contactid) VALUES (?, ?)"),
                                         {number, id});
            } catch (const db::DbError&) {
                // One number that cannot be stored does not end the rebuild.
            }
        }
    };
    while (!run.stack.empty()) {
        if (clock.elapsed() >= sliceMs)
            return false;
        FolderFrame& frame = run.stack.back();
        // Every card of a file is a contact of its own.
        if (frame.nextCard < frame.cards.size()) {
            const int place = frame.nextCard++;
            bufferContact(frame.dir, frame.cardFile, frame.cards[place], place);
            continue;
        }
        if (frame.next < frame.files.size()) {
            frame.cardFile = frame.files[frame.next++];
            frame.cards = run.store->load(frame.cardFile);
            frame.nextCard = 0;
            if (!frame.cards.isEmpty())
                ++frame.readable;
            continue;
        }
        frame.cards.clear();
        // A folder without items is not looked into further.
        if (frame.readable == 0) {
            run.topEmpty = run.stack.size() == 1;
            run.stack.pop_back();
            continue;
        }
        if (!frame.subsListed) {
            frame.subs = run.store->subfolders(frame.dir);
            frame.subsListed = true;
        }
        if (frame.nextSub < frame.subs.size()) {
            FolderFrame sub;
            sub.dir = frame.subs[frame.nextSub++];
            sub.files = run.store->itemFiles(sub.dir);
            run.stack.push_back(sub);
            continue;
        }
        run.stack.pop_back();
    }
    try {
        // Only the rows that are really there count (a contact found twice keeps one set).
        run.count = run.conn->execute(QStringLiteral("SELECT COUNT(*) FROM ") + run.table).value(0).toInt();
        run.conn->commitTransaction();
    } catch (const db::DbError& error) {
        finish(false, error.description());
        return true;
    }
    finish(true, QString());
    return true;
}

void OutlookBuffer::finish(bool ok, const QString& error)
{
    std::unique_ptr<Run> run = std::move(m_run);
    const int count = run ? run->count : 0;
    if (run && run->conn) {
        try {
            if (!ok && run->conn->inTransaction())
                run->conn->rollbackTransaction();
            run->conn->close();
        } catch (const db::DbError&) {
        }
    }
    if (ok) {
        m_failureReported = false;
        if (!run->topEmpty)
            m_host.LogStr(
                m_host.getTranslation(QStringLiteral("%s numbers buffered from Outlook"), {QString::number(count)}));
    } else {
        // The previous numbers stay; the next tick tries again.
        if (run)
            m_lastBuffer = run->previous;
        if (!m_failureReported) {
            m_failureReported = true;
            basFuncs::RaiseError(QString(), ErrInfo{error, 0, QStringLiteral("Calindo"), 0}, true);
        }
    }
    emit finished(ok ? count : 0, ok);
}
