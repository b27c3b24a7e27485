/*
 * Keeps the log window's lines in memory and shows them in a list view. LogLines appends UTF-8
 * text into blocks of kBlockLines lines, each with the running end offset of every line, and
 * compresses a block once the next one starts, so every block but the last is packed. It also
 * keeps one unpacked block cached by serial for reads. LogLineModel puts those lines behind a
 * one-column model that announces inserts, removals and resets. LogListView watches the lines as
 * they come and go and keeps the widest one known, so every row is laid out that wide.
 */
#include "monitor/mainform/LogList.h"

#include <QByteArrayView>
#include <QEvent>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <algorithm>

// ---------------------------------------------------------------------------------------------------
// LogLines

namespace {

// The fastest zlib level: a full block is packed on the call road, and log text compresses well anyway.
constexpr int kPackLevel = 1;

} // namespace

// Every block before the last is full, so a row plus the lines already dropped from the first
// block gives the block and the line in it; a packed block is unpacked once into the cache, and a
// run of rows from one block reuses it.
QString LogLines::at(int row) const
{
    if (row < 0 || row >= m_count)
        return QString();
    const int position = row + m_removedFromFirst;
    const Block& block = m_blocks[static_cast<size_t>(position / kBlockLines)];
    return QString::fromUtf8(lineBytes(block, rawText(block), position % kBlockLines));
}

void LogLines::append(const QString& line)
{
    // A new block starts only when the last is full; the block it follows is packed then, so
    // appends always write into unpacked text.
    if (m_blocks.empty() || m_blocks.back().end.size() == kBlockLines) {
        if (!m_blocks.empty())
            pack(m_blocks.back());
        Block block;
        block.serial = ++m_nextSerial;
        block.end.reserve(kBlockLines);
        m_blocks.push_back(std::move(block));
    }
    Block& block = m_blocks.back();
    block.text += line.toUtf8();
    block.end.push_back(static_cast<quint32>(block.text.size()));
    ++m_count;
}

// Front lines are only counted off until the whole first block is spent; it is then dropped with
// its cache, and the next block's lines start at 0.
void LogLines::removeFirst()
{
    if (m_count == 0)
        return;
    --m_count;
    if (++m_removedFromFirst < static_cast<int>(m_blocks.front().end.size()))
        return;
    if (m_blocks.front().serial == m_unpackedSerial) {
        m_unpacked.clear();
        m_unpackedSerial = 0;
    }
    m_blocks.pop_front();
    m_removedFromFirst = 0;
}

bool LogLines::replace(int row, const QString& line)
{
    if (row < 0 || row >= m_count)
        return false;
    const int position = row + m_removedFromFirst;
    Block& block = m_blocks[static_cast<size_t>(position / kBlockLines)];
    const int index = position % kBlockLines;
    const QByteArray raw = rawText(block);
    const quint32 start = index == 0 ? 0 : block.end[static_cast<size_t>(index - 1)];
    const quint32 end = block.end[static_cast<size_t>(index)];
    const QByteArray bytes = line.toUtf8();
    QByteArray text = raw.left(start) + bytes + raw.mid(end);
    const qint64 shift = static_cast<qint64>(bytes.size()) - static_cast<qint64>(end - start);
    for (size_t i = static_cast<size_t>(index); i < block.end.size(); ++i)
        block.end[i] = static_cast<quint32>(block.end[i] + shift);
    // The cache holds the old text of this block, so it is dropped before any read can see it.
    if (block.serial == m_unpackedSerial) {
        m_unpacked.clear();
        m_unpackedSerial = 0;
    }
    block.text = std::move(text);
    // The rebuilt text is unpacked; the flag is cleared first because pack returns at once for a
    // block marked packed.
    if (block.packed) {
        block.packed = false;
        pack(block);
    }
    return true;
}

void LogLines::clear()
{
    m_blocks.clear();
    m_removedFromFirst = 0;
    m_count = 0;
    m_unpacked.clear();
    m_unpackedSerial = 0;
}

// Counts the reserved size of each block's text and offsets; the unpacked cache is not included.
qsizetype LogLines::heldBytes() const
{
    qsizetype bytes = 0;
    for (const Block& block : m_blocks)
        bytes += block.text.capacity() + static_cast<qsizetype>(block.end.capacity() * sizeof(quint32));
    return bytes;
}

// The reference to the cache holds only until a read of another packed block unpacks that one over
// it.
const QByteArray& LogLines::rawText(const Block& block) const
{
    if (!block.packed)
        return block.text;
    if (m_unpackedSerial != block.serial) {
        m_unpacked = qUncompress(block.text);
        m_unpackedSerial = block.serial;
    }
    return m_unpacked;
}

void LogLines::pack(Block& block)
{
    if (block.packed)
        return;
    block.text = qCompress(block.text, kPackLevel);
    // qCompress leaves room for the worst case; give back what the packed text does not use.
    block.text.squeeze();
    block.packed = true;
}

