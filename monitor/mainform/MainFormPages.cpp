#include "monitor/mainform/MainFormPages.h"

#include "common/ErrInfo.h"
#include "common/ErrorReport.h"
#include "common/FileChooser.h"
#include "common/LanguageStartup.h"
#include "common/LocGuru.h"
#include "common/RegistryWrappers.h"
#include "common/Settings.h"
#include "common/ShellExecute.h"
#include "common/TextHelpers.h"
#include "common/frmSysTray.h"
#include "monitor/devices/ColMSNs.h"
#include "monitor/devices/frmMSN.h"
#include "monitor/mainform/LanguageSwitch.h"
#include "monitor/mainform/MainForm.h"
#include "monitor/mainform/MainFormSettings.h"
#include "monitor/mainform/StatusDisplay.h"
#include "monitor/mainform/WebLinks.h"
#include "monitor/mainform/frmAbout.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <stdexcept>

namespace {

constexpr int kShowDefault = 10; // SW_SHOWDEFAULT

QString T(const QString& text, const QVariantList& params = {})
{
    return ProgramLocGuru().getTranslation(text, params);
}

QList<QAction*> languageEntries(const MainForm& form)
{
    return {form.mnuSetLangEnglish,   form.mnuSetLangDutch,   form.mnuSetLangFrench, form.mnuSetLangGerman,
            form.mnuSetLangNorwegian, form.mnuSetLangSwedish, form.mnuSetLangSpanish};
}

int trayIconAction()
{
    return MainFormSettings::wholeNumber(
               basCalindo::GetRegSetting(QStringLiteral("Options"), QStringLiteral("TrayIconAction"), 0))
        .value_or(0);
}

} // namespace

MainFormPages::MainFormPages(std::shared_ptr<MenuWindowsLink> windows, Seams seams)
    : m_windows(std::move(windows)), m_seams(std::move(seams))
{
    if (!m_windows)
        throw std::invalid_argument("MainFormPages: the menu windows are needed");
    if (!m_seams.popupTrayMenu)
        m_seams.popupTrayMenu = [](QMenu* menu) { menu->popup(QCursor::pos()); };
    if (!m_seams.askSaveFile) {
        m_seams.askSaveFile = [](QFileDialog* dialog) {
            if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
                return QString();
            return dialog->selectedFiles().constFirst();
        };
    }
    if (!m_seams.editMSN) {
        m_seams.editMSN = [this](CMSN& entry, bool showClients) {
            frmMSN dialog(m_form);
            return dialog.EditMSN(entry, showClients);
        };
    }
}

MainFormPages::~MainFormPages()
{
    removeTrayIcon();
    delete m_about;
}

void MainFormPages::attach(MainForm& form)
{
    m_form = &form;
    // The icon and the about box go with the window, even when it is never unloaded properly.
    connect(&form, &QObject::destroyed, this, [this] {
        removeTrayIcon();
        delete m_about;
    });

    connect(form.mnuTrayShow, &QAction::triggered, this, &MainFormPages::mnuTrayShow_Click);
    for (QAction* entry : {form.mnuCallHist, form.mnuCallHistTray})
        connect(entry, &QAction::triggered, this, &MainFormPages::mnuCallHist_Click);
    for (QAction* entry : {form.mnuStartCall, form.mnuTrayStartCall})
        connect(entry, &QAction::triggered, this, &MainFormPages::mnuStartCall_Click);
    connect(form.mnuSimulate, &QAction::triggered, this, &MainFormPages::mnuSimulate_Click);
    for (QAction* entry : {form.mnuAbout, form.mnuTrayAbout})
        connect(entry, &QAction::triggered, this, &MainFormPages::mnuAbout_Click);
    for (QAction* entry : {form.mnuHelpIndex, form.mnuTrayHelp})
        connect(entry, &QAction::triggered, this, &MainFormPages::mnuHelpIndex_Click);
    connect(form.mnuFAQ, &QAction::triggered, this, &MainFormPages::mnuFAQ_Click);
    for (QAction* entry : languageEntries(form))
        connect(entry, &QAction::triggered, this, [this, entry] { mnuSetLang_Click(entry); });
    connect(form.mnuBackupSettings, &QAction::triggered, this, &MainFormPages::mnuBackupSettings_Click);
    connect(form.mnuResetWarnings, &QAction::triggered, this, &MainFormPages::mnuResetWarnings_Click);
    connect(form.mnuExportTexts, &QAction::triggered, this, &MainFormPages::mnuExportTexts_Click);
    for (QLabel* link : {form.Label1, form.Label17, form.Label18}) {
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
        m_addonLinks.append(link);
    }

    connect(form.btnNewMSN, &QPushButton::clicked, this, &MainFormPages::btnNewMSN_Click);
    connect(form.btnEditMSN, &QPushButton::clicked, this, &MainFormPages::btnEditMSN_Click);
    connect(form.btnDelMSN, &QPushButton::clicked, this, &MainFormPages::btnDelMSN_Click);
    connect(form.grdMSNs, &QTableWidget::cellClicked, this, [this](int, int) { grdMSNs_Click(); });
    connect(form.grdMSNs, &QTableWidget::cellDoubleClicked, this, [this](int, int) { btnEditMSN_Click(); });
}

