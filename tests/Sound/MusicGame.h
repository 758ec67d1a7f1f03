// A game with music for the real program: one room, one object whose create and step events start the music unless it plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the step event prints (show_debug_message) once, at MUSIC_GAME_MARK_FRAME: the moment a
// test closes the window, with the music playing for that long.
constexpr int32_t MUSIC_GAME_MARK = 7654321;
constexpr int32_t MUSIC_GAME_MARK_FRAME = 45;
// The game's frames a second.
constexpr float MUSIC_GAME_SPEED = 30.0f;

struct MusicGameOptions {
    // The music: a sound file (WAV or Ogg) for the data file's AUDO chunk, sound 0 of group 0.
    std::vector<uint8_t> music;
    int32_t kind = 101;
    // Whether the events run the music's pattern (start it looping unless audio_is_playing(0)); without
    // it the events only count frames.
    bool playMusic = true;
    // When given, the create event runs this byte code (before its exit) instead of the music's
    // pattern, and the step event only counts frames.
    std::string createScript;
};

// The data file.
std::vector<uint8_t> MusicGame_Build(const MusicGameOptions& options);
