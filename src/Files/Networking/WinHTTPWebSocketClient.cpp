// The WinHTTP WebSocket client: building the upgrade request, the status callback's branches under the state, receive and send locks, and the operations the socket calls each frame.
#include "Files/Networking/WinHTTPWebSocketClient.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "Files/Networking/WebSocketURL.h"
#include "Files/Networking/WinHttpApi.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

namespace {

// Runs one WebSocket connection as a chain of asynchronous WinHTTP steps. The constructor sends
// the upgrade request, and the status callback then asks for the response, completes the upgrade
// on status 101, or logs the body of a refusal and marks the client failed. Once connected,
// outgoing messages wait in a queue with one in flight, and fragments gather in one receive
// buffer. PopReceived must be called regularly, since it alone starts receives and sends messages
// left waiting. The state shared with WinHTTP's threads has separate locks for connection,
// receiving and sending, and it outlives the client until the last handle has closed.
constexpr const char* kUserAgent = "Tandrel";
// WinHTTP's numbers as the calls take them.
constexpr DWORD kAutomaticProxy = 4;  // WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY
constexpr DWORD kOptionContextValue = 45;
constexpr DWORD kOptionIpv6FastFallback = 140;
constexpr DWORD kOptionUpgradeToWebSocket = 114;
constexpr DWORD kQueryStatusCodeNumber = 0x20000013;  // WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER
constexpr DWORD kSwitchingProtocols = 101;
constexpr DWORD kOperationCancelled = 12017;          // ERROR_WINHTTP_OPERATION_CANCELLED
constexpr DWORD_PTR kApiReceiveResponse = 1;          // API_RECEIVE_RESPONSE
constexpr DWORD_PTR kApiSendRequest = 5;              // API_SEND_REQUEST
// The notices the client asks for, and the closing notice after which a handle calls back no more.
constexpr DWORD kNotifications = 0x097E0000 | WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING;
// Receives and error-body reads take at most this much at a time.
constexpr DWORD kReadBlock = 4096;
// The longest "Sec-WebSocket-Protocol" header line, in wide characters.
constexpr size_t kMaxProtocolHeader = 512;

// Goes up in the constructor and down wherever a state is deleted, which may be on a WinHTTP
// thread.
std::atomic<int32_t> g_liveStates{0};

// Converts from the process's ANSI code page. The first call measures the text with its
// terminator, so "GET" gives 4, and the final resize drops the terminator again. If measuring
// gives 0, the result is an empty string.
std::wstring Wide(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

// Owns the bytes handed to WinHTTP, so it must stay in the queue until its write has completed.
struct OutgoingMessage {
    std::vector<uint8_t> bytes;
    bool text = false;
};

}  // namespace

// Everything WinHTTP's threads touch: the callback's context, freed after the last handle's closing
// notice once the client has let go.
struct WinHTTPWebSocketClient::State {
    int32_t socketId = 0;
    WebSocketURL url;
    const WinHttpApi* api = nullptr;
    // In bytes; bounds received messages and also decides when to stop reading a refused upgrade's
    // body.
    int32_t messageLimit = 0;

    // Guards the four flags, the handles and the lifetime counts. WinHTTP calls back on the calling
    // thread too (a send's completion, a handle's closing), so the locks are re-entrant and no lock
    // is held across a WinHTTP call that could call back.
    std::recursive_mutex stateLock;
    // The "any" variant is needed because the plain condition variable does not accept a recursive
    // mutex.
    std::condition_variable_any stateChanged;
    bool requestSending = false;
    bool responseReceiving = false;
    bool connected = false;
    bool failed = false;

    // Guards the receive buffer and the flags below it, up to the skipping flag.
    std::recursive_mutex receiveLock;
    bool receiving = false;
    std::vector<uint8_t> received;
    // Bytes of the buffer that hold data. The vector itself is larger, since each read first adds
    // room for a whole block behind them.
    size_t receivedLength = 0;
    // While set, no new receive starts, so the finished message stays intact until PopReceived
    // hands it out.
    bool messageComplete = false;
    bool messageText = false;
    bool closed = false;
    // A message past the limit is being dropped up to its last fragment.
    bool skipping = false;

    // Guards the queue and the in-flight flag.
    std::recursive_mutex sendLock;
    std::deque<OutgoingMessage> sendQueue;
    // The front of the queue is with WinHTTP and must be neither moved nor removed until its
    // completion.
    bool sending = false;

    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    HINTERNET webSocket = nullptr;

