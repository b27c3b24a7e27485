#pragma once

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

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace grid
