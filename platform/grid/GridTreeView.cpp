#include "platform/grid/GridTreeView.h"

#include "platform/grid/GridModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <algorithm>

namespace grid {

GridTreeView::GridTreeView(QWidget* parent) : QTreeView(parent) {}

void GridTreeView::keyboardSearch(const QString& search)
{
    const auto* grid = qobject_cast<const GridModel*>(model());
    if (!grid) {
        QTreeView::keyboardSearch(search);
        return;
    }
    if (search.isEmpty())
        return;
    // As Qt's own search: letters typed in quick succession make one word, looked for from the current row on; a
    // pause starts a new word, looked for from the row below; the same letter again and again goes on to the next
    // row that begins with it.
    const bool goingOn = m_lastKey.isValid() && m_lastKey.elapsed() < QApplication::keyboardInputInterval();
    m_lastKey.start();
    m_typed = goingOn ? m_typed + search : search;
    const bool sameKey = m_typed.size() > 1 && m_typed.count(m_typed.back()) == m_typed.size();
    const QString word = sameKey ? QString(m_typed.back()) : m_typed;

    const QModelIndex current = currentIndex();
    int column = current.isValid() && !isColumnHidden(current.column()) ? current.column() : -1;
    for (int c = 0; column < 0 && c < header()->count(); ++c)
        if (!isColumnHidden(c))
            column = c;
    if (column < 0)
        return;

    // Where the search starts: the current data row, or the first row under the current group header.
    qint64 from = grid->dataIndex(current);
    bool skipFrom = current.isValid() && (!goingOn || sameKey);
    if (from < 0 && grid->isGroupRow(current)) {
        from = grid->nodes().at(GridModel::nodeOf(current)).offset;
        skipFrom = false;
    }
    // Rows under a collapsed group are not on the list: only the topmost collapsed group of each branch is named.
    QList<int> hidden;
    const QList<GridModel::Node>& nodes = grid->nodes();
    for (int n = 0; n < nodes.size(); ++n) {
        const int parent = nodes.at(n).parent;
        if ((parent < 0 || isShownGroup(parent)) && !isExpanded(grid->indexOfNode(n)))
            hidden << n;
    }
    const qint64 found = grid->findText(column, word, from, skipFrom, hidden);
    if (found < 0)
        return;
    const QModelIndex index = grid->indexOfData(found, column);
    if (index.isValid())
        selectionModel()->setCurrentIndex(index, selectionCommand(index));
}

bool GridTreeView::isShownGroup(int node) const
{
    const auto* grid = qobject_cast<const GridModel*>(model());
    for (int n = node; n >= 0; n = grid->nodes().at(n).parent)
        if (!isExpanded(grid->indexOfNode(n)))
            return false;
    return true;
}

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