    // Handles opened whose closing notice has not come yet, and whether the client has let go.
    int32_t openHandles = 0;
    // Set once, by the destructor. From then on whoever sees the handle count at zero frees the
    // state.
    bool orphaned = false;
};

namespace {

using State = WinHTTPWebSocketClient::State;

// Wakes WaitForConnection as well. The handles are left open here, because this also runs inside
// WinHTTP's callbacks; GetConnectionState and WaitForConnection close them later.
void SetFailed(State& s)
{
    const std::lock_guard<std::recursive_mutex> lock(s.stateLock);
    s.failed = true;
    s.stateChanged.notify_all();
}

// Counts a handle whose closing notice will come (the callback and the context are on it).
void CountHandle(State& s)
{
    const std::lock_guard<std::recursive_mutex> lock(s.stateLock);
    ++s.openHandles;
}

// WebSocket, request, connection, session, each closed outside the lock.
void CloseHandles(State& s)
{
    HINTERNET handles[4] = {};
    {
        // Taking the handles and clearing the fields under one lock means each handle is closed by
        // one caller, however often this runs.
        const std::lock_guard<std::recursive_mutex> lock(s.stateLock);
        handles[0] = s.webSocket;
        handles[1] = s.request;
        handles[2] = s.connection;
        handles[3] = s.session;
        s.webSocket = s.request = s.connection = s.session = nullptr;
    }
    for (HINTERNET handle : handles) {
        if (handle != nullptr) {
            s.api->CloseHandle(handle);
        }
    }
}

// The format must take the socket id and then the error code. The error is read first, because
// closing the handles may overwrite it, and the failed flag comes last.
void FailStart(State& s, const char* format)
{
    ErrorConsole->Output(format, s.socketId, static_cast<unsigned>(GetLastError()));
    CloseHandles(s);
    SetFailed(s);
}

// The option's value is the pointer itself, so WinHTTP is given the address of a local holding it
// and the size of a pointer.
bool SetContext(State& s, HINTERNET handle)
{
    State* context = &s;
    return s.api->SetOption(handle, kOptionContextValue, &context, sizeof(context)) != FALSE;
}

// The status callback on WinHTTP's threads (and on callers' threads).
void CALLBACK StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD length);

// Opens session, connection and request in that order, each from the one before, and sends the
// request. It returns without waiting: either the client is already marked failed, or the callback
// carries on from here.
void Start(State& s, const char* protocol)
{
    s.api = WinHttp_Load();
    if (s.api == nullptr) {
        SetFailed(s);
        return;
    }
    HINTERNET session = s.api->Open(Wide(kUserAgent).c_str(), kAutomaticProxy, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (session == nullptr) {
        ErrorConsole->Output("Error opening WinHTTP session (error code %u)\n", static_cast<unsigned>(GetLastError()));
        SetFailed(s);
        return;
    }
    s.session = session;
    if (!SetContext(s, session)) {
        FailStart(s, "Socket(%d): Error setting WINHTTP_OPTION_CONTEXT_VALUE (error code %u)\n");
        return;
    }
    // Fast fallback between IPv6 and IPv4 is optional, so a refusal is logged and the connect goes
    // on.
    DWORD fallback = 1;
    if (!s.api->SetOption(session, kOptionIpv6FastFallback, &fallback, sizeof(fallback))) {
        ErrorConsole->Output("Socket(%d): Error setting WINHTTP_OPTION_IPV6_FAST_FALLBACK (error code %u)\n", s.socketId,
                             static_cast<unsigned>(GetLastError()));
    }
    if (s.api->SetStatusCallback(session, &StatusCallback, kNotifications, 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
        FailStart(s, "Socket(%d): Error setting the WinHTTP status callback (error code %u)\n");
        return;
    }
    // The session is counted only now that the callback is installed. The failures above close it
    // uncounted, since no closing notice would come to bring the count down again.
    CountHandle(s);
    // The parser stripped the brackets, so an address kept as "::1" goes to WinHTTP as "[::1]".
    const std::string host = s.url.bracketed ? "[" + s.url.host + "]" : s.url.host;
    s.connection = s.api->Connect(session, Wide(host).c_str(), s.url.port, 0);
    if (s.connection == nullptr) {
        FailStart(s, "Socket(%d): Error opening WinHTTP connection (error code %u)\n");
        return;
    }
    CountHandle(s);
    // Each handle names the client itself, so every closing notice finds it.
    SetContext(s, s.connection);
    s.request = s.api->OpenRequest(s.connection, L"GET", Wide(s.url.path).c_str(), nullptr, WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES, s.url.secure ? WINHTTP_FLAG_SECURE : 0);
    if (s.request == nullptr) {
        FailStart(s, "Socket(%d): Error opening WinHTTP request (error code %u)\n");
        return;
    }
    CountHandle(s);
    SetContext(s, s.request);
    // This option carries no value; setting it is what turns the plain GET into an upgrade
    // request.
    if (!s.api->SetOption(s.request, kOptionUpgradeToWebSocket, nullptr, 0)) {
        FailStart(s, "Socket(%d): Error setting WINHTTP_OPTION_UPGRADE_TO_WEB_SOCKET (error code %u)\n");
        return;
    }
    if (protocol != nullptr && protocol[0] != '\0') {
        const std::wstring header = L"Sec-WebSocket-Protocol: " + Wide(protocol);
        // The limit covers the whole line: the 24 characters of the name, colon and space leave
        // 488 for the protocol text.
        if (header.size() > kMaxProtocolHeader ||
            !s.api->AddRequestHeaders(s.request, header.c_str(), static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD)) {
            FailStart(s, "Socket(%d): Error add request headers (error code %u)\n");
            return;
        }
    }
    {
        const std::lock_guard<std::recursive_mutex> lock(s.stateLock);
        s.requestSending = true;
    }
    // The last argument is the context value that the callback receives for this request.
    if (!s.api->SendRequest(s.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                            reinterpret_cast<DWORD_PTR>(&s))) {
        {
            const std::lock_guard<std::recursive_mutex> lock(s.stateLock);
            s.requestSending = false;
        }
        FailStart(s, "Socket(%d): Error opening WebSocket connection (error code %u)\n");
    }
}

HINTERNET RequestHandle(State& s)
{
    const std::lock_guard<std::recursive_mutex> lock(s.stateLock);
    return s.request;
}

// Reads the next block of a refused upgrade's body into the receive buffer; false when it cannot start.
bool ReadBodyBlock(State& s, HINTERNET request)
{
    uint8_t* into = nullptr;
    {
        // The pointer is taken under the lock but the read starts after it is released, as WinHTTP
        // may call back before ReadData returns. The byte count comes with the read notice, hence
        // the null argument.
        const std::lock_guard<std::recursive_mutex> lock(s.receiveLock);
        s.received.resize(s.receivedLength + kReadBlock);
        into = s.received.data() + s.receivedLength;
    }
    return s.api->ReadData(request, into, kReadBlock, nullptr) != FALSE;
}

// Second step of the handshake. ReceiveResponse only starts the wait; its outcome arrives as a
// headers notice or a request error.
void OnSendRequestComplete(State& s)
{
    HINTERNET request = nullptr;
    {
        const std::lock_guard<std::recursive_mutex> lock(s.stateLock);
        s.requestSending = false;
        s.responseReceiving = true;
        request = s.request;
    }
    if (!s.api->ReceiveResponse(request, nullptr)) {
        {
            const std::lock_guard<std::recursive_mutex> lock(s.stateLock);
            s.responseReceiving = false;
        }
        ErrorConsole->Output("Socket(%d): Bad response (error code %u)\n", s.socketId, static_cast<unsigned>(GetLastError()));
        SetFailed(s);
    }
}

// Turns the answered request into a WebSocket handle. The new handle is stored and counted before
// anything else can fail, so that CloseHandles finds it and its closing notice is expected.
void OnUpgraded(State& s, HINTERNET request)
{
    HINTERNET webSocket = s.api->WebSocketCompleteUpgrade(request, reinterpret_cast<DWORD_PTR>(&s));
    if (webSocket == nullptr) {
        ErrorConsole->Output("Socket(%d): WebSocket upgrade failed (error code %u)\n", s.socketId,
                             static_cast<unsigned>(GetLastError()));
        SetFailed(s);
        return;
    }
    {
        const std::lock_guard<std::recursive_mutex> lock(s.stateLock);
        s.webSocket = webSocket;
        ++s.openHandles;
    }
    if (!SetContext(s, webSocket)) {
        ErrorConsole->Output("Socket(%d): Error setting WINHTTP_OPTION_CONTEXT_VALUE (error code %u)\n", s.socketId,
                             static_cast<unsigned>(GetLastError()));
        SetFailed(s);
        return;
    }
    DebugConsole->Output("Socket(%d): WebSocket connection established\n", s.socketId);
    {
        // The request has done its work once the WebSocket exists. Clearing the field before
        // closing keeps CloseHandles from closing the same handle again.
        const std::lock_guard<std::recursive_mutex> lock(s.stateLock);
        request = s.request;
        s.request = nullptr;
    }
    if (request != nullptr) {
        s.api->CloseHandle(request);
    }
    // Set last, when the handle is ready: this flag lets sends and receives through and changes
    // how read notices are understood.
    const std::lock_guard<std::recursive_mutex> lock(s.stateLock);
    s.connected = true;
    s.stateChanged.notify_all();
}

// Branches on the HTTP status. On 101 the upgrade is completed; any other status starts reading
// the body so that the server's explanation can be logged. Failure is not set yet in that case,
// because a polling GetConnectionState would then close the request in the middle of the body.
void OnHeadersAvailable(State& s)
{
    {
        const std::lock_guard<std::recursive_mutex> lock(s.stateLock);
        s.responseReceiving = false;
    }
    HINTERNET request = RequestHandle(s);
    DWORD code = 0;
    DWORD size = sizeof(code);
    if (!s.api->QueryHeaders(request, kQueryStatusCodeNumber, WINHTTP_HEADER_NAME_BY_INDEX, &code, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        ErrorConsole->Output("Socket(%d): Error getting response status code (error code %u)\n", s.socketId,
                             static_cast<unsigned>(GetLastError()));
        SetFailed(s);
        return;
    }
    if (code == kSwitchingProtocols) {
        OnUpgraded(s, request);
        return;
    }
    ErrorConsole->Output("Socket(%d): Bad HTTP response code from server (%u)\n", s.socketId, static_cast<unsigned>(code));
    if (!ReadBodyBlock(s, request)) {
        SetFailed(s);
    }
}

// The refused upgrade's body, line by line, then the failure.
void EndBody(State& s)
{
    // The body is copied out so that the console is written without holding the receive lock.
    std::string body;
    {
        const std::lock_guard<std::recursive_mutex> lock(s.receiveLock);
        body.assign(reinterpret_cast<const char*>(s.received.data()), s.receivedLength);
        s.receivedLength = 0;
    }
    size_t at = 0;
    while (at < body.size()) {
        size_t end = body.find('\n', at);
        if (end == std::string::npos) {
            end = body.size();
        }
        ErrorConsole->Output("Socket(%d): %s\n", s.socketId, body.substr(at, end - at).c_str());
        // Steps over the newline, so "a\n" logs one line and no empty one after it.
        at = end + 1;
    }
    SetFailed(s);
}

// Adds the block just read and asks for the next one behind it. A read of zero bytes is the end of
// the body. EndBody runs at the end, at the limit, or when the next read cannot start.
void OnBodyRead(State& s, DWORD bytes)
{
    bool more = false;
    {
        const std::lock_guard<std::recursive_mutex> lock(s.receiveLock);
        s.receivedLength += bytes;
        // The body is a peer's text: no more of it is kept than a message may hold.
        more = bytes > 0 && s.receivedLength < static_cast<size_t>(s.messageLimit);
    }
    if (!more || !ReadBodyBlock(s, RequestHandle(s))) {
        EndBody(s);
    }
}

// Handles one finished receive, which may be a whole message, a fragment of one, or the peer's
// close. Fragments pile up in the buffer, and only a last piece makes the message available to
// PopReceived.
void OnMessageRead(State& s, const WINHTTP_WEB_SOCKET_STATUS& status)
{
    const std::lock_guard<std::recursive_mutex> lock(s.receiveLock);
    s.receiving = false;
    const WINHTTP_WEB_SOCKET_BUFFER_TYPE type = status.eBufferType;
    if (type == WINHTTP_WEB_SOCKET_CLOSE_BUFFER_TYPE) {
        ErrorConsole->Output("Socket(%d) - Lost connection to %s\n", s.socketId, s.url.host.c_str());
        s.closed = true;
        return;
    }
    // These two types mark a whole message or its final fragment; the separate fragment types mean
    // that more follows.
    const bool last = type == WINHTTP_WEB_SOCKET_BINARY_MESSAGE_BUFFER_TYPE || type == WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE;
    s.receivedLength += status.dwBytesTransferred;
    if (!s.skipping && s.receivedLength > static_cast<size_t>(s.messageLimit)) {
        ErrorConsole->Output("WARNING: Discarding %lld byte message on socket %d - use network_set_config() to "
                             "increase message size limit\n",
                             static_cast<long long>(s.receivedLength), s.socketId);
        s.skipping = true;
    }
    if (s.skipping) {
        // Resetting the length makes later fragments overwrite the dropped ones. With a limit of
        // 5000, a fragment of 4096 is kept; a second of 2000 makes 6096, so both are dropped, and
        // the rest is discarded up to the last fragment. The next message then starts at zero.
        s.receivedLength = 0;
        s.skipping = !last;
        return;
    }
    // Holds because each receive is offered no more than the room added for it.
    SUPPORT_ASSERT(s.receivedLength <= s.received.size());
    if (last) {
        s.messageComplete = true;
        s.messageText = type == WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE;
    }
}

// WinHTTP uses one notice for two kinds of read. After the upgrade the info points to a WebSocket
// status with type and size; before it, the length is the number of body bytes read.
void OnReadComplete(State& s, void* info, DWORD length)
{
    bool connected = false;
    {
        const std::lock_guard<std::recursive_mutex> lock(s.stateLock);
        connected = s.connected;
    }
    if (connected) {
        OnMessageRead(s, *static_cast<const WINHTTP_WEB_SOCKET_STATUS*>(info));
    } else {
        OnBodyRead(s, length);
    }
}

// Dropping the front frees the bytes WinHTTP has now finished with. The next message is not sent
// from here; it waits for SendQueued in the next PopReceived.
void OnWriteComplete(State& s)
{
    const std::lock_guard<std::recursive_mutex> lock(s.sendLock);
    s.sending = false;
    if (!s.sendQueue.empty()) {
        s.sendQueue.pop_front();
    }
}

void OnRequestError(State& s, const WINHTTP_ASYNC_RESULT& result)
{
    // Closing a handle cancels its pending operation, so this is the client's own doing and no
    // failure to report.
    if (result.dwError == kOperationCancelled) {
        return;
    }
    // Errors of these two calls belong to the handshake, so they settle the connection as failed
    // and wake a waiter.
    if (result.dwResult == kApiSendRequest || result.dwResult == kApiReceiveResponse) {
        {
            const std::lock_guard<std::recursive_mutex> lock(s.stateLock);
            (result.dwResult == kApiSendRequest ? s.requestSending : s.responseReceiving) = false;
        }
        ErrorConsole->Output("Socket(%d): WebSocket connection failed (error code %u)\n", s.socketId,
                             static_cast<unsigned>(result.dwError));
        SetFailed(s);
        return;
    }
    ErrorConsole->Output(
        "Socket(%d): Unexpected WINHTTP_CALLBACK_STATUS_REQUEST_ERROR callback (dwResult = %u, dwError = %u)\n",
        s.socketId, static_cast<unsigned>(result.dwResult), static_cast<unsigned>(result.dwError));
}

// A handle's last notice: the state goes once every handle has given it and the client has let go.
void OnHandleClosing(State* s)
{
    bool last = false;
    {
        const std::lock_guard<std::recursive_mutex> lock(s->stateLock);
        --s->openHandles;
        SUPPORT_ASSERT(s->openHandles >= 0);
        // The count and the orphaned flag are read under the same lock that the destructor uses,
        // so exactly one side finds both conditions met and deletes the state.
        last = s->orphaned && s->openHandles == 0;
        s->stateChanged.notify_all();
    }
    // The delete comes after the lock's scope, since the mutex is part of the state being freed.
    if (last) {
        delete s;
        --g_liveStates;
    }
}

// Turns each notice into the step that follows it. It may run on a WinHTTP thread or inside a
// WinHTTP call made by the client, so the handlers take the locks they need themselves. A closing
// notice is handled even after the client has let go, because the count depends on it.
void CALLBACK StatusCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length)
{
    auto* s = reinterpret_cast<State*>(context);
    if (s == nullptr) {
        return;
    }
    if (status != WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
        // A client that has let go takes no more notices: its handles are closing.
        const std::lock_guard<std::recursive_mutex> lock(s->stateLock);
        if (s->orphaned) {
            return;
        }
    }
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        OnSendRequestComplete(*s);
        break;
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        OnHeadersAvailable(*s);
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        OnReadComplete(*s, info, length);
        break;
    case WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE:
        OnWriteComplete(*s);
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        OnRequestError(*s, *static_cast<const WINHTTP_ASYNC_RESULT*>(info));
        break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        OnHandleClosing(s);
        break;
    default:
        break;
    }
}

// Null until the upgrade is complete, so callers test readiness and fetch the handle in one step.
HINTERNET ConnectedWebSocket(State& s)
{
    const std::lock_guard<std::recursive_mutex> lock(s.stateLock);
    return s.connected ? s.webSocket : nullptr;
}

// Sends the front of the queue (marked in flight by the caller); a failure drops it.
bool SendFront(State& s, HINTERNET webSocket, OutgoingMessage& front)
{
    const auto type = front.text ? WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE : WINHTTP_WEB_SOCKET_BINARY_MESSAGE_BUFFER_TYPE;
    // Called without the send lock, as the completion may arrive before this returns and remove
    // the message. After a success the front must therefore not be touched again.
    const DWORD error = s.api->WebSocketSend(webSocket, type, front.bytes.data(), static_cast<DWORD>(front.bytes.size()));
    if (error == NO_ERROR) {
        return true;
    }
    ErrorConsole->Output("WinHttpWebSocketSend: %u\n", static_cast<unsigned>(error));
    const std::lock_guard<std::recursive_mutex> lock(s.sendLock);
    s.sending = false;
    s.sendQueue.pop_front();
    return false;
}

// Sends the next waiting message if the connection is up and nothing is in flight. Marking it as
// sending under the lock keeps a second send from starting.
void SendQueued(State& s)
{
    HINTERNET webSocket = ConnectedWebSocket(s);
    OutgoingMessage* front = nullptr;
    {
        const std::lock_guard<std::recursive_mutex> lock(s.sendLock);
        if (webSocket == nullptr || s.sending || s.sendQueue.empty()) {
            return;
        }
        s.sending = true;
        // The pointer stays good after unlocking: adding to the end of a deque does not move its
        // elements, and only a completed or failed send removes the front.
        front = &s.sendQueue.front();
    }
    SendFront(s, webSocket, *front);
}

// Starts at most one receive at a time. None starts while a finished message waits to be taken,
// nor after the peer has closed.
void StartReceive(State& s)
{
    HINTERNET webSocket = ConnectedWebSocket(s);
    uint8_t* into = nullptr;
    {
        const std::lock_guard<std::recursive_mutex> lock(s.receiveLock);
        if (webSocket == nullptr || s.receiving || s.closed || s.messageComplete) {
            return;
        }
        // New data goes behind the fragments already held: with 4096 bytes kept, the buffer grows
        // to 8192 and the read begins at 4096. Resizing may move the buffer, which is allowed only
        // because no receive is pending.
        s.received.resize(s.receivedLength + kReadBlock);
        into = s.received.data() + s.receivedLength;
        s.receiving = true;
    }
    const DWORD error = s.api->WebSocketReceive(webSocket, into, kReadBlock, nullptr, nullptr);
    if (error != NO_ERROR) {
        ErrorConsole->Output("WinHttpWebSocketReceive: %u\n", static_cast<unsigned>(error));
        const std::lock_guard<std::recursive_mutex> lock(s.receiveLock);
        // Lets the next PopReceived try again.
        s.receiving = false;
    }
}

}  // namespace

WinHTTPWebSocketClient::WinHTTPWebSocketClient(int32_t socketId, const WebSocketURL& url, const char* protocol,
                                               int32_t messageLimit)
    : m_state(new State())
{
    // Counted before the start, so that a client whose start fails is balanced by the same
    // decrement.
    ++g_liveStates;
    m_state->socketId = socketId;
    m_state->url = url;
    m_state->messageLimit = messageLimit;
    Start(*m_state, protocol);
}

// Closes the handles first and lets go afterwards. Closing notices can arrive inside CloseHandles,
// and with the orphaned flag still clear they cannot free the state while it is in use.
WinHTTPWebSocketClient::~WinHTTPWebSocketClient()
{
    State* s = m_state;
    if (s->api != nullptr) {
        CloseHandles(*s);
    }
    bool now = false;
    {
        const std::lock_guard<std::recursive_mutex> lock(s->stateLock);
        s->orphaned = true;
        // Zero means that every notice has come, or that no handle was ever counted, so nobody
        // else will free the state.
        now = s->openHandles == 0;
    }
    if (now) {
        delete s;
        --g_liveStates;
    }
}

// Connected wins over failed and is never cleared, so a later close by the peer shows only through
// IsClosed. A failure also closes the handles here, on the caller's thread; repeated calls find
// them already cleared.
int32_t WinHTTPWebSocketClient::GetConnectionState()
{
    State& s = *m_state;
    bool failed = false;
    {
        const std::lock_guard<std::recursive_mutex> lock(s.stateLock);
        if (s.connected) {
            return kWebSocketConnected;
        }
        failed = s.failed;
    }
    if (!failed) {
        return kWebSocketConnecting;
    }
    CloseHandles(s);
    return kWebSocketFailed;
}

// Blocks until the handshake has succeeded or failed. A negative time waits without limit, zero
// only looks, and a timeout reports connecting and leaves the attempt running.
int32_t WinHTTPWebSocketClient::WaitForConnection(int32_t milliseconds)
{
    State& s = *m_state;
    bool failed = false;
    {
        std::unique_lock<std::recursive_mutex> lock(s.stateLock);
        const auto settled = [&s] { return s.connected || s.failed; };
        if (milliseconds < 0) {
            // Waiting on a condition rather than a bare notice matters, because closing notices
            // signal the same variable.
            s.stateChanged.wait(lock, settled);
        } else if (!s.stateChanged.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds),
                                              settled)) {
            return kWebSocketConnecting;
        }
        s.requestSending = false;
        if (s.connected) {
            return kWebSocketConnected;
        }
        failed = true;
    }
    if (failed) {
        CloseHandles(s);
    }
    return kWebSocketFailed;
}

