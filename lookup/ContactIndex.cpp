#include "lookup/ContactIndex.h"

#include "common/NumberRule.h"
#include "lookup/NumberText.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

#include <QCoreApplication>
#include <QThreadPool>

ContactIndex::ContactIndex(Runner runner) : m_runner(std::move(runner)), m_alive(std::make_shared<int>(0))
{
    if (m_runner)
        return;
    // One thread of the index's own, which ends when it has nothing to read: reads one after the other,
    // never waiting behind other work, nor holding it.
    m_pool = std::make_unique<QThreadPool>();
    m_pool->setMaxThreadCount(1);
    m_pool->setObjectName(QStringLiteral("ContactIndex"));
    m_runner = [pool = m_pool.get()](std::function<std::shared_ptr<Snapshot>()> read,
                                     std::function<void(std::shared_ptr<Snapshot>)> apply) {
        pool->start([read = std::move(read), apply = std::move(apply)] {
            std::shared_ptr<Snapshot> snapshot = read();
            // Back on the application's thread, which the index lives on.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [apply, snapshot] { apply(snapshot); }, Qt::QueuedConnection);
        });
    };
}

ContactIndex::~ContactIndex()
{
    // A read under way ends first: it holds a connection of its own to the table.
    if (m_pool)
        m_pool->waitForDone();
}

std::shared_ptr<ContactIndex::Snapshot> ContactIndex::read(const Source& source)
{
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->source = source;
    const QString& table = source.table;
    const QStringList& columns = source.columns;
    const NumberRule rule(source.countryCode);
    try {
        // A connection of this thread's own, for this one read.
        const std::shared_ptr<db::Connection> conn = db::Connection::create();
        conn->open(source.connectionString);
        // In row order, so that the first row holding a number is the one kept for it.
        // A text longer than any number is no number: it is left in the table, not read into the index.
        QStringList values;
        for (const QString& column : columns)
            values << QStringLiteral("CASE WHEN length(%1) <= %2 THEN %1 END")
                          .arg(column, QString::number(lookup::kLongestNumber));
        db::Recordset cursor = conn->execute(QStringLiteral("SELECT rowid, ") + values.join(QLatin1Char(',')) +
                                             QStringLiteral(" FROM ") + table + QStringLiteral(" ORDER BY rowid"));
        snapshot->firstByKey.reserve(size_t(cursor.recordCount()) * size_t(columns.size()));
        for (; !cursor.eof(); cursor.moveNext()) {
            const qint64 rowid = cursor.value(0).toLongLong();
            for (int c = 1; c <= columns.size(); ++c) {
                const QVariant v = cursor.value(c);
                if (v.isNull())
                    continue;
                const QString key = rule.key(v.toString());
                if (!key.isEmpty())
                    snapshot->firstByKey.try_emplace(key.toStdString(), rowid);
            }
        }
        conn->close();
    } catch (const db::DbError&) {
        // A view, a table without row ids or a database that cannot be read: the query answers instead.
        snapshot->failed = true;
        snapshot->firstByKey.clear();
    }
    return snapshot;
}

bool ContactIndex::prepare(const QString& connectionString, const QString& table, const QStringList& columns,
                           const NumberRule& rule)
{
    qint64 version = -1;
    try {
        if (!m_conn || connectionString != m_connectionString) {
            m_conn = db::Connection::create();
            m_conn->open(connectionString);
            m_connectionString = connectionString;
        }
        version = m_conn->execute(QStringLiteral("PRAGMA data_version")).value(0).toLongLong();
    } catch (const db::DbError&) {
        m_conn.reset();
        return false;
    }
    const Source source{version, connectionString, table, columns, rule.homeCountryCode()};
    if (m_snapshot && m_snapshot->source == source)
        return !m_snapshot->failed;
    if (m_reading == source)
        return false;

    m_reading = source;
    // A change committed after the version was read and before the worker reads the table is in the
    // snapshot, under the older version: the next look at the version reads the table once more.
    m_runner([source] { return read(source); },
             [this, alive = std::weak_ptr<int>(m_alive)](std::shared_ptr<Snapshot> snapshot) {
                 // The index may have gone while the table was read.
                 if (alive.expired())
                     return;
                 if (m_reading == snapshot->source)
                     m_reading.reset();
                 m_snapshot = std::move(snapshot);
                 if (!m_snapshot->failed)
                     ++m_loads;
             });
    return m_snapshot && m_snapshot->source == source && !m_snapshot->failed;
}

ContactIndex::Answer ContactIndex::firstMatch(const QString& connectionString, const QString& table,
                                              const QStringList& columns, const NumberRule& rule,
                                              const NumberRule::Form& wanted)
{
    Answer answer;
    if (columns.isEmpty() || !prepare(connectionString, table, columns, rule))
        return answer;
    answer.usable = true;
    if (wanted.key.isEmpty())
        return answer;
    const auto it = m_snapshot->firstByKey.find(wanted.key.toStdString());
    if (it != m_snapshot->firstByKey.end())
        answer.rowid = it->second;
    return answer;
}
