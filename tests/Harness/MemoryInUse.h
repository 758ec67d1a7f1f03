// MemoryInUse: the bytes the memory manager's figures count as in use, for tests that check memory comes back.
#pragma once

#include <cstdint>

uint64_t MemoryInUse();
