// The interpreter's globals.
#include "Files/Code/VM/VMState.h"

// Starting values: no entry running, counters at zero, and each switch off except the last.
VMFrame* g_VMCurrentFrame = nullptr;
bool g_VMTrace = false;
bool g_VMBreakRequested = false;
int32_t g_VMDebugServiceCounter = 0;
bool g_VMIgnoreBadReferences = false;
int32_t g_VMConstructionsInProgress = 0;
bool g_VMMethodOtherIsCallerSelf = true;
