#include "common/DiskFull.h"

#include "common/LocGuru.h"

#include <QDir>

namespace basFuncs {

QString DiskFullReport(const QString& folder, const QString& consequence)
{
    LocGuru& loc = ProgramLocGuru();
    return loc.getTranslation(QStringLiteral("The disk that holds Calindo's data (%s) is full."),
                              {QDir::toNativeSeparators(folder)}) +
           QStringLiteral("\r\n") + consequence + QStringLiteral("\r\n") +
           loc.getTranslation(QStringLiteral("Free some space on that disk."));
}

} // namespace basFuncs
