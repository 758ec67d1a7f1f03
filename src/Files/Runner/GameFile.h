// The game data file: locating and reading it, the pre-scan, the main pass over its chunks, and unloading.
#pragma once

#include <cstdint>

class IniFile;
struct GameChunkTable;

// The main pass's table (resets, a loader per tag, the step after the chunks), handed over by the
// start-up before any game loads; the table's arrays must outlive every load.
void GameFile_SetChunkTable(const GameChunkTable& table);
const GameChunkTable& GameFile_GetChunkTable();

// Finds and reads the image, the options INI and the debug-symbol file. False when no image could be
// read: then the exit code is 1 and "Unable to find game!!: %s" has gone to the message box (to the
// error console when headless).
bool RunnerLoadGame();
// "options.ini" keys of section "DEFAULT": orientations, "Debug", "Trace".
void Runner_ReadIniOptions(const IniFile* ini);

// The first pass: header, strings, code list, variables, extensions. False (with a message, exit
// code 1) on a size mismatch or a damaged chunk.
bool GameFile_PreLoad(const uint8_t* image, uint64_t size);
// The main pass: every chunk to its loader. False when the image is null, a chunk is damaged, a
// loader fails or a tag is unknown (later chunks are still processed unless the walk cannot go on).
bool GameFile_LoadChunks(const uint8_t* image, uint64_t size);
// Frees what RunnerLoadGame allocated and forgets every pointer into the image.
void GameFile_Unload();

// The loaded image (null when none) and its size.
const uint8_t* GameFile_GetImage();
uint32_t GameFile_GetSize();
// Gives the loader an image (tests, and a game whose image is embedded); owned images are freed by
// GameFile_Unload with the memory manager.
void GameFile_SetImage(const uint8_t* image, uint32_t size, bool owned);
const char* GameFile_GetPath();
const IniFile* GameFile_GetOptionsIni();

// The loaders of the feature flags (FEAT) and the game-end code ids (TDEN), and what they keep.
bool GameFile_LoadFeatures(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool GameFile_LoadGameEndCodes(const uint8_t* payload, uint32_t length, const uint8_t* image);
int32_t GameFile_GetFeatureCount();
const char* GameFile_GetFeature(int32_t index);
int32_t GameFile_GetGameEndCount();
uint32_t GameFile_GetGameEndCode(int32_t index);
void GameFile_SetGameEndCount(int32_t count);

// Orientations allowed by the options INI: landscape, portrait, landscape flipped, portrait flipped.
bool GameFile_GetOrientation(int32_t which);
