// The HTTP client: starting requests on threads of their own (at most 8 at once, the rest waiting in the request list), the per-frame poll that hands finished ones to the asynchronous pass, the connect timeout and the shutdown.
#pragma once

#include <cstdint>

#include "Files/Networking/HTTP_REQ_CONTEXT_WIN32.h"

// Requests running at once; further ones wait in the list.
constexpr int32_t kHttpMaxThreads = 8;
// The connect timeout's bounds and start value (milliseconds).
constexpr int32_t kHttpConnectTimeoutMin = 1;
constexpr int32_t kHttpConnectTimeoutMax = 600000;
constexpr int32_t kHttpConnectTimeoutStart = 60000;

// The start functions make a request record, link it at the head of the list and start its thread,
// or leave it waiting (states 8, 9, 10) while 8 threads run or older requests wait. They never block
// on the network, may run on any thread, and return the request's id. A request that cannot start
// (the WinINet root handle or its thread cannot be made) prints its error and is delivered as failed
// at the next pass. The process callback builds the event when the request is delivered; the
// cleanup frees the user data afterwards.
//
// A GET with a 128 KiB response buffer.
int32_t LoadSave_HttpGet(const char* url, HttpReqProcess process, HttpReqCleanup cleanup, void* userData,
                         int32_t connectTimeout);
// A POST of the body text with the form content type.
int32_t LoadSave_HttpPost(const char* url, const char* body, HttpReqProcess process, HttpReqCleanup cleanup,
                          void* userData, int32_t connectTimeout);
// Any method with header lines (each ending in CR LF) and a body of bodyLength bytes (below 0: body is
// a text whose own length is used; null: none).
int32_t LoadSave_HttpRequest(const char* url, const char* method, const char* headers, const void* body,
                             HttpReqProcess process, HttpReqCleanup cleanup, void* userData, int32_t connectTimeout,
                             int32_t bodyLength, bool noCookies);
// Starts the request's thread: false while 8 run. A thread that cannot be made prints
// "Create Http Thread", fails the request and still gives true.
bool LoadSave_StartHttpThread(HTTP_REQ_CONTEXT_WIN32* request, HttpThreadRoutine routine);
// Once per frame, before the asynchronous pass: requests whose threads have ended get their header
// maps and state 7 ("HttpError:%s\n" with their error text once scripts have used HTTP), and waiting
// requests start, oldest first, while threads are free.
void LoadSave_PollHttpThreads();

// The WinINet root handle the request threads connect through (null when none is open).
void* HttpClient_RootHandle();
// Threads running now.
int32_t HttpClient_RunningCount();
// Whether the listed request with this id waits for a free thread (a start function queued it);
// false once it has started, ended or left the list.
bool HttpClient_IsWaiting(int32_t id);
// The end of a run: the root handle is closed (transfers in flight fail), the threads are waited for
// (bounded) and forgotten, the timeout and the scripts-use-HTTP flag start again.
void HttpClient_Shutdown();

// The connect timeout handed to new requests: set clamped to 1 to 600000.
void Http_SetConnectTimeout(int32_t milliseconds);
int32_t Http_GetConnectTimeout();
// Set by the scripts' HTTP built-ins and the sprite loader's URL loads: from then on the poll prints
// the error texts of failed requests.
void Http_NoteScriptsUseHttp();
bool Http_ScriptsUseHttp();

// Tests: the next count starts fail as if the root handle or the thread could not be made (a count
// below 0: every start; None: none).
enum class HttpStartFailure { None, RootHandle, Thread };
void HttpClient_FailStartsForTest(HttpStartFailure failure, int32_t count = -1);
