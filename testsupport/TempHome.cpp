/*
 * Saves CALINDO_HOME, set or not, and points it at a new temporary folder with a data subfolder;
 * the destructor restores the old value or unsets it.
 */
#include "testsupport/TempHome.h"

#include <QDir>

TempHome::TempHome()
{
    m_hadPrevious = qEnvironmentVariableIsSet("CALINDO_HOME");
    m_previous = qgetenv("CALINDO_HOME");
    QDir().mkpath(m_dir.path() + "/data");
    qputenv("CALINDO_HOME", m_dir.path().toLocal8Bit());
}

TempHome::~TempHome()
{
    if (m_hadPrevious)
        qputenv("CALINDO_HOME", m_previous);
    else
        qunsetenv("CALINDO_HOME");
}

QString TempHome::dataDir() const
{
    return m_dir.path() + "/data/";
}

QString TempHome::file(const QString& relative) const
{
    return m_dir.path() + "/" + relative;
}
