// The nursery: a bump arena for short-lived texts and values, reset once per main-loop iteration.
#pragma once

#include <cstdint>

// n bytes valid until the next Nursery_Reset at most; null for a negative or unservable size.
char* Nursery_Alloc(int32_t n);

// Gives back p when it is the last allocation; any other pointer is ignored.
void Nursery_Free(void* p);

// Frees the extra chunks and rewinds to the base block (sized to the current chunk size).
void Nursery_Reset();
