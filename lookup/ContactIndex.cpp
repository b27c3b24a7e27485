#include "lookup/ContactIndex.h"

#include "lookup/NumberPattern.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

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

ContactIndex::ContactIndex() = default;
ContactIndex::~ContactIndex() = default;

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

void ContactIndex::build(std::vector<std::pair<qint64, std::string>> values)
{
    // Row order first, so each group is in row order and a group's first match is its earliest.
    std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& group : m_groups)
        group.clear();
    m_usedGroups.clear();
    m_firstByText.clear();
    m_text.clear();
    m_firstByText.reserve(values.size());
    for (const auto& [rowid, value] : values) {
        Entry entry{traitsOf(value.data(), value.size(), false), rowid, std::uint32_t(m_text.size())};
        m_text += value;
        std::vector<Entry>& group = m_groups[entry.traits.classes];
        if (group.empty())
            m_usedGroups.push_back(entry.traits.classes);
        group.push_back(entry);
        m_firstByText.try_emplace(lowerAscii(value.data(), value.size()), rowid);
    }
}

bool ContactIndex::refresh(const QString& connectionString, const QString& table, const QStringList& columns)
{
    try {
        if (!m_conn || connectionString != m_connectionString) {
            m_conn = db::Connection::create();
            m_conn->open(connectionString);
            m_connectionString = connectionString;
            m_loaded = false;
        }
        const qint64 version = m_conn->execute(QStringLiteral("PRAGMA data_version")).value(0).toLongLong();
        if (m_loaded && version == m_dataVersion && table == m_table && columns == m_columns)
            return true;
        const db::Recordset rs = m_conn->execute(QStringLiteral("SELECT rowid, ") + columns.join(QLatin1Char(',')) +
                                                 QStringLiteral(" FROM ") + table + QStringLiteral(" ORDER BY rowid"));
        std::vector<std::pair<qint64, std::string>> values;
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
        build(std::move(values));
        m_table = table;
        m_columns = columns;
        m_dataVersion = version;
        m_loaded = true;
        ++m_loads;
        return true;
    } catch (const db::DbError&) {
        // A view, a table without row ids or a database that cannot be read: the query answers instead.
        m_conn.reset();
        m_loaded = false;
        return false;
    }
}

ContactIndex::Answer ContactIndex::firstMatch(const QString& connectionString, const QString& table,
                                              const QStringList& columns, const QString& likePattern)
{
    Answer answer;
    if (columns.isEmpty() || !refresh(connectionString, table, columns))
        return answer;
    answer.usable = true;
    const QByteArray pattern = likePattern.toUtf8();
    const bool hasRun = pattern.contains('%');
    if (!hasRun && !pattern.contains('_')) {
        const auto it = m_firstByText.find(lowerAscii(pattern.constData(), size_t(pattern.size())));
        if (it != m_firstByText.end())
            answer.rowid = it->second;
        return answer;
    }
    const Traits wanted = traitsOf(pattern.constData(), size_t(pattern.size()), true);
    std::optional<qint64> first;
    for (const std::uint16_t classes : m_usedGroups) {
        if ((classes & wanted.classes) != wanted.classes)
            continue;
        for (const Entry& entry : m_groups[classes]) {
            if (first && entry.rowid >= *first)
                break;
            if (!mayMatch(entry.traits, wanted, hasRun))
                continue;
            if (lookup::sqlLike(m_text.data() + entry.offset, qsizetype(entry.traits.length), pattern)) {
                first = entry.rowid;
                break;
            }
        }
    }
    answer.rowid = first;
    return answer;
}
