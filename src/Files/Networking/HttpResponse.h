// Reading an HTTP response on its request's thread (status, raw headers, the body in 32 KiB reads) and the header map filled from the raw headers.
#pragma once

#include <cstdint>

class HTTP_REQ_CONTEXT;
class HTTP_REQ_CONTEXT_WIN32;

// The largest body a request keeps: its sizes are 32-bit words in the record.
constexpr int64_t kHttpBodyLimit = INT32_MAX;

// Fills the record's header map from raw header text (nothing for null): the text is split at every
// CR or LF, each piece with a ": " gives the key before it and the text after it, and the first
// value of a repeated name stays. A record whose map is gone prints
// "Unable to find ResponseHeaders map\n". Takes "DsMutex".
void HttpReq_ParseResponseHeaders(HTTP_REQ_CONTEXT* request, const char* text);

// On the request's thread, after the request was sent with method: the status (0 when it cannot be
// read), the raw headers into the record, state 3, then the body into the data buffer from its
// start. An announced length reserves the buffer up to kHttpReserveLimit; the buffer grows by half
// (at least by one read) whenever it is full. The record is complete once the body was read to its
// end (for a response that has a body and announces its length, to that length); a read error, a body beyond the limit, or a connection that ended before the announced length
// arrived (a response that has a body: not for "HEAD", 1xx, 204 or 304) records its error text instead.
void HttpReq_ReadResponse(HTTP_REQ_CONTEXT_WIN32* request, const char* method);

// Tests: a lower body limit (a smaller one shows the limit without moving gigabytes); returns the old one.
int64_t HttpReq_SetBodyLimitForTest(int64_t limit);
