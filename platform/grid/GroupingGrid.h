#pragma once

#include "platform/grid/GridColumn.h"
#include "platform/grid/RowSource.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QModelIndex;
class QTreeView;

namespace grid {

class GridModel;
class GroupByBox;

// A read-only list over a RowSource of any size: columns with captions, widths, hidden flags and sort
// orders; rows grouped by any columns (group header rows that collapse and expand) through a group-by
// box that takes dropped column headers; sorting by a header click; rows selected in ranges. The order
// and the grouping are handed to the source, which sorts and groups where the data lives.
//
// Rows are addressed by their position in the list as shown, counted from 0 over group header rows and
// the data rows of expanded groups; data rows are also addressed by their position in the source's order
// (the data index), which does not depend on what is collapsed.
class GroupingGrid : public QWidget
{
    Q_OBJECT
public:
    explicit GroupingGrid(QWidget* parent = nullptr);
    ~GroupingGrid() override;

    // Columns, by position from 0.
    void setColumns(const QList<GridColumn>& columns);
    int columnCount() const { return int(m_columns.size()); }
    const GridColumn& column(int position) const { return m_columns.at(position); }
    // -1 when there is no column with the key (compared without regard to case).
    int columnIndex(const QString& key) const;
    void setColumnCaption(int position, const QString& caption);
    void setColumnField(int position, const QString& field);
    void setColumnHidden(int position, bool hidden);
    bool isColumnHidden(int position) const;
    // Pixels; never less than the column's minimum width, nor narrower than its header caption.
    void setColumnWidth(int position, int width);
    // Widens the column at once when it is narrower.
    void setColumnMinimumWidth(int position, int width);
    // The narrowest the column may be: its minimum width, and the width its header needs to show its
    // caption whole.
    int narrowestWidth(int position) const;
    int columnWidth(int position) const;

    void setGroupByPrompt(const QString& text);
    QString groupByPrompt() const;

    // Grouping, by column key in group order. addGroup and the sort throw std::invalid_argument for a key
    // without a column; none of them reads the source (regroup() does).
    QStringList groupKeys() const { return m_groups; }
    void clearGroups();
    void addGroup(const QString& key);
    // "<Groups/>" and a line feed when nothing is grouped, else one <Group> element per grouped column.
    QString groupingDescription() const;
    // Replaces the grouping from a description; false (grouping unchanged) when the text is not one or
    // names a column the grid does not have.
    bool setGroupingDescription(const QString& text);

    // The order the list goes back to when a grouping is taken away by its cross: that column first, in that
    // sort order. Unset, the column that grouped becomes the first sort key, in its groups' direction.
    void setOrderAfterUngrouping(const QString& key, int sortOrder);

    // Sets the column's sort order (0 none, 1 ascending, 2 descending) and type; a sorted column becomes
    // the first sort key after the groups.
    void sort(const QString& key, int sortOrder, int sortType);
    // The list's own order, the one it opens in (column keys, each with its sort order: 1 ascending, 2 descending).
    // Rows that tie on what the list is sorted by follow it, so that a sort by one column (a header click) leaves
    // the rows of one value in the list's order. It plays no part in what a column's sort order says.
    void setOwnOrder(const QList<QPair<QString, int>>& keys);

    // Takes a new source and reads it in the grid's order; a failing source throws and the grid keeps its
    // rows. Every group starts expanded.
    void setSource(std::shared_ptr<RowSource> source);
    std::shared_ptr<RowSource> source() const;
    // Reads the source again in the current order and grouping.
    void regroup();
    // Forgets the source and its rows.
    void clearRows();

    // Rows as shown.
    qint64 rowCount() const;
    RowKind rowKind(qint64 row) const;
    bool isRowExpanded(qint64 row) const;
    void setRowExpanded(qint64 row, bool expanded);
    // A data row's value of the column; a group header row's group value (as shown) in column 0.
    QVariant cellValue(qint64 row, int column) const;
    // The data index of a data row; -1 for a group header row or a row that is not there.
    qint64 dataIndexAt(qint64 row) const;
    // The position of a data row as shown; -1 while its group is collapsed.
    qint64 rowOfData(qint64 dataIndex) const;
    qint64 dataRowCount() const;
    // A data row's values by field name.
    QVariant dataValue(qint64 dataIndex, const QString& field) const;

