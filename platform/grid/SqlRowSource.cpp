#include "platform/grid/SqlRowSource.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/TextFunctions.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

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

QString quoted(const QString& text)
{
    QString q = text;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Languages that write other digits get them as QLocale writes them.
QString localDigits(const QLocale& locale, QString e)
{
    const QString zero = locale.zeroDigit();
    if (zero == QStringLiteral("0"))
        return e;
    const char32_t first = zero.toUcs4().value(0);
    for (char32_t d = 0; d < 10; ++d)
        e = QStringLiteral("replace(") + e + QStringLiteral(", '") + QString::number(int(d)) + QStringLiteral("', ") +
            quoted(QString::fromUcs4(std::array<char32_t, 1>{first + d}.data(), 1)) + QLatin1Char(')');
    return e;
}

// A date and time format of the user's language as SQL over the ISO text `value` (already known to begin with a
// valid date, and a valid time after it where the format shows one), piece by piece as QLocale reads the format.
// Only the pieces that make up the first `needed` characters of every value are written: type-ahead compares no
// more than that.
QString sqlFormat(const QLocale& locale, const QString& format, const QString& value, qsizetype needed)
{
    // The fields are cut from the ISO text; only the day of the week has to be worked out.
    const auto part = [&](const char* code) {
        const QByteArray c(code);
        if (c == "%Y")
            return QStringLiteral("substr(") + value + QStringLiteral(", 1, 4)");
        if (c == "%m")
            return QStringLiteral("substr(") + value + QStringLiteral(", 6, 2)");
        if (c == "%d")
            return QStringLiteral("substr(") + value + QStringLiteral(", 9, 2)");
        if (c == "%H")
            return QStringLiteral("substr(") + value + QStringLiteral(", 12, 2)");
        if (c == "%M")
            return QStringLiteral("substr(") + value + QStringLiteral(", 15, 2)");
        if (c == "%S")
            return QStringLiteral("CASE WHEN substr(") + value +
                   QStringLiteral(", 12, 8) GLOB '[0-2][0-9]:[0-5][0-9]:[0-5][0-9]' THEN substr(") + value +
                   QStringLiteral(", 18, 2) ELSE '00' END");
        return QStringLiteral("strftime('") + QLatin1String(code) + QStringLiteral("', ") + value + QLatin1Char(')');
    };
    const auto number = [&](const char* code) {
        return QStringLiteral("CAST(CAST(") + part(code) + QStringLiteral(" AS INTEGER) AS TEXT)");
    };
    // The shortest a name can be, for counting how far the pieces written reach.
    const auto shortest = [](const QStringList& names) {
        qsizetype n = names.isEmpty() ? 0 : names.first().size();
        for (const QString& name : names)
            n = std::min(n, name.size());
        return n;
    };
    const auto names = [&](const char* code, int first, int count, const std::function<QString(int)>& name) {
        QString e = QStringLiteral("CASE CAST(") + part(code) + QStringLiteral(" AS INTEGER)");
        for (int i = 0; i < count; ++i)
            e += QStringLiteral(" WHEN ") + QString::number(first + i) + QStringLiteral(" THEN ") + quoted(name(i));
        return e + QStringLiteral(" END");
    };
    // Qt shows the hour from 1 to 12 when the format has an AM/PM marker anywhere outside quotes.
    bool twelve = false;
    bool inQuote = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            inQuote = !inQuote;
        else if (!inQuote && (c == QLatin1Char('a') || c == QLatin1Char('A')))
            twelve = true;
    }
    const QString hour = QStringLiteral("CAST(") + part("%H") + QStringLiteral(" AS INTEGER)");
    const QString hour12 = QStringLiteral("((") + hour + QStringLiteral(" + 11) % 12 + 1)");
    QStringList pieces;
    QString literal;
    qsizetype reach = 0;
    const auto flush = [&] {
        if (!literal.isEmpty())
            pieces << quoted(literal);
        reach += literal.size();
        literal.clear();
    };
    for (qsizetype i = 0; i < format.size() && reach + literal.size() < needed;) {
        const QChar c = format.at(i);
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        QString piece;
        qsizetype used = run;
        qsizetype least = 1;
        switch (c.unicode()) {
        case '\'': {
            // Quoted text, where two quotes stand for one.
            qsizetype j = i + 1;
            if (j < format.size() && format.at(j) == QLatin1Char('\'')) {
                literal += QLatin1Char('\'');
                i += 2;
                continue;
            }
            while (j < format.size()) {
                if (format.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < format.size() && format.at(j + 1) == QLatin1Char('\'')) {
                        literal += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                literal += format.at(j++);
            }
            i = j + 1;
            continue;
        }
        case 'd':
            used = std::min<qsizetype>(run, 4);
            piece = used == 1   ? number("%d")
                    : used == 2 ? part("%d")
                                : names("%w", 0, 7, [&](int d) {
                                      return locale.dayName(d == 0 ? 7 : d,
                                                            used == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
                                  });
            if (used == 2) {
                least = 2;
            } else if (used > 2) {
                QStringList all;
                for (int d = 1; d <= 7; ++d)
                    all << locale.dayName(d, used == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
                least = shortest(all);
            }
            break;
        case 'M':
            used = std::min<qsizetype>(run, 4);
            piece = used == 1 ? number("%m")
                    : used == 2
                        ? part("%m")
                        : names("%m", 1, 12, [&](int m) {
                              return locale.monthName(m + 1, used == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
                          });
            break;
        case 'y':
            if (run >= 4) {
                used = 4;
                least = 4;
                piece = part("%Y");
            } else if (run >= 2) {
                used = 2;
                least = 2;
                piece = QStringLiteral("substr(") + part("%Y") + QStringLiteral(", 3)");
            }
            break;
        case 'h':
        case 'H': {
            used = std::min<qsizetype>(run, 2);
            const QString h = (c == QLatin1Char('h') && twelve) ? hour12 : hour;
            piece = used == 1 ? QStringLiteral("CAST(") + h + QStringLiteral(" AS TEXT)")
                              : QStringLiteral("printf('%02d', ") + h + QLatin1Char(')');
            least = used;
            break;
        }
        case 'm':
            used = std::min<qsizetype>(run, 2);
            piece = used == 1 ? number("%M") : part("%M");
            least = used;
            break;
        case 's':
            used = std::min<qsizetype>(run, 2);
            piece = used == 1 ? number("%S") : part("%S");
            least = used;
            break;
        case 'z':
            used = run >= 3 ? 3 : 1;
            piece = quoted(used == 3 ? QStringLiteral("000") : QStringLiteral("0"));
            least = used;
            break;
        case 'A':
        case 'a': {
            used = (i + 1 < format.size() && format.at(i + 1).toLower() == QLatin1Char('p')) ? 2 : 1;
            const bool upper = c == QLatin1Char('A');
            const QString am = upper ? locale.amText().toUpper() : locale.amText().toLower();
            const QString pm = upper ? locale.pmText().toUpper() : locale.pmText().toLower();
            piece = QStringLiteral("CASE WHEN ") + hour + QStringLiteral(" < 12 THEN ") + quoted(am) +
                    QStringLiteral(" ELSE ") + quoted(pm) + QStringLiteral(" END");
            least = std::min(am.size(), pm.size());
            break;
        }
        case 't':
            // The time zone: stored times have none, and the grid shows them as local times.
            piece = quoted(QDateTime::currentDateTime().timeZoneAbbreviation());
            used = 1;
            least = 0;
            break;
        default:
            break;
        }
        if (piece.isEmpty()) {
            literal += format.mid(i, used);
        } else {
            flush();
            pieces << piece;
            reach += least;
        }
        i += used;
    }
    flush();
    QString e = pieces.isEmpty() ? QStringLiteral("''") : pieces.join(QStringLiteral(" || "));
    return localDigits(locale, e);
}

} // namespace

QString SqlRowSource::shownDateExpr(ColumnType type, const QString& value, qsizetype needed)
{
    // As the grid shows a date: from the ISO text's first ten characters, with the time after them when there is
    // one (date-time format), else the date alone; the time type shows hours, minutes and seconds; text that
    // reads as neither shows nothing. Checked by pattern and arithmetic: SQLite's date functions would parse every
    // row's text again for each use.
    const QLocale locale;
    const auto cut = [&](int from, int length) {
        return QStringLiteral("substr(") + value + QStringLiteral(", ") + QString::number(from) + QStringLiteral(", ") +
               QString::number(length) + QLatin1Char(')');
    };
    const auto integer = [&](int from, int length) {
        return QStringLiteral("CAST(") + cut(from, length) + QStringLiteral(" AS INTEGER)");
    };
    if (type == ColumnType::Time) {
        // The time after a date, or the text itself.
        const QString t = QStringLiteral("(CASE WHEN length(") + value + QStringLiteral(") > 10 AND ") + cut(11, 1) +
                          QStringLiteral(" IN ('T', ' ') THEN substr(") + value + QStringLiteral(", 12) ELSE ") +
                          value + QStringLiteral(" END)");
        return localDigits(locale, QStringLiteral("CASE WHEN substr(") + t +
                                       QStringLiteral(", 1, 5) GLOB '[0-2][0-9]:[0-5][0-9]' AND CAST(substr(") + t +
                                       QStringLiteral(", 1, 2) AS INTEGER) < 24 THEN substr(") + t +
                                       QStringLiteral(", 1, 5) || ':' || CASE WHEN substr(") + t +
                                       QStringLiteral(", 1, 8) GLOB '[0-2][0-9]:[0-5][0-9]:[0-5][0-9]' THEN substr(") +
                                       t + QStringLiteral(", 7, 2) ELSE '00' END ELSE '' END"));
    }
    const QString y = integer(1, 4);
    const QString m = integer(6, 2);
    const QString d = integer(9, 2);
    const QString validDay = cut(1, 10) + QStringLiteral(" GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]' AND ") +
                             y + QStringLiteral(" > 0 AND ") + m + QStringLiteral(" BETWEEN 1 AND 12 AND ") + d +
                             QStringLiteral(" BETWEEN 1 AND CASE WHEN ") + m + QStringLiteral(" = 2 THEN 28 + (") + y +
                             QStringLiteral(" % 4 = 0 AND (") + y + QStringLiteral(" % 100 <> 0 OR ") + y +
                             QStringLiteral(" % 400 = 0)) WHEN ") + m +
                             QStringLiteral(" IN (4, 6, 9, 11) THEN 30 ELSE 31 END");
    const QString withTime = QStringLiteral("length(") + value + QStringLiteral(") > 10 AND ") + cut(11, 1) +
                             QStringLiteral(" IN ('T', ' ') AND ") + cut(12, 5) +
                             QStringLiteral(" GLOB '[0-2][0-9]:[0-5][0-9]' AND ") + integer(12, 2) +
                             QStringLiteral(" < 24");
    return QStringLiteral("CASE WHEN ") + value + QStringLiteral(" IS NULL OR NOT (") + validDay +
           QStringLiteral(") THEN '' WHEN ") + withTime + QStringLiteral(" THEN ") +
           sqlFormat(locale, locale.dateTimeFormat(QLocale::ShortFormat), value, needed) + QStringLiteral(" ELSE ") +
           sqlFormat(locale, locale.dateFormat(QLocale::ShortFormat), value, needed) + QStringLiteral(" END");
}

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
    m_anchorPosition = -1;
    m_anchor.clear();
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

QSqlQuery SqlRowSource::run(const QString& sql, const QVariantList& extra, bool filtered)
{
    m_statements << sql;
    if (!m_connection->isOpen())
        throw db::DbError(QStringLiteral("Operation is not allowed when the object is closed."), 3704);
    QSqlQuery query(m_connection->database());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(query, sql);
    if (filtered)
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
    const int columns = int(m_fields.size());
    const auto read = [&](QSqlQuery& query, QList<QVariantList>& into) {
        while (query.next()) {
            QVariantList row;
            row.reserve(columns);
            for (int i = 0; i < columns; ++i)
                row << query.value(i);
            into << row;
        }
    };
    QList<QVariantList> result;
    result.reserve(count);
    // Pages near the row type-ahead found (its own, and those the list shows around it) are read from that row:
    // the rows before it backwards, and the rows from it on, each keeping no more than it needs while it passes
    // over the rows, where an offset keeps every row before the page.
    constexpr qint64 kNear = 1000;
    if (!m_anchor.isEmpty() && offset < m_anchorPosition + kNear && offset + count > m_anchorPosition - kNear) {
        const QList<SortKey> keys = orderKeys();
        const QString select =
            QStringLiteral("SELECT ") + selects.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + m_from +
            (whereClause().isEmpty() ? QStringLiteral(" WHERE ") : whereClause() + QStringLiteral(" AND "));
        // On an index, a range on the first key lets the walk begin at the row found; the rows with no first key,
        // which a range leaves out, come after the others where they are wanted.
        const QString& k0 = keys.first().field;
        const QVariant& v0 = m_anchor.first();
        const bool down = keys.first().order == Qt::DescendingOrder;
        const bool ranged = m_anchorIndexed && !v0.isNull();
        if (offset < m_anchorPosition) {
            QVariantList values;
            QString earlier = before(keys, m_anchor, false, values);
            if (ranged) {
                earlier =
                    k0 + (down ? QStringLiteral(" >= ?") : QStringLiteral(" <= ?")) + QStringLiteral(" AND ") + earlier;
                values.prepend(v0);
            }
            QStringList reversed;
            for (const SortKey& k : keys)
                reversed << k.field +
                                direction(k.order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
            const QString backwards =
                QStringLiteral(" ORDER BY ") + reversed.join(QStringLiteral(", ")) + QStringLiteral(" LIMIT ?");
            const qint64 wanted = m_anchorPosition - offset;
            values << wanted;
            QSqlQuery query = run(select + earlier + backwards, values);
            read(query, result);
            // Going up, the rows with no first key come first: last, walked backwards.
            if (ranged && !down && result.size() < wanted) {
                QSqlQuery nulls = run(select + k0 + QStringLiteral(" IS NULL") + backwards, {wanted - result.size()});
                read(nulls, result);
            }
            std::reverse(result.begin(), result.end());
            if (result.size() > count)
                result.resize(count);
        }
        if (offset + count > m_anchorPosition) {
            QVariantList values;
            QString later = QStringLiteral("NOT ") + before(keys, m_anchor, false, values);
            if (ranged) {
                later =
                    k0 + (down ? QStringLiteral(" <= ?") : QStringLiteral(" >= ?")) + QStringLiteral(" AND ") + later;
                values.prepend(v0);
            }
            const qint64 wanted = offset + count - m_anchorPosition;
            values << wanted;
            QSqlQuery query = run(select + later + orderClause() + QStringLiteral(" LIMIT ?"), values);
            QList<QVariantList> from;
            read(query, from);
            // Going down, the rows with no first key come last.
            if (ranged && down && from.size() < wanted) {
                QSqlQuery nulls =
                    run(select + k0 + QStringLiteral(" IS NULL") + orderClause() + QStringLiteral(" LIMIT ?"),
                        {wanted - from.size()});
                read(nulls, from);
            }
            result += from.mid(std::max<qint64>(0, offset - m_anchorPosition));
        }
        return result;
    }
    QSqlQuery query = run(QStringLiteral("SELECT ") + selects.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                              m_from + whereClause() + orderClause() + QStringLiteral(" LIMIT ? OFFSET ?"),
                          {count, offset});
    read(query, result);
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
            // A Null value compares as Null, which coalesce turns into where SQL puts it: each row's value is
            // worked out once for the comparison.
            earlier = down ? QStringLiteral("coalesce(") + e + QStringLiteral(" > ?, 0)")
                           : QStringLiteral("coalesce(") + e + QStringLiteral(" < ?, 1)");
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

bool SqlRowSource::walksInOrder(const QString& sql, const QVariantList& values)
{
    // SQLite sorts in a temporary tree when no index gives the order: then it reads every row before the first.
    QSqlQuery plan = run(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, values);
    while (plan.next())
        if (plan.value(3).toString().contains(QStringLiteral("TEMP B-TREE"), Qt::CaseInsensitive))
            return false;
    return true;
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
    if (search.shownAs == ColumnType::Date || search.shownAs == ColumnType::DateTime ||
        search.shownAs == ColumnType::Time) {
        match = QStringLiteral("calindo_begins(") + shownDateExpr(search.shownAs, f.select, search.text.size()) +
                QStringLiteral(", ?)");
        matchValues << search.text;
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
    // The first match at or after the start, else the first before it. Where an index gives the list's order, each
    // is walked in that order from a range on the first key, and the walk stops at the first match; otherwise
    // every row is visited anyway, and one pass puts the matches at or after the start first.
    const QString order = orderClause() + QStringLiteral(" LIMIT 1");
    QSqlQuery found;
    const auto first = [&](const QString& sql, const QVariantList& values) {
        found = run(sql, values);
        return found.next();
    };
    bool any = false;
    bool indexed = false;
    if (start.isEmpty()) {
        indexed = walksInOrder(select + match + order, matchValues);
        any = first(select + match + order, matchValues);
    } else {
        const QString& k0 = keys.first().field;
        const QVariant& v0 = start.first();
        const bool down = keys.first().order == Qt::DescendingOrder;
        QVariantList afterValues;
        QString after = match + QStringLiteral(" AND NOT ") + before(keys, start, search.skipFrom, afterValues);
        afterValues = matchValues + afterValues;
        if (!v0.isNull()) {
            // Going down, the rows with no first key come last, after every start with one: they are asked for
            // on their own.
            after = k0 + (down ? QStringLiteral(" <= ?") : QStringLiteral(" >= ?")) + QStringLiteral(" AND ") + after;
            afterValues.prepend(v0);
        }
        indexed = walksInOrder(select + after + order, afterValues);
        if (indexed) {
            any = first(select + after + order, afterValues);
            if (!any && down && !v0.isNull())
                any = first(select + match + QStringLiteral(" AND ") + k0 + QStringLiteral(" IS NULL") + order,
                            matchValues);
            // Then the rows before the start, walked up to it: going up, those with no first key come first and
            // are asked for on their own.
            if (!any && !down && !v0.isNull())
                any = first(select + match + QStringLiteral(" AND ") + k0 + QStringLiteral(" IS NULL") + order,
                            matchValues);
            if (!any) {
                QVariantList earlierValues;
                QString earlier = match + QStringLiteral(" AND ") + before(keys, start, search.skipFrom, earlierValues);
                earlierValues = matchValues + earlierValues;
                if (!v0.isNull()) {
                    earlier = k0 + (down ? QStringLiteral(" >= ?") : QStringLiteral(" <= ?")) +
                              QStringLiteral(" AND ") + earlier;
                    earlierValues.prepend(v0);
                } else if (!down) {
                    earlier = k0 + QStringLiteral(" IS NULL AND ") + earlier;
                }
                any = first(select + earlier + order, earlierValues);
            }
        } else {
            QVariantList values = matchValues;
            const QString firstAfter =
                orderClause().replace(QStringLiteral(" ORDER BY "), QStringLiteral(" ORDER BY (NOT ") +
                                                                        before(keys, start, search.skipFrom, values) +
                                                                        QStringLiteral(") DESC, "));
            any = first(select + match + firstAfter + QStringLiteral(" LIMIT 1"), values);
        }
    }
    if (!any)
        return -1;
    QVariantList hit;
    for (int i = 0; i < exprs.size(); ++i)
        hit << found.value(i);
    // Its position: the rows before it. Without an index every row is visited, and its order values are worked out
    // once each, in one pass.
    if (!indexed) {
        QVariantList values;
        QSqlQuery count =
            run(QStringLiteral("SELECT count(*) FROM ") + m_from + where + before(keys, hit, false, values), values);
        if (!count.next())
            return -1;
        m_anchorPosition = count.value(0).toLongLong();
        m_anchor = hit;
        m_anchorIndexed = indexed;
        return m_anchorPosition;
    }
    // With one, it is counted in parts that each say plainly which values of the first key they take, so that the
    // index counts them without visiting the rows.
    QStringList parts;
    QVariantList countValues;
    const auto part = [&](const QString& condition, const QVariantList& conditionValues) {
        parts << QStringLiteral("(SELECT count(*) FROM ") + m_from + where + condition + QLatin1Char(')');
        countValues += m_values;
        countValues += conditionValues;
    };
    const QString& k0 = keys.first().field;
    const QVariant& v0 = hit.first();
    const bool down = keys.first().order == Qt::DescendingOrder;
    if (v0.isNull()) {
        if (down)
            part(k0 + QStringLiteral(" IS NOT NULL"), {});
    } else if (down) {
        part(k0 + QStringLiteral(" > ?"), {v0});
    } else {
        part(k0 + QStringLiteral(" IS NULL"), {});
        part(k0 + QStringLiteral(" < ?"), {v0});
    }
    if (keys.size() > 1) {
        QVariantList tieValues;
        if (!v0.isNull())
            tieValues << v0;
        const QString tie = before(keys.mid(1), hit.mid(1), false, tieValues);
        part(k0 + (v0.isNull() ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?")) + QStringLiteral(" AND ") + tie,
             tieValues);
    }
    if (parts.isEmpty()) {
        m_anchorPosition = 0;
        m_anchor = hit;
        m_anchorIndexed = indexed;
        return 0;
    }
    // The rows' filter is bound in each part.
    QSqlQuery count = run(QStringLiteral("SELECT ") + parts.join(QStringLiteral(" + ")), countValues, false);
    if (!count.next())
        return -1;
    m_anchorPosition = count.value(0).toLongLong();
    m_anchor = hit;
    m_anchorIndexed = indexed;
    return m_anchorPosition;
}

} // namespace grid
