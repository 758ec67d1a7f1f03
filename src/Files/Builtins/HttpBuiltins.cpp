// The HTTP built-ins: starting requests with their result functions, the result maps of event 62 and the header text of general requests.
#include "Files/Builtins/HttpBuiltins.h"

#include <cstdlib>
#include <cstring>

#include "Files/Base/LoadSave.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsEntryPoints.h"
#include "Files/DS/DsMutex.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Networking/HttpClient.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/WallpaperRefusal.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/Console.h"

namespace {

// Each request built-in checks its URL and arguments, then hands the request to the LoadSave_Http
// calls together with a result function. That result function later turns the HTTP_REQ_CONTEXT
// into a ds_map, stores the map's index in *asyncLoad and returns the event to run. What a
// download must remember, a file path or a buffer's slot and serial, travels as userData, with a
// release function passed beside it. http_request alone builds header text, and this must happen
// before its body length is final.
constexpr const char kContentLength[] = "Content-Length";

// What a download into a buffer keeps: the buffer as a slot and the serial of the buffer it held.
struct BufferDownload {
    int32_t index;
    uint32_t serial;
};

bool IsHttpUrl(const char* url)
{
    return url != nullptr && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// The start of every http_ built-in: -1, then the live wallpaper's refusal. True when refused.
bool Refused(RValue& result, const char* name)
{
    // The -1 is stored before the refusal check, so a built-in can return early at any later point
    // and still give -1.
    Script_ReturnReal(result, -1.0);
    return Run_RefuseInWallpaper(name);
}

// Only the complete flag counts. A complete response with an error code such as 404 still gives 0,
// and scripts find the code under "http_status".
double StatusOf(const HTTP_REQ_CONTEXT* request)
{
    return request->complete ? 0.0 : -1.0;
}

// The entries every result shares; "result" and the rest follow.
int32_t ResultMap(const HTTP_REQ_CONTEXT* request, double status)
{
    // 5 is the number of key, number, text triples that follow and must change with them. A null
    // text marks a number entry, so a missing URL becomes "" to stay a text.
    return CreateDsMap(5, "id", static_cast<double>(request->id), nullptr, "url", 0.0,
                       request->url != nullptr ? request->url : "", "http_status",
                       static_cast<double>(request->status.load()), nullptr, "response_headers",
                       static_cast<double>(request->headerMap), nullptr, "status", status, nullptr);
}

// The body as a text: its bytes up to the first zero.
void AddBodyText(int32_t map, const HTTP_REQ_CONTEXT* request)
{
    // A count below zero is taken as 0, because the cast to size_t would otherwise make it huge.
    const auto received = static_cast<size_t>(request->received > 0 ? request->received.load() : 0);
    const char* bytes = reinterpret_cast<const char*>(request->data);
    size_t length = 0;
    if (bytes != nullptr && received > 0) {
        // The search stops at the received count, so the data needs no closing zero. Five bytes
        // "ab", 0, "cd" give length 2; without a zero the whole count is used.
        const void* zero = std::memchr(bytes, 0, received);
        length = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : received;
    }
    ScopedRValue text;
    Script_ReturnStringBytes(text.value, bytes, length);
    DsMapAddValue(map, "result", &text.value);
}

// A slot can hold a different buffer by the time the response arrives. The serial tells them
// apart, and a mismatch gives null, so the body never lands in a newer buffer.
IBuffer* LiveBuffer(const BufferDownload& download)
{
    return Buffer_GetSerial(download.index) == download.serial ? Buffer_Get(download.index) : nullptr;
}

// Releases the path that F_HttpGetFile made with strdup, hence free and not delete.
void FreeFilePath(HTTP_REQ_CONTEXT* request)
{
    std::free(request->userData);
    request->userData = nullptr;
}

// Releases the record F_HttpRequest made with new. The cast back to BufferDownload is needed for
// the matching delete.
void FreeBufferDownload(HTTP_REQ_CONTEXT* request)
{
    delete static_cast<BufferDownload*>(request->userData);
    request->userData = nullptr;
}

// Folds A to Z only, by adding 32, so the outcome does not depend on the locale.
bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b) {
        const char ca = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
        const char cb = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
        if (ca != cb) {
            return false;
        }
    }
    // The loop ends when either text ends, so this is true only if both ended together: "Cookie"
    // does not match "Cookies".
    return *a == *b;
}

