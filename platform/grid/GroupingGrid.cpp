/*
 * Runs a grouping grid: the group-by strip stacked over a GridTreeView that shows a GridModel,
 * with the column list, grouped keys and sort keys held here. Grouping and order change through
 * the strip, header clicks or the owner's calls, which edit those lists and then call reload().
 * reload pushes group and sort keys to the RowSource, resets the model, spans and expands the
 * group headers and reapplies the column layout. A cached list of segments numbers the visible
 * tree as one flat run of rows (headers plus expanded data runs), and every row-number method
 * works through it. The cache is dropped on expand, collapse and model reset.
 */
#include "platform/grid/GroupingGrid.h"

#include "platform/grid/GridModel.h"
#include "platform/grid/GridTreeView.h"
#include "platform/grid/GroupByBox.h"
#include "platform/grid/PictureCellDelegate.h"

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

namespace grid {

GroupingGrid::GroupingGrid(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_box = new GroupByBox(this);
    m_view = new GridTreeView(this);
    m_view->setObjectName(QStringLiteral("gridView"));
    m_model = new GridModel(this);
    // The model reads this member list through the pointer, so edits to m_columns reach it without
    // a new call; the list lives as long as the widget.
    m_model->setColumns(&m_columns);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new PictureCellDelegate(m_view));
    m_view->setUniformRowHeights(true);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No branch arrows while ungrouped; reload turns them on when it builds groups.
    m_view->setRootIsDecorated(false);
    m_view->setAllColumnsShowFocus(true);
    // Qt's own sorting stays off: onHeaderClicked orders the source instead, and applyColumnLayout
    // places the indicator.
    m_view->setSortingEnabled(false);
    m_view->header()->setSectionsClickable(true);
    // Columns keep their positions (layouts and the owner's hooks address them so); a header dragged away from
    // the header goes to the group-by box instead.
    m_view->header()->setSectionsMovable(false);
    m_view->header()->setSortIndicatorShown(true);
    m_view->header()->setStretchLastSection(false);
    m_view->setMouseTracking(true);
    layout->addWidget(m_box);
    layout->addWidget(m_view, 1);

    // Key presses come from the view, tooltips from its viewport, font changes from the header and
    // header drags from the header's viewport; eventFilter tells them apart by the watched object.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    m_view->header()->installEventFilter(this);
    m_view->header()->viewport()->installEventFilter(this);

