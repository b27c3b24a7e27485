/*
 * Maps a TAPI result code to its symbolic name for logging. Line errors count up from 0x80000001
 * and phone errors from 0x90000001, each indexing its table by the offset from that first code.
 * Request errors run from 0 down to -19 and are indexed by the negated code. A code outside these
 * ranges, or one landing on a nullptr slot, gives an empty string rather than null, so the result
 * can be printed directly.
 */
#include "platform/tapi/TapiTypes.h"

namespace tapi {

namespace {

// Names in code order; nullptr for a code TAPI leaves unused.
const char* const kLineErrors[] = {"LINEERR_ALLOCATED",
                                   "LINEERR_BADDEVICEID",
                                   "LINEERR_BEARERMODEUNAVAIL",
                                   nullptr,
                                   "LINEERR_CALLUNAVAIL",
                                   "LINEERR_COMPLETIONOVERRUN",
                                   "LINEERR_CONFERENCEFULL",
                                   "LINEERR_DIALBILLING",
                                   "LINEERR_DIALDIALTONE",
                                   "LINEERR_DIALPROMPT",
                                   "LINEERR_DIALQUIET",
                                   "LINEERR_INCOMPATIBLEAPIVERSION",
                                   "LINEERR_INCOMPATIBLEEXTVERSION",
                                   "LINEERR_INIFILECORRUPT",
                                   "LINEERR_INUSE",
                                   "LINEERR_INVALADDRESS",
                                   "LINEERR_INVALADDRESSID",
                                   "LINEERR_INVALADDRESSMODE",
                                   "LINEERR_INVALADDRESSSTATE",
                                   "LINEERR_INVALAPPHANDLE",
                                   "LINEERR_INVALAPPNAME",
                                   "LINEERR_INVALBEARERMODE",
                                   "LINEERR_INVALCALLCOMPLMODE",
                                   "LINEERR_INVALCALLHANDLE",
                                   "LINEERR_INVALCALLPARAMS",
                                   "LINEERR_INVALCALLPRIVILEGE",
                                   "LINEERR_INVALCALLSELECT",
                                   "LINEERR_INVALCALLSTATE",
                                   "LINEERR_INVALCALLSTATELIST",
                                   "LINEERR_INVALCARD",
                                   "LINEERR_INVALCOMPLETIONID",
                                   "LINEERR_INVALCONFCALLHANDLE",
                                   "LINEERR_INVALCONSULTCALLHANDLE",
                                   "LINEERR_INVALCOUNTRYCODE",
                                   "LINEERR_INVALDEVICECLASS",
                                   "LINEERR_INVALDEVICEHANDLE",
                                   "LINEERR_INVALDIALPARAMS",
                                   "LINEERR_INVALDIGITLIST",
                                   "LINEERR_INVALDIGITMODE",
                                   "LINEERR_INVALDIGITS",
                                   "LINEERR_INVALEXTVERSION",
                                   "LINEERR_INVALGROUPID",
                                   "LINEERR_INVALLINEHANDLE",
                                   "LINEERR_INVALLINESTATE",
                                   "LINEERR_INVALLOCATION",
                                   "LINEERR_INVALMEDIALIST",
                                   "LINEERR_INVALMEDIAMODE",
                                   "LINEERR_INVALMESSAGEID",
                                   nullptr,
                                   "LINEERR_INVALPARAM",
                                   "LINEERR_INVALPARKID",
                                   "LINEERR_INVALPARKMODE",
                                   "LINEERR_INVALPOINTER",
                                   "LINEERR_INVALPRIVSELECT",
                                   "LINEERR_INVALRATE",
                                   "LINEERR_INVALREQUESTMODE",
                                   "LINEERR_INVALTERMINALID",
                                   "LINEERR_INVALTERMINALMODE",
                                   "LINEERR_INVALTIMEOUT",
                                   "LINEERR_INVALTONE",
                                   "LINEERR_INVALTONELIST",
                                   "LINEERR_INVALTONEMODE",
                                   "LINEERR_INVALTRANSFERMODE",
                                   "LINEERR_LINEMAPPERFAILED",
                                   "LINEERR_NOCONFERENCE",
                                   "LINEERR_NODEVICE",
                                   "LINEERR_NODRIVER",
                                   "LINEERR_NOMEM",
                                   "LINEERR_NOREQUEST",
                                   "LINEERR_NOTOWNER",
                                   "LINEERR_NOTREGISTERED",
                                   "LINEERR_OPERATIONFAILED",
                                   "LINEERR_OPERATIONUNAVAIL",
                                   "LINEERR_RATEUNAVAIL",
                                   "LINEERR_RESOURCEUNAVAIL",
                                   "LINEERR_REQUESTOVERRUN",
                                   "LINEERR_STRUCTURETOOSMALL",
                                   "LINEERR_TARGETNOTFOUND",
                                   "LINEERR_TARGETSELF",
                                   "LINEERR_UNINITIALIZED",
                                   "LINEERR_USERUSERINFOTOOBIG",
                                   "LINEERR_REINIT",
                                   "LINEERR_ADDRESSBLOCKED",
                                   "LINEERR_BILLINGREJECTED",
                                   "LINEERR_INVALFEATURE",
                                   "LINEERR_NOMULTIPLEINSTANCE",
                                   "LINEERR_INVALAGENTID",
                                   "LINEERR_INVALAGENTGROUP",
                                   "LINEERR_INVALPASSWORD",
                                   "LINEERR_INVALAGENTSTATE",
                                   "LINEERR_INVALAGENTACTIVITY",
                                   "LINEERR_DIALVOICEDETECT"};

// Index is code − 0x90000001. For example, 0x9000001B gives index 26, "PHONEERR_NOTOWNER", while
// 0x9000001E lands on the nullptr at index 29 and yields "".
const char* const kPhoneErrors[] = {"PHONEERR_ALLOCATED",
                                    "PHONEERR_BADDEVICEID",
                                    "PHONEERR_INCOMPATIBLEAPIVERSION",
                                    "PHONEERR_INCOMPATIBLEEXTVERSION",
                                    "PHONEERR_INIFILECORRUPT",
                                    "PHONEERR_INUSE",
                                    "PHONEERR_INVALAPPHANDLE",
                                    "PHONEERR_INVALAPPNAME",
                                    "PHONEERR_INVALBUTTONLAMPID",
                                    "PHONEERR_INVALBUTTONMODE",
                                    "PHONEERR_INVALBUTTONSTATE",
                                    "PHONEERR_INVALDATAID",
                                    "PHONEERR_INVALDEVICECLASS",
                                    "PHONEERR_INVALEXTVERSION",
                                    "PHONEERR_INVALHOOKSWITCHDEV",
                                    "PHONEERR_INVALHOOKSWITCHMODE",
                                    "PHONEERR_INVALLAMPMODE",
                                    "PHONEERR_INVALPARAM",
                                    "PHONEERR_INVALPHONEHANDLE",
                                    "PHONEERR_INVALPHONESTATE",
                                    "PHONEERR_INVALPOINTER",
                                    "PHONEERR_INVALPRIVILEGE",
                                    "PHONEERR_INVALRINGMODE",
                                    "PHONEERR_NODEVICE",
                                    "PHONEERR_NODRIVER",
                                    "PHONEERR_NOMEM",
                                    "PHONEERR_NOTOWNER",
                                    "PHONEERR_OPERATIONFAILED",
                                    "PHONEERR_OPERATIONUNAVAIL",
                                    nullptr,
                                    "PHONEERR_RESOURCEUNAVAIL",
                                    "PHONEERR_REQUESTOVERRUN",
                                    "PHONEERR_STRUCTURETOOSMALL",
                                    "PHONEERR_UNINITIALIZED",
                                    "PHONEERR_REINIT"};

// Index is the negated code: 0 gives "TAPIERR_CONNECTED", and -19 gives "TAPIERR_NOTADMIN", the
// last of the 20 entries.
const char* const kTapiErrors[] = {
    "TAPIERR_CONNECTED",          "TAPIERR_DROPPED",           "TAPIERR_NOREQUESTRECIPIENT", "TAPIERR_REQUESTQUEUEFULL",
    "TAPIERR_INVALDESTADDRESS",   "TAPIERR_INVALWINDOWHANDLE", "TAPIERR_INVALDEVICECLASS",   "TAPIERR_INVALDEVICEID",
    "TAPIERR_DEVICECLASSUNAVAIL", "TAPIERR_DEVICEIDUNAVAIL",   "TAPIERR_DEVICEINUSE",        "TAPIERR_DESTBUSY",
    "TAPIERR_DESTNOANSWER",       "TAPIERR_DESTUNAVAIL",       "TAPIERR_UNKNOWNWINHANDLE",   "TAPIERR_UNKNOWNREQUESTID",
    "TAPIERR_REQUESTFAILED",      "TAPIERR_REQUESTCANCELLED",  "TAPIERR_INVALPOINTER",       "TAPIERR_NOTADMIN"};

// N is deduced from the array itself, so an index past the end and an unused nullptr slot both
// return "" instead of reading outside the table.
template <size_t N> const char* lookup(const char* const (&table)[N], DWORD index)
{
    return index < N && table[index] ? table[index] : "";
}

} // namespace

const char* resultName(LONG code)
{
    // The code is reinterpreted as unsigned so that the high-bit family codes can be masked; a
    // negative LONG like these would not compare correctly as signed.
    const DWORD u = static_cast<DWORD>(code);
    // The top 16 bits select the family, and the exact family base is excluded because index 0
    // stands for base + 1. For example, 0x80000001 gives index 0, "LINEERR_ALLOCATED". A code such
    // as 0x8000FFFF passes the mask, but its index exceeds the table, so it returns "".
    if ((u & 0xFFFF0000) == 0x80000000 && u != 0x80000000)
        return lookup(kLineErrors, u - 0x80000001);
    if ((u & 0xFFFF0000) == 0x90000000 && u != 0x90000000)
        return lookup(kPhoneErrors, u - 0x90000001);
    // The range 0 to -19 matches the table's 20 entries, so -code is used as an index directly,
    // without going through lookup.
    if (code <= 0 && code >= -19)
        return kTapiErrors[-code];
    // Positive codes, and negative codes outside the three ranges, have no name here.
    return "";
}

} // namespace tapi