// A whole decimal number (surrounding spaces allowed), or -1.
int64_t DecimalValue(const char* text)
{
    while (*text == ' ') {
        ++text;
    }
    if (*text < '0' || *text > '9') {
        // A sign or an empty text ends here, so "-5" gives -1 just as "abc" does.
        return -1;
    }
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Too many digits stop at INT64_MAX instead of overflowing, and further digits keep it
        // there. The caller only accepts values below the body's length, so such a number changes
        // nothing.
        value = value > (INT64_MAX - 9) / 10 ? INT64_MAX : value * 10 + (*text - '0');
    }
    while (*text == ' ') {
        ++text;
    }
    // Anything left after the trailing spaces spoils the number: "12 " gives 12, "12a" gives -1.
    return *text == 0 ? value : -1;
}

bool HasLineBreak(const char* text)
{
    return std::strpbrk(text, "\r\n") != nullptr;
}

// KVGetString reads from an argument array, so a single value is passed as an array of one, at
// index 0.
const char* TextOf(RValue* value)
{
    return KVGetString(value, 0);
}

// http_request's buffer argument.
struct BufferBody {
    int32_t index = -1;
    IBuffer* buffer = nullptr;
};

}  // namespace

// Works in two passes under one lock: the first settles *length and *noCookies, the second writes
// the lines. Content-Length keys that differ only in case can occur together, and the lines must
// agree. With a body of 10 and the values "4" and "7", both lines say 4.
std::string Http_BuildHeaderString(int32_t mapIndex, int64_t* length, bool* noCookies)
{
    std::string text;
    DsMutexGuard lock;
    const CDS_Map* map = DS_GetMap(mapIndex);
    if (map == nullptr) {
        return text;
    }
    for (RValue* key = map->FindFirst(); key != nullptr; key = map->FindNext(key)) {
        const char* name = TextOf(key);
        if (EqualsIgnoringCase(name, kContentLength)) {
            const int64_t value = DecimalValue(TextOf(&map->Find(key)->value));
            // A length the body does not have would send bytes past it or promise bytes never sent.
            if (value >= 0 && value < *length) {
                *length = value;
            }
        } else if (EqualsIgnoringCase(name, "Cookie")) {
            *noCookies = true;
        }
    }
    for (RValue* key = map->FindFirst(); key != nullptr; key = map->FindNext(key)) {
        const std::string name = TextOf(key);
        // The script's own text for Content-Length is never sent. "abc" with a body of 10 bytes
        // still gives "Content-Length: 10".
        const std::string value = EqualsIgnoringCase(name.c_str(), kContentLength)
                                      ? std::to_string(*length)
                                      : std::string(TextOf(&map->Find(key)->value));
        // A line break would end the header line and start one the script never meant.
        if (HasLineBreak(name.c_str()) || HasLineBreak(value.c_str())) {
            // The name is printed only up to its first line break, which keeps the warning on one
            // line.
            ErrorConsole->Output("http_request: header \"%.*s\" left out: its name or value holds a line break\n",
                                 static_cast<int>(std::strcspn(name.c_str(), "\r\n")), name.c_str());
            continue;
        }
        text.append(name).append(": ").append(value).append("\r\n");
    }
    return text;
}

int32_t Http_OnTextResponse(HTTP_REQ_CONTEXT* request, void*, int32_t* asyncLoad)
{
    *asyncLoad = ResultMap(request, StatusOf(request));
    AddBodyText(*asyncLoad, request);
    return EVENT_OTHER_HTTP;
}

