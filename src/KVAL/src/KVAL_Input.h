// The audio library's recording operations: the capture devices on offer and the inputs started on them.
#pragma once

#include <cstdint>

// Asks the device layer for the capture devices; the stored list is replaced only when it differs.
// Returns the stored list's length.
int32_t KVAL_RefreshInputDevices();
// Refreshes the device list and writes its length.
int KVAL_InputGetCount(int32_t* out);
// The name of a listed device (5 outside the refreshed list); valid until the list changes.
int KVAL_InputGetInfo(int32_t device, const char** outName);
// Opens the device (1 when it cannot), refuses one already capturing (4) and starts capturing; writes
// the input's handle, a handle given back first, else a new one.
int KVAL_InputStart(int32_t device, int32_t* outHandle);
// Stops a capturing input and removes it; its handle is given back (5 for no capturing input).
int KVAL_InputStop(int32_t handle);
// Inputs in the table, capturing or not.
int KVAL_InputGetActiveCount(int32_t* out);
// The handles of the inputs in the table, increasing; the caller sized out with the active count.
int KVAL_InputGetActiveHandles(int32_t* out);
// Bytes of captured 16-bit samples waiting on a capturing input.
int KVAL_InputGetAvailable(int32_t handle, int32_t* outBytes);
// Copies bytes / 2 captured samples into dest; the size must be even and not negative (7).
int KVAL_InputRead(int32_t handle, void* dest, int32_t bytes);
// The library's end: every capturing input stops, and the table empties with its handles given back.
void KVAL_InputStopAll();