    // The segment map depends on which groups are open, so each of these drops it and the next
    // segments() call rebuilds it.
    connect(m_view, &QTreeView::expanded, this, [this] { invalidateMap(); });
    connect(m_view, &QTreeView::collapsed, this, [this] { invalidateMap(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { invalidateMap(); });
    connect(m_view, &QTreeView::doubleClicked, this, [this](const QModelIndex&) { emit rowDoubleClicked(); });
    connect(m_view->header(), &QHeaderView::sectionClicked, this, &GroupingGrid::onHeaderClicked);
    connect(m_view->header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // A hidden column or a zero size leaves the stored width as it was, so a column shown
        // again gets its old width back.
        if (section < 0 || section >= m_columns.size() || m_columns[section].hidden || size <= 0)
            return;
        // Not even the user's drag makes a column narrower than its caption; the resize comes back here.
        if (const int narrowest = narrowestWidth(section); size < narrowest) {
            // resizeSection emits sectionResized again with the narrowest width; that call passes
            // the check and stores the width.
            m_view->header()->resizeSection(section, narrowest);
            return;
        }
        m_columns[section].width = size;
    });
    connect(m_box, &GroupByBox::groupRequested, this, [this](const QString& key) {
        // Unknown keys and columns already grouped are ignored. The column's own spelling is
        // stored, so later exact comparisons such as removeAll match.
        if (columnIndex(key) < 0 || m_groups.contains(key, Qt::CaseInsensitive))
            return;
        m_groups << m_columns.at(columnIndex(key)).key;
        reload();
        emit groupingChanged();
    });
    connect(m_box, &GroupByBox::groupRemoved, this, [this](const QString& key) {
        // The key comes from a chip, which carries the spelling held in m_groups.
        m_groups.removeAll(key);
        // The list's own order when it has one; otherwise the rows stay in the order of the groups they came in,
        // the column becoming the first sort key in its groups' direction. Left to the sort keys as they were, a
        // key that only ordered the rows within each group (a time of day) would order the whole list.
        const bool own = !m_ungroupedKey.isEmpty() && columnIndex(m_ungroupedKey) >= 0;
        // For example, with setOrderAfterUngrouping("Name", 2), ending the "Date" group makes Name
        // descending and the first sort key. Without it, Date becomes the first sort key, keeping
        // its group direction, or ascending if it had none.
        if (const int c = columnIndex(own ? m_ungroupedKey : key); c >= 0) {
            GridColumn& column = m_columns[c];
            if (own)
                column.sortOrder = m_ungroupedOrder;
            else if (column.sortOrder != 1 && column.sortOrder != 2)
                column.sortOrder = 1;
            m_sortKeys.removeAll(column.key);
            m_sortKeys.prepend(column.key);
        }
        reload();
        emit groupingChanged();
    });
    connect(m_box, &GroupByBox::groupToggled, this, [this](const QString& key) {
        const int c = columnIndex(key);
        if (c < 0)
            return;
        // 2 becomes 1, and any other value, 0 included, becomes 2.
        m_columns[c].sortOrder = m_columns[c].sortOrder == 2 ? 1 : 2;
        reload();
        emit groupingChanged();
    });
}

GroupingGrid::~GroupingGrid()
{
    // The view still asks the model for its header while the widget base hides it, and the model reads the
    // columns held here: the view goes while they are alive.
    m_view->removeEventFilter(this);
    m_view->viewport()->removeEventFilter(this);
    m_view->header()->removeEventFilter(this);
    m_view->header()->viewport()->removeEventFilter(this);
    delete m_view;
    m_view = nullptr;
}

void GroupingGrid::setColumns(const QList<GridColumn>& columns)
{
    // The model is emptied and the source dropped before the columns are replaced, since the model
    // reads them through its pointer.
    m_model->clear();
    m_source.reset();
    m_columns = columns;
    // A stored width never starts below the column's minimum.
    for (GridColumn& c : m_columns)
        c.width = std::max(c.width, c.minWidth);
    m_groups.clear();
    m_sortKeys.clear();
    // Grouping is cleared, and the sort keys are rebuilt in column order from every column whose
    // order is 1 or 2.
    for (const GridColumn& c : m_columns)
        if (c.sortOrder == 1 || c.sortOrder == 2)
            m_sortKeys << c.key;
    m_model->clear();
    applyColumnLayout();
    refreshBox();
}

int GroupingGrid::columnIndex(const QString& key) const
{
    // The first column whose key matches, case ignored; -1 when none does.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void GroupingGrid::setColumnCaption(int position, const QString& caption)
{
    m_columns[position].caption = caption;
    // The header is told of the new caption so that it repaints and its size hint measures the new
    // text; keepColumnsWide then widens the column if the caption no longer fits.
    emit m_model->headerDataChanged(Qt::Horizontal, position, position);
    keepColumnsWide();
    refreshBox();
}

void GroupingGrid::setColumnField(int position, const QString& field)
{
    // Nothing is reloaded or repainted here.
    m_columns[position].field = field;
}

void GroupingGrid::setColumnHidden(int position, bool hidden)
{
    m_columns[position].hidden = hidden;
    m_view->setColumnHidden(position, hidden);
    // Group rows show their text in the first shown column, which may have just changed.
    m_model->setGroupTextColumn(firstShownColumn());
}

bool GroupingGrid::isColumnHidden(int position) const
{
    return m_columns.at(position).hidden;
}

void GroupingGrid::setColumnWidth(int position, int width)
{
    GridColumn& column = m_columns[position];
    // A hidden column only stores the width; applyColumnLayout sizes its section when it is shown
    // again.
    column.width = std::max(width, narrowestWidth(position));
    if (!column.hidden)
        m_view->header()->resizeSection(position, column.width);
}

int GroupingGrid::narrowestWidth(int position) const
{
    const GridColumn& column = m_columns.at(position);
    // The header's own measure of its caption, with the margins and the sort indicator's room its style draws.
    const int caption = column.hidden ? 0 : m_view->header()->sectionSizeHint(position);
    return std::max(column.minWidth, caption);
}

void GroupingGrid::keepColumnsWide()
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (!m_columns.at(i).hidden && m_columns.at(i).width < narrowestWidth(i))
            setColumnWidth(i, m_columns.at(i).width);
}

void GroupingGrid::setColumnMinimumWidth(int position, int width)
{
    // A negative minimum counts as 0; the width is then clamped again against the new minimum.
    m_columns[position].minWidth = std::max(0, width);
    setColumnWidth(position, m_columns.at(position).width);
}

int GroupingGrid::columnWidth(int position) const
{
    return m_columns.at(position).width;
}

void GroupingGrid::setGroupByPrompt(const QString& text)
{
    m_box->setPrompt(text);
}

QString GroupingGrid::groupByPrompt() const
{
    return m_box->prompt();
}

void GroupingGrid::clearGroups()
{
    // Only the list and the strip change; the rows are regrouped by the next reload or regroup().
    m_groups.clear();
    refreshBox();
}

void GroupingGrid::addGroup(const QString& key)
{
    const int c = columnIndex(key);
    // An unknown key throws, and a key already grouped is not added twice.
    if (c < 0)
        throw std::invalid_argument("no such column");
    if (!m_groups.contains(m_columns.at(c).key, Qt::CaseInsensitive))
        m_groups << m_columns.at(c).key;
    refreshBox();
}

QString GroupingGrid::groupingDescription() const
{
    // For example, groups Date and Name give "<Groups>", one "<Group>" line per key in order, then
    // "</Groups>", each line ending in a newline; no groups give "<Groups/>".
    if (m_groups.isEmpty())
        return QStringLiteral("<Groups/>\n");
    QString text = QStringLiteral("<Groups>\n");
    for (const QString& key : m_groups)
        text += QStringLiteral("<Group><Prop name=\"ColKey\" value=\"") + key + QStringLiteral("\"/></Group>\n");
    text += QStringLiteral("</Groups>\n");
    return text;
}

bool GroupingGrid::setGroupingDescription(const QString& text)
{
    // Only the form groupingDescription writes is accepted, with whitespace between groups allowed
    // and keys of letters, digits and underscores. "<Groups></Groups>" clears just as "<Groups/>"
    // does.
    const QString trimmed = text.trimmed();
    QStringList keys;
    if (trimmed != QLatin1String("<Groups/>")) {
        // Static, so the patterns are compiled once for every call.
        static const QRegularExpression whole(
            QStringLiteral("^<Groups>\\s*((?:<Group><Prop name=\"ColKey\" value=\"[A-Za-z0-9_]+\"/></Group>\\s*)*)"
                           "</Groups>$"));
        static const QRegularExpression one(QStringLiteral("<Prop name=\"ColKey\" value=\"([A-Za-z0-9_]+)\"/>"));
        const QRegularExpressionMatch m = whole.match(trimmed);
        if (!m.hasMatch())
            return false;
        auto it = one.globalMatch(m.captured(1));
        while (it.hasNext()) {
            const QString key = it.next().captured(1);
            const int c = columnIndex(key);
            // An unknown key rejects the whole text; duplicates collapse, and each key is stored
            // in its column's spelling.
            if (c < 0)
                return false;
            if (!keys.contains(m_columns.at(c).key))
                keys << m_columns.at(c).key;
        }
    }
    // The groups are replaced only after every key has been checked, so a rejected text leaves
    // them as they were.
    m_groups = keys;
    refreshBox();
    return true;
}

void GroupingGrid::setOrderAfterUngrouping(const QString& key, int sortOrder)
{
    m_ungroupedKey = key;
    // Any order other than 2 counts as ascending; an empty or unknown key turns the behaviour off
    // when the group is removed.
    m_ungroupedOrder = sortOrder == 2 ? 2 : 1;
}

void GroupingGrid::sort(const QString& key, int sortOrder, int sortType)
{
    const int c = columnIndex(key);
    if (c < 0)
        throw std::invalid_argument("no such column");
    GridColumn& column = m_columns[c];
    // An order other than 1 or 2 becomes 0 and takes the column out of the sort keys; otherwise
    // the column moves to the end, the last tie-breaker. Nothing reloads until reload or regroup.
    column.sortOrder = (sortOrder == 1 || sortOrder == 2) ? sortOrder : 0;
    column.sortType = sortType;
    m_sortKeys.removeAll(column.key);
    if (column.sortOrder != 0)
        m_sortKeys << column.key;
    refreshBox();
}

QList<int> GroupingGrid::groupColumns() const
{
    QList<int> result;
    // Indexes follow the group order, outermost first.
    for (const QString& key : m_groups)
        result << columnIndex(key);
    return result;
}

void GroupingGrid::setOwnOrder(const QList<QPair<QString, int>>& keys)
{
    m_ownOrder = keys;
}

QList<SortKey> GroupingGrid::sortKeys() const
{
    QList<SortKey> keys;
    for (const QString& key : m_sortKeys) {
        // Grouped columns are skipped here: applyOrder already orders the source by them as group
        // keys.
        if (m_groups.contains(key, Qt::CaseInsensitive))
            continue;
        const GridColumn& c = m_columns.at(columnIndex(key));
        keys << SortKey{c.orderField(), c.sortOrder == 2 ? Qt::DescendingOrder : Qt::AscendingOrder};
    }
    // Then the list's own order, for the rows that tie on every key before.
    for (const auto& [key, order] : m_ownOrder) {
        const int c = columnIndex(key);
        if (c < 0 || m_sortKeys.contains(key, Qt::CaseInsensitive) || m_groups.contains(key, Qt::CaseInsensitive))
            continue;
        keys << SortKey{m_columns.at(c).orderField(), order == 2 ? Qt::DescendingOrder : Qt::AscendingOrder};
    }
    return keys;
}

void GroupingGrid::applyOrder()
{
    if (!m_source)
        return;
    // Keys whose fields the source does not have are dropped for both groups and sorting, so the
    // source is asked only for fields it knows.
    const QStringList fields = m_source->fields();
    const auto known = [&fields](const QString& f) { return fields.contains(f, Qt::CaseInsensitive); };
    QList<SortKey> groups;
    // Group keys are given outermost first, each in its column's direction.
    for (const QString& key : m_groups) {
        const GridColumn& c = m_columns.at(columnIndex(key));
        if (known(c.groupingField()))
            groups << SortKey{c.groupingField(), c.sortOrder == 2 ? Qt::DescendingOrder : Qt::AscendingOrder};
    }
    QList<SortKey> sort;
    for (const SortKey& k : sortKeys())
        if (known(k.field))
            sort << k;
    m_source->setOrder(groups, sort);
}

void GroupingGrid::setSource(std::shared_ptr<RowSource> source)
{
    const std::shared_ptr<RowSource> previous = m_source;
    m_source = std::move(source);
    try {
        reload();
    } catch (...) {
        // On a throw the old source is restored and the exception passed on; the model itself was
        // already reset and may show nothing.
        m_source = previous;
        throw;
    }
}

std::shared_ptr<RowSource> GroupingGrid::source() const
{
    return m_source;
}

void GroupingGrid::regroup()
{
    // This applies grouping and sort changes made through clearGroups, addGroup,
    // setGroupingDescription or sort.
    reload();
}

void GroupingGrid::clearRows()
{
    // With no source, reloads show nothing until setSource is called.
    m_source.reset();
    m_model->clear();
}

void GroupingGrid::reload()
{
    // The strip is refreshed even without a source, so it always matches m_groups.
    refreshBox();
    if (!m_source) {
        m_model->clear();
        return;
    }
    applyOrder();
    QList<int> groups;
    const QStringList fields = m_source->fields();
    // A grouped column whose grouping field the source lacks is left out of the tree but stays in
    // the strip.
    for (int c : groupColumns())
        if (fields.contains(m_columns.at(c).groupingField(), Qt::CaseInsensitive))
            groups << c;
    // Set before the reset so that the new group rows use the right column at once.
    m_model->setGroupTextColumn(firstShownColumn());
    // reset can throw; setSource and onHeaderClicked catch that, and other callers get the
    // exception.
    m_model->reset(m_source, groups);
    m_view->setRootIsDecorated(!groups.isEmpty());
    if (!groups.isEmpty()) {
        const auto spanAndExpand = [this](auto&& self, const QModelIndex& parent) -> void {
            const int rows = m_model->rowCount(parent);
            for (int r = 0; r < rows; ++r) {
                const QModelIndex child = m_model->index(r, 0, parent);
                // The scan of a level stops at its first data row, so data rows are never walked.
                if (!m_model->isGroupRow(child))
                    return;
                // Headers span the row; GridTreeView::drawRow keeps them visible when column 0 is
                // hidden.
                m_view->setFirstColumnSpanned(r, parent, true);
                self(self, child);
            }
        };
        spanAndExpand(spanAndExpand, QModelIndex());
        // Every group opens after each reload; which groups were collapsed before is not kept.
        m_view->expandAll();
    }
    applyColumnLayout();
    invalidateMap();
}

int GroupingGrid::firstShownColumn() const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (!m_columns.at(i).hidden)
            return i;
    // 0 when every column is hidden.
    return 0;
}