// The path belongs to the request and is released by FreeFilePath, so it must not be freed here.
// It can be null if strdup failed; then nothing is written and "result" is "".
int32_t Http_OnFileResponse(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad)
{
    const auto* path = static_cast<const char*>(userData);
    const int32_t received = request->received > 0 ? request->received.load() : 0;
    // Only a whole body replaces the file: a cut-off one leaves the old file as it was.
    const bool written = request->complete && path != nullptr &&
                         LoadSave_WriteSaveFile(path, request->data, static_cast<uint32_t>(received));
    *asyncLoad = ResultMap(request, written ? 0.0 : -1.0);
    DsMapAddString(*asyncLoad, "result", path != nullptr ? path : "");
    return EVENT_OTHER_HTTP;
}

int32_t Http_OnBufferResponse(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad)
{
    const BufferDownload download = *static_cast<const BufferDownload*>(userData);
    IBuffer* buffer = LiveBuffer(download);
    const int32_t received = request->received > 0 ? request->received.load() : 0;
    // Stays -1 when the slot no longer holds the buffer the download began with.
    double position = -1.0;
    if (buffer != nullptr) {
        if (received > 0 && request->data != nullptr) {
            const int end = buffer->CopyMemory(request->data, received, 0, received,
                                               static_cast<int>(buffer->position), true, false, false);
            // A negative return leaves the buffer's position where it was.
            if (end >= 0) {
                buffer->position = static_cast<uint32_t>(end);
            }
        }
        position = buffer->position;
    }
    *asyncLoad = ResultMap(request, StatusOf(request));
    DsMapAddDouble(*asyncLoad, "result", position);
    // Both sizes are the bytes actually received, not the length the server announced.
    DsMapAddDouble(*asyncLoad, "contentLength", received);
    DsMapAddDouble(*asyncLoad, "sizeDownloaded", received);
    // Gives back the use F_HttpRequest added. It comes last because the buffer is still read
    // above.
    Buffer_DecrementRefCount(buffer, ErrorConsole);
    return EVENT_OTHER_HTTP;
}

BUILTIN_FUNCTION(F_HttpGet)
{
    if (Refused(result, "http_get")) {
        return;
    }
    BuiltinArguments<1> a(argc, args);
    const char* url = KVGetString(a.v, 0);
    if (!IsHttpUrl(url)) {
        return;
    }
    Http_NoteScriptsUseHttp();
    Script_ReturnReal(result, LoadSave_HttpGet(url, &Http_OnTextResponse, nullptr, nullptr, Http_GetConnectTimeout()));
}

BUILTIN_FUNCTION(F_HttpGetFile)
{
    if (Refused(result, "http_get_file")) {
        return;
    }
    BuiltinArguments<2> a(argc, args);
    const char* url = KVGetString(a.v, 0);
    if (!IsHttpUrl(url)) {
        return;
    }
    char path[LOADSAVE_PATH_BUFFER];
    // A refused or empty file name leaves the -1 in place before any folder is made or request
    // started.
    if (LoadSave_GetSaveFileName(path, sizeof path, KVGetString(a.v, 1)) != 0 || path[0] == 0) {
        return;
    }
    File_CreateParentDirectories(path);
    Http_NoteScriptsUseHttp();
    // The request outlives this call and its local path array, so it gets a heap copy, which
    // FreeFilePath releases.
    char* copy = strdup(path);
    Script_ReturnReal(result,
                      LoadSave_HttpGet(url, &Http_OnFileResponse, &FreeFilePath, copy, Http_GetConnectTimeout()));
}

BUILTIN_FUNCTION(F_HttpPostString)
{
    if (Refused(result, "http_post_string")) {
        return;
    }
    BuiltinArguments<2> a(argc, args);
    const char* url = KVGetString(a.v, 0);
    if (!IsHttpUrl(url)) {
        return;
    }
    const char* body = KVGetString(a.v, 1);
    Http_NoteScriptsUseHttp();
    Script_ReturnReal(result,
                      LoadSave_HttpPost(url, body, &Http_OnTextResponse, nullptr, nullptr, Http_GetConnectTimeout()));
}

