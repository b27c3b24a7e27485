#pragma once

#include <stdint.h>

// The two C exports of the pznet library, for callers that bind them by name (dlsym).
#ifdef __cplusplus
extern "C" {
#endif

// Fetches the page into the caller's buffer of at least 65,500 bytes; returns the HTTP status, 0 when
// none was read, -1 for an address that is not an absolute http(s) address.
int32_t GetHTTPPage(const char* url, char* buffer);

// Asks the time server (dotted IPv4 address or host name) on UDP port 123 and writes the time at which
// it received the request, UTC, as "dd.mm.yyyy hh:nn:ss" into the caller's buffer of at least 20 bytes.
// 1 on success; 0 otherwise, with errno telling why and the buffer left as it was: ETIMEDOUT when no reply
// came within 5 seconds, EPROTO when only datagrams came that were no answer to the request.
int32_t GetNTPTime(const char* host, char* out);

#ifdef __cplusplus
}
#endif
