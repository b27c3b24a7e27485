/*
 * Opens an Application over a Store rooted at an existing folder, throwing a ComError when the
 * folder is missing, and builds each GetNamespace result on that Store. The reported version lives
 * in one process-wide static that setReportedVersion overwrites.
 */
#include "platform/outlook/Application.h"

#include "platform/com/ComError.h"
#include "platform/outlook/Store.h"

#include <QFileInfo>

namespace outlook {

namespace {

QString& reportedVersion()
{
    // Shared by every Application: setReportedVersion changes what all of them report afterwards.
    static QString version = QStringLiteral("16.0");
    return version;
}

} // namespace

std::shared_ptr<Application> Application::create()
{
    return open(Store::configuredRoot());
}

std::shared_ptr<Application> Application::open(const QString& root)
{
    if (root.isEmpty() || !QFileInfo(root).isDir())
        throw ComError(429, QStringLiteral("ActiveX component can't create object"), QStringLiteral("Calindo"));
    return std::shared_ptr<Application>(new Application(std::make_shared<Store>(root)));
}

QString Application::Version() const
{
    return reportedVersion();
}

void Application::setReportedVersion(const QString& version)
{
    reportedVersion() = version;
}

NameSpace Application::GetNamespace(const QString& type) const
{
    // The comparison ignores case, so "mapi" passes too; any other type throws.
    if (type.compare(QLatin1String("MAPI"), Qt::CaseInsensitive) != 0)
        throw ComError(-2147024809, QStringLiteral("The value is out of the expected range."),
                       QStringLiteral("Calindo.Outlook"));
    return NameSpace(m_store);
}

} // namespace outlook