BUILTIN_FUNCTION(F_HttpRequest)
{
    if (Refused(result, "http_request")) {
        return;
    }
    BuiltinArguments<4> a(argc, args);
    const char* url = KVGetString(a.v, 0);
    const char* method = KVGetString(a.v, 1);
    const int32_t mapIndex = KVGetInt32(a.v, 2);
    // Only a string is sent as text. Any other kind of value is read as a buffer reference.
    const bool textBody = a.v[3].Kind() == KIND_STRING;
    const char* text = textBody ? KVGetString(a.v, 3) : nullptr;
    BufferBody body;
    if (!textBody) {
        body.index = KVGetRef(a.v, 3, kRefBuffer, Buffer_GetCount(), nullptr, true, true);
        body.buffer = Buffer_Get(body.index);
    }
    // The body's length: the text's, the used part of a buffer, none for an empty or missing buffer.
    int64_t length = textBody ? static_cast<int64_t>(std::strlen(text))
                              : body.buffer != nullptr ? static_cast<int64_t>(body.buffer->usedSize) : 0;
    bool noCookies = false;
    const std::string headers = Http_BuildHeaderString(mapIndex, &length, &noCookies);
    // The size is tested after the headers were built, since a Content-Length entry may have
    // lowered it. A body over INT32_MAX can thus pass when the script asks for only 1000 bytes of
    // it.
    if (!IsHttpUrl(url) || length > INT32_MAX) {
        return;
    }
    Http_NoteScriptsUseHttp();
    const auto sent = static_cast<int32_t>(length);
    const int32_t timeout = Http_GetConnectTimeout();
    int32_t id = -1;
    if (textBody) {
        id = LoadSave_HttpRequest(url, method, headers.c_str(), text, &Http_OnTextResponse, nullptr, nullptr, timeout,
                                  sent, noCookies);
    } else if (body.buffer != nullptr && body.buffer->usedSize > 0) {
        // Sends from the start of the buffer, whatever its position is, and the response comes
        // back as text.
        id = LoadSave_HttpRequest(url, method, headers.c_str(), body.buffer->data, &Http_OnTextResponse, nullptr,
                                  nullptr, timeout, sent, noCookies);
    } else if (body.buffer != nullptr) {
        // An empty buffer receives the response: it stays in use until the result has run.
        ++body.buffer->refCount;
        // The serial is taken now so that LiveBuffer can later recognise this same buffer.
        // FreeBufferDownload deletes the record.
        auto* download = new BufferDownload{body.index, Buffer_GetSerial(body.index)};
        id = LoadSave_HttpRequest(url, method, headers.c_str(), nullptr, &Http_OnBufferResponse, &FreeBufferDownload,
                                  download, timeout, 0, noCookies);
    } else {
        id = LoadSave_HttpRequest(url, method, headers.c_str(), nullptr, &Http_OnTextResponse, nullptr, nullptr,
                                  timeout, 0, noCookies);
    }
    Script_ReturnReal(result, id);
}

BUILTIN_FUNCTION(F_HttpSetConnectTimeout)
{
    // 0 is the result both when refused and after the timeout is set.
    Script_ReturnReal(result, 0.0);
    if (Run_RefuseInWallpaper("http_set_connect_timeout")) {
        return;
    }
    BuiltinArguments<1> a(argc, args);
    Http_SetConnectTimeout(KVGetInt32(a.v, 0));
}

BUILTIN_FUNCTION(F_HttpGetConnectTimeout)
{
    Script_ReturnReal(result, 0.0);
    if (Run_RefuseInWallpaper("http_get_connect_timeout")) {
        return;
    }
    Script_ReturnReal(result, Http_GetConnectTimeout());
}

BUILTIN_FUNCTION(F_HttpGetRequestCrossorigin)
{
    Script_ReturnString(result, "");
    Run_RefuseInWallpaper("http_get_request_crossorigin");
}

BUILTIN_FUNCTION(F_HttpSetRequestCrossorigin)
{
    // Called only for its refusal; the answer does not matter, as nothing follows.
    Run_RefuseInWallpaper("http_set_request_crossorigin");
}
