// The three routines an HTTP request's own thread runs: connect, open, send and read the response over WinINet.
#pragma once

// Each takes its request record (HTTP_REQ_CONTEXT_WIN32, or HTTP_REQ_CONTEXT_FULL for the general
// request) and returns 0, or -1 after recording its error text on the record. They touch only their
// own record and the client's root handle, and never a list, a lock of the list or a map.
unsigned long __stdcall HttpGetThread(void* request);
// A POST of the body with the form content type.
unsigned long __stdcall HttpPostThread(void* request);
// The record's method with its header lines and body.
unsigned long __stdcall HttpRequestThread(void* request);
