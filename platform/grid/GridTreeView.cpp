#include "platform/grid/GridTreeView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>

namespace grid {

GridTreeView::GridTreeView(QWidget* parent) : QTreeView(parent) {}

void GridTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QHeaderView* head = header();
    if (!head->isSectionHidden(0) || !isFirstColumnSpanned(index.row(), index.parent())) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    int depth = 0;
    for (QModelIndex p = index.parent(); p.isValid() && p != rootIndex(); p = p.parent())
        ++depth;
    // Where the tree would put the row's arrow: a click there expands and collapses it as on any tree row.
    const int branchWidth = indentation() * (depth + (rootIsDecorated() ? 1 : 0));
    const int left = -head->offset();
    const int width = head->length();
    const int y = option.rect.y();
    const int height = option.rect.height();
    const bool reverse = isRightToLeft();

    QStyleOptionViewItem opt = option;
    opt.showDecorationSelected = true;
    opt.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    if (selectionModel() && selectionModel()->isSelected(index))
        opt.state |= QStyle::State_Selected;
    if (currentIndex() == index && hasFocus())
        opt.state |= QStyle::State_HasFocus;
    opt.rect = QRect(left, y, width, height);
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, painter, this);

    const QRect branches =
        reverse ? QRect(left + width - branchWidth, y, branchWidth, height) : QRect(left, y, branchWidth, height);
    drawBranches(painter, branches, index);
    opt.rect = reverse ? QRect(left, y, width - branchWidth, height)
                       : QRect(left + branchWidth, y, width - branchWidth, height);
    itemDelegateForIndex(index)->paint(painter, opt, index);
}

} // namespace grid
