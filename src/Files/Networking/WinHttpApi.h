// The WinHTTP functions the WebSocket client calls, loaded from "winhttp.dll" at run time.
#pragma once

#include <windows.h>
#include <winhttp.h>

struct WinHttpApi {
    decltype(&WinHttpOpen) Open;
    decltype(&WinHttpSetOption) SetOption;
    decltype(&WinHttpSetStatusCallback) SetStatusCallback;
    decltype(&WinHttpCloseHandle) CloseHandle;
    decltype(&WinHttpConnect) Connect;
    decltype(&WinHttpOpenRequest) OpenRequest;
    decltype(&WinHttpSendRequest) SendRequest;
    decltype(&WinHttpReceiveResponse) ReceiveResponse;
    decltype(&WinHttpWebSocketCompleteUpgrade) WebSocketCompleteUpgrade;
    decltype(&WinHttpWebSocketSend) WebSocketSend;
    decltype(&WinHttpWebSocketReceive) WebSocketReceive;
    decltype(&WinHttpAddRequestHeaders) AddRequestHeaders;
    decltype(&WinHttpQueryHeaders) QueryHeaders;
    decltype(&WinHttpReadData) ReadData;
};

// The functions, loaded on first use; null (after "Error loading winhttp.dll\n") when the library or
// any of its functions is missing. A failed load is tried again by the next call.
const WinHttpApi* WinHttp_Load();
// The library the loader opens, for tests that make a function go missing: the name takes effect
// at the next load (what was loaded is forgotten). Returns the previous name.
const char* WinHttp_SetLibraryName(const char* name);
