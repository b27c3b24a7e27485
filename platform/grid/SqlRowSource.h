#pragma once

#include "platform/grid/RowSource.h"

#include <QSqlQuery>
#include <memory>

namespace db {
class Connection;
}

namespace grid {

// Rows of one SQL table or view, filtered by a condition with bound values; counting, grouping, sorting
// and paging all happen in SQL. Every field is an expression over the table; identifiers are checked
// against the schema by the caller who writes the expressions, values are always bound.
class SqlRowSource : public RowSource
{
public:
    struct Field
    {
        QString name;
        // What the field reads (a column, or an expression such as "date(CallDate)"; "NULL" for a field
        // that the grid fills itself).
        QString select;
        // What the field sorts and groups by; empty: the select expression.
        QString orderBy;
        // The text the field's cell shows, as an expression, when it differs from the select expression (a field
        // the grid fills itself); type-ahead compares the letters typed with it. Empty: the select expression.
        QString shown{};
    };

    // from: the FROM clause's table (already checked and quoted); where: a condition or empty, with "?"
    // for each of the values.
    SqlRowSource(std::shared_ptr<db::Connection> connection, QString from, QList<Field> fields, QString keyField,
                 QString where = QString(), QVariantList values = {});

    QStringList fields() const override;
    QString keyField() const override { return m_key; }
    void setOrder(const QList<SortKey>& groups, const QList<SortKey>& sort) override;
    qint64 rowCount() override;
    QList<GroupSpan> groups() override;
    QList<QVariantList> rows(qint64 offset, int count) override;
    QStringList keys(qint64 offset, qint64 count) override;
    QHash<QString, qint64> positionsOf(const QStringList& keys) override;
    qint64 findText(const TextSearch& search) override;

    // What a date or time field's ISO text `value` (an expression) shows in the grid, as an expression: the grid's
    // own formatting, in the user's language, done in SQL; at least its first `needed` characters (all of it by
    // default).
    static QString shownDateExpr(ColumnType type, const QString& value, qsizetype needed = 1 << 20);

    // The statements run so far (tests look at what reached SQL).
    const QStringList& statements() const { return m_statements; }

private:
    const Field& field(const QString& name) const;
    QString orderExpr(const QString& name) const;
    QString whereClause() const;
    QString orderClause() const;
    // The expressions of the order, each with its direction: grouped fields, sort keys, then the key field.
    QList<SortKey> orderKeys() const;
    // A condition true for the rows that come before (or, with orEqual, at) the row whose order values are given.
    static QString before(const QList<SortKey>& keys, const QVariantList& values, bool orEqual, QVariantList& bound);
    // Whether SQLite walks the rows of a query in its order by an index, so that a LIMIT stops the walk early.
    bool walksInOrder(const QString& sql, const QVariantList& values);
    // A condition true for the rows outside the hidden groups.
    QString outsideGroups(const QList<QVariantList>& hidden, QVariantList& bound) const;
    // Runs a statement with the filter's values bound first (unless it binds them itself), then the extra ones.
    QSqlQuery run(const QString& sql, const QVariantList& extra, bool filtered = true);

    std::shared_ptr<db::Connection> m_connection;
    QString m_from;
    QList<Field> m_fields;
    QString m_key;
    QString m_where;
    QVariantList m_values;
    QList<SortKey> m_groups;
    QList<SortKey> m_sort;
    qint64 m_count = -1;
    bool m_functions = false;
    // The last row type-ahead found: its position and its values of the order, until the order changes. Its page
    // is read from it (the rows before it and from it on), not by counting off every row before the page.
    qint64 m_anchorPosition = -1;
    QVariantList m_anchor;
    // Whether an index gives the order the anchor was found in.
    bool m_anchorIndexed = false;
    QStringList m_statements;
};

} // namespace grid