bool MainFormPages::eventFilter(QObject* watched, QEvent* event)
{
    // The links' events come also while the window that holds them is being destroyed, when it is no main window any
    // more: they are told by the links alone.
    if (event->type() == QEvent::MouseButtonRelease && m_addonLinks.contains(watched))
        addonsLink_Click();
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------------
// Tray

void MainFormPages::ShowHideTrayIcon(MainForm& form, bool blnShow)
{
    if (!blnShow) {
        removeTrayIcon();
        return;
    }
    if (!m_frmSysTray) {
        m_frmSysTray = new frmSysTray(m_seams.trayBackend ? m_seams.trayBackend() : nullptr);
        // The tray window's own menu is never opened (the main window's tray menu serves), but it wants
        // an item.
        m_frmSysTray->AddMenuItem(QStringLiteral("empty"), QString(), false);
        connect(m_frmSysTray, &frmSysTray::SysTrayMouseDown, this, &MainFormPages::m_frmSysTray_SysTrayMouseDown);
        connect(m_frmSysTray, &frmSysTray::SysTrayDoubleClick, this, &MainFormPages::m_frmSysTray_SysTrayDoubleClick);
        connect(m_frmSysTray, &frmSysTray::SysTrayActivate, this, &MainFormPages::m_frmSysTray_SysTrayActivate);
    }
    if (form.Active()) {
        m_frmSysTray->setToolTip(statusdisplay::TrayTip(form));
        m_frmSysTray->setIconHandle(QIcon(form.imgTrayIconOn->pixmap()));
    } else {
        m_frmSysTray->setToolTip(statusdisplay::TrayTip(form));
        m_frmSysTray->setIconHandle(QIcon(form.imgTrayIconOff->pixmap()));
    }
}

bool MainFormPages::trayHostAvailable() const
{
    if (m_seams.trayHostAvailable)
        return m_seams.trayHostAvailable();
    return m_seams.trayBackend ? true : QSystemTrayIcon::isSystemTrayAvailable();
}

void MainFormPages::setTrayToolTip(const QString& text)
{
    if (m_frmSysTray)
        m_frmSysTray->setToolTip(text);
}

void MainFormPages::refreshTrayTip()
{
    if (m_frmSysTray)
        m_frmSysTray->resendToolTip();
}

void MainFormPages::removeTrayIcon()
{
    if (m_frmSysTray) {
        m_frmSysTray->close();
        delete m_frmSysTray;
    }
}

void MainFormPages::m_frmSysTray_SysTrayMouseDown(int eButton)
{
    if (eButton != 2 || !m_form)
        return;
    // The tray menu's commands (Exit, a window) would run inside the box's wait.
    if (bringBoxForward())
        return;
    m_form->activateWindow();
    m_form->raise();
    m_form->mnuTray->setDefaultAction(trayIconAction() == 0 ? m_form->mnuTrayShow : m_form->mnuCallHistTray);
    m_seams.popupTrayMenu(m_form->mnuTray);
}

void MainFormPages::m_frmSysTray_SysTrayDoubleClick(int eButton)
{
    (void)eButton;
    runTrayIconAction();
}

void MainFormPages::m_frmSysTray_SysTrayActivate()
{
    runTrayIconAction();
}

void MainFormPages::runTrayIconAction()
{
    if (!m_form || bringBoxForward())
        return;
    try {
        if (trayIconAction() == 0)
            bringUpMainWindow();
        else
            mnuCallHist_Click();
    } catch (...) {
        // A click on the icon never reports anything.
    }
}

// ---------------------------------------------------------------------------------------------------
// Menu commands

void MainFormPages::mnuTrayShow_Click()
{
    bringUpMainWindow();
}

void MainFormPages::bringUpMainWindow()
{
    if (!m_form)
        return;
    // A first start with nothing saved maps the window minimised, and a desktop without a task list offers no
    // other way back to it than the tray: the icon brings it up restored, in front, with the focus.
    m_form->setWindowState(m_form->windowState() & ~Qt::WindowMinimized);
    m_form->show();
    m_form->raise();
    m_form->activateWindow();
}

bool MainFormPages::bringBoxForward()
{
    QWidget* box = QApplication::activeModalWidget();
    if (!box)
        return false;
    // A box goes with its window: minimised with it, it comes back only with it. A box that stands on its own
    // (its window was minimised when it came up, as at a start that listens at once) stands for the main window.
    QWidget* first = box->parentWidget() ? box->parentWidget()->window() : m_form;
    for (QWidget* window = first; window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        if (!window->isMinimized())
            continue;
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
    }
    box->setWindowState(box->windowState() & ~Qt::WindowMinimized);
    box->show();
    box->raise();
    box->activateWindow();
    return true;
}

void MainFormPages::mnuCallHist_Click()
{
    m_windows->ShowCallHistory();
}

void MainFormPages::mnuStartCall_Click()
{
    m_windows->StartCall(QString());
}

void MainFormPages::mnuSimulate_Click()
{
    m_windows->ShowSimulateCall();
}

void MainFormPages::mnuAbout_Click()
{
    if (!m_about)
        m_about = new frmAbout(m_form);
    if (!m_about->isVisible())
        m_about->show();
}

void MainFormPages::mnuHelpIndex_Click()
{
    basCalindo::OpenHelp(QStringLiteral("index"));
}

void MainFormPages::mnuFAQ_Click()
{
    mShellExecute::OpenDocument(weblinks::faqPage(), kShowDefault, {}, QString(), QStringLiteral("open"), m_form);
}

void MainFormPages::addonsLink_Click()
{
    mShellExecute::OpenDocument(weblinks::addonsPage(), kShowDefault, {}, QString(), QStringLiteral("open"), m_form);
}

void MainFormPages::mnuSetLang_Click(QAction* entry)
{
    if (!m_form || !entry)
        return;
    // A checkable entry has already toggled its own mark; the marks move only when the switch succeeds.
    entry->setChecked(!entry->isChecked());
    if (!languageswitch::ChangeLanguage(*m_form, entry->data().toString()))
        return;
    for (QAction* other : languageEntries(*m_form))
        other->setChecked(false);
    entry->setChecked(true);
}

void MainFormPages::mnuBackupSettings_Click()
{
    if (!m_form)
        return;
    QFileDialog* dialog = m_form->dlgSaveReg;
    // Beside the last backup of this run, else in the data folder.
    dialog->setDirectory(basFuncs::ChooserFolder(m_lastBackup));
    QString file = m_seams.askSaveFile(dialog);
    if (file.isEmpty())
        return;
    // A name without an ending chosen under the backup filter is a backup file.
    if (QFileInfo(file).suffix().isEmpty() && dialog->selectedNameFilter().contains(QLatin1String("*.reg")))
        file += QStringLiteral(".reg");
    m_lastBackup = file;
    // Success is reported only for a file that was really written; it holds settings, so it is kept
    // private to the user.
    if (registry::exportFile(registry::HKEY_CURRENT_USER, basCalindo::kProductKey, file)) {
        paths::makePrivate(file);
        // A .reg file is restored by the installer here; a double-click opens it in an editor at best.
        MsgBox::show(T(QStringLiteral("All Settings saved.{\\r}To restore the settings on this computer or another{\\r}"
                                      "machine run: calindo-install --import \"%s\""),
                       {file}),
                     msgbox::vbInformation, QString(), m_form);
    } else {
        MsgBox::show(T(QStringLiteral("Unable to write the backup file %s"), {file}), msgbox::vbExclamation, QString(),
                     m_form);
    }
}

void MainFormPages::mnuResetWarnings_Click()
{
    const int answer = MsgBox::show(T(QStringLiteral("This will reset all \"Do not ask again\" checkboxes from the "
                                                     "warning dialogs in Calindo so that all message boxes are "
                                                     "shown again")),
                                    msgbox::vbYesNo | msgbox::vbQuestion, QString(), m_form);
    if (answer == msgbox::vbYes)
        basRegistry::DeleteRegKey(basRegistry::HKEY_CURRENT_USER, basCalindo::kProductKey, QStringLiteral("Warnings"));
}

void MainFormPages::mnuExportTexts_Click()
{
    if (!m_form)
        return;
    if (basCalindo::GetRegSetting(QString(), QStringLiteral("LanguageColumn"), QStringLiteral("Native")).toString() !=
        QStringLiteral("Native")) {
        MsgBox::show(T(QStringLiteral("Please switch to native language first")), msgbox::vbOKOnly, QString(), m_form);
        return;
    }
    LanguageLink& language = *m_form->links().language;
    QWidget* main = m_form;
    // Cancelled, refused or failed (already reported): the other windows have no file to go to.
    if (!language.ExportTexts(main, m_form->dlgExportStrings, true))
        return;
    // The other windows follow into the same file, each made for it and let go afterwards.
    struct Other
    {
        const char* name;
        bool contactSource; // a window of the contact source, else of the menus
    };
    const Other others[] = {
        {"frmAbout", false},       {"frmSimulateCall", false},  {"frmNotification", false},
        {"frmDevice", false},      {"frmDataConnection", true}, {"frmOutlookConnection", true},
        {"frmOutlookItem", true},  {"frmCallHistory", false},   {"frmMSN", false},
        {"frmCallDetails", false}, {"frmStartCall", false},
    };
    for (const Other& other : others) {
        const QString name = QString::fromLatin1(other.name);
        QWidget* window = name == QLatin1String("frmAbout") ? new frmAbout
                          : other.contactSource             ? m_form->links().contacts->createWindowForExport(name)
                                                            : m_windows->createWindowForExport(name);
        if (!window)
            continue;
        // A failure is reported once: the windows after it would only fail the same way.
        const bool exported = language.ExportTexts(window, m_form->dlgExportStrings, false);
        delete window; // normally gone already
        if (!exported)
            return;
    }
    LocGuruP_BAS::ReportExportedTexts(m_form->dlgExportStrings);
}

// ---------------------------------------------------------------------------------------------------
// Subscriber numbers

void MainFormPages::FillMSNGrid(MainForm& form)
{
    QTableWidget* grid = form.grdMSNs;
    const int row = grid->currentRow();
    auto list = std::make_shared<ColMSNs>();
    list->Load();
    if (list->Count() == 0) {
        // Shown for an empty store; stored only when something saves the list.
        const ColMSNs::Entry all = list->Add(T(QStringLiteral("(default)")));
        all->MSN = QStringLiteral("*");
        all->Clients = QStringLiteral("*");
    }
    form.colMSNs = list;
    grid->setRowCount(0);
    grid->setRowCount(list->Count());
    int r = 0;
    for (const ColMSNs::Entry& entry : *list) {
        grid->setItem(r, 0, new QTableWidgetItem(entry->Name));
        grid->setItem(r, 1, new QTableWidgetItem(entry->MSN));
        grid->setItem(r, 2, new QTableWidgetItem(entry->Clients));
        ++r;
    }
    if (row >= 0 && row < grid->rowCount())
        grid->setCurrentCell(row, 0);
    // A row that shows as selected can be edited and deleted, as after a click on it.
    const bool current = grid->currentRow() >= 0;
    form.btnEditMSN->setEnabled(current);
    form.btnDelMSN->setEnabled(current);
}

int MainFormPages::currentMsnRow() const
{
    return m_form ? m_form->grdMSNs->currentRow() + 1 : 0;
}

bool MainFormPages::editMSN(CMSN& entry)
{
    return m_seams.editMSN(entry, m_form->cbClxServer->checkState() == Qt::Checked);
}

void MainFormPages::grdMSNs_Click()
{
    if (!m_form)
        return;
    const bool current = currentMsnRow() >= 1;
    m_form->btnEditMSN->setEnabled(current);
    m_form->btnDelMSN->setEnabled(current);
}

void MainFormPages::btnNewMSN_Click()
{
    if (!m_form)
        return;
    try {
        auto entry = std::make_shared<CMSN>();
        entry->Name = T(QStringLiteral("(new)"));
        entry->MSN = QStringLiteral("*");
        entry->Clients = QStringLiteral("*");
        if (!editMSN(*entry))
            return;
        if (!m_form->colMSNs)
            m_form->colMSNs = std::make_shared<ColMSNs>();
        if (refuseSameNumber(*entry, nullptr))
            return;
        m_form->colMSNs->AddItem(entry);
        m_form->colMSNs->Save();
        FillMSNGrid(*m_form);
        // The new row is the selected one, ready to be edited or deleted.
        QTableWidget* grid = m_form->grdMSNs;
        for (int r = 0; r < grid->rowCount(); ++r) {
            if (grid->item(r, 0) && grid->item(r, 0)->text() == entry->Name) {
                grid->setCurrentCell(r, 0);
                grid->selectRow(r);
            }
        }
        grdMSNs_Click();
    } catch (const ErrInfo& err) {
        basFuncs::RaiseError(QString(), err, true);
    }
}

void MainFormPages::btnEditMSN_Click()
{
    if (!m_form || !m_form->colMSNs || currentMsnRow() < 1)
        return;
    try {
        const ColMSNs::Entry entry = m_form->colMSNs->Item(currentMsnRow());
        if (!entry)
            return;
        CMSN edited = *entry;
        if (!editMSN(edited))
            return;
        // The name is the entry's key: a second entry of that name would overwrite this one when stored.
        const ColMSNs::Entry sameName = m_form->colMSNs->Item(edited.Name);
        if (sameName && sameName != entry)
            throw ErrInfo{QStringLiteral("This key is already associated with an element of this collection"), 457,
                          QStringLiteral("ColMSNs")};
        if (refuseSameNumber(edited, entry.get()))
            return;
        *entry = edited;
        m_form->colMSNs->Save();
        FillMSNGrid(*m_form);
    } catch (const ErrInfo& err) {
        basFuncs::RaiseError(QString(), err, true);
    }
}

bool MainFormPages::refuseSameNumber(const CMSN& entry, const CMSN* except)
{
    // A number listed twice: only the first entry would ever name its calls and choose their clients.
    const ColMSNs::Entry other = m_form->colMSNs->sameNumber(entry.MSN, except);
    if (!other)
        return false;
    MsgBox::show(T(QStringLiteral("The number %s is already in the list, as \"%s\". Each number can be listed once: "
                                  "please edit that entry instead."),
                   {entry.MSN, other->Name}),
                 msgbox::vbExclamation, QString(), m_form);
    return true;
}

void MainFormPages::btnDelMSN_Click()
{
    if (!m_form || !m_form->colMSNs || currentMsnRow() < 1)
        return;
    const int row = currentMsnRow();
    if (MsgBox::show(T(QStringLiteral("Really DELETE this MSN from your list?")), msgbox::vbYesNo | msgbox::vbQuestion,
                     QString(), m_form) != msgbox::vbYes)
        return;
    m_form->colMSNs->Remove(row);
    m_form->colMSNs->Save();
    FillMSNGrid(*m_form);
}
