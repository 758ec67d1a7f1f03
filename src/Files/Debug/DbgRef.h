// Debug references: the handles ("dbgref") that the debug overlay's views are named by.
#pragma once

#include <cstdint>

// The number of debug views made so far (DbgRef_Create); references below it exist. The overlay
// makes none until it is built.
int32_t DbgRef_Count();
