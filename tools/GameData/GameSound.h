// The game's music: a WAV synthesised at build time that loops without a seam.
#pragma once

#include <cstdint>
#include <vector>

// A mono 16-bit WAV file whose every voice completes whole cycles, so its end joins its start.
std::vector<uint8_t> GameSound_MakeMusic();
