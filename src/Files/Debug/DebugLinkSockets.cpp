// The debugger link's side of a debugger server's connection: how long it waits for a debugger that takes no replies.
#include "Files/Debug/DebugLinkSockets.h"

namespace {

// A debugger reads its replies as they come; one that has taken none for this long has hung.
constexpr int64_t kStallLimitMicroseconds = 30 * 1000000LL;

int64_t g_stallLimit = kStallLimitMicroseconds;

}  // namespace

int64_t Debug_LinkStallLimit()
{
    return g_stallLimit;
}

int64_t Debug_SetLinkStallLimit(int64_t microseconds)
{
    const int64_t previous = g_stallLimit;
    g_stallLimit = microseconds;
    return previous;
}
