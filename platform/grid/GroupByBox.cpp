/*
 * Builds the group-by strip. The strip is a prompt label and a trailing stretch, and one chip per
 * grouped column is inserted between them. setGroups rebuilds every chip from scratch on each
 * call. Chip clicks are turned into signals that carry the column key, and so are drops of data in
 * the grid's column MIME type. The owning grid acts on those signals and then hands the new group
 * list back through setGroups.
 */
#include "platform/grid/GroupByBox.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>

namespace grid {

GroupByBox::GroupByBox(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("groupByBox"));
    setFrameShape(QFrame::StyledPanel);
    setAcceptDrops(true);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(4, 2, 4, 2);
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("lblGroupByPrompt"));
    m_prompt->setForegroundRole(QPalette::PlaceholderText);
    m_layout->addWidget(m_prompt);
    // The stretch stays last, so chips inserted from position 1 on sit between the prompt and it,
    // packed to the left.
    m_layout->addStretch(1);
}

void GroupByBox::setPrompt(const QString& text)
{
    m_prompt->setText(text);
}

QString GroupByBox::prompt() const
{
    return m_prompt->text();
}

void GroupByBox::setGroups(const QStringList& keys, const QStringList& captions, const QList<bool>& descending)
{
    // deleteLater rather than delete: the grid rebuilds the strip on every grouping change, so
    // this can run from inside a chip button's own clicked signal, and that button must outlive
    // the call.
    for (QWidget* chip : m_chips)
        chip->deleteLater();
    m_chips.clear();
    // The prompt shows only while nothing is grouped.
    m_prompt->setVisible(keys.isEmpty());
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys.at(i);
        auto* chip = new QWidget(this);
        chip->setObjectName(QStringLiteral("group_") + key);
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* order = new QToolButton(chip);
        order->setObjectName(QStringLiteral("order"));
        // A missing caption gives an empty text, and a missing order flag gives the ascending
        // arrow, because QList::value falls back to a default past the end.
        order->setText(captions.value(i) +
                       (descending.value(i) ? QStringLiteral(" \u25BC") : QStringLiteral(" \u25B2")));
        auto* remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("remove"));
        remove->setText(QStringLiteral("\u00D7"));
        row->addWidget(order);
        row->addWidget(remove);
        // The key is captured by value, so each chip reports its own column for as long as it
        // lives.
        connect(order, &QToolButton::clicked, this, [this, key] { emit groupToggled(key); });
        connect(remove, &QToolButton::clicked, this, [this, key] { emit groupRemoved(key); });
        // Position 0 is the prompt, so chip i goes at i + 1, ahead of the stretch; with two chips
        // already placed, the next goes at 3.
        m_layout->insertWidget(int(m_chips.size()) + 1, chip);
        m_chips << chip;
    }
}

void GroupByBox::dragEnterEvent(QDragEnterEvent* event)
{
    // Drags without the column format are left ignored, so the strip shows no drop for them.
    if (event->mimeData()->hasFormat(QLatin1String(kMimeType)))
        event->acceptProposedAction();
}

void GroupByBox::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasFormat(QLatin1String(kMimeType)))
        return;
    event->acceptProposedAction();
    // The payload is the column key, written as UTF-8 by GroupingGrid's header drag.
    emit groupRequested(QString::fromUtf8(event->mimeData()->data(QLatin1String(kMimeType))));
}

} // namespace grid
