// One run of a game: early initialisation, the logged start-up sequence, loading, preparing, the message loop.
#pragma once

#include <cstdint>

// Early initialisation of each run (clock, tables, platform, temporary folder, locale, defaults).
// Always true.
bool Runner_PreInit();

// The logged start-up sequence; returns early, without starting the run, when the graphics, the
// loading or the preparation fail (Runner_RunStarted then says false).
void Runner_StartGame();
bool Runner_RunStarted();

// Hands every chunk to its loader. False when the file cannot be loaded.
bool LoadGameData();
// Prepares audio, the game's speed and colours, scripts, timelines, objects and rooms.
bool PrepareGame();

// The message loop: frames and messages while the game runs.
void Runner_MessageLoop();

// Validating mode: the checked or the fast forms of the grid and vertex-writer built-ins.
void Runner_SetValidatingMode(bool validating);
bool Runner_IsValidatingMode();
