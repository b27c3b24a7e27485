#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QListView>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <vector>

// The log's lines, oldest first, held compactly: the program adds two lines per call and keeps tens of
// thousands, so a line costs its UTF-8 bytes, and every full block of lines but the newest is kept
// compressed (log lines repeat themselves a lot). Reading a line of a compressed block unpacks that block
// once; the view reads neighbouring lines, so the last unpacked block is kept.
class LogLines
{
public:
    // Lines per block: small enough to unpack quickly for a repaint, large enough to compress well.
    static constexpr int kBlockLines = 256;

    int count() const { return m_count; }
    QString at(int row) const;
    void append(const QString& line);
    void removeFirst();
    // Changes one line; false when the row does not exist.
    bool replace(int row, const QString& line);
    void clear();
    // The bytes the lines take (texts, compressed or not, and their offsets), for measuring.
    qsizetype heldBytes() const;

private:
    struct Block
    {
        quint64 serial = 0;
        QByteArray text;          // the lines one after another; compressed once the block is full
        std::vector<quint32> end; // where each line ends in the uncompressed text
        bool packed = false;
    };
    const QByteArray& rawText(const Block& block) const;
    void pack(Block& block);
    static QByteArray lineBytes(const Block& block, const QByteArray& raw, int index);

    std::deque<Block> m_blocks;
    int m_removedFromFirst = 0; // lines of the first block already removed
    int m_count = 0;
    quint64 m_nextSerial = 0;
    mutable quint64 m_unpackedSerial = 0;
    mutable QByteArray m_unpacked;
};

// The lines as a list model of one column; lines are plain, selectable text.
class LogLineModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const LogLines& lines() const { return m_lines; }
    void append(const QString& line);
    void removeFirst();
    void clear();

private:
    LogLines m_lines;
};

// The main window's log list. Every row has the height of one line and the width of the widest line
// held, so the list lays out without measuring each line and scrolls sideways to the end of the longest.
class LogListView : public QListView
{
    Q_OBJECT

public:
    explicit LogListView(QWidget* parent = nullptr);

    int count() const;
    QString line(int row) const;
    void addLine(const QString& line);
    void removeFirst();
    void clear();
    int currentRow() const;
    void setCurrentRow(int row);
    // The text of the current row when it is selected; empty when nothing is.
    bool selectedLine(QString* text) const;

    LogLineModel& lineModel() { return m_model; }
    const LogLineModel& lineModel() const { return m_model; }
    // The width every row is laid out with: that of the widest line held.
    int rowWidth() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    int measure(const QString& line) const;
    void pushWidth(quint64 line, int width) const;
    // Measures the lines added since the last measuring: a new line is measured when the list lays out,
    // or just after the event that added it, never while the call that logged it goes on.
    void measureNewLines() const;
    void remeasure();

    LogLineModel m_model;
    // Widths of the lines held, only those that no later line is as wide as: the front is the widest
    // line, and it leaves when that line is removed as the oldest.
    struct Width
    {
        quint64 line;
        int width;
    };
    mutable std::deque<Width> m_widest;
    QTimer m_measureTimer;
    quint64 m_appended = 0;         // lines ever added, the number of the next one
    quint64 m_removed = 0;          // lines removed from the front (or cleared)
    mutable quint64 m_measured = 0; // lines from here on (to m_appended) are not measured yet
};