// A line's bytes run from the previous line's end (0 for the first) to its own end.
QByteArray LogLines::lineBytes(const Block& block, const QByteArray& raw, int index)
{
    const quint32 start = index == 0 ? 0 : block.end[static_cast<size_t>(index - 1)];
    const quint32 end = block.end[static_cast<size_t>(index)];
    return raw.mid(start, end - start);
}

// ---------------------------------------------------------------------------------------------------
// LogLineModel

int LogLineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_lines.count();
}

QVariant LogLineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.count())
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    return m_lines.at(index.row());
}

// The check comes before replace so that setting a line to the text it already has leaves its
// block packed as it is.
bool LogLineModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    const QString text = value.toString();
    // Unchanged lines stay as they are: rewriting one repacks its whole block.
    if (m_lines.at(index.row()) == text)
        return index.row() < m_lines.count();
    if (!m_lines.replace(index.row(), text))
        return false;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags LogLineModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// The row is announced before the line is stored, as views of the model need.
void LogLineModel::append(const QString& line)
{
    const int row = m_lines.count();
    beginInsertRows(QModelIndex(), row, row);
    m_lines.append(line);
    endInsertRows();
}

void LogLineModel::removeFirst()
{
    if (m_lines.count() == 0)
        return;
    beginRemoveRows(QModelIndex(), 0, 0);
    m_lines.removeFirst();
    endRemoveRows();
}

void LogLineModel::clear()
{
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

// ---------------------------------------------------------------------------------------------------
// LogListView

namespace {

// Lays every row out as wide as the widest line, as high as a line of text.
class LogLineDelegate : public QStyledItemDelegate
{
public:
    // A single-line row takes its width from the view's widest line, so the horizontal scroll bar
    // reaches the end of it.
    explicit LogLineDelegate(LogListView* view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(qMax(size.width(), m_view->rowWidth()));
        return size;
    }

private:
    LogListView* m_view;
};

} // namespace

LogListView::LogListView(QWidget* parent) : QListView(parent)
{
    setItemDelegate(new LogLineDelegate(this));
    // All rows have one size, so the view asks the delegate for one row and not for every line.
    setUniformItemSizes(true);
    setModel(&m_model);
    // With interval 0, a burst of appended lines is measured once, on the next turn of the event
    // loop.
    m_measureTimer.setSingleShot(true);
    m_measureTimer.setInterval(0);
    connect(&m_measureTimer, &QTimer::timeout, this, [this] { measureNewLines(); });
    // A line changed in place (the window's texts translated) may change the widest line.
    connect(&m_model, &QAbstractItemModel::dataChanged, this, [this] {
        remeasure();
        scheduleDelayedItemsLayout();
    });
}

int LogListView::count() const
{
    return m_model.lines().count();
}

QString LogListView::line(int row) const
{
    return m_model.lines().at(row);
}

// Lines are numbered from the first ever appended; m_appended is the next number, and a line's row
// is its number minus m_removed.
void LogListView::addLine(const QString& line)
{
    m_model.append(line);
    ++m_appended;
    if (!m_measureTimer.isActive())
        m_measureTimer.start();
}

void LogListView::removeFirst()
{
    if (count() == 0)
        return;
    // Only the front of m_widest can hold the oldest line, since entries stay in line order.
    if (!m_widest.empty() && m_widest.front().line == m_removed)
        m_widest.pop_front();
    ++m_removed;
    m_model.removeFirst();
}

void LogListView::clear()
{
    m_widest.clear();
    // The numbering goes on after a clear, so lines numbered before it count as removed and are
    // never measured.
    m_removed = m_appended;
    m_model.clear();
}

int LogListView::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void LogListView::setCurrentRow(int row)
{
    setCurrentIndex(m_model.index(row, 0));
}

bool LogListView::selectedLine(QString* text) const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !selectionModel() || !selectionModel()->isSelected(current))
        return false;
    *text = line(current.row());
    return true;
}

// Measures any lines still waiting first, so the width is right even before the timer has run.
int LogListView::rowWidth() const
{
    measureNewLines();
    return m_widest.empty() ? 0 : m_widest.front().width;
}

void LogListView::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        remeasure();
        scheduleDelayedItemsLayout();
    }
}

int LogListView::measure(const QString& line) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // As the delegate measures a row that holds this text.
    option.text = line;
    option.features |= QStyleOptionViewItem::HasDisplay;
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
}

void LogListView::pushWidth(quint64 line, int width) const
{
    while (!m_widest.empty() && m_widest.back().width <= width)
        m_widest.pop_back();
    m_widest.push_back({line, width});
}

void LogListView::measureNewLines() const
{
    // Lines removed before they were measured widen nothing.
    for (quint64 number = std::max(m_measured, m_removed); number < m_appended; ++number)
        pushWidth(number, measure(line(int(number - m_removed))));
    m_measured = m_appended;
}

// Numbers the present rows again from m_removed and measures each one, for after a font, style or
// text change.
void LogListView::remeasure()
{
    m_widest.clear();
    const int rows = count();
    m_appended = m_removed;
    for (int row = 0; row < rows; ++row)
        pushWidth(m_appended++, measure(line(row)));
    m_measured = m_appended;
}
