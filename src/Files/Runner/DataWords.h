// DataWords: a list of u32 words inside the game data that a data reader checked, read through copies.
#pragma once

#include <cstdint>

// The entries that follow a list's count (the format has no alignment rule, so each is copied out).
struct DataWords {
    const uint8_t* words = nullptr;
    uint32_t count = 0;

    uint32_t operator[](uint32_t index) const;
};
