// GameInput: one input record of a session: its frame, its size and its bytes.
#pragma once

#include <cstdint>

// The bytes a record holds: the most input a session carries for one player.
constexpr int32_t GAMEINPUT_BYTES = 30;
// The frame of a record that holds no frame's input.
constexpr int32_t GAMEINPUT_NO_FRAME = -1;

struct GameInput {
    int32_t frame = GAMEINPUT_NO_FRAME;
    int32_t size = 0;
    uint8_t bytes[GAMEINPUT_BYTES] = {};

    // No frame, the size stored, the bytes zeroed and then the first size bytes of source copied
    // (when given). A size of 0 or less, or above GAMEINPUT_BYTES, ends the process with the
    // assertion report.
    void Init(const uint8_t* source, int32_t newSize);
};
