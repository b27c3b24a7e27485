#pragma once

#include <QString>
#include <QtGlobal>

// The control's own result codes. Every outcome reaches the host as OnTapiMessage with one of these or with
// a TAPI result code.
enum class TapiMessageCode : qint32
{
    SUCCESS = 1001,
    READONLY = 1003,
    NO_DEVICE_OPENED = 1006,
    DRIVER_ALREADY_OPENED = 1010,
    EVLOG_ERROR_WRITE_FILE = 1012,
    LINE_CLOSED_FROM_TSP = 1013,
    DEVICEID_OUTOFRANGE = 1014,
    TAPI_ALREADY_INITIALIZED = 1015,
    EVLOG_ERROR_ACCESS_DENIED = 1020,
    EVLOG_ERROR_INVALID_FILENAME = 1021,
    DBLOG_ERROR_ACCESS_DENIED = 1022,
    DBLOG_ERROR_INVALID_FILENAME = 1023,
    DBLOG_ERROR_WRITE_FILE = 1024,
    MSG_LINE_CREATE = 1030,
    MSG_LINE_REMOVE = 1031,
    TCP_CONNECTED = 1050,
    TCP_DISCONNECTED = 1051,
};

namespace modTelwick {

// The message text of a code: the control's own text, the SDK name of a TAPI result code, or
// "Unknown TAPI Message!".
// The phone reporter's table has no TCP_ entries (withTcp false).
QString tapiMessageText(qint32 code, bool withTcp = true);

inline qint32 code(TapiMessageCode c)
{
    return static_cast<qint32>(c);
}

} // namespace modTelwick
