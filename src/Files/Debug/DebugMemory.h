// The debugger's memory-usage figures: bytes in use, free pooled bytes and the peak.
#pragma once

#include <cstdint>

// Walks the C runtime heap and sums the blocks in use, less the bytes that sit free in the pools
// (which are reported as free instead); raises the manager's stored peak to the bytes in use.
void Debug_GetMemoryUsage(uint64_t* bytesInUse, uint64_t* freePooledBytes, uint64_t* peak);
