#include "platform/grid/SqlRowSource.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/TextFunctions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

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

QList<SortKey> SqlRowSource::orderKeys() const
{
    QList<SortKey> keys;
    QSet<QString> seen;
    const auto add = [&](const SortKey& k) {
        if (seen.contains(k.field.toLower()))
            return;
        seen.insert(k.field.toLower());
        keys << SortKey{orderExpr(k.field), k.order};
    };
    for (const SortKey& k : m_groups)
        add(k);
    for (const SortKey& k : m_sort)
        add(k);
    // Rows that tie on every sort key still come in one fixed order, so pages never overlap.
    const Qt::SortOrder last = m_sort.isEmpty() ? Qt::AscendingOrder : m_sort.last().order;
    add(SortKey{m_key, last});
    return keys;
}

QString SqlRowSource::orderClause() const
{
    QStringList parts;
    for (const SortKey& k : orderKeys())
        parts << k.field + direction(k.order);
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

QString SqlRowSource::before(const QList<SortKey>& keys, const QVariantList& values, bool orEqual, QVariantList& bound)
{
    // SQL puts Null first going up and last going down; each key decides unless the row ties on it, and the key
    // field, last, never ties. Every part is true or false, never Null, so that the condition can be turned round.
    QString condition;
    QVariantList tail;
    for (qsizetype i = keys.size() - 1; i >= 0; --i) {
        const QString& e = keys.at(i).field;
        const QVariant& v = values.value(i);
        const bool down = keys.at(i).order == Qt::DescendingOrder;
        QString earlier;
        QString same;
        QVariantList own;
        if (v.isNull()) {
            earlier = down ? e + QStringLiteral(" IS NOT NULL") : QStringLiteral("0");
            same = e + QStringLiteral(" IS NULL");
        } else {
            earlier = down ? QStringLiteral("(") + e + QStringLiteral(" IS NOT NULL AND ") + e + QStringLiteral(" > ?)")
                           : QStringLiteral("(") + e + QStringLiteral(" IS NULL OR ") + e + QStringLiteral(" < ?)");
            same = e + QStringLiteral(" IS ?");
        }
        QVariantList mine;
        if (!v.isNull())
            mine << v;
        if (condition.isEmpty()) {
            condition =
                orEqual ? QStringLiteral("(") + earlier + QStringLiteral(" OR ") + same + QStringLiteral(")") : earlier;
            tail = mine;
            if (orEqual)
                tail += mine;
        } else {
            condition = QStringLiteral("(") + earlier + QStringLiteral(" OR (") + same + QStringLiteral(" AND ") +
                        condition + QStringLiteral("))");
            QVariantList next = mine;
            next += mine;
            next += tail;
            tail = next;
        }
    }
    bound += tail;
    return condition.isEmpty() ? QStringLiteral("0") : condition;
}

QString SqlRowSource::outsideGroups(const QList<QVariantList>& hidden, QVariantList& bound) const
{
    QStringList exprs;
    for (const SortKey& k : m_groups)
        exprs << orderExpr(k.field);
    // Groups of one level whose values are all known go in one list each, so that a thousand collapsed days cost
    // one look-up per row; a group with a Null value is compared on its own.
    QList<QList<QVariantList>> listed(exprs.size());
    QStringList parts;
    for (const QVariantList& path : hidden) {
        if (path.isEmpty() || path.size() > exprs.size())
            continue;
        const bool hasNull = std::any_of(path.begin(), path.end(), [](const QVariant& v) { return v.isNull(); });
        if (!hasNull) {
            listed[path.size() - 1] << path;
            continue;
        }
        QStringList same;
        for (qsizetype i = 0; i < path.size(); ++i) {
            if (path.at(i).isNull()) {
                same << exprs.at(i) + QStringLiteral(" IS NULL");
            } else {
                same << exprs.at(i) + QStringLiteral(" IS ?");
                bound << path.at(i);
            }
        }
        parts << QStringLiteral("NOT (") + same.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }
    for (qsizetype level = 0; level < listed.size(); ++level) {
        const QList<QVariantList>& paths = listed.at(level);
        if (paths.isEmpty())
            continue;
        const int width = int(level + 1);
        const QString marks = QStringList(width, QStringLiteral("?")).join(QStringLiteral(", "));
        QStringList tuples;
        for (const QVariantList& path : paths) {
            tuples << (width == 1 ? marks : QStringLiteral("(") + marks + QLatin1Char(')'));
            bound += path;
        }
        const QString left =
            width == 1 ? exprs.at(0)
                       : QStringLiteral("(") + exprs.mid(0, width).join(QStringLiteral(", ")) + QLatin1Char(')');
        const QString list = width == 1
                                 ? QStringLiteral("(") + tuples.join(QStringLiteral(", ")) + QLatin1Char(')')
                                 : QStringLiteral("(VALUES ") + tuples.join(QStringLiteral(", ")) + QLatin1Char(')');
        parts << QStringLiteral("coalesce(") + left + QStringLiteral(" IN ") + list + QStringLiteral(", 0) = 0");
    }
    return parts.join(QStringLiteral(" AND "));
}

qint64 SqlRowSource::findText(const TextSearch& search)
{
    if (search.text.isEmpty())
        return -1;
    const Field& f = field(search.field);
    if (!m_functions) {
        db::registerTextFunctions(*m_connection);
        m_functions = true;
    }
    const QList<SortKey> keys = orderKeys();
    QStringList exprs;
    for (const SortKey& k : keys)
        exprs << k.field;

    // Which rows match, in SQL.
    QString match;
    QVariantList matchValues;
    if (search.shownText) {
        // Only C++ knows how these values read: each distinct value is shown once, and the rows whose value reads
        // right are asked for by value.
        const QString value = f.select;
        QSqlQuery distinct =
            run(QStringLiteral("SELECT DISTINCT ") + value + QStringLiteral(" FROM ") + m_from + whereClause(), {});
        QJsonArray wanted;
        while (distinct.next()) {
            const QVariant v = distinct.value(0);
            if (!v.isNull() && search.shownText(v).startsWith(search.text, Qt::CaseInsensitive))
                wanted << QJsonValue::fromVariant(v);
        }
        if (wanted.isEmpty())
            return -1;
        match = value + QStringLiteral(" IN (SELECT value FROM json_each(?))");
        matchValues << QString::fromUtf8(QJsonDocument(wanted).toJson(QJsonDocument::Compact));
    } else {
        const QString shown = f.shown.isEmpty() ? f.select : f.shown;
        if (shown.compare(QStringLiteral("NULL"), Qt::CaseInsensitive) == 0)
            return -1;
        match = QStringLiteral("calindo_begins(") + shown + QStringLiteral(", ?)");
        matchValues << search.text;
    }
    QVariantList groupValues;
    const QString outside = outsideGroups(search.hiddenGroups, groupValues);
    if (!outside.isEmpty())
        match += QStringLiteral(" AND ") + outside;
    matchValues += groupValues;

    const QString where = whereClause().isEmpty() ? QStringLiteral(" WHERE ") : whereClause() + QStringLiteral(" AND ");
    const QString select =
        QStringLiteral("SELECT ") + exprs.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + m_from + where;

    // The start row's place in the order.
    QVariantList start;
    if (!search.fromKey.isNull()) {
        QSqlQuery row =
            run(select + field(m_key).select + QStringLiteral(" = ?") + QStringLiteral(" LIMIT 1"), {search.fromKey});
        if (!row.next())
            return -1;
        for (int i = 0; i < exprs.size(); ++i)
            start << row.value(i);
    }
    const auto first = [&](const QString& after, const QVariantList& afterValues) -> QVariantList {
        QVariantList values = matchValues;
        values += afterValues;
        QSqlQuery found = run(select + match + after + orderClause() + QStringLiteral(" LIMIT 1"), values);
        QVariantList result;
        if (found.next())
            for (int i = 0; i < exprs.size(); ++i)
                result << found.value(i);
        return result;
    };
    QVariantList hit;
    if (!start.isEmpty()) {
        // At or after the start: not before it (or, skipping it, not before it nor at it).
        QVariantList values;
        const QString earlier = before(keys, start, search.skipFrom, values);
        hit = first(QStringLiteral(" AND NOT ") + earlier, values);
    }
    if (hit.isEmpty())
        hit = first(QString(), {});
    if (hit.isEmpty())
        return -1;
    // Its position: the rows before it.
    QVariantList values;
    const QString earlier = before(keys, hit, false, values);
    QSqlQuery count = run(QStringLiteral("SELECT count(*) FROM ") + m_from + where + earlier, values);
    return count.next() ? count.value(0).toLongLong() : -1;
}

} // namespace grid