void GroupingGrid::applyColumnLayout()
{
    QHeaderView* header = m_view->header();
    for (int i = 0; i < m_columns.size(); ++i) {
        m_view->setColumnHidden(i, m_columns.at(i).hidden);
        if (!m_columns.at(i).hidden) {
            // Widths are clamped again here because captions or fonts may have changed since they
            // were stored.
            m_columns[i].width = std::max(m_columns.at(i).width, narrowestWidth(i));
            header->resizeSection(i, m_columns.at(i).width);
        }
    }
    const QStringList sortKeys = m_sortKeys;
    int indicator = -1;
    // The indicator goes on the first sort key that is shown and not grouped; if none qualifies,
    // -1 clears it.
    for (const QString& key : sortKeys) {
        const int c = columnIndex(key);
        if (c >= 0 && !m_columns.at(c).hidden && !m_groups.contains(key, Qt::CaseInsensitive)) {
            indicator = c;
            break;
        }
    }
    if (indicator >= 0)
        header->setSortIndicator(indicator,
                                 m_columns.at(indicator).sortOrder == 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
    else
        header->setSortIndicator(-1, Qt::AscendingOrder);
}

void GroupingGrid::refreshBox()
{
    QStringList captions;
    QList<bool> descending;
    for (const QString& key : m_groups) {
        const int c = columnIndex(key);
        // A key with no column shows as itself and counts as ascending.
        captions << (c >= 0 ? m_columns.at(c).caption : key);
        descending << (c >= 0 && m_columns.at(c).sortOrder == 2);
    }
    m_box->setGroups(m_groups, captions, descending);
}

void GroupingGrid::onHeaderClicked(int section)
{
    if (section < 0 || section >= m_columns.size())
        return;
    GridColumn& clicked = m_columns[section];
    if (m_groups.contains(clicked.key, Qt::CaseInsensitive)) {
        // A grouped column's header click only turns its group direction.
        clicked.sortOrder = clicked.sortOrder == 2 ? 1 : 2;
    } else {
        // The column the list is sorted by first, after the groups: a second click on it turns its order.
        const auto sortedFirst = std::find_if(m_sortKeys.cbegin(), m_sortKeys.cend(), [this](const QString& key) {
            return !m_groups.contains(key, Qt::CaseInsensitive);
        });
        // For example: sorted by Name ascending, clicking Name gives descending and clicking it
        // again ascending. Clicking Date then sorts ascending by Date and clears Name's order.
        const bool first = sortedFirst != m_sortKeys.cend() && *sortedFirst == clicked.key;
        const int order = first && clicked.sortOrder == 1 ? 2 : 1;
        // Only the clicked column keeps an order beside the groups. The grouped keys lead
        // m_sortKeys, but sortKeys() skips them.
        for (GridColumn& c : m_columns)
            if (!m_groups.contains(c.key, Qt::CaseInsensitive))
                c.sortOrder = 0;
        clicked.sortOrder = order;
        m_sortKeys.clear();
        for (const QString& g : m_groups)
            m_sortKeys << g;
        m_sortKeys << clicked.key;
    }
    try {
        reload();
    } catch (...) {
        // The source could not be read in the new order; the grid shows nothing rather than stale rows.
        m_model->clear();
    }
    // Emitted even when the reload failed, since the order itself did change.
    emit sortChanged();
}

const std::vector<GroupingGrid::Segment>& GroupingGrid::segments() const
{
    // Built lazily and kept until invalidateMap; the members are written from this const method.
    if (m_mapValid)
        return m_segments;
    m_segments.clear();
    const auto& nodes = m_model->nodes();
    m_headerRowOfNode.assign(size_t(nodes.size()), -1);
    if (!m_model->grouped()) {
        // Ungrouped, one data segment of node -1 covers every row, and an empty source gives no
        // segments.
        if (m_model->dataRowCount() > 0)
            m_segments.push_back(Segment{0, -1, false, m_model->dataRowCount()});
    } else {
        qint64 pos = 0;
        // Depth-first in tree order: each header takes one row, and an expanded group without
        // child groups is followed by its data run. Nodes under collapsed groups keep header row
        // -1. Example: A (expanded, 3 rows) then B (collapsed) give {0,A,header,1}, {1,A,data,3},
        // {4,B,header,1}, so the count is 5.
        const auto walk = [&](auto&& self, const QList<int>& list) -> void {
            for (int n : list) {
                m_headerRowOfNode[size_t(n)] = pos;
                m_segments.push_back(Segment{pos, n, true, 1});
                ++pos;
                if (!m_view->isExpanded(m_model->indexOfNode(n)))
                    continue;
                const GridModel::Node& node = nodes.at(n);
                if (!node.children.isEmpty()) {
                    self(self, node.children);
                } else if (node.count > 0) {
                    m_segments.push_back(Segment{pos, n, false, node.count});
                    pos += node.count;
                }
            }
        };
        walk(walk, m_model->topNodes());
    }
    m_mapValid = true;
    return m_segments;
}

qint64 GroupingGrid::rowCount() const
{
    const auto& s = segments();
    // Segments are consecutive from 0, so the last one's end is the count.
    return s.empty() ? 0 : s.back().start + s.back().count;
}

QModelIndex GroupingGrid::indexAt(qint64 row) const
{
    const auto& s = segments();
    if (row < 0 || s.empty())
        return QModelIndex();
    // The first segment starting after the row is found; the one before it holds the row. In the
    // example above, row 2 falls in A's data at offset 1, and row 5 is past the end and gives an
    // invalid index.
    auto it = std::upper_bound(s.begin(), s.end(), row, [](qint64 r, const Segment& seg) { return r < seg.start; });
    if (it == s.begin())
        return QModelIndex();
    const Segment& seg = *(it - 1);
    if (row >= seg.start + seg.count)
        return QModelIndex();
    if (seg.header)
        return m_model->indexOfNode(seg.node);
    const QModelIndex parent = seg.node < 0 ? QModelIndex() : m_model->indexOfNode(seg.node);
    return m_model->index(int(row - seg.start), 0, parent);
}

qint64 GroupingGrid::rowOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return -1;
    const auto& s = segments();
    const int node = GridModel::nodeOf(index);
    if (m_model->isGroupRow(index))
        return m_headerRowOfNode.at(size_t(node));
    // Ungrouped, the model row is the flat row.
    if (node < 0)
        return index.row();
    const qint64 header = m_headerRowOfNode.at(size_t(node));
    // -1 when the group's header is not shown because a group above it is collapsed.
    if (header < 0)
        return -1;
    // The data segment, when the group is shown expanded, directly follows its header.
    auto it = std::upper_bound(s.begin(), s.end(), header, [](qint64 r, const Segment& seg) { return r < seg.start; });
    // -1 when the group is collapsed, since the segment after its header is then not its data.
    if (it == s.end() || it->header || it->node != node)
        return -1;
    return it->start + index.row();
}

