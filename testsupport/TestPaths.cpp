/*
 * binDir takes CALINDO_TEST_BIN_DIR when it is non-empty, else the running test's own folder;
 * program appends a name to it.
 */
#include "testsupport/TestPaths.h"

#include <QCoreApplication>

namespace testpaths {

QString binDir()
{
    const QString fromEnv = qEnvironmentVariable("CALINDO_TEST_BIN_DIR");
    return fromEnv.isEmpty() ? QCoreApplication::applicationDirPath() : fromEnv;
}

QString program(const QString& name)
{
    return binDir() + "/" + name;
}

} // namespace testpaths
