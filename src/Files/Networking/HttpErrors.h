// The HTTP client's error texts: a WinINet or system error code in words, recorded on its request or printed.
#pragma once

#include <cstdint>

class HTTP_REQ_CONTEXT_WIN32;

// Size of a request's error text (C heap), made with its first error.
constexpr int32_t kHttpErrorTextBytes = 512;

// The request's error text becomes "<operation>: <message>\n", with the message WinINet (or the
// system) has for the code, or "Error <n> while formatting message for <code> in <operation>\n".
void HttpReq_SetErrorText(uint32_t error, const char* operation, HTTP_REQ_CONTEXT_WIN32* request);
// The request's error text becomes the given text (cut to kHttpErrorTextBytes).
void HttpReq_SetErrorMessage(const char* text, HTTP_REQ_CONTEXT_WIN32* request);
// The same text on the error console.
void HttpReq_PrintError(uint32_t error, const char* operation);
