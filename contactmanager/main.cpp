#include "contactmanager/basContactManager.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return basContactManager::Main(QCoreApplication::arguments().mid(1)) ? QApplication::exec() : 0;
}
