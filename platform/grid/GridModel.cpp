/*
 * Presents rows from a RowSource as a Qt item model, either flat or nested under group rows. reset
 * reads the source's fields, row count and leaf group spans, then builds a tree of nodes whose
 * offsets map a leaf's rows to positions in the source. Data rows are read lazily in fixed-size
 * pages held in a small cache. Each index carries a scattered id that records whether it is a
 * group row and which node it belongs to, so index, parent, rowCount and data work from the id
 * alone. Shown text, pictures and backgrounds pass through optional hooks.
 */
#include "platform/grid/GridModel.h"

#include "platform/ansi/PlainText.h"
#include "platform/grid/RowSource.h"

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QTime>
#include <algorithm>

namespace grid {

namespace {

// An item's id is its node's number and whether it is a group row, scattered over all bits. A view keeps
// its expanded and spanned group rows as persistent indexes in a hash whose key is the row plus the id;
// ids in a narrow band packed those keys into one long probe run that every row of a layout walked
// (minutes to expand 100,000 grouped calls). Multiplying by an odd constant and swapping the halves is
// undone exactly by the reverse steps.
static_assert(sizeof(quintptr) == 8, "item ids are scattered over 64 bits");
constexpr quintptr kScatter = 0x9E3779B97F4A7C15ULL;

// Finds the inverse of an odd number modulo 2^64 by Newton steps: the correct low bits go 3, 6,
// 12, 24, 48, 96, so five steps cover all 64.
constexpr quintptr inverseOf(quintptr odd)
{
    quintptr x = odd; // right in its lowest 3 bits; each step doubles that
    for (int i = 0; i < 5; ++i)
        x *= 2 - odd * x;
    return x;
}
constexpr quintptr kGather = inverseOf(kScatter);
static_assert(kScatter * kGather == 1, "the scattering of ids is undone exactly");

// Multiplying by an odd constant is a bijection on 64 bits, and swapping the halves is its own
// inverse, so each plain value maps to exactly one id; zero maps to zero.
constexpr quintptr scatter(quintptr plain)
{
    const quintptr v = plain * kScatter;
    return (v << 32) | (v >> 32);
}

constexpr quintptr gather(quintptr id)
{
    return ((id << 32) | (id >> 32)) * kGather;
}

// Group rows carry an odd plain value and data rows an even one. Adding one lets node -1, the root
// of an ungrouped list, encode as plain 0. Example: node 4 gives plain 11, and nodeOf takes back
// 11 / 2 - 1 = 4.
quintptr groupId(int node)
{
    return scatter(quintptr(node + 1) * 2 + 1);
}

// A data row's id names the leaf node it sits under, not the row itself; its place in that leaf is
// the index's row.
quintptr dataId(int parentNode)
{
    return scatter(quintptr(parentNode + 1) * 2);
}

// Reads only the first ten characters, so any time after the date is ignored.
QDate readDate(const QString& text)
{
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
}

// Drops a leading date when a T or space follows it, keeps eight characters, and tries seconds
// before minutes. Example: 2024-03-05 07:08:09.250 becomes 07:08:09, while 07:08 fails the seconds
// form and is read as HH:mm.
QTime readTime(const QString& text)
{
    QString t = text.trimmed();
    if (t.size() > 10 && (t.at(10) == QLatin1Char('T') || t.at(10) == QLatin1Char(' ')))
        t = t.mid(11);
    t = t.left(8);
    QTime time = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
    if (!time.isValid())
        time = QTime::fromString(t.left(5), QStringLiteral("HH:mm"));
    return time;
}

} // namespace

GridModel::GridModel(QObject* parent) : QAbstractItemModel(parent) {}

// Null and unreadable values give an empty string. Boolean and picture columns show nothing here,
// because their check marks and pictures come through other roles.
QString GridModel::formatValue(ColumnType type, const QVariant& value)
{
    if (value.isNull())
        return QString();
    const QString text = value.toString();
    const QLocale locale;
    switch (type) {
    case ColumnType::Date: {
        const QDate d = readDate(text);
        if (!d.isValid())
            return QString();
        // Text longer than a date that carries a readable time shows date and time; otherwise only
        // the day is shown.
        if (text.size() > 10) {
            const QTime t = readTime(text);
            if (t.isValid())
                return locale.toString(QDateTime(d, t), QLocale::ShortFormat);
        }
        return locale.toString(d, QLocale::ShortFormat);
    }
    case ColumnType::DateTime: {
        const QDate d = readDate(text);
        const QTime t = readTime(text);
        if (!d.isValid())
            return QString();
        return t.isValid() ? locale.toString(QDateTime(d, t), QLocale::ShortFormat)
                           : locale.toString(d, QLocale::ShortFormat);
    }
    case ColumnType::Time: {
        const QTime t = readTime(text);
        return t.isValid() ? locale.toString(t, QStringLiteral("HH:mm:ss")) : QString();
    }
    case ColumnType::Boolean:
    case ColumnType::Picture:
        return QString();
    case ColumnType::Integer:
    case ColumnType::Number:
    case ColumnType::Text:
        break;
    }
    return text;
}

// Drops the source and every cached structure inside a model reset; the column list is kept.
void GridModel::clear()
{
    beginResetModel();
    m_source.reset();
    m_fields.clear();
    m_groupColumns.clear();
    m_nodes.clear();
    m_top.clear();
    m_leaves.clear();
    m_dataCount = 0;
    m_pages.clear();
    m_pageAge.clear();
    m_pagesRead = 0;
    endResetModel();
}

void GridModel::reset(std::shared_ptr<RowSource> source, const QList<int>& groupColumns)
{
    // Everything is read before the model changes, so a failing source leaves the old rows in place.
    const QStringList fields = source->fields();
    const qint64 count = source->rowCount();
    QList<GroupSpan> spans;
    if (!groupColumns.isEmpty())
        spans = source->groups();

    beginResetModel();
    m_source = std::move(source);
    m_fields = fields;
    m_groupColumns = groupColumns;
    m_nodes.clear();
    m_top.clear();
    m_leaves.clear();
    m_pages.clear();
    m_pageAge.clear();
    m_pagesRead = 0;
    m_dataCount = count;

    // Nested groups from the leaf spans: a new node at a level whenever its value or any value above it
    // changes.
    const int levels = int(groupColumns.size());
    // open holds, for each level, the node currently being filled. A span extends those nodes
    // unless some level's value differs; from that level down, every level gets a new node.
    // Example with two levels: spans (A, x, 2), (A, y, 3), (B, x, 1) give A at offset 0 with 5
    // rows, Ax at 0, Ay at 2, B at 5 with 1, and Bx at 5.
    QList<int> open(levels, -1);
    qint64 offset = 0;
    for (const GroupSpan& span : spans) {
        bool changed = false;
        for (int level = 0; level < levels; ++level) {
            // A span with fewer values than levels groups the missing ones under a null value.
            const QVariant v = level < span.values.size() ? span.values.at(level) : QVariant();
            if (!changed && open[level] >= 0 && m_nodes[open[level]].value == v)
                continue;
            changed = true;
            Node node;
            node.level = level;
            node.value = v;
            node.offset = offset;
            node.parent = level == 0 ? -1 : open[level - 1];
            const int id = int(m_nodes.size());
            if (node.parent < 0) {
                node.row = int(m_top.size());
                m_top << id;
            } else {
                node.row = int(m_nodes[node.parent].children.size());
                m_nodes[node.parent].children << id;
            }
            m_nodes << node;
            open[level] = id;
            // Leaves are appended in offset order, which the binary search in indexOfData relies
            // on.
            if (level == levels - 1)
                m_leaves << id;
        }
        // Every node on the open path counts the span's rows, so a group's count includes all its
        // descendants.
        for (int level = 0; level < levels; ++level)
            m_nodes[open[level]].count += span.count;
        offset += span.count;
    }
    endResetModel();
}

int GridModel::nodeOf(const QModelIndex& index)
{
    if (!index.isValid())
        return -1;
    return int(gather(index.internalId()) / 2) - 1;
}

bool GridModel::isGroupRow(const QModelIndex& index) const
{
    return index.isValid() && (gather(index.internalId()) & 1);
}

qint64 GridModel::dataIndex(const QModelIndex& index) const
{
    if (!index.isValid() || isGroupRow(index))
        return -1;
    const int node = nodeOf(index);
    return (node < 0 ? 0 : m_nodes[node].offset) + index.row();
}

// Finds by binary search the last leaf that starts at or before the data index. Example: with leaf
// offsets 0, 2 and 5, data index 3 lands in the leaf at 2 as row 1.
QModelIndex GridModel::indexOfData(qint64 dataIndex, int column) const
{
    if (dataIndex < 0 || dataIndex >= m_dataCount)
        return QModelIndex();
    if (!grouped())
        return createIndex(int(dataIndex), column, dataId(-1));
    const auto it = std::upper_bound(m_leaves.begin(), m_leaves.end(), dataIndex,
                                     [this](qint64 v, int leaf) { return v < m_nodes[leaf].offset; });
    if (it == m_leaves.begin())
        return QModelIndex();
    const int leaf = *(it - 1);
    return createIndex(int(dataIndex - m_nodes[leaf].offset), column, dataId(leaf));
}

QModelIndex GridModel::indexOfNode(int node, int column) const
{
    if (node < 0 || node >= m_nodes.size())
        return QModelIndex();
    return createIndex(m_nodes[node].row, column, groupId(node));
}

// Returns the cached row for a data index, reading its whole page on a miss: index 2 * kPageSize +
// 5 is page 2, position 5. m_pageAge lists page numbers oldest first, and every call moves its
// page to the end.
const QVariantList* GridModel::page(qint64 dataIndex) const
{
    if (!m_source || dataIndex < 0 || dataIndex >= m_dataCount)
        return nullptr;
    const qint64 number = dataIndex / kPageSize;
    auto it = m_pages.find(number);
    if (it == m_pages.end()) {
        QList<QVariantList> rows;
        try {
            rows = m_source->rows(number * kPageSize, kPageSize);
        } catch (...) {
            // A page that cannot be read shows empty rows; the next paint tries again.
            return nullptr;
        }
        ++m_pagesRead;
        // When the cache is full, the least recently used page is dropped before the new one is
        // added.
        if (m_pages.size() >= kPagesKept && !m_pageAge.isEmpty())
            m_pages.remove(m_pageAge.takeFirst());
        it = m_pages.insert(number, rows);
    }
    m_pageAge.removeOne(number);
    m_pageAge << number;
    const qint64 inPage = dataIndex - number * kPageSize;
    return inPage < it->size() ? &it->at(inPage) : nullptr;
}

// Gives the data indexes held in cached pages, in ascending order, counting only the rows the
// source returned.
QList<qint64> GridModel::loadedDataRows() const
{
    QList<qint64> pages = m_pages.keys();
    std::sort(pages.begin(), pages.end());
    QList<qint64> rows;
    for (const qint64 number : pages) {
        const qint64 first = number * kPageSize;
        const qsizetype read = m_pages.constFind(number)->size();
        for (qsizetype i = 0; i < read; ++i)
            rows << first + i;
    }
    return rows;
}

// Asks the source for the next row whose shown text in a column contains the text. It passes the
// starting row's key and the group paths to skip, and returns a data index or -1.
qint64 GridModel::findText(int column, const QString& text, qint64 from, bool skipFrom,
                           const QList<int>& hiddenNodes) const
{
    if (!m_source || text.isEmpty() || !m_columns || column < 0 || column >= m_columns->size())
        return -1;
    const GridColumn& c = m_columns->at(column);
    // Booleans show a check mark and pictures a picture: no text to find.
    if (c.type == ColumnType::Boolean || c.type == ColumnType::Picture)
        return -1;
    const int field = fieldIndex(column);
    int key = -1;
    for (int i = 0; key < 0 && i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(m_source->keyField(), Qt::CaseInsensitive) == 0)
            key = i;
    if (field < 0 || key < 0)
        return -1;
    TextSearch search;
    search.field = m_fields.at(field);
    search.text = text;
    search.skipFrom = skipFrom;
    if (from >= 0) {
        // The row the search starts at is the current one, on a page already read.
        const QVariantList* row = page(from);
        if (!row || key >= row->size())
            return -1;
        search.fromKey = row->at(key);
    }
    // A bound field's values are shown as stored, dates and times in the user's format; an unbound one's as its
    // source says.
    if (!c.field.isEmpty())
        search.shownAs = c.type;
    // Each hidden node becomes its chain of values from the top level down, since prepending while
    // walking to the parent gives that order.
    for (const int node : hiddenNodes) {
        QVariantList path;
        for (int n = node; n >= 0 && n < m_nodes.size(); n = m_nodes[n].parent)
            path.prepend(m_nodes[n].value);
        search.hiddenGroups << path;
    }
    try {
        const qint64 found = m_source->findText(search);
        return found < m_dataCount ? found : -1;
    } catch (...) {
        // A source that cannot answer moves nothing; the list stays as it was.
        return -1;
    }
}

QVariantList GridModel::rowValues(qint64 dataIndex) const
{
    const QVariantList* row = page(dataIndex);
    return row ? *row : QVariantList();
}

// Uses the same name as orderField (the field, or else the key) and compares it without case;
// gives -1 when the source has no such field.
int GridModel::fieldIndex(int column) const
{
    if (!m_columns || column < 0 || column >= m_columns->size())
        return -1;
    const GridColumn& c = m_columns->at(column);
    const QString name = c.field.isEmpty() ? c.key : c.field;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Gives the stored value, not the shown text. Group rows answer only in column 0 or in their own
// group column.
QVariant GridModel::value(const QModelIndex& index, int column) const
{
    if (!index.isValid())
        return QVariant();
    if (isGroupRow(index)) {
        const Node& node = m_nodes[nodeOf(index)];
        if (column == 0 || (node.level < m_groupColumns.size() && column == m_groupColumns.at(node.level)))
            return groupText(index);
        return QVariant();
    }
    const int field = fieldIndex(column);
    if (field < 0)
        return QVariant();
    const QVariantList* row = page(dataIndex(index));
    return row && field < row->size() ? row->at(field) : QVariant();
}

// Formats a group's value by the type of the column grouped at its level, then lets groupTextHook
// rewrite it. A level without a valid column gives the raw value as text.
QString GridModel::groupText(const QModelIndex& index) const
{
    if (!isGroupRow(index) || !m_columns)
        return QString();
    const Node& node = m_nodes[nodeOf(index)];
    const int column = m_groupColumns.value(node.level, -1);
    if (column < 0 || column >= m_columns->size())
        return node.value.toString();
    QString text = formatValue(m_columns->at(column).type, node.value);
    if (groupTextHook)
        groupTextHook(column, text);
    return text;
}

// At the top level, rows are data rows when ungrouped and top groups when grouped. Under a group
// come its child groups, or its data rows when it is a leaf. A data row has no children.
QModelIndex GridModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return QModelIndex();
    if (!parent.isValid()) {
        if (!grouped())
            return row < m_dataCount ? createIndex(row, column, dataId(-1)) : QModelIndex();
        return row < m_top.size() ? createIndex(row, column, groupId(m_top.at(row))) : QModelIndex();
    }
    if (!isGroupRow(parent))
        return QModelIndex();
    const Node& node = m_nodes[nodeOf(parent)];
    if (!node.children.isEmpty())
        return row < node.children.size() ? createIndex(row, column, groupId(node.children.at(row))) : QModelIndex();
    return row < node.count ? createIndex(row, column, dataId(nodeOf(parent))) : QModelIndex();
}

QModelIndex GridModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return QModelIndex();
    const int node = nodeOf(child);
    // A data row's parent is the leaf named in its id; a group row's parent is the node's stored
    // parent. Parents are made in column 0, the only column where rowCount gives children.
    const int parentNode = isGroupRow(child) ? m_nodes[node].parent : node;
    if (parentNode < 0)
        return QModelIndex();
    return createIndex(m_nodes[parentNode].row, 0, groupId(parentNode));
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return grouped() ? int(m_top.size()) : int(m_dataCount);
    if (parent.column() > 0 || !isGroupRow(parent))
        return 0;
    const Node& node = m_nodes[nodeOf(parent)];
    return node.children.isEmpty() ? int(node.count) : int(node.children.size());
}

