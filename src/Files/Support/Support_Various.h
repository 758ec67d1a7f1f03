// Small shared services: environment variables, directory part of a file name, powers of two, MurmurHash3.
#pragma once

#include <cstdint>

// The value of an environment variable (UTF-8 name and value) as a new text from the memory manager,
// or null when the variable is not set. The caller frees it with MemoryManager::Free.
char* Support_GetEnv(const char* name);

// The name up to its last '\' or '/' as a new text from the memory manager, with that separator when
// keepSeparator is set; an empty text when there is no separator or nothing would be left.
char* Filename_GetDirectory(const char* name, bool keepSeparator);

// The smallest power of two >= value in 32-bit arithmetic: 0 for 0 and for values above 2^31.
uint32_t Support_NextPowerOfTwo(uint32_t value);

// Toward zero into the int32 range: values beyond it give its ends, NaN gives 0 (pixel positions
// computed from script-set sizes).
int32_t Support_TruncateSaturated(double value);

// MurmurHash3, x86 32-bit variant, of length bytes (a negative length counts as none).
uint32_t MurmurHash3_x86_32(const void* data, int length, uint32_t seed);

// Whether vertex data must be converted between buffers and vertex buffers: never on this platform.
bool VertexFormat_NeedsConversion();
