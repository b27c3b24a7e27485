/*
 * Keeps a tooltip's settings and builds the tip window from them. Create replaces any earlier
 * window and hands it every stored setting. While a window exists, the setters store their value
 * and also pass it on at once. Destroy, which the destructor also runs, deletes the window.
 */
#include "common/CTooltip.h"

#include "common/TooltipWindow.h"

namespace {

// Tips take any width; their lines break only where the text breaks them.
constexpr int MaxTipWidth = 32767;

QColor fromColorRef(quint32 value)
{
    // The low byte is red: 0x000000FF gives pure red, and 0x00FF0000 gives pure blue.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

} // namespace

CTooltip::CTooltip(QObject* parent) : QObject(parent) {}

CTooltip::~CTooltip()
{
    Destroy();
}

void CTooltip::Create(QWidget* ParentHwnd)
{
    Destroy();
    m_parentWindow = ParentHwnd;

    m_tipWindow = new TooltipWindow(m_style == StyleBalloon);
    m_tipWindow->addTool(ParentHwnd, m_centered, m_tipText);
    // At Create a title or an icon alone is enough to set the title line. The setters below pass
    // it on only when both are there, so an icon of 0 set later leaves the window's title as it
    // was.
    if (!m_title.isEmpty() || m_icon != 0)
        m_tipWindow->setTitle(m_icon, m_title);
    // 0 is black, but also "not given": only a colour given after Create can make the tip black.
    if (m_foreColor != 0)
        m_tipWindow->setTipTextColor(fromColorRef(m_foreColor));
    if (m_backColor != 0)
        m_tipWindow->setTipBkColor(fromColorRef(m_backColor));
    m_tipWindow->setDelayTime(TooltipWindow::TTDT_AUTOPOP, m_visibleTime);
    m_tipWindow->setDelayTime(TooltipWindow::TTDT_INITIAL, m_delayTime);
    m_tipWindow->setMaxTipWidth(MaxTipWidth);
}

void CTooltip::setIcon(qint32 value)
{
    m_icon = value;
    if (m_tipWindow && !m_title.isEmpty() && value != 0)
        m_tipWindow->setTitle(m_icon, m_title);
}

void CTooltip::setForeColor(quint32 value)
{
    m_foreColor = value;
    if (m_tipWindow)
        m_tipWindow->setTipTextColor(fromColorRef(value));
}

void CTooltip::setTitle(const QString& value)
{
    m_title = value;
    if (m_tipWindow && !m_title.isEmpty() && m_icon != 0)
        m_tipWindow->setTitle(m_icon, m_title);
}

void CTooltip::setBackColor(quint32 value)
{
    m_backColor = value;
    if (m_tipWindow)
        m_tipWindow->setTipBkColor(fromColorRef(value));
}

void CTooltip::setTipText(const QString& value)
{
    m_tipText = value;
    if (m_tipWindow)
        m_tipWindow->updateTipText(m_tipText);
}

void CTooltip::Destroy()
{
    delete m_tipWindow.data();
    m_tipWindow = nullptr;
}
