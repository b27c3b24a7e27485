/*
 * A tooltip window that follows one tool widget through an event filter. Hover and move events
 * restart the single-shot initial timer, whose timeout pops the window up at a position clamped to
 * the tool's screen; the auto-pop timer then hides it again. Leaving, clicking, scrolling or
 * hiding the tool hides it at once. Every setter stores its value and calls applyLook, which
 * pushes colours, title, icon and text into the labels. paintEvent draws either a plain frame or a
 * rounded balloon with a tail.
 */
#include "common/TooltipWindow.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Balloon geometry in pixels: the tail rises TailHeight above the body, starts TailInset from the
// left edge and is TailWidth wide; placement uses the same numbers so the tail's tip meets the
// cursor.
constexpr int TailHeight = 12;
constexpr int TailWidth = 16;
constexpr int TailInset = 16;
constexpr int Radius = 8;

QString plainLines(QString text)
{
    // CRLF is replaced first, then any lone CR, so "\r\n" becomes one line break, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

TooltipWindow::TooltipWindow(bool balloon)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_balloon(balloon)
{
    setObjectName("TooltipWindow");
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (m_balloon)
        setAttribute(Qt::WA_TranslucentBackground);

    // Colours start from the palette's tooltip roles until setTipTextColor or setTipBkColor
    // replaces them.
    m_textColor = palette().color(QPalette::ToolTipText);
    m_backColor = palette().color(QPalette::ToolTipBase);

    m_iconLabel = new QLabel(this);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setTextFormat(Qt::PlainText);
    QFont bold = m_titleLabel->font();
    bold.setBold(true);
    m_titleLabel->setFont(bold);
    m_textLabel = new QLabel(this);
    // Texts are shown as they are: no markup, no mnemonics.
    m_textLabel->setTextFormat(Qt::PlainText);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(m_iconLabel);
    titleRow->addWidget(m_titleLabel, 1);
    auto* column = new QVBoxLayout(this);
    // SetFixedSize makes the window's size follow the labels' size hints, so adjustSize in popUp
    // fits the current text.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setSpacing(4);
    if (m_balloon)
        column->setContentsMargins(10, 8 + TailHeight, 10, 8);
    else
        column->setContentsMargins(4, 2, 4, 2);
    column->addLayout(titleRow);
    column->addWidget(m_textLabel);

    m_initial.setSingleShot(true);
    m_autoPop.setSingleShot(true);
    connect(&m_initial, &QTimer::timeout, this, &TooltipWindow::popUp);
    // A tip that hides by timeout is marked popped out, so further moves on the tool do not bring
    // it back until a Leave clears the flag.
    connect(&m_autoPop, &QTimer::timeout, this, [this] {
        m_poppedOut = true;
        popDown();
    });
    applyLook();
}

TooltipWindow::~TooltipWindow()
{
    // m_tool is a QPointer, so a tool already destroyed reads as null and is left alone.
    if (m_tool)
        m_tool->removeEventFilter(this);
}

void TooltipWindow::addTool(QWidget* tool, bool centerTip, const QString& text)
{
    // Only one tool at a time: the filter moves from the previous tool to the new one, and a null
    // tool leaves nothing watched.
    if (m_tool)
        m_tool->removeEventFilter(this);
    m_tool = tool;
    m_centerTip = centerTip;
    m_text = text;
    if (m_tool) {
        // WA_Hover makes the tool send HoverEnter and HoverMove, which the filter uses to restart
        // the delay.
        m_tool->setAttribute(Qt::WA_Hover);
        m_tool->installEventFilter(this);
        connect(m_tool, &QObject::destroyed, this, &TooltipWindow::popDown);
    }
    applyLook();
}

void TooltipWindow::setTitle(int icon, const QString& title)
{
    m_titleIcon = icon;
    m_title = title;
    applyLook();
}

void TooltipWindow::setTipTextColor(const QColor& color)
{
    m_textColor = color;
    applyLook();
}

void TooltipWindow::setTipBkColor(const QColor& color)
{
    m_backColor = color;
    applyLook();
}

void TooltipWindow::setDelayTime(DelayKind which, int milliseconds)
{
    // Negative times become 0; the auto-pop time counts from the moment the tip is shown.
    const int ms = qMax(0, milliseconds);
    if (which == TTDT_AUTOPOP)
        m_autoPop.setInterval(ms);
    else if (which == TTDT_INITIAL)
        m_initial.setInterval(ms);
}

void TooltipWindow::setMaxTipWidth(int width)
{
    m_maxTipWidth = width;
    applyLook();
}

void TooltipWindow::updateTipText(const QString& text)
{
    m_text = text;
    applyLook();
    // Emptying the text hides a visible tip, matching popUp, which refuses to show empty text.
    if (isVisible() && m_text.isEmpty())
        popDown();
}

bool TooltipWindow::titleShown() const
{
    return !m_title.isEmpty();
}

void TooltipWindow::applyLook()
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, m_textColor);
    pal.setColor(QPalette::Window, m_backColor);
    m_titleLabel->setPalette(pal);
    m_textLabel->setPalette(pal);

    // An icon only ever stands beside a title.
    QStyle::StandardPixmap standard = QStyle::SP_CustomBase;
    switch (m_titleIcon) {
    case TTI_INFO:
        standard = QStyle::SP_MessageBoxInformation;
        break;
    case TTI_WARNING:
        standard = QStyle::SP_MessageBoxWarning;
        break;
    case TTI_ERROR:
        standard = QStyle::SP_MessageBoxCritical;
        break;
    default:
        break;
    }
    // TTI_NONE or any unlisted number stays SP_CustomBase and shows no icon.
    if (titleShown() && standard != QStyle::SP_CustomBase) {
        m_iconLabel->setPixmap(style()->standardIcon(standard).pixmap(16, 16));
        m_iconLabel->show();
    } else {
        m_iconLabel->clear();
        m_iconLabel->hide();
    }
    m_titleLabel->setText(m_title);
    m_titleLabel->setVisible(titleShown());

    m_textLabel->setText(plainLines(m_text));
    // Only a width of 0 or more is applied to the text label.
    if (m_maxTipWidth >= 0)
        m_textLabel->setMaximumWidth(qMin(m_maxTipWidth, QWIDGETSIZE_MAX));
    update();
}

