#include "platform/grid/GridTreeView.h"

#include "platform/grid/GridModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <algorithm>

namespace grid {

GridTreeView::GridTreeView(QWidget* parent) : QTreeView(parent) {}

namespace {

// The text a cell shows, without the isolates that wrap names and numbers from outside.
QString searchableText(const QModelIndex& index)
{
    QString text = index.data(Qt::DisplayRole).toString();
    text.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
    return text;
}

} // namespace

bool GridTreeView::isShown(const QModelIndex& index) const
{
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        if (!isExpanded(p))
            return false;
    return true;
}

void GridTreeView::keyboardSearch(const QString& search)
{
    const auto* grid = qobject_cast<const GridModel*>(model());
    if (!grid) {
        QTreeView::keyboardSearch(search);
        return;
    }
    if (search.isEmpty())
        return;
    // Letters typed in quick succession make one search; a pause starts a new one.
    const bool goingOn = m_lastKey.isValid() && m_lastKey.elapsed() < QApplication::keyboardInputInterval();
    m_lastKey.start();
    m_typed = goingOn ? m_typed + search : search;

    const QModelIndex current = currentIndex();
    int column = current.isValid() && !isColumnHidden(current.column()) ? current.column() : -1;
    for (int c = 0; column < 0 && c < header()->count(); ++c)
        if (!isColumnHidden(c))
            column = c;
    if (column < 0)
        return;
    const QList<qint64> rows = grid->loadedDataRows();
    if (rows.isEmpty())
        return;
    // A search that goes on may stay on the current row; a new one starts below it, so the same letter again
    // goes on to the next row that begins with it.
    const qint64 currentData = grid->dataIndex(current);
    qsizetype start = 0;
    if (currentData >= 0) {
        start = std::lower_bound(rows.begin(), rows.end(), currentData) - rows.begin();
        if (!goingOn && start < rows.size() && rows.at(start) == currentData)
            ++start;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QModelIndex index = grid->indexOfData(rows.at((start + i) % rows.size()), column);
        if (!index.isValid() || !isShown(index))
            continue;
        if (searchableText(index).startsWith(m_typed, Qt::CaseInsensitive)) {
            selectionModel()->setCurrentIndex(index, selectionCommand(index));
            return;
        }
    }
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
