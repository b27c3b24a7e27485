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

// Pixels kept free above and below a picture in its cell.
constexpr int kPictureMargin = 2;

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
    // Picture columns: the height of the pictures shown. Every row is made that tall, with or without a picture,
    // so that rows keep one height and no picture reaches into its neighbours.
    int pictureHeight = 0;

    // The source field the column's groups are made of when it differs from the one it sorts by (the day of a
    // date and time); empty: the one it sorts by.
    QString groupField{};

    // The source field that sorts the column.
    QString orderField() const { return field.isEmpty() ? key : field; }
    // The source field that groups the column.
    QString groupingField() const { return groupField.isEmpty() ? orderField() : groupField; }
};

enum class RowKind
{
    Data = 0,
    GroupHeader = 1,
};

} // namespace grid
