// The game's lifecycle around rooms: preparing and starting the game, entering and leaving rooms, carried instances, room changes and the end.
#pragma once

#include <cstdint>

class CInstance;
class CRoom;

// What Game_Prepare takes from the game's header and options.
struct GamePrepareSettings {
    double gameSpeed = 0.0;
    uint32_t drawColour = 0;
    bool interpolate = false;
};

// Run-loop values of the game: Game_Prepare resets lives, score, cursor sprite and transition and
// takes the game id from the header; saved games carry all of them.
struct RunGameValues {
    double lives = -1.0;
    double score = 0.0;
    int32_t transitionKind = 0;
    int32_t cursorSprite = -1;
    // The cursor's animation: its image index and the sprite it belongs to (a new cursor sprite starts
    // at image 0).
    float cursorImage = 0.0f;
    int32_t cursorImageSprite = -1;
    uint32_t drawColour = 0;
    int32_t gameId = 0;
    bool showScore = false;
    bool showScoreAssigned = false;  // the game has set show_score itself
    bool showLives = false;
    double health = 100.0;
    bool showHealth = false;
    // Owned heap texts, null for none.
    char* captionScore = nullptr;
    char* captionLives = nullptr;
    char* captionHealth = nullptr;
};
RunGameValues& Run_GetGameValues();
// Replaces one of the caption texts with a copy of text (null: none).
void Run_SetCaption(char** caption, const char* text);

void Game_Prepare(const GamePrepareSettings& settings);
// Starts (or restarts) the game from its first room.
void Run_Start(bool restart);
void Run_RoomStart(int32_t room, bool firstRoom);
void Run_RoomEnd(bool gameEnds);
void Run_SwitchRoom(int32_t room);
// Acts on the pending room code after a frame; true when the game stopped.
bool Run_ProcessRoomChange();
void Run_EndGame();

// Which start is under way: the stage rows of the first room and of a restart ask.
bool Run_IsStartingFirstRoom();
bool Run_IsRestarting();

// The runner core's own steps of game start, room start and end, game end and restart (rows of those
// lists in the stage table).
void Run_EnterFirstRoom();      // game start: carried instances let go, the first room entered
void Run_EnterLiveRoom();       // room start: the room's live copy becomes the current room
void Run_StartRoomInstances();  // room start: creation, game start and room start events
void Run_SettleLeavingRoom();   // room end: deferred changes applied, the pending code kept aside
void Run_RoomEndEvents();       // room end: room end (and game end) events, the kept code back
void Run_LeaveRoom();           // room end: carried instances collected, the room freed or parked
void Run_EndLastRoom();         // game end: the last room ends and the live rooms go
void Run_CollectEverything();   // game end: a full collection
void Run_StartAgain();          // restart: Run_Start(true)

// The live copy of a room the game has entered (kept for persistent rooms); null when none.
CRoom* Run_GetLiveRoom(int32_t room);

// Carried instances (kept in RunRooms): those that go with the game from one room into the next.
void Run_CollectPersistentInstances(bool leaving);
void Run_RestorePersistentInstances();

// Frame numbers of the rollback layer.
void Run_SetRollbackFrame(int64_t frame);
int64_t Run_GetRollbackFrame();
void Run_SetRollbackConfirmedFrame(int64_t frame);
int64_t Run_GetRollbackConfirmedFrame();
void Run_SetRollbackEnabled(bool enabled);
bool Run_IsRollbackEnabled();
// Managed instances marked for a destroy the rollback layer carries out later.
void Run_NotePendingRollbackDestroy();
int32_t Run_GetPendingRollbackDestroyCount();
// The reap's count of the destroys still pending after it carried out those that fell due.
void Run_SetPendingRollbackDestroyCount(int32_t count);

// Deletes the live rooms and the carried lists and forgets the game state (tests and shutdown).
void Run_ResetGameState();
