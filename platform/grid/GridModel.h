#pragma once

#include "platform/grid/GridColumn.h"
#include "platform/grid/RowSource.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <functional>
#include <memory>

namespace grid {

// The rows of a RowSource as a tree: group header rows (one level per grouped column) over the data rows,
// or the data rows alone. Data rows are read in pages when they are first shown and a bounded number of
// pages is kept; nothing is held per row.
class GridModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 200;
    static constexpr int kPagesKept = 64;

    explicit GridModel(QObject* parent = nullptr);

    // The grid's columns; the model keeps the pointer.
    void setColumns(const QList<GridColumn>* columns) { m_columns = columns; }
    // Takes the source with the grouped columns' indexes; reads the count and the groups at once. A
    // failing source throws, and the model then shows nothing.
    void reset(std::shared_ptr<RowSource> source, const QList<int>& groupColumns);
    void clear();
    std::shared_ptr<RowSource> source() const { return m_source; }

    // Reads of data rows since the last reset, in pages.
    int pagesRead() const { return m_pagesRead; }
    qint64 dataRowCount() const { return m_dataCount; }

    bool isGroupRow(const QModelIndex& index) const;
    // The data row's position in the source's order; -1 for a group row or an invalid index.
    qint64 dataIndex(const QModelIndex& index) const;
    QModelIndex indexOfData(qint64 dataIndex, int column = 0) const;
    // The group row of a node.
    QModelIndex indexOfNode(int node, int column = 0) const;
    // The data rows read and kept now, in order: at most kPagesKept pages of them. Showing them reads nothing.
    QList<qint64> loadedDataRows() const;
    // Type-ahead: the data row (its position in order) whose cell in the column shows text beginning with `text`,
    // case ignored: the first at or after the data row `from` (after it with skipFrom; -1: from the first row),
    // going round to the first row after the last, leaving out the rows of the given groups (nodes). The source is
    // asked; no row between is read. -1 when no row matches or the source fails.
    qint64 findText(int column, const QString& text, qint64 from, bool skipFrom, const QList<int>& hiddenNodes) const;
    // The row's values by source field; empty when the row cannot be read.
    QVariantList rowValues(qint64 dataIndex) const;
    // The column's stored value (a bound column's field; an unbound column's source field of the same name
    // when there is one); a group row gives its group value in the grouped column and in column 0.
    QVariant value(const QModelIndex& index, int column) const;
    // A group row's value shown as text.
    QString groupText(const QModelIndex& index) const;

    // Display hooks: the shown text of a data cell (row values by source field, the column's index), and a
    // row's background.
    std::function<void(const QVariantList& row, int column, QString& text)> cellText;
    std::function<QColor(const QVariantList& row)> rowBackground;
    // The shown text of a group row's value (the grouped column's index), so that a header reads as its rows do.
    std::function<void(int column, QString& text)> groupTextHook;
    // The picture of a Picture column's data cell; asked only for cells the view shows.
    std::function<QImage(const QVariantList& row, int column)> cellPicture;

    // The column whose cell shows a group row's text (the first one shown).
    void setGroupTextColumn(int column) { m_groupTextColumn = column; }

    static QString formatValue(ColumnType type, const QVariant& value);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    struct Node
    {
        int parent = -1;
        int level = 0;
        int row = 0;
        QVariant value;
        qint64 offset = 0;
        qint64 count = 0;
        QList<int> children;
    };
    const QList<Node>& nodes() const { return m_nodes; }
    const QList<int>& topNodes() const { return m_top; }
    bool grouped() const { return !m_groupColumns.isEmpty(); }
    // The node a group row stands for, or the node holding a data row (-1 at the top).
    static int nodeOf(const QModelIndex& index);

private:
    const QVariantList* page(qint64 dataIndex) const;
    int fieldIndex(int column) const;

    const QList<GridColumn>* m_columns = nullptr;
    std::shared_ptr<RowSource> m_source;
    QStringList m_fields;
    QList<int> m_groupColumns;
    QList<Node> m_nodes;
    QList<int> m_top;
    // Leaf nodes in order, for finding a data row's group.
    QList<int> m_leaves;
    qint64 m_dataCount = 0;
    int m_groupTextColumn = 0;

    mutable QHash<qint64, QList<QVariantList>> m_pages;
    mutable QList<qint64> m_pageAge;
    mutable int m_pagesRead = 0;
};

} // namespace grid
