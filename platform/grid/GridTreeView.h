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

    // Type-ahead over the rows the list has read and keeps: the current column's text (the first shown column's
    // when the current one is hidden) that begins with the letters typed. Qt's own search asks every row of the
    // model, and over the grid's model that reads the whole table, a page at a time, on the window's thread.
    void keyboardSearch(const QString& search) override;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool isShown(const QModelIndex& index) const;

    QString m_typed;
    QElapsedTimer m_lastKey;
};

} // namespace grid