RowKind GroupingGrid::rowKind(qint64 row) const
{
    return m_model->isGroupRow(indexAt(row)) ? RowKind::GroupHeader : RowKind::Data;
}

bool GroupingGrid::isRowExpanded(qint64 row) const
{
    const QModelIndex index = indexAt(row);
    return m_model->isGroupRow(index) && m_view->isExpanded(index);
}

void GroupingGrid::setRowExpanded(qint64 row, bool expanded)
{
    const QModelIndex index = indexAt(row);
    if (m_model->isGroupRow(index))
        m_view->setExpanded(index, expanded);
    // The map is dropped whether or not the row was a group header.
    invalidateMap();
}

QVariant GroupingGrid::cellValue(qint64 row, int column) const
{
    return m_model->value(indexAt(row), column);
}

qint64 GroupingGrid::dataIndexAt(qint64 row) const
{
    return m_model->dataIndex(indexAt(row));
}

qint64 GroupingGrid::rowOfData(qint64 dataIndex) const
{
    return rowOf(m_model->indexOfData(dataIndex));
}

qint64 GroupingGrid::dataRowCount() const
{
    return m_model->dataRowCount();
}

QVariant GroupingGrid::dataValue(qint64 dataIndex, const QString& field) const
{
    if (!m_source)
        return QVariant();
    // The field is matched whole with case ignored; escaping makes any regex characters in the
    // name count literally.
    const int f = int(m_source->fields().indexOf(
        QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(field) + QStringLiteral("$"),
                           QRegularExpression::CaseInsensitiveOption)));
    if (f < 0)
        return QVariant();
    // An unknown field or no source gives an invalid QVariant, and so does an unreadable row,
    // whose value list is empty.
    return m_model->rowValues(dataIndex).value(f);
}

