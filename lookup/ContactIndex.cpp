#include "lookup/ContactIndex.h"

#include "lookup/NumberPattern.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

ContactIndex::ContactIndex() = default;
ContactIndex::~ContactIndex() = default;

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
        std::vector<Row> rows;
        rows.reserve(size_t(rs.recordCount()));
        db::Recordset cursor = rs;
        for (; !cursor.eof(); cursor.moveNext()) {
            Row row{cursor.value(0).toLongLong(), {}};
            row.values.reserve(size_t(columns.size()));
            for (int c = 1; c <= columns.size(); ++c) {
                const QVariant v = cursor.value(c);
                if (v.isNull())
                    row.values.emplace_back(std::nullopt);
                else
                    row.values.emplace_back(v.toString().toStdString());
            }
            rows.push_back(std::move(row));
        }
        m_rows = std::move(rows);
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
    for (const Row& row : m_rows)
        for (const auto& value : row.values)
            if (value && lookup::sqlLike(value->data(), qsizetype(value->size()), pattern)) {
                answer.rowid = row.rowid;
                return answer;
            }
    return answer;
}