bool TooltipWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tool) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::MouseMove:
            // The mouse must come to rest: every move before the tip is up starts the delay again.
            if (!isVisible() && !m_poppedOut)
                m_initial.start();
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
            // Leaving clears m_poppedOut, re-arming the tip for the next visit.
            m_poppedOut = false;
            popDown();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::Hide:
            popDown();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TooltipWindow::popUp()
{
    // A destroyed tool or an empty text means no tip, even when the timer fires.
    if (!m_tool || m_text.isEmpty())
        return;
    // The size is fixed before placement so the clamping below works with the final width and
    // height.
    adjustSize();
    move(placement());
    show();
    m_autoPop.start();
}

void TooltipWindow::popDown()
{
    m_initial.stop();
    m_autoPop.stop();
    hide();
}

QPoint TooltipWindow::placement() const
{
    QPoint at;
    if (m_centerTip && m_tool) {
        // Centred below the tool.
        const QRect toolRect(m_tool->mapToGlobal(QPoint(0, 0)), m_tool->size());
        // bottom() + 1 is the first pixel row below the tool.
        at = QPoint(toolRect.center().x() - width() / 2, toolRect.bottom() + 1);
    } else if (m_balloon) {
        // The tail points at the mouse.
        const QPoint cursor = QCursor::pos();
        // The tail's tip lies TailInset + TailWidth / 2 = 24 px from the window's left edge and at
        // its top, so shifting left by 24 puts it on the cursor.
        at = QPoint(cursor.x() - TailInset - TailWidth / 2, cursor.y());
    } else {
        // Plain tips sit 20 px below the cursor.
        at = QCursor::pos() + QPoint(0, 20);
    }
    const QScreen* screen = m_tool ? m_tool->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // qMax keeps the upper bound at or above the lower one, so a tip larger than the screen
        // sticks to the left or top edge. Example: area x 0..1919, tip 300 wide, x 1800 becomes
        // 1620.
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - width() + 1)));
        at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() - height() + 1)));
    }
    return at;
}

void TooltipWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, m_balloon);
    painter.setPen(m_textColor);
    painter.setBrush(m_backColor);
    if (!m_balloon) {
        // Shrinking by one pixel keeps the outline inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    // Half-pixel insets put the antialiased pen on pixel centres; the body starts TailHeight down,
    // below the tail.
    const QRectF body = QRectF(rect()).adjusted(0.5, TailHeight + 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, Radius, Radius);
    QPainterPath tail;
    // The tail's base reaches one pixel into the body, so united() merges both into one outline
    // with no line across the join.
    tail.moveTo(TailInset, body.top() + 1);
    tail.lineTo(TailInset + TailWidth / 2.0, 0.5);
    tail.lineTo(TailInset + TailWidth, body.top() + 1);
    tail.closeSubpath();
    painter.drawPath(path.united(tail));
}
