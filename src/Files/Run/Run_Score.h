// The high-score table: ten places of names and scores, kept in "hiscore.dat" in the save area.
#pragma once

#include <cstdint>

// Places in the table, place 1 the best.
constexpr int32_t HIGHSCORE_PLACES = 10;
// Longest name in bytes the file holds; longer names are cut on add (at a character boundary).
constexpr uint32_t HIGHSCORE_NAME_MAX = 256;

// Start-up: the same as Highscore_Clear, and the table counts as not yet loaded.
void Highscore_Init();
// Every place gets the default name "<nobody>" and score 0; the changed flag is left as it is.
void Highscore_Clear();
// Reads "hiscore.dat" from the save area; a missing or malformed file leaves the table. Clears changed
// and marks the table loaded.
void Highscore_Load();
// Highscore_Load unless the table was loaded (or reset) before.
void Highscore_LoadOnce();
// Highscore_Clear for scripts: the table counts as loaded, so the old file is not read after it, and
// as changed, so the cleared table replaces the file at shutdown.
void Highscore_Reset();
// Inserts below every place whose score is higher or equal; nothing when all ten are.
void Highscore_Add(const char* name, int32_t score);
// Place 1 to 10: its name (null for none) and score.
const char* Highscore_GetName(int32_t place);
int32_t Highscore_GetValue(int32_t place);
// The place (0 to 9) the last add took, -1 before any.
int32_t Highscore_GetLastPlace();
bool Highscore_Changed();
// Shutdown: writes the file when the table changed. A write that fails leaves the table changed.
void Highscore_Save();
