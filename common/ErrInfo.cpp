/*
 * Turns database errors, and any caught exception, into an ErrInfo, the one form the error report
 * reads.
 */
#include "common/ErrInfo.h"

#include "platform/com/ComError.h"
#include "platform/db/DbError.h"

#include <QFileInfo>

ErrInfo ErrInfoOf(const db::DbError& error)
{
    ErrInfo info{error.description(), static_cast<int>(error.number()), error.source(), 0};
    info.diskFull = error.diskFull();
    // A full disk names the folder of the failing file. Held is set only when the disk is not
    // full, so a report sees at most one of the two.
    if (info.diskFull && !error.file().isEmpty())
        info.diskFullFolder = QFileInfo(error.file()).absolutePath();
    info.held = !info.diskFull && error.held();
    if (info.held)
        info.heldFile = error.file();
    return info;
}

ErrInfo ErrInfoOf(std::exception_ptr error, const QString& source)
{
    if (!error)
        return ErrInfo{QStringLiteral("Unknown error"), 0, source, 0};
    try {
        std::rethrow_exception(error);
    } catch (const ErrInfo& e) {
        return e;
    } catch (const ComError& e) {
        return ErrInfo{e.description(), static_cast<int>(e.number()), e.source(), 0};
    } catch (const db::DbError& e) {
        // Database errors go through the overload above, so they keep their disk-full and held
        // flags.
        return ErrInfoOf(e);
    } catch (const std::exception& e) {
        return ErrInfo{QString::fromLocal8Bit(e.what()), 0, source, 0};
    } catch (...) {
        return ErrInfo{QStringLiteral("Unknown error"), 0, source, 0};
    }
}
