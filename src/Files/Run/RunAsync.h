// The update's asynchronous pass: queued callbacks, the asynchronous request list, and async_load.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

// Reaps finished HTTP workers, then (under the request list's lock, which the list's home takes
// through its hook) runs the queued callbacks and walks the request list.
void Run_ProcessAsyncHttp();
// Appends a callback with one argument: the text as a string (the text is freed here; ownership
// passes to this function), or the number 0 when none.
void Async_QueueCallback(const RValue* callback, char* text);
// Runs and frees the queued callbacks in order, with the global scope as self and other.
void Run_RunQueuedCallbacks();
// The ds_map of the asynchronous event being dispatched, -1 outside a dispatch (the built-in
// async_load reads it; the request list's walk writes it).
int32_t* Async_LoadSlot();
// Empties the callback queue without running it (tests, game end).
void Async_ClearQueuedCallbacks();
