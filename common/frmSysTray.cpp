#include "common/frmSysTray.h"

#include "common/QtSysTrayBackend.h"
#include "common/SysTrayMouse.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

namespace {

// The text the tip can hold: up to the first NUL, at most its room, never half a surrogate pair.
QString tipText(const QString& text)
{
    QString tip = text;
    const qsizetype nul = tip.indexOf(QChar(0));
    if (nul >= 0)
        tip.truncate(nul);
    if (tip.size() > NotifyIconRecord::MaxTipLength) {
        qsizetype keep = NotifyIconRecord::MaxTipLength;
        if (tip.at(keep - 1).isHighSurrogate())
            --keep;
        tip.truncate(keep);
    }
    return tip;
}

} // namespace

frmSysTray::frmSysTray(std::unique_ptr<SysTrayBackend> backend, QWidget* parent)
    : QWidget(parent, Qt::Window), m_backend(std::move(backend))
{
    setObjectName("frmSysTray");
    setWindowTitle("Sys Tray Interface");
    if (!m_backend)
        m_backend = std::make_unique<QtSysTrayBackend>();
    connect(m_backend.get(), &SysTrayBackend::activated, this, &frmSysTray::onActivated);

    m_mnuPopup = new QMenu(this);
    m_mnuPopup->setObjectName("mnuPopup");
    connect(m_mnuPopup, &QMenu::triggered, this, &frmSysTray::onMenuTriggered);
    loadMenuElement();

    // The owner sets its own tip right after creating the window; until then the program's name stands there.
    m_record.uFlags = NotifyIconRecord::NIF_MESSAGE | NotifyIconRecord::NIF_ICON | NotifyIconRecord::NIF_TIP;
    m_record.uCallbackMessage = NotifyIconRecord::CallbackMessage;
    m_record.hIcon = windowIcon();
    m_record.szTip = tipText(QGuiApplication::applicationDisplayName());
    m_backend->notifyIcon(NotifyIconRecord::NIM_ADD, m_record);
    m_iconPresent = true;
}

frmSysTray::~frmSysTray()
{
    removeIcon();
}

void frmSysTray::closeEvent(QCloseEvent* event)
{
    removeIcon();
    QWidget::closeEvent(event);
}

void frmSysTray::removeIcon()
{
    if (!m_iconPresent)
        return;
    m_iconPresent = false;
    m_backend->notifyIcon(NotifyIconRecord::NIM_DELETE, m_record);
}

QString frmSysTray::ToolTip() const
{
    return m_record.szTip;
}

void frmSysTray::setToolTip(const QString& sTip)
{
    // Compared as the tip would hold it, so that a long text given again sends nothing.
    const QString tip = tipText(sTip);
    if (tip == m_record.szTip)
        return;
    m_record.szTip = tip;
    resendToolTip();
}

void frmSysTray::resendToolTip()
{
    m_record.uFlags = NotifyIconRecord::NIF_TIP;
    m_backend->notifyIcon(NotifyIconRecord::NIM_MODIFY, m_record);
}

qint64 frmSysTray::IconHandle() const
{
    return m_record.hIcon.cacheKey();
}

QIcon frmSysTray::icon() const
{
    return m_record.hIcon;
}

void frmSysTray::setIconHandle(const QIcon& hIcon)
{
    if (hIcon.cacheKey() == m_record.hIcon.cacheKey())
        return;
    m_record.hIcon = hIcon;
    m_record.uFlags = NotifyIconRecord::NIF_ICON;
    m_backend->notifyIcon(NotifyIconRecord::NIM_MODIFY, m_record);
}

bool frmSysTray::ValidIndex(qint32 lIndex) const
{
    return lIndex >= 0 && lIndex < static_cast<qint32>(m_mnuSysTray.size());
}

QAction* frmSysTray::loadMenuElement()
{
    auto* action = new QAction(m_mnuPopup);
    action->setObjectName("mnuSysTray");
    action->setProperty("Tag", QString());
    m_mnuPopup->addAction(action);
    m_mnuSysTray.push_back(action);
    return action;
}

qint32 frmSysTray::AddMenuItem(const QString& sCaption, const QString& sKey, bool bDefault)
{
    qint32 index = 0;
    if (m_menuStarted) {
        index = static_cast<qint32>(m_mnuSysTray.size());
        loadMenuElement();
    } else {
        m_menuStarted = true;
    }
    QAction* item = m_mnuSysTray[index];
    item->setVisible(true);
    item->setProperty("Tag", sKey);
    item->setText(sCaption);
    if (bDefault)
        m_defaultIndex = index;
    return index;
}

void frmSysTray::EnableMenuItem(qint32 lIndex, bool bState)
{
    if (ValidIndex(lIndex))
        m_mnuSysTray[lIndex]->setEnabled(bState);
}

void frmSysTray::RemoveMenuItem(qint32 iIndex)
{
    if (!ValidIndex(iIndex))
        return;
    // Element 0 cannot be unloaded; it only loses its caption.
    if (iIndex == 0) {
        m_mnuSysTray[0]->setText(QString());
        return;
    }
    // The texts move down one place; each element keeps its own visible and enabled states.
    for (std::size_t i = static_cast<std::size_t>(iIndex) + 1; i < m_mnuSysTray.size(); ++i) {
        m_mnuSysTray[i - 1]->setText(m_mnuSysTray[i]->text());
        m_mnuSysTray[i - 1]->setProperty("Tag", m_mnuSysTray[i]->property("Tag"));
    }
    QAction* last = m_mnuSysTray.back();
    m_mnuSysTray.pop_back();
    m_mnuPopup->removeAction(last);
    delete last;
}

qint32 frmSysTray::DefaultMenuIndex() const
{
    return m_defaultIndex;
}

void frmSysTray::setDefaultMenuIndex(qint32 lIndex)
{
    m_defaultIndex = ValidIndex(lIndex) ? lIndex : 0;
}

void frmSysTray::ShowMenu()
{
    // A removed item is not adjusted for, so the default may name an element that is gone: then no item is bold.
    m_mnuPopup->setDefaultAction(ValidIndex(m_defaultIndex) ? m_mnuSysTray[m_defaultIndex] : nullptr);
    m_mnuPopup->popup(QCursor::pos());
}

void frmSysTray::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    using sysTrayMouse::Event;
    // The owner may close and release this window from inside one of the events.
    const QPointer<frmSysTray> self(this);
    for (const Event& event : sysTrayMouse::eventsForActivation(reason)) {
        if (!self)
            return;
        switch (event.kind) {
        case Event::MouseDown:
            emit SysTrayMouseDown(event.button);
            break;
        case Event::MouseUp:
            emit SysTrayMouseUp(event.button);
            break;
        case Event::MouseMove:
            emit SysTrayMouseMove();
            break;
        case Event::DoubleClick:
            emit SysTrayDoubleClick(event.button);
            break;
        }
    }
    if (self && reason == QSystemTrayIcon::Trigger)
        emit SysTrayActivate();
}

void frmSysTray::onMenuTriggered(QAction* action)
{
    for (std::size_t i = 0; i < m_mnuSysTray.size(); ++i) {
        if (m_mnuSysTray[i] == action) {
            emit MenuClick(static_cast<int>(i), action->property("Tag").toString());
            return;
        }
    }
}
