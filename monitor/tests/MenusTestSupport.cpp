/*
 * A fixture that builds an unloaded MainForm with the real menus, tray and pages. Each seam
 * answers from or records into fields of the fixture: tray requests, popped menus, file dialogs
 * and MSN dialogs. Every message box is answered by the seam. SetUp points InstallDir at the
 * temporary home and makes boxes answer OK. TearDown drops the form before the pages it was given
 * and resets the log flags.
 */
#include "monitor/tests/MenusTestSupport.h"

#include "common/LogFile.h"
#include "common/Settings.h"

#include <QFileDialog>
#include <QTableWidget>

void MenusTest::SetUp()
{
    basCalindo::SaveRegSetting(QString(), "InstallDir", home.dataDir());
    basFuncs::logFlags() = {};
    seam.answer(msgbox::vbOK);
}

void MenusTest::TearDown()
{
    form.reset();
    pages.reset();
    basFuncs::logFlags() = {};
}

MainForm& MenusTest::makeForm()
{
    MainFormPages::Seams seams;
    seams.trayBackend = [this] {
        auto backend = std::make_unique<RecordingTrayBackend>(trayRequests);
        // trayBackend only observes the backend; the caller of the seam takes ownership through
        // the returned unique_ptr.
        trayBackend = backend.get();
        return backend;
    };
    seams.popupTrayMenu = [this](QMenu* menu) { poppedMenus << menu; };
    seams.askSaveFile = [this](QFileDialog* dialog) {
        ++fileDialogs;
        fileDialogFolders << dialog->directory().absolutePath();
        return chosenFile;
    };
    seams.editMSN = [this](CMSN& entry, bool showClients) {
        msnDialogShowClients << showClients;
        // With no msnDialog set, the dialog counts as cancelled.
        return msnDialog ? msnDialog(entry, showClients) : false;
    };
    pages = std::make_shared<MainFormPages>(windows, seams);

    MainFormLinks links = nullLinks();
    links.monitor = monitor;
    links.pages = pages;
    links.language = language;
    // Ending the program does nothing here, so closing the form leaves the test process running.
    links.endProgram = [] {};
    form = std::make_unique<MainForm>(links);
    return *form;
}

QStringList MenusTest::boxPrompts() const
{
    QStringList prompts;
    for (const auto& record : seam.shown())
        prompts << record.request.prompt;
    return prompts;
}

QStringList MenusTest::gridRows() const
{
    QStringList rows;
    const QTableWidget* grid = form->grdMSNs;
    for (int r = 0; r < grid->rowCount(); ++r)
        rows << grid->item(r, 0)->text() + '|' + grid->item(r, 1)->text() + '|' + grid->item(r, 2)->text();
    return rows;
}