    qint64 currentRow() const;
    void setCurrentRow(qint64 row);
    bool isRowSelected(qint64 row) const;
    // Selected rows as ranges of positions (first, last), in order.
    QList<QPair<qint64, qint64>> selectionRanges() const;
    void clearSelection();
    void addSelectionRange(qint64 first, qint64 last);
    // Selects the data rows (in any order) in one step.
    void selectDataRows(const QList<qint64>& dataIndexes);
    // The data indexes of the selected data rows that are shown, in order; rows of a collapsed group are
    // never among them, even when they were selected before it collapsed.
    QList<qint64> selectedVisibleDataRows() const;
    void scrollToTop();
    // The key values (as text) of the data rows, in the order given; read in one piece per run of
    // consecutive rows.
    QStringList keysOfDataRows(const QList<qint64>& dataIndexes) const;
    // The positions of the group header rows as shown, in order.
    QList<qint64> groupHeaderRows() const;

    // Pages read from the source since it was set.
    int pagesRead() const;

    QTreeView* view() const { return m_view; }
    GroupByBox* groupByBox() const { return m_box; }

    // Hooks the owner sets: a data cell's shown text (values by field, column position), a data row's
    // background (an invalid colour keeps the default), the tooltip text of a row as shown (left empty:
    // no tooltip).
    void setCellTextHook(std::function<void(const QVariantList& row, int column, QString& text)> hook);
    void setRowBackgroundHook(std::function<QColor(const QVariantList& row)> hook);
    // The text a group header row shows for its value (column position, the value as text).
    void setGroupTextHook(std::function<void(int column, QString& text)> hook);
    // The picture a Picture column shows in a data cell (values by field, column position); asked only for
    // the cells on screen, so a large list reads no picture of a row nobody sees.
    void setCellPictureHook(std::function<QImage(const QVariantList& row, int column)> hook);
    std::function<void(qint64 row, QString& text)> tooltipHook;

signals:
    void rowDoubleClicked();
    // A key pressed in the list, with its Qt key code and modifiers; the owner may change the code.
    void keyPressed(int& key, Qt::KeyboardModifiers modifiers);
    // The user changed the grouping (dropped a header, removed or turned a group); the grid has read its
    // rows again.
    void groupingChanged();
    void sortChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Segment
    {
        qint64 start = 0;
        int node = -1;
        bool header = false;
        qint64 count = 0;
    };
    void applyOrder();
    void reload();
    void refreshBox();
    void applyColumnLayout();
    // Widens every shown column that is narrower than it may be (after a caption or the font changed).
    void keepColumnsWide();
    void onHeaderClicked(int section);
    void invalidateMap() { m_mapValid = false; }
    const std::vector<Segment>& segments() const;
    QModelIndex indexAt(qint64 row) const;
    qint64 rowOf(const QModelIndex& index) const;
    QList<int> groupColumns() const;
    QList<SortKey> sortKeys() const;
    int firstShownColumn() const;

    QList<GridColumn> m_columns;
    QStringList m_groups;
    QList<bool> m_groupDescending;
    // Sorted columns' keys, first key first.
    QStringList m_sortKeys;
    QString m_ungroupedKey;
    int m_ungroupedOrder = 0;
    QList<QPair<QString, int>> m_ownOrder;
    GridModel* m_model = nullptr;
    QTreeView* m_view = nullptr;
    GroupByBox* m_box = nullptr;
    std::shared_ptr<RowSource> m_source;
    mutable std::vector<Segment> m_segments;
    mutable std::vector<qint64> m_headerRowOfNode;
    mutable bool m_mapValid = false;
    int m_pressedSection = -1;
    QPoint m_pressPos;
};

} // namespace grid
