// The run loop's time-source calls. The time sources themselves do not exist yet: until they do,
// there are no roots to tick, no sources to fire and no delayed calls to remove.
#include "Files/Run/RunTimeSources.h"

void Run_TickRealTimeRoots(int64_t /*elapsedMicroseconds*/) {}

void Run_ProcessTimeSources() {}

void Run_RemoveDelayedCalls() {}
