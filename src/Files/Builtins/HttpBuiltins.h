// The HTTP built-ins of the file family: requests started from scripts, their result maps (event 62) and the header text of general requests.
#pragma once

#include <cstdint>
#include <string>

#include "Files/Code/Script.h"

class HTTP_REQ_CONTEXT;

// http_get(url) -> id or -1. Every http_ built-in is refused in a live wallpaper first; the request
// built-ins take only URLs that begin with "http://" or "https://" (exactly) and return -1 for any
// other without starting anything.
BUILTIN_FUNCTION(F_HttpGet);
// http_get_file(url, file) -> id or -1: the body is written to the save-area file (its folders made);
// a file name the save area refuses gives -1.
BUILTIN_FUNCTION(F_HttpGetFile);
// http_post_string(url, text) -> id or -1.
BUILTIN_FUNCTION(F_HttpPostString);
// http_request(url, method, header map, body) -> id or -1: a text or buffer body; an empty buffer
// receives the response instead.
BUILTIN_FUNCTION(F_HttpRequest);
// http_set_connect_timeout(ms): clamped to 1 to 600000; http_get_connect_timeout() -> ms.
BUILTIN_FUNCTION(F_HttpSetConnectTimeout);
BUILTIN_FUNCTION(F_HttpGetConnectTimeout);
// http_get_request_crossorigin() -> ""; http_set_request_crossorigin(value) does nothing here.
BUILTIN_FUNCTION(F_HttpGetRequestCrossorigin);
BUILTIN_FUNCTION(F_HttpSetRequestCrossorigin);

// Result functions (event 62): "id", "url", "result", "http_status", "response_headers" and "status"
// (0 for a body read to its end, else -1). The text result holds the body as text; the file result
// the path, with "status" 0 only once a whole body was written (else the old file stays); the buffer
// result the buffer's position after the body was copied in at its position, with "contentLength"
// and "sizeDownloaded", and gives back the buffer's use.
int32_t Http_OnTextResponse(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
int32_t Http_OnFileResponse(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
int32_t Http_OnBufferResponse(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);

// The header lines of a general request from the ds_map at mapIndex (under "DsMutex"; the empty text
// without a map): "key: value\r\n" for each entry, keys and values as texts. A Content-Length key (in
// any case) sends the tracked length, which a Content-Length value from 0 to *length lowers (other
// values are ignored); *length starts as the body's length. A "Cookie" key sets *noCookies. A key or
// value holding CR or LF is left out with a warning on the error console.
std::string Http_BuildHeaderString(int32_t mapIndex, int64_t* length, bool* noCookies);
