#pragma once

#include "common/SysTrayBackend.h"

#include <QIcon>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class QAction;
class QMenu;

// The hidden window behind the program's notification-area icon: creating it puts the icon up, closing or
// destroying it takes the icon away. It turns clicks on the icon into mouse events for its owner and carries a
// small popup menu of its own. It is never shown and reports no errors; where the desktop has no tray it keeps
// its state and nothing appears.
class frmSysTray : public QWidget
{
    Q_OBJECT
public:
    // Without a backend the desktop's notification area is used.
    explicit frmSysTray(std::unique_ptr<SysTrayBackend> backend = nullptr, QWidget* parent = nullptr);
    ~frmSysTray() override;

    // The tray tip, not the hidden window's own tooltip: at most NotifyIconRecord::MaxTipLength characters, up to the
    // first NUL.
    QString ToolTip() const;
    void setToolTip(const QString& sTip);
    // Sends the tip held to the notification area once more, although it is unchanged: a panel restarted
    // meanwhile has lost it.
    void resendToolTip();

    // The icon's identity; setting the icon already shown changes nothing.
    qint64 IconHandle() const;
    QIcon icon() const;
    void setIconHandle(const QIcon& hIcon);

    qint32 AddMenuItem(const QString& sCaption, const QString& sKey, bool bDefault);
    void EnableMenuItem(qint32 lIndex, bool bState);
    void RemoveMenuItem(qint32 iIndex);
    qint32 DefaultMenuIndex() const;
    void setDefaultMenuIndex(qint32 lIndex);
    void ShowMenu();

    // The menu and its item array, for the owner's checks.
    QMenu* mnuPopup() const { return m_mnuPopup; }
    const std::vector<QAction*>& mnuSysTray() const { return m_mnuSysTray; }

signals:
    void SysTrayMouseDown(int eButton);
    void SysTrayMouseUp(int eButton);
    void SysTrayMouseMove();
    void SysTrayDoubleClick(int eButton);
    // The desktop reported the icon activated: one click, or a panel's activation, which never comes as a double
    // click.
    void SysTrayActivate();
    void MenuClick(int lIndex, const QString& sKey);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool ValidIndex(qint32 lIndex) const;
    QAction* loadMenuElement();
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void onMenuTriggered(QAction* action);
    void removeIcon();

    std::unique_ptr<SysTrayBackend> m_backend;
    NotifyIconRecord m_record;
    bool m_iconPresent = false;
    qint32 m_defaultIndex = 0;
    bool m_menuStarted = false;
    QMenu* m_mnuPopup = nullptr;
    std::vector<QAction*> m_mnuSysTray;
};
