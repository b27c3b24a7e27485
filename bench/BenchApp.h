#pragma once

// The start that the benchmark programs share: a home of their own, the Qt application, the calls database
// made from the installed schema, and the count that the command line asks for.

#include "platform/db/SchemaScript.h"
#include "platform/paths/Paths.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <algorithm>

namespace benchsupport {

// A fresh CALINDO_HOME, removed at the end, so that a run never reads or writes the user's own settings.
class FreshHome
{
public:
    FreshHome() { qputenv("CALINDO_HOME", m_dir.path().toLocal8Bit()); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Windows are painted offscreen unless the run names a Qt platform (an X display to watch them on).
class OffscreenUnlessSet
{
public:
    OffscreenUnlessSet()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
};

// The benchmark program's application in a fresh home, offscreen unless a Qt platform is set.
class BenchApp
{
public:
    BenchApp(int& argc, char** argv) : m_app(argc, argv) {}

private:
    FreshHome m_home;
    OffscreenUnlessSet m_platform;
    QApplication m_app;
};

// The whole number at argv[index], at least `least`; `fallback` when the command line ends before it.
inline int countArgument(int argc, char** argv, int index, int fallback, int least = 1)
{
    return argc > index ? std::max(least, QByteArray(argv[index]).toInt()) : fallback;
}

// data.mdb in `dataDir` (made if missing), built from the installed schema; a failure ends the program.
inline void createCallsDatabase(const QString& dataDir)
{
    paths::ensureDir(dataDir);
    QFile schema(paths::shareDir() + "/schema/data.sql");
    if (!schema.open(QIODevice::ReadOnly))
        qFatal("Cannot read %s", qPrintable(schema.fileName()));
    QString error;
    if (!db::createDatabaseFromScript(dataDir + "data.mdb", QString::fromUtf8(schema.readAll()), &error))
        qFatal("%s", qPrintable(error));
}

} // namespace benchsupport
