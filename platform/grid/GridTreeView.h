#pragma once

#include <QElapsedTimer>
#include <QTreeView>

namespace grid {

// The grid's list. A group header row spans the whole row from the model's first column; Qt draws such a row in
// that column's place, so with the first column hidden (a key column, say) it would show neither its caption
// nor its arrow. Here such a row is drawn over the shown columns instead.
class GridTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit GridTreeView(QWidget* parent = nullptr);

    // Type-ahead over every row of the list, read or not: the next row whose text in the current column (the first
    // shown column's when the current one is hidden) begins with the letters typed, in the list's order. Qt's own
    // search asks every row of the model, and over the grid's model that reads the whole table, a page at a time, on
    // the window's thread; here the source is asked where the row is, and only its page is read. Group header rows
    // are passed over, and so are the rows of collapsed groups.
    void keyboardSearch(const QString& search) override;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Whether a group and every group above it are expanded.
    bool isShownGroup(int node) const;

    QString m_typed;
    QElapsedTimer m_lastKey;
};

} // namespace grid
