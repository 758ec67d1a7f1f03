// The game's music: a WAV synthesised at build time that loops without a seam.
#pragma once

#include <cstdint>
#include <vector>

// The music's length: whole seconds, so whole-hertz voices end where they start.
constexpr uint32_t GAME_MUSIC_SECONDS = 2;

// A mono 16-bit WAV file whose every voice completes whole cycles, so its end joins its start.
std::vector<uint8_t> GameSound_MakeMusic();
