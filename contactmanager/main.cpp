#include "common/LogFile.h"
#include "contactmanager/basContactManager.h"
#include "monitor/update/MainFormUpdate.h"
#include "platform/db/Connection.h"
#include "platform/outlook/Store.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // What the address book passes over (a file it cannot read, a number beyond a card's ten) goes to the
    // program's log too.
    outlook::Store::setLogSink([](const QString& text) {
        basFuncs::LogToFile(text);
        qWarning().noquote() << text;
    });
    const int result = basContactManager::Main(QCoreApplication::arguments().mid(1), std::make_shared<MainFormUpdate>())
                           ? QApplication::exec()
                           : 0;
    // The shared connection must close while the SQL drivers are still there: left to the static
    // destructors it ran after them and the program crashed on its way out.
    basContactManager::gContactConn.reset();
    return result;
}
