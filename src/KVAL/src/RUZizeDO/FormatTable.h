// Channel and byte counts of the sample formats; 0 for a format the library does not know.
#pragma once

#include <cstdint>

int32_t Format_Channels(uint32_t format);
int32_t Format_BytesPerSample(uint32_t format);
