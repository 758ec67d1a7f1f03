// HTTP_REQ_CONTEXT_FULL: the general request's method, header lines and cookie switch.
#include "Files/Networking/HTTP_REQ_CONTEXT_FULL.h"

// Adds the general request's own fields to the WinINet record, turning null text into empty
// strings because std::string cannot be built from null. The base constructor has already linked
// the record, so the creator holds the list mutex until these are set.
HTTP_REQ_CONTEXT_FULL::HTTP_REQ_CONTEXT_FULL(const char* requestUrl, int32_t size, HttpReqProcess processFunction,
                                             HttpReqCleanup cleanupFunction, void* requestUserData, int32_t timeoutMs,
                                             const char* requestMethod, const char* headerText, const void* body,
                                             int32_t length, bool withoutCookies)
    : HTTP_REQ_CONTEXT_WIN32(requestUrl, size, processFunction, cleanupFunction, requestUserData, timeoutMs, body,
                             length),
      method(requestMethod != nullptr ? requestMethod : ""),
      headers(headerText != nullptr ? headerText : ""),
      noCookies(withoutCookies)
{
}
