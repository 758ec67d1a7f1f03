// The update's asynchronous pass: queued callbacks and the asynchronous request list.
#pragma once

// Runs the queued callbacks and delivers the results of background work as asynchronous events.
void Run_ProcessAsyncHttp();
