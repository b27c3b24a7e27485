#pragma once

#include <QString>

namespace grid {

// How a column's values are shown: dates and times are read from their stored ISO text and shown in the
// user's short format, Booleans as check marks; a value that cannot be read shows an empty cell.
enum class ColumnType
{
    Text,
    Integer,
    Number,
    Date,
    DateTime,
    Time,
    Boolean,
    Picture,
};

struct GridColumn
{
    // The column's name in layouts and lookups.
    QString key;
    QString caption;
    // The source field shown; empty: an unbound column, filled by the grid's cell-text hook, sorted and
    // grouped by the source field named like its key when the source has one.
    QString field;
    ColumnType type = ColumnType::Text;
    // Pixels.
    int width = 80;
    bool hidden = false;
    // 0 none, 1 ascending, 2 descending.
    int sortOrder = 0;
    // Kept for the layout store; the source's order decides how values compare.
    int sortType = 0;
    // Pixels: the column is never made narrower, so that its text is never cut.
    int minWidth = 0;

    // The source field that sorts and groups the column.
    QString orderField() const { return field.isEmpty() ? key : field; }
};

enum class RowKind
{
    Data = 0,
    GroupHeader = 1,
};

} // namespace grid
