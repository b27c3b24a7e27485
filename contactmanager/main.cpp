#include "common/OutlookHelpers.h"
#include "contactmanager/basContactManager.h"
#include "monitor/update/MainFormUpdate.h"
#include "platform/db/Connection.h"
#include "tools/installer/FirstStart.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // A set-up that fails says why in a box, which an unattended run must not wait on.
    basContactManager::DecideAutoImport(QCoreApplication::arguments().mid(1));
    // Started before calindo-install ever ran: the program sets its home up itself.
    if (!firststart::prepareHome())
        return 1;
    basCalindo::LogAddressBookNotes();
    const int result = basContactManager::Main(QCoreApplication::arguments().mid(1), std::make_shared<MainFormUpdate>())
                           ? QApplication::exec()
                           : 0;
    // The shared connection must close while the SQL drivers are still there: left to the static
    // destructors it ran after them and the program crashed on its way out.
    basContactManager::gContactConn.reset();
    // An unattended import that imported nothing says so to whoever scheduled it.
    return result != 0 ? result : basContactManager::AutoImportStatus();
}
