#pragma once

#include "platform/grid/GridColumn.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace grid {

// One column of the order: grouped columns come first, each with its own direction, then the sort keys.
struct SortKey
{
    QString field;
    Qt::SortOrder order = Qt::AscendingOrder;

    bool operator==(const SortKey&) const = default;
};

// A run of rows that share the values of every grouped field, in the source's order.
struct GroupSpan
{
    QVariantList values;
    qint64 count = 0;
};

// Type-ahead: the letters typed, the field they are looked for in, and where the search starts.
struct TextSearch
{
    QString field;
    // Compared with the start of the field's shown text, case ignored; accents count.
    QString text;
    // The key of the row the search starts at, as the source gave it; Null: the first row.
    QVariant fromKey;
    // The search starts with the row after fromKey's.
    bool skipFrom = false;
    // Groups whose rows are left out (collapsed ones): each the grouped fields' values from the top level down to
    // the group's level.
    QList<QVariantList> hiddenGroups;
    // How the field's stored values are shown: as stored (Text), or dates and times from their ISO text as the grid
    // shows them (in the user's short format).
    ColumnType shownAs = ColumnType::Text;
};

// Where the grouping grid reads its rows: a table of any size, read a page at a time in the order the
// grid asks for, so that neither the grid nor its model ever holds a row it does not show. Implementations
// sort and group where the data lives (in SQL for a database).
class RowSource
{
public:
    virtual ~RowSource() = default;

    // The fields of a row, in the order rows() gives their values.
    virtual QStringList fields() const = 0;
    // The field that identifies a row.
    virtual QString keyField() const = 0;
    // Sets the order of rows and groups. Unknown fields throw; the order stays as it was then.
    virtual void setOrder(const QList<SortKey>& groups, const QList<SortKey>& sort) = 0;

    virtual qint64 rowCount() = 0;
    // The spans of the deepest grouping level, in order; their counts add up to rowCount().
    virtual QList<GroupSpan> groups() = 0;
    // Up to count rows from the position offset on, in order.
    virtual QList<QVariantList> rows(qint64 offset, int count) = 0;
    // The key field's values, as text, of up to count rows from the position offset on.
    virtual QStringList keys(qint64 offset, qint64 count) = 0;
    // The positions (in order) of those of the given keys that are still there, by key as text.
    virtual QHash<QString, qint64> positionsOf(const QStringList& keys) = 0;
    // The position (in order) of the first row at or after the search's start, going round to the first row
    // after the last, whose field's shown text begins with the text; -1 when no row does (or the start row is
    // gone). Asks the data: never reads the rows in between.
    virtual qint64 findText(const TextSearch& search) = 0;
};

} // namespace grid
