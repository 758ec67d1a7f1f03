// The platform callbacks the audio library runs on: engine memory, logging, locks and threads.
#pragma once

#include "KVAL/src/KVAL.h"

// The tables Audio_InitKVAL hands to the library.
const KVALAllocatorFunctions& Audio_PlatformAllocatorFunctions();
const KVALLoggingFunctions& Audio_PlatformLoggingFunctions();
const KVALMutexFunctions& Audio_PlatformMutexFunctions();
const KVALThreadFunctions& Audio_PlatformThreadFunctions();

// Levels 2 and 3 become script warnings, others go to the error console; the text is never a
// format. Off the main thread the text waits for Audio_FlushPlatformLog.
int Audio_PlatformLog(int32_t level, const char* text);
