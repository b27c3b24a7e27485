#pragma once

#include <QString>

namespace grid {
class GroupingGrid;
}

// The call history grid's arrangement kept in the settings between program runs and over every rebuild
// of its list: grouping, sort keys, column widths (in twips) and collapsed groups, under the section named
// like the grid (objectName), or prefix "\" name.
namespace basSingle {

// Replaces the whole section with the grid's layout. Errors of the settings store reach the caller.
void SaveGridLayout(grid::GroupingGrid* grid, const QString& prefix = QString());
// Puts a saved layout back; every step that fails (an unknown column, a value that is no number, a width
// out of range, a grouping text that cannot be read) is skipped and the next one runs. The grid reads its
// source again once, when the grouping or the sort changed.
void LoadGridLayout(grid::GroupingGrid* grid, const QString& prefix = QString());

} // namespace basSingle