int GridModel::columnCount(const QModelIndex&) const
{
    return m_columns ? int(m_columns->size()) : 0;
}

bool GridModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return rowCount() > 0;
    return isGroupRow(parent) && parent.column() == 0;
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_columns)
        return QVariant();
    const int column = index.column();
    // In picture columns with a set height, each row is that tall plus both margins, whatever the
    // row holds.
    if (role == Qt::SizeHintRole) {
        const GridColumn& c = m_columns->at(column);
        if (c.type != ColumnType::Picture || c.pictureHeight <= 0)
            return QVariant();
        return QSize(c.width, c.pictureHeight + 2 * kPictureMargin);
    }
    if (isGroupRow(index)) {
        // Group rows read "Caption: value (count)" in column 0 and in m_groupTextColumn, in bold.
        if (role == Qt::DisplayRole && (column == 0 || column == m_groupTextColumn)) {
            const Node& node = m_nodes[nodeOf(index)];
            const int groupColumn = m_groupColumns.value(node.level, -1);
            const QString caption = groupColumn >= 0 ? m_columns->at(groupColumn).caption : QString();
            // The value comes from outside (a caller's name): isolated, so that it never turns the count.
            return caption + QStringLiteral(": ") + plaintext::isolated(groupText(index)) + QStringLiteral(" (") +
                   QString::number(node.count) + QLatin1Char(')');
        }
        if (role == Qt::FontRole) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return QVariant();
    }
    const bool pictureCell =
        role == Qt::DecorationRole && cellPicture && m_columns->at(column).type == ColumnType::Picture;
    // Data rows answer only display, check state and background, and pictures in picture columns
    // when cellPicture is set. Other roles return before any page is read.
    if (role != Qt::DisplayRole && role != Qt::CheckStateRole && role != Qt::BackgroundRole && !pictureCell)
        return QVariant();
    const QVariantList* row = page(dataIndex(index));
    if (!row)
        return QVariant();
    if (pictureCell) {
        const QImage picture = cellPicture(*row, column);
        return picture.isNull() ? QVariant() : QVariant(picture);
    }
    if (role == Qt::BackgroundRole) {
        // A row the hook leaves alone keeps the list's own background: an invalid colour handed on would be
        // painted as a black brush.
        const QColor background = rowBackground ? rowBackground(*row) : QColor();
        return background.isValid() ? QVariant(background) : QVariant();
    }
    const GridColumn& c = m_columns->at(column);
    const int field = fieldIndex(column);
    const QVariant v = field >= 0 && field < row->size() ? row->at(field) : QVariant();
    // A Boolean column is checked for any non-zero number. It shows no box for null or non-numeric
    // values, and other column types never show one.
    if (role == Qt::CheckStateRole) {
        if (c.type != ColumnType::Boolean || v.isNull())
            return QVariant();
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (!ok)
            return QVariant();
        return n != 0 ? Qt::Checked : Qt::Unchecked;
    }
    // Unbound columns start empty and are filled only by the cellText hook, which may also rewrite
    // a bound column's formatted text.
    QString text = c.field.isEmpty() ? QString() : formatValue(c.type, v);
    if (cellText)
        cellText(*row, column, text);
    return text;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !m_columns || section < 0 ||
        section >= m_columns->size())
        return QVariant();
    return m_columns->at(section).caption;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The list only reads: no cell is editable, check marks included.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace grid
