// TPageEntry: a rectangle of a texture page as the data file stores it, and the checks on script-given entry addresses.
#pragma once

#include "Files/Code/Script.h"

#include <cstdint>

// Eleven i16 fields, exactly as a TPAG entry lies in the data file.
struct TPageEntry {
    int16_t x;  // top-left of the rectangle in the page
    int16_t y;
    int16_t width;  // size of the rectangle in the page
    int16_t height;
    int16_t xOffset;  // position of the trimmed image inside the full frame
    int16_t yOffset;
    int16_t cropWidth;  // drawn size of the trimmed image
    int16_t cropHeight;
    int16_t originalWidth;  // size of the full frame
    int16_t originalHeight;
    int16_t texture;  // engine texture id of the page
};
static_assert(sizeof(TPageEntry) == 22, "a texture-page entry is the data file's 22 bytes");

// The flags word of pointer values the runner makes for its own texture-page entries.
constexpr uint32_t TPAGE_POINTER_COOKIE = 0x45505454;

// A script number used as an entry address: the entry when it names one of the data file's TPAG
// entries (inside the loaded array, on an entry's start), else null.
TPageEntry* GR_TPE_FromAddress(int64_t value);
// A pointer value for an entry the runner hands to scripts, carrying the cookie.
RValue GR_TPE_ToValue(TPageEntry* entry);
// The entry of a script value: a pointer value carrying the cookie, or a number accepted by
// GR_TPE_FromAddress; else null.
TPageEntry* GR_TPE_FromValue(const RValue& value);
