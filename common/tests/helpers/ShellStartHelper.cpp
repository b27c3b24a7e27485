// Starts a program the way Calindo starts the contact manager and quits as soon as it has started, with the
// program still running, as Calindo ending while the contact manager is open:
//   shell_start_helper PROGRAM [ARGUMENT...]
#include "common/ShellExecute.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList words = QCoreApplication::arguments();
    if (words.size() < 2) {
        std::fprintf(stderr, "usage: shell_start_helper PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    if (!mShellExecute::ShellAndContinueWhenEnded(words.at(1), words.mid(2), nullptr, [] {})) {
        std::perror("start");
        return 1;
    }
    // One turn of the event loop with the program's end watched, then away.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
