// HttpUrlParts: a request URL cut into the pieces WinINet connects and opens requests with.
#pragma once

#include <cstdint>

// WinINet's scheme numbers.
constexpr int32_t HTTP_URL_SCHEME_HTTP = 3;
constexpr int32_t HTTP_URL_SCHEME_HTTPS = 4;

// Each text is owned (C heap) or null.
struct HttpUrlParts {
    char* host = nullptr;
    char* path = nullptr;  // the URL's path with its extra information (the query) after it
    char* userName = nullptr;
    char* password = nullptr;
    uint16_t port = 0;
    int32_t scheme = HTTP_URL_SCHEME_HTTP;
};

// Canonicalises the URL (browser mode) and cracks it into parts. A failure prints its error and
// leaves the parts it did not reach empty (the connect that follows then fails with its own error).
// A host that still holds a port after cracking ("host:port") is cut there when the port is 1 to 5
// digits and at most 65535; an IPv6 host (bracketed, or holding more than one ':') is never cut.
void HttpReq_CrackUrl(const char* url, HttpUrlParts* parts);
// Frees the texts and empties the parts.
void HttpUrlParts_Free(HttpUrlParts* parts);
// The flags every request is opened with: a fresh reload, nothing written to the cache, and the
// secure channel when the port is 443 or the scheme is HTTPS.
uint32_t HttpReq_RequestFlags(const HttpUrlParts& parts);
