/*
 * Builds two report texts, each made of three parts joined by CR LF: what happened, the
 * consequence the caller gives, and what to do. The %s in a translated text is filled from the
 * argument list, with paths in the platform's own separators.
 */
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

QString DatabaseHeldReport(const QString& file, const QString& consequence)
{
    LocGuru& loc = ProgramLocGuru();
    // Without a file, the text that names no file is chosen, so no empty placeholder is shown.
    const QString held =
        file.isEmpty()
            ? loc.getTranslation(QStringLiteral("Another program (a backup or a database browser, for example) holds "
                                                "Calindo's database locked."))
            : loc.getTranslation(QStringLiteral("Another program (a backup or a database browser, for example) holds "
                                                "Calindo's database %s locked."),
                                 {QDir::toNativeSeparators(file)});
    return held + QStringLiteral("\r\n") + consequence + QStringLiteral("\r\n") +
           loc.getTranslation(QStringLiteral("Close that program, or wait until it is done."));
}

} // namespace basFuncs