qint64 GroupingGrid::currentRow() const
{
    return rowOf(m_view->currentIndex());
}

void GroupingGrid::setCurrentRow(qint64 row)
{
    // NoUpdate moves the current row without touching the selection.
    m_view->selectionModel()->setCurrentIndex(indexAt(row), QItemSelectionModel::NoUpdate);
}

bool GroupingGrid::isRowSelected(qint64 row) const
{
    const QModelIndex index = indexAt(row);
    return index.isValid() && m_view->selectionModel()->isRowSelected(index.row(), index.parent());
}

QList<QPair<qint64, qint64>> GroupingGrid::selectionRanges() const
{
    QList<QPair<qint64, qint64>> ranges;
    for (const QItemSelectionRange& range : m_view->selectionModel()->selection()) {
        const QModelIndex top = m_model->index(range.top(), 0, range.parent());
        // Ranges under collapsed groups have no flat row and are skipped; each Qt range is mapped
        // by its top row.
        const qint64 first = rowOf(top);
        if (first < 0)
            continue;
        ranges << qMakePair(first, first + (range.bottom() - range.top()));
    }
    // Sorted, then overlapping or adjacent ranges are joined: (0,2), (3,5), (8,9) become (0,5) and
    // (8,9).
    std::sort(ranges.begin(), ranges.end());
    QList<QPair<qint64, qint64>> merged;
    for (const auto& r : ranges) {
        if (!merged.isEmpty() && r.first <= merged.last().second + 1)
            merged.last().second = std::max(merged.last().second, r.second);
        else
            merged << r;
    }
    return merged;
}

