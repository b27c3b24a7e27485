#include "platform/grid/SqlRowSource.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace grid {

namespace {

QString direction(Qt::SortOrder order)
{
    return order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
}

[[noreturn]] void fail(const QSqlQuery& query, const QString& sql)
{
    QString text = query.lastError().databaseText().trimmed();
    if (text.isEmpty())
        text = query.lastError().driverText().trimmed();
    if (text.isEmpty())
        text = sql;
    bool ok = false;
    const long native = query.lastError().nativeErrorCode().toLong(&ok);
    throw db::DbError(text, ok ? native : -1);
}

} // namespace

SqlRowSource::SqlRowSource(std::shared_ptr<db::Connection> connection, QString from, QList<Field> fields,
                           QString keyField, QString where, QVariantList values)
    : m_connection(std::move(connection)), m_from(std::move(from)), m_fields(std::move(fields)),
      m_key(std::move(keyField)), m_where(std::move(where)), m_values(std::move(values))
{
    field(m_key);
}

QStringList SqlRowSource::fields() const
{
    QStringList names;
    for (const Field& f : m_fields)
        names << f.name;
    return names;
}

const SqlRowSource::Field& SqlRowSource::field(const QString& name) const
{
    for (const Field& f : m_fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    throw db::DbError(QStringLiteral("Unknown field: %1").arg(name));
}

QString SqlRowSource::orderExpr(const QString& name) const
{
    const Field& f = field(name);
    return f.orderBy.isEmpty() ? f.select : f.orderBy;
}

void SqlRowSource::setOrder(const QList<SortKey>& groups, const QList<SortKey>& sort)
{
    for (const SortKey& k : groups)
        field(k.field);
    for (const SortKey& k : sort)
        field(k.field);
    m_groups = groups;
    m_sort = sort;
}

QString SqlRowSource::whereClause() const
{
    return m_where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + m_where;
}

QString SqlRowSource::orderClause() const
{
    QStringList parts;
    QSet<QString> seen;
    const auto add = [&](const SortKey& k) {
        const QString expr = orderExpr(k.field);
        if (seen.contains(k.field.toLower()))
            return;
        seen.insert(k.field.toLower());
        parts << expr + direction(k.order);
    };
    for (const SortKey& k : m_groups)
        add(k);
    for (const SortKey& k : m_sort)
        add(k);
    // Rows that tie on every sort key still come in one fixed order, so pages never overlap.
    const Qt::SortOrder last = m_sort.isEmpty() ? Qt::AscendingOrder : m_sort.last().order;
    add(SortKey{m_key, last});
    return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

qint64 SqlRowSource::rowCount()
{
    if (m_count >= 0)
        return m_count;
    const QString sql = QStringLiteral("SELECT count(*) FROM ") + m_from + whereClause();
    m_statements << sql;
    const db::Recordset rs = m_connection->execute(sql, m_values);
    m_count = rs.eof() ? 0 : rs.value(0).toLongLong();
    return m_count;
}

QList<GroupSpan> SqlRowSource::groups()
{
    QList<GroupSpan> spans;
    if (m_groups.isEmpty())
        return spans;
    QStringList exprs;
    QStringList order;
    for (const SortKey& k : m_groups) {
        exprs << orderExpr(k.field);
        order << orderExpr(k.field) + direction(k.order);
    }
    const QString sql = QStringLiteral("SELECT ") + exprs.join(QStringLiteral(", ")) +
                        QStringLiteral(", count(*) FROM ") + m_from + whereClause() + QStringLiteral(" GROUP BY ") +
                        exprs.join(QStringLiteral(", ")) + QStringLiteral(" ORDER BY ") +
                        order.join(QStringLiteral(", "));
    m_statements << sql;
    db::Recordset rs = m_connection->execute(sql, m_values);
    const int n = int(m_groups.size());
    for (; !rs.eof(); rs.moveNext()) {
        GroupSpan span;
        for (int i = 0; i < n; ++i)
            span.values << rs.value(i);
        span.count = rs.value(n).toLongLong();
        spans << span;
    }
    return spans;
}

QSqlQuery SqlRowSource::run(const QString& sql, const QVariantList& extra)
{
    m_statements << sql;
    if (!m_connection->isOpen())
        throw db::DbError(QStringLiteral("Operation is not allowed when the object is closed."), 3704);
    QSqlQuery query(m_connection->database());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(query, sql);
    for (const QVariant& v : m_values)
        query.addBindValue(v);
    for (const QVariant& v : extra)
        query.addBindValue(v);
    if (!query.exec())
        fail(query, sql);
    return query;
}

QList<QVariantList> SqlRowSource::rows(qint64 offset, int count)
{
    QStringList selects;
    for (const Field& f : m_fields)
        selects << f.select;
    QSqlQuery query = run(QStringLiteral("SELECT ") + selects.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                              m_from + whereClause() + orderClause() + QStringLiteral(" LIMIT ? OFFSET ?"),
                          {count, offset});
    QList<QVariantList> result;
    result.reserve(count);
    const int columns = int(m_fields.size());
    while (query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << query.value(i);
        result << row;
    }
    return result;
}

QStringList SqlRowSource::keys(qint64 offset, qint64 count)
{
    QSqlQuery query = run(QStringLiteral("SELECT ") + field(m_key).select + QStringLiteral(" FROM ") + m_from +
                              whereClause() + orderClause() + QStringLiteral(" LIMIT ? OFFSET ?"),
                          {count, offset});
    QStringList result;
    while (query.next())
        result << query.value(0).toString();
    return result;
}

QHash<QString, qint64> SqlRowSource::positionsOf(const QStringList& keys)
{
    QHash<QString, qint64> found;
    if (keys.isEmpty())
        return found;
    const QSet<QString> wanted(keys.begin(), keys.end());
    QSqlQuery query = run(QStringLiteral("SELECT ") + field(m_key).select + QStringLiteral(" FROM ") + m_from +
                              whereClause() + orderClause(),
                          {});
    qint64 position = 0;
    while (query.next() && found.size() < wanted.size()) {
        const QString key = query.value(0).toString();
        if (wanted.contains(key))
            found.insert(key, position);
        ++position;
    }
    return found;
}

} // namespace grid
