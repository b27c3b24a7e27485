#include "lookup/ContactIndex.h"

#include "lookup/NumberPattern.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <algorithm>

namespace {

constexpr int kClasses = 11;
constexpr std::uint64_t kCountGuards = 0x0000088888888888ULL; // the top bit of each class's 4-bit count

int classOf(char c)
{
    return (c >= '0' && c <= '9') ? c - '0' : 10;
}

std::string lowerAscii(const char* text, std::size_t size)
{
    std::string lower(text, size);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

} // namespace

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

ContactIndex::Traits ContactIndex::traitsOf(const char* text, std::size_t size, bool pattern)
{
    Traits t;
    std::uint16_t before = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (pattern && c == '%')
            continue;
        ++t.length;
        if (pattern && c == '_')
            continue; // any one byte: it asks for no class
        const int k = classOf(c);
        for (int a = 0; a < kClasses; ++a)
            if (before & (1u << a)) {
                const int bit = a * kClasses + k;
                t.order[size_t(bit / 64)] |= std::uint64_t(1) << (bit % 64);
            }
        before |= std::uint16_t(1u << k);
        const std::uint64_t count = (t.counts >> (4 * k)) & 0xF;
        if (count < 7)
            t.counts += std::uint64_t(1) << (4 * k);
    }
    t.classes = before;
    return t;
}

bool ContactIndex::mayMatch(const Traits& text, const Traits& pattern, bool patternHasRun)
{
    if (patternHasRun ? text.length < pattern.length : text.length != pattern.length)
        return false;
    if ((text.order[0] & pattern.order[0]) != pattern.order[0] ||
        (text.order[1] & pattern.order[1]) != pattern.order[1])
        return false;
    // Every class at least as often as the pattern asks: with counts of at most 7 in 4-bit fields, the
    // guard bit of a field survives the subtraction exactly when the text's count is not smaller.
    return (((text.counts | kCountGuards) - pattern.counts) & kCountGuards) == kCountGuards;
}

std::shared_ptr<ContactIndex::Snapshot> ContactIndex::read(const Source& source)
{
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->source = source;
    const QString& table = source.table;
    const QStringList& columns = source.columns;
    std::vector<std::pair<qint64, std::string>> values;
    try {
        // A connection of this thread's own, for this one read.
        const std::shared_ptr<db::Connection> conn = db::Connection::create();
        conn->open(source.connectionString);
        const db::Recordset rs = conn->execute(QStringLiteral("SELECT rowid, ") + columns.join(QLatin1Char(',')) +
                                               QStringLiteral(" FROM ") + table + QStringLiteral(" ORDER BY rowid"));
        values.reserve(size_t(rs.recordCount()) * size_t(columns.size()));
        db::Recordset cursor = rs;
        for (; !cursor.eof(); cursor.moveNext()) {
            const qint64 rowid = cursor.value(0).toLongLong();
            for (int c = 1; c <= columns.size(); ++c) {
                const QVariant v = cursor.value(c);
                if (!v.isNull())
                    values.emplace_back(rowid, v.toString().toStdString());
            }
        }
        conn->close();
    } catch (const db::DbError&) {
        // A view, a table without row ids or a database that cannot be read: the query answers instead.
        snapshot->failed = true;
        return snapshot;
    }

    // Row order first, so each group is in row order and a group's first match is its earliest.
    std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    snapshot->firstByText.reserve(values.size());
    for (const auto& [rowid, value] : values) {
        Snapshot::Entry entry{traitsOf(value.data(), value.size(), false), rowid, std::uint32_t(snapshot->text.size())};
        snapshot->text += value;
        std::vector<Snapshot::Entry>& group = snapshot->groups[entry.traits.classes];
        if (group.empty())
            snapshot->usedGroups.push_back(entry.traits.classes);
        group.push_back(entry);
        snapshot->firstByText.try_emplace(lowerAscii(value.data(), value.size()), rowid);
    }
    return snapshot;
}

bool ContactIndex::prepare(const QString& connectionString, const QString& table, const QStringList& columns)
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
    const Source source{version, connectionString, table, columns};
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
                                              const QStringList& columns, const QString& likePattern,
                                              const Accept& accept)
{
    Answer answer;
    if (columns.isEmpty() || !prepare(connectionString, table, columns))
        return answer;
    const Snapshot& index = *m_snapshot;
    answer.usable = true;
    const QByteArray pattern = likePattern.toUtf8();
    const bool hasRun = pattern.contains('%');
    // The hash knows a text's first row only without regard to case, not each stored spelling, which the
    // finer test may tell apart.
    if (!hasRun && !pattern.contains('_') && !accept) {
        const auto it = index.firstByText.find(lowerAscii(pattern.constData(), size_t(pattern.size())));
        if (it != index.firstByText.end())
            answer.rowid = it->second;
        return answer;
    }
    const Traits wanted = traitsOf(pattern.constData(), size_t(pattern.size()), true);
    std::optional<qint64> first;
    for (const std::uint16_t classes : index.usedGroups) {
        if ((classes & wanted.classes) != wanted.classes)
            continue;
        for (const Snapshot::Entry& entry : index.groups[classes]) {
            if (first && entry.rowid >= *first)
                break;
            if (!mayMatch(entry.traits, wanted, hasRun))
                continue;
            const char* value = index.text.data() + entry.offset;
            if (lookup::sqlLike(value, qsizetype(entry.traits.length), pattern) &&
                (!accept || accept(QString::fromUtf8(value, qsizetype(entry.traits.length))))) {
                first = entry.rowid;
                break;
            }
        }
    }
    answer.rowid = first;
    return answer;
}