void GroupingGrid::clearSelection()
{
    m_view->selectionModel()->clearSelection();
}

void GroupingGrid::addSelectionRange(qint64 first, qint64 last)
{
    if (first > last)
        std::swap(first, last);
    first = std::max<qint64>(first, 0);
    // Out-of-range ends are clamped; on an empty grid last becomes -1 and nothing is selected.
    last = std::min(last, rowCount() - 1);
    if (first > last)
        return;
    QItemSelection selection;
    const auto& s = segments();
    // The index of the last column, at least 0, so that whole rows are covered.
    const int lastColumn = std::max(0, columnCount() - 1);
    for (const Segment& seg : s) {
        const qint64 from = std::max(first, seg.start);
        const qint64 to = std::min(last, seg.start + seg.count - 1);
        if (from > to)
            continue;
        // A header segment is one row, selected across its columns; a data segment contributes
        // only the part of it inside [first, last].
        if (seg.header) {
            const QModelIndex index = m_model->indexOfNode(seg.node);
            selection.select(index, index.siblingAtColumn(lastColumn));
        } else {
            const QModelIndex parent = seg.node < 0 ? QModelIndex() : m_model->indexOfNode(seg.node);
            selection.select(m_model->index(int(from - seg.start), 0, parent),
                             m_model->index(int(to - seg.start), lastColumn, parent));
        }
    }
    m_view->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void GroupingGrid::selectDataRows(const QList<qint64>& dataIndexes)
{
    QList<qint64> sorted = dataIndexes;
    std::sort(sorted.begin(), sorted.end());
    QItemSelection selection;
    const int lastColumn = std::max(0, columnCount() - 1);
    int i = 0;
    while (i < sorted.size()) {
        const QModelIndex first = m_model->indexOfData(sorted.at(i));
        // Data rows with no index, such as those outside every shown group, are skipped.
        if (!first.isValid()) {
            ++i;
            continue;
        }
        // A run of consecutive data rows within one group is one range.
        int j = i;
        // For example, 4, 5, 6 and 9 in one group give two ranges: 4 to 6, and 9.
        while (j + 1 < sorted.size() && sorted.at(j + 1) == sorted.at(j) + 1 &&
               m_model->indexOfData(sorted.at(j + 1)).parent() == first.parent())
            ++j;
        const QModelIndex last = m_model->indexOfData(sorted.at(j), lastColumn);
        selection.select(first, last);
        i = j + 1;
    }
    m_view->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QList<qint64> GroupingGrid::selectedVisibleDataRows() const
{
    QList<qint64> result;
    for (const auto& range : selectionRanges()) {
        for (qint64 row = range.first; row <= range.second; ++row) {
            const qint64 data = dataIndexAt(row);
            // Header rows give -1 and are left out; each row is checked again because a merged
            // range can span rows that are not selected.
            if (data >= 0 && isRowSelected(row))
                result << data;
        }
    }
    return result;
}

QStringList GroupingGrid::keysOfDataRows(const QList<qint64>& dataIndexes) const
{
    QStringList keys;
    if (!m_source)
        return keys;
    int i = 0;
    while (i < dataIndexes.size()) {
        int j = i;
        // A run of consecutive indexes becomes a single keys call: 3, 4, 5, 9 asks keys(3, 3) and
        // then keys(9, 1); the keys come out in the order given.
        while (j + 1 < dataIndexes.size() && dataIndexes.at(j + 1) == dataIndexes.at(j) + 1)
            ++j;
        keys += m_source->keys(dataIndexes.at(i), j - i + 1);
        i = j + 1;
    }
    return keys;
}

QList<qint64> GroupingGrid::groupHeaderRows() const
{
    QList<qint64> rows;
    // The flat rows of the shown group headers, top to bottom.
    for (const Segment& seg : segments())
        if (seg.header)
            rows << seg.start;
    return rows;
}

void GroupingGrid::scrollToTop()
{
    m_view->scrollToTop();
}

int GroupingGrid::pagesRead() const
{
    return m_model->pagesRead();
}

void GroupingGrid::setCellTextHook(std::function<void(const QVariantList& row, int column, QString& text)> hook)
{
    m_model->cellText = std::move(hook);
}

void GroupingGrid::setRowBackgroundHook(std::function<QColor(const QVariantList& row)> hook)
{
    m_model->rowBackground = std::move(hook);
}

void GroupingGrid::setGroupTextHook(std::function<void(int column, QString& text)> hook)
{
    m_model->groupTextHook = std::move(hook);
}

void GroupingGrid::setCellPictureHook(std::function<QImage(const QVariantList& row, int column)> hook)
{
    m_model->cellPicture = std::move(hook);
}

bool GroupingGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        int code = key->key();
        emit keyPressed(code, key->modifiers());
        // false lets the view still handle the key after the signal.
        return false;
    }
    if (watched == m_view->viewport() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QString text;
        const qint64 row = rowOf(m_view->indexAt(help->pos()));
        // The hook fills the text; empty text hides any tooltip, and the event is consumed so the
        // view shows no tooltip of its own.
        if (row >= 0 && tooltipHook)
            tooltipHook(row, text);
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, m_view->viewport());
        return true;
    }
    // A caption measured in another font (the window sets its own after the columns) may no longer fit.
    if (watched == m_view->header() && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) {
        // false lets the header still process its font or style change.
        keepColumnsWide();
        return false;
    }
    if (watched == m_view->header()->viewport()) {
        QHeaderView* header = m_view->header();
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Only a left press arms a drag, and it records the section under the pointer.
            m_pressedSection =
                mouse->button() == Qt::LeftButton ? header->logicalIndexAt(mouse->position().toPoint()) : -1;
            m_pressPos = mouse->position().toPoint();
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint pos = mouse->position().toPoint();
            if (m_pressedSection >= 0 && (mouse->buttons() & Qt::LeftButton) &&
                (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance() &&
                (pos.y() < 0 || pos.y() > header->height())) {
                const int section = m_pressedSection;
                m_pressedSection = -1;
                // The drag takes the button's release: the header is told now that its press is over, at a
                // place with no section (so it is no click), or it would ignore every later press.
                const QPoint nowhere(header->length() - header->offset() + 1, pos.y());
                QMouseEvent release(QEvent::MouseButtonRelease, nowhere, header->viewport()->mapToGlobal(nowhere),
                                    Qt::LeftButton, Qt::NoButton, mouse->modifiers());
                QApplication::sendEvent(header->viewport(), &release);
                auto* mime = new QMimeData;
                mime->setData(QLatin1String(GroupByBox::kMimeType), m_columns.at(section).key.toUtf8());
                auto* drag = new QDrag(header);
                drag->setMimeData(mime);
                // exec blocks until the drop or cancel; the drag takes the mime data and is
                // parented to the header, so nothing is freed here.
                drag->exec(Qt::MoveAction);
                // The move is consumed so that the header sees no part of the drag.
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            // A release that no drag took disarms the press.
            m_pressedSection = -1;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace grid
