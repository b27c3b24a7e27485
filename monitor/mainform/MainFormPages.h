#pragma once

#include "common/frmSysTray.h"
#include "monitor/links/MenuWindowsLink.h"
#include "monitor/links/PagesLink.h"
#include "monitor/mainform/MainForm.h"
#include "monitor/mainform/frmAbout.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class CMSN;
class QAction;
class QFileDialog;
class QMenu;
class SysTrayBackend;

// The main window's menu commands, its tray icon with the tray menu, the language menu, the settings
// backup, the reset of the warnings, the text export, the links to the maker's pages and the
// subscriber-number page.
class MainFormPages : public QObject, public PagesLink
{
    Q_OBJECT
public:
    // Where the commands meet the desktop; tests replace them.
    struct Seams
    {
        // The tray icon's backend; empty: the desktop's notification area.
        std::function<std::unique_ptr<SysTrayBackend>()> trayBackend;
        // Whether there is a notification area; empty: a backend given above has one, else the desktop says.
        std::function<bool()> trayHostAvailable;
        // Opens the tray menu; empty: at the mouse position.
        std::function<void(QMenu*)> popupTrayMenu;
        // Runs the save-file dialog; the chosen file, empty when cancelled.
        std::function<QString(QFileDialog*)> askSaveFile;
        // The MSN dialog; true when the user confirmed.
        std::function<bool(CMSN&, bool)> editMSN;
    };

    explicit MainFormPages(std::shared_ptr<MenuWindowsLink> windows, Seams seams = {});
    ~MainFormPages() override;

    void attach(MainForm& form) override;
    void ShowHideTrayIcon(MainForm& form, bool blnShow) override;
    void FillMSNGrid(MainForm& form) override;
    bool trayHostAvailable() const override;
    void setTrayToolTip(const QString& text) override;
    void refreshTrayTip() override;

    // Tray events, with the mouse button (1 left, 2 right).
    void m_frmSysTray_SysTrayMouseDown(int eButton);
    void m_frmSysTray_SysTrayDoubleClick(int eButton);
    // A single activation does what a double click does: most trays report only that.
    void m_frmSysTray_SysTrayActivate();

    void mnuTrayShow_Click();
    void mnuCallHist_Click();
    void mnuStartCall_Click();
    void mnuSimulate_Click();
    void mnuAbout_Click();
    void mnuHelpIndex_Click();
    void mnuFAQ_Click();
    void addonsLink_Click();
    void mnuSetLang_Click(QAction* entry);
    void mnuBackupSettings_Click();
    void mnuResetWarnings_Click();
    void mnuExportTexts_Click();

    void btnNewMSN_Click();
    void btnEditMSN_Click();
    void btnDelMSN_Click();
    void grdMSNs_Click();

    frmSysTray* trayWindow() const { return m_frmSysTray; }
    frmAbout* aboutBox() const { return m_about; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The grid's current row counted from 1; 0 when none.
    int currentMsnRow() const;
    bool editMSN(CMSN& entry);
    // Whether another entry than `except` lists the entry's number; the user is told then.
    bool refuseSameNumber(const CMSN& entry, const CMSN* except);
    void removeTrayIcon();
    // Options\TrayIconAction: show the window, or open the call history.
    void runTrayIconAction();
    // The main window shown, restored when minimised, in front and active.
    void bringUpMainWindow();
    // While a box waits for its answer, a click on the tray icon brings that box up (with its window, where the
    // window was minimised or hidden) and does nothing else: true then.
    bool bringBoxForward();

    std::shared_ptr<MenuWindowsLink> m_windows;
    Seams m_seams;
    QPointer<MainForm> m_form;
    QPointer<frmSysTray> m_frmSysTray;
    QPointer<frmAbout> m_about;
    // The labels that open the add-ons page; compared with, never reached through.
    QList<const QObject*> m_addonLinks;
    // The backup file last written in this run; the next backup's chooser opens beside it.
    QString m_lastBackup;
};
