// Saving and loading the running game: the save stream, the queued load and its application at the start of a frame.
#pragma once

#include <cstdint>

class CRoom;
class IBuffer;

// Format mark that opens a save stream.
constexpr int32_t GAMESAVE_FORMAT_MARK = 854;
// A file save starts with a growing buffer of this size: most games' state fits without a regrowth.
constexpr int32_t GAMESAVE_FILE_BUFFER_SIZE = 131072;

// The run state at the head of the stream.
struct SavedRunState {
    int32_t gameId;
    int32_t room;
    int32_t pendingRoom;
    int32_t transitionKind;
    int32_t score;
    int32_t showScore;
    bool showScoreAssigned;
    char* captionScore;  // heap copies (MEMORY_FREE)
    int32_t lives;
    int32_t showLives;
    char* captionLives;
    double health;
    int32_t showHealth;
    char* captionHealth;
    int32_t cursorSprite;
    int32_t drawCounter;
    bool drawEvents;
};

// Writes the whole stream at the buffer's position; false when a room refused to be saved (the
// room with a physics world raises its run-time error).
bool GameSave_WriteStream(IBuffer* buffer);
void GameSave_WriteHeader(IBuffer* buffer);
// Reads the run state; false when the mark is not the format mark or a field is cut. The captions
// in *state are the caller's to free (GameSave_FreeRunState).
bool GameSave_ReadHeader(IBuffer* buffer, SavedRunState* state);
void GameSave_FreeRunState(SavedRunState* state);

// game_save: the stream into a new buffer, written whole as the save-area file of that name. False
// (with a message on the error console) when a room refused, the name is refused or the write fails.
bool GameSave_SaveFile(const char* name);
// game_save_buffer: the stream at the position of the buffer with that index; false without one.
bool GameSave_SaveBuffer(int32_t index);
// game_load: reads the file (save area first, then the bundle) and queues it as the pending load.
void GameSave_LoadFile(const char* name);
// game_load_buffer: queues the buffer with that index; it is looked up again when the load runs.
bool GameSave_LoadBuffer(int32_t index);
// The name room code -300 loads (null: none); the -300 step then queues it.
void GameSave_SetPendingLoadName(const char* name);
void GameSave_LoadPendingSave();
// First step of a frame: applies the queued load. The whole stream is read and checked before
// anything of the running game changes; a damaged stream leaves the game as it was and gives false
// with a message on the error console.
bool GameSave_ProcessPendingLoad();
// The frame's first step: the queued load applied (its message reports a failure).
void GameSave_RunPendingLoad();
bool GameSave_HasPendingLoad();

// For the current room after a load: every instance enters the instance-id table, its object's
// lists (when active) and a layer.
void GameSave_RegisterRoomInstances(CRoom* room);

// Forgets a queued load (tests and shutdown).
void GameSave_Reset();
