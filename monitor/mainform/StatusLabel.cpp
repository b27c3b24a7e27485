/*
 * A label that elides its text on the right, on a single line, instead of widening the window. A
 * cut text shows whole in its tooltip unless an explicit tooltip has been set.
 */
#include "monitor/mainform/StatusLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

StatusLabel::StatusLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QSize StatusLabel::minimumSizeHint() const
{
    // Room for the ellipsis alone; the height of one line, as the label has it.
    const QMargins around = contentsMargins();
    // U+2026 is the ellipsis character.
    return QSize(fontMetrics().horizontalAdvance(QChar(0x2026)) + around.left() + around.right() + 2 * margin(),
                 QLabel::minimumSizeHint().height());
}

QString StatusLabel::shownText() const
{
    const int room = contentsRect().width() - 2 * margin();
    // Margins wider than the label would give a negative room; it is clamped to 0.
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(room, 0));
}

bool StatusLabel::isCut() const
{
    return shownText() != text();
}

bool StatusLabel::event(QEvent* event)
{
    // A cut status shows whole as the tooltip; one shown whole needs none.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (isCut())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // Returning true marks the tooltip event as handled, so QLabel shows no tooltip of its
        // own.
        return true;
    }
    return QLabel::event(event);
}

void StatusLabel::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    // A text that fits is painted by QLabel as usual; only a cut text is painted by hand, because
    // QLabel would draw the full text.
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}
