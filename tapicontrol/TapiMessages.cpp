/*
 * Turns a result code into the text the host receives. The control's own codes are looked up in a
 * fixed table first, then the TAPI layer's name table is tried, and any other code gets a fixed
 * fallback text. With withTcp false the two TCP_ codes are skipped in the own table, so they go on
 * to the TAPI lookup and, unless it names them, to the fallback.
 */
#include "tapicontrol/TapiMessages.h"

#include "platform/tapi/TapiTypes.h"

#include <array>

namespace modTelwick {
namespace {

// One row of the own-code table; text is a static literal that is turned into a QString on each
// lookup.
struct OwnText
{
    TapiMessageCode code;
    const char* text;
};

// The control's own codes. DRIVER_ALREADY_OPENED keeps the blank hosts have always seen at its end.
constexpr std::array<OwnText, 17> kOwnTexts{{
    {TapiMessageCode::SUCCESS, "SUCCESS"},
    {TapiMessageCode::READONLY, "READONLY"},
    {TapiMessageCode::NO_DEVICE_OPENED, "NO_DEVICE_OPENED"},
    {TapiMessageCode::DRIVER_ALREADY_OPENED, "DRIVER_ALREADY_OPENED "},
    {TapiMessageCode::EVLOG_ERROR_WRITE_FILE, "EVLOG_ERROR_WRITE_FILE"},
    {TapiMessageCode::LINE_CLOSED_FROM_TSP, "LINE_CLOSED_FROM_TSP"},
    {TapiMessageCode::DEVICEID_OUTOFRANGE, "DEVICEID_OUTOFRANGE"},
    {TapiMessageCode::TAPI_ALREADY_INITIALIZED, "TAPI_ALREADY_INITIALIZED"},
    {TapiMessageCode::EVLOG_ERROR_ACCESS_DENIED, "EVLOG_ERROR_ACCESS_DENIED"},
    {TapiMessageCode::EVLOG_ERROR_INVALID_FILENAME, "EVLOG_ERROR_INVALID_FILENAME"},
    {TapiMessageCode::DBLOG_ERROR_ACCESS_DENIED, "DBLOG_ERROR_ACCESS_DENIED"},
    {TapiMessageCode::DBLOG_ERROR_INVALID_FILENAME, "DBLOG_ERROR_INVALID_FILENAME"},
    {TapiMessageCode::DBLOG_ERROR_WRITE_FILE, "DBLOG_ERROR_WRITE_FILE"},
    {TapiMessageCode::MSG_LINE_CREATE, "MSG_LINE_CREATE"},
    {TapiMessageCode::MSG_LINE_REMOVE, "MSG_LINE_REMOVE"},
    {TapiMessageCode::TCP_CONNECTED, "TCP_CONNECTED"},
    {TapiMessageCode::TCP_DISCONNECTED, "TCP_DISCONNECTED"},
}};

// The TAPI result names (TAPIERR_, LINEERR_, PHONEERR_) come from the TAPI layer's one table.
const char* tapiName(qint32 code)
{
    // An empty name counts as no name, so the caller goes on to the fallback text instead of
    // returning an empty string.
    const char* name = tapi::resultName(code);
    return name && *name ? name : nullptr;
}

} // namespace

QString tapiMessageText(qint32 code, bool withTcp)
{
    // Example: code 1050 with withTcp false matches the TCP_CONNECTED row, but the row is skipped,
    // so the result depends on the TAPI table.
    const bool tcp = code == static_cast<qint32>(TapiMessageCode::TCP_CONNECTED) ||
                     code == static_cast<qint32>(TapiMessageCode::TCP_DISCONNECTED);
    // Linear search over the 17 rows; the first row with an equal code wins.
    for (const OwnText& own : kOwnTexts)
        if (static_cast<qint32>(own.code) == code && (withTcp || !tcp))
            return QString::fromLatin1(own.text);
    if (const char* name = tapiName(code))
        return QString::fromLatin1(name);
    return QStringLiteral("Unknown TAPI Message!");
}

} // namespace modTelwick
