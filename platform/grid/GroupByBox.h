#pragma once

#include <QFrame>
#include <QStringList>

class QHBoxLayout;
class QLabel;

namespace grid {

// The strip above the grid where a column header is dropped to group by that column. It shows its prompt
// while nothing is grouped and one button per grouped column otherwise: a click turns the group's order,
// the small cross beside it ends the grouping by that column.
class GroupByBox : public QFrame
{
    Q_OBJECT
public:
    static inline const char* kMimeType = "application/x-calindo-grid-column";

    explicit GroupByBox(QWidget* parent = nullptr);

    void setPrompt(const QString& text);
    QString prompt() const;
    // Captions with the order shown beside them ("▲", "▼"), one per group in order.
    void setGroups(const QStringList& keys, const QStringList& captions, const QList<bool>& descending);

signals:
    void groupRequested(const QString& key);
    void groupToggled(const QString& key);
    void groupRemoved(const QString& key);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QHBoxLayout* m_layout = nullptr;
    QLabel* m_prompt = nullptr;
    QList<QWidget*> m_chips;
};

} // namespace grid
