// HTTP_REQ_CONTEXT_FULL: a general HTTP request (any method, with header lines and a body) of the asynchronous request list.
#pragma once

#include <string>

#include "Files/Networking/HTTP_REQ_CONTEXT_WIN32.h"

class HTTP_REQ_CONTEXT_FULL : public HTTP_REQ_CONTEXT_WIN32 {
public:
    // As HTTP_REQ_CONTEXT_WIN32, with the method and the header text (one line per header, each
    // ending in CR LF); noCookies leaves WinINet's own cookies out of the request.
    HTTP_REQ_CONTEXT_FULL(const char* requestUrl, int32_t size, HttpReqProcess processFunction,
                          HttpReqCleanup cleanupFunction, void* requestUserData, int32_t timeoutMs,
                          const char* requestMethod, const char* headerText, const void* body, int32_t length,
                          bool withoutCookies);
    ~HTTP_REQ_CONTEXT_FULL() override = default;

    std::string method;
    std::string headers;
    bool noCookies = false;
};
