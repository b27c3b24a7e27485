#include "common/ErrInfo.h"

#include "platform/com/ComError.h"
#include "platform/db/DbError.h"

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
        return ErrInfo{e.description(), static_cast<int>(e.number()), e.source(), 0};
    } catch (const std::exception& e) {
        return ErrInfo{QString::fromLocal8Bit(e.what()), 0, source, 0};
    } catch (...) {
        return ErrInfo{QStringLiteral("Unknown error"), 0, source, 0};
    }
}
