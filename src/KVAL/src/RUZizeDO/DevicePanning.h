// The output channel layout of a device: down-mix matrix, speaker angles, panning table and order.
#pragma once

#include <cstdint>

struct ALCdevice_struct;

// Sets the layout for the device's Format and fills its panning table.
void Device_InitPanning(ALCdevice_struct* device);

// Applies a "speaker=degrees, ..." list to the first count entries (positions with their angles in
// radians), then sorts the panned ones by angle. Unknown speakers and angles beyond +-180 are logged
// and skipped; speakers outside the entries are skipped silently.
void Device_ApplySpeakerLayout(const char* key, const char* value, uint32_t* positions, float* angles, int count,
                               int pannedCount);

// The configuration lookups: no store exists, so each gives its default.
const char* kvalConfigGetString(const char* block, const char* key, const char* defaultValue);
bool kvalConfigGetBool(const char* block, const char* key, bool defaultValue);
