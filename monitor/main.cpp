#include "monitor/Version.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Veloran");
    QCoreApplication::setApplicationName("Calindo");
    QTextStream out(stdout);
    if (QCoreApplication::arguments().contains("--version")) {
        out << monitorinfo::versionLine() << Qt::endl;
        return 0;
    }
    out << monitorinfo::versionLine() << ": the main window is not part of this build yet." << Qt::endl;
    return 0;
}