// Copies the bytes into the queue and sends them at once if nothing is ahead. True means accepted,
// not delivered: a message behind another goes out during a later PopReceived, and a failure there
// is only logged.
bool WinHTTPWebSocketClient::Send(const uint8_t* bytes, int64_t length, bool text)
{
    State& s = *m_state;
    {
        const std::lock_guard<std::recursive_mutex> lock(s.receiveLock);
        if (s.closed) {
            ErrorConsole->Output("Attempted to send packet on closed WebSocket\n");
            return false;
        }
    }
    HINTERNET webSocket = ConnectedWebSocket(s);
    // WinHTTP takes the length as a DWORD, so anything larger is refused instead of being cut
    // short.
    if (webSocket == nullptr || length < 0 || length > static_cast<int64_t>(MAXDWORD)) {
        return false;
    }
    OutgoingMessage* front = nullptr;
    {
        const std::lock_guard<std::recursive_mutex> lock(s.sendLock);
        s.sendQueue.push_back(OutgoingMessage{std::vector<uint8_t>(bytes, bytes + length), text});
        // A message in flight stays in the queue until it completes, so a size of one proves that
        // nothing is being sent and order is kept.
        if (s.sendQueue.size() > 1) {
            return true;
        }
        s.sending = true;
        front = &s.sendQueue.front();
    }
    return SendFront(s, webSocket, *front);
}

// The per-frame call that keeps both directions moving: it sends a waiting message, starts a
// receive if none is pending, then hands out a finished message if there is one. It does not wait
// for data.
bool WinHTTPWebSocketClient::PopReceived(const uint8_t** bytes, int64_t* length, bool* text)
{
    State& s = *m_state;
    SendQueued(s);
    StartReceive(s);
    const std::lock_guard<std::recursive_mutex> lock(s.receiveLock);
    if (!s.messageComplete) {
        return false;
    }
    *bytes = s.received.data();
    *length = static_cast<int64_t>(s.receivedLength);
    *text = s.messageText;
    // Only the length is reset; the bytes stay in the buffer. The returned pointer holds until the
    // next call, whose receive may move or overwrite them.
    s.receivedLength = 0;
    s.messageComplete = false;
    return true;
}

// The peer's close is noticed through a receive, so this can turn true only while PopReceived is
// being called.
bool WinHTTPWebSocketClient::IsClosed()
{
    const std::lock_guard<std::recursive_mutex> lock(m_state->receiveLock);
    return m_state->closed;
}

// Includes clients still in use as well as destroyed ones whose state is waiting for closing
// notices.
int32_t WinHTTPWebSocketClient::LiveCount()
{
    return g_liveStates.load();
}
