// The save stream's writer and the run state at its head.
#include <cmath>
#include <initializer_list>

#include "Files/Buffer/BufferFields.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Script.h"
#include "Files/GameSave/GameSave.h"
#include "Files/GameSave/RoomSave.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/IO/VirtualKeys.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunFrame.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunRooms.h"
#include "Platform/MemoryManager.h"

namespace {

// The s32 form of a run value kept as a double: truncated, NaN and values outside the range as 0.
int32_t WholeValue(double value)
{
    // The range test has to come before the cast, because casting NaN or a double outside the s32
    // range is undefined. The fraction is dropped toward zero: 3.9 gives 3, -3.9 gives -3, and 3e9
    // gives 0.
    return std::isfinite(value) && std::fabs(value) <= 2147483647.0 ? static_cast<int32_t>(value) : 0;
}

// Returns false as soon as one room refuses. The count and the rooms before it are then already in
// the buffer, so a false result leaves an incomplete stream.
bool WriteRooms(IBuffer* buffer)
{
    cOwningArrayDelete<CRoom*>& rooms = Run_GetLiveRooms();
    const auto count = static_cast<int32_t>(rooms.GetLength());
    BufferField_WriteS32(buffer, count);
    BufferField_WriteS32(buffer, Room_GetLastInstanceId());
    BufferField_WriteS32(buffer, Room_GetLastTileId());
    for (int32_t i = 0; i < count; ++i) {
        CRoom* room = rooms[static_cast<uint64_t>(i)];
        // An empty slot is written as a lone 0 so the rooms after it keep their index: slots A,
        // null, B become 1, A, 0, 1, B.
        BufferField_WriteS32(buffer, room != nullptr ? 1 : 0);
        if (room != nullptr && !RoomSave_WriteRoom(room, buffer)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Fields carry no names or tags, so their order and width are the format. GameSave_ReadHeader
// reads the same sequence, and a field added, dropped or moved here needs the same change there.
void GameSave_WriteHeader(IBuffer* buffer)
{
    const RunGameValues& v = Run_GetGameValues();
    BufferField_WriteS32(buffer, GAMESAVE_FORMAT_MARK);
    BufferField_WriteS32(buffer, v.gameId);
    BufferField_WriteS32(buffer, Run_GetCurrentRoomIndex());
    BufferField_WriteS32(buffer, Run_GetPendingRoom());
    BufferField_WriteS32(buffer, v.transitionKind);
    BufferField_WriteS32(buffer, WholeValue(v.score));
    BufferField_WriteS32(buffer, v.showScore ? 1 : 0);
    BufferField_WriteS32(buffer, v.showScoreAssigned ? 1 : 0);
    // Absent captions are written as empty texts.
    BufferField_WriteText(buffer, v.captionScore != nullptr ? v.captionScore : "");
    BufferField_WriteS32(buffer, WholeValue(v.lives));
    BufferField_WriteS32(buffer, v.showLives ? 1 : 0);
    BufferField_WriteText(buffer, v.captionLives != nullptr ? v.captionLives : "");
    // Health goes out as a double and keeps its fraction, while score and lives pass through
    // WholeValue: health 99.5 stays 99.5, lives 2.5 becomes 2.
    BufferField_WriteF64(buffer, v.health);
    BufferField_WriteS32(buffer, v.showHealth ? 1 : 0);
    BufferField_WriteText(buffer, v.captionHealth != nullptr ? v.captionHealth : "");
    BufferField_WriteS32(buffer, v.cursorSprite);
    BufferField_WriteS32(buffer, static_cast<int32_t>(Run_GetDrawCounter()));
    BufferField_WriteS32(buffer, Run_GetDrawEventsEnabled() ? 1 : 0);
}

// The state is overwritten without freeing captions it may hold, so pass a fresh or already freed
// one. After success the captions belong to the state until GameSave_FreeRunState.
bool GameSave_ReadHeader(IBuffer* buffer, SavedRunState* state)
{
    *state = SavedRunState{};
    BufferFieldReader in(buffer);
    // A wrong mark ends the read while the state still has its defaults, so there is no caption to
    // free yet.
    if (in.S32() != GAMESAVE_FORMAT_MARK || !in.ok) {
        return false;
    }
    state->gameId = in.S32();
    state->room = in.S32();
    state->pendingRoom = in.S32();
    state->transitionKind = in.S32();
    state->score = in.S32();
    state->showScore = in.S32();
    state->showScoreAssigned = in.Flag();
    state->captionScore = in.Text();
    state->lives = in.S32();
    state->showLives = in.S32();
    state->captionLives = in.Text();
    state->health = in.F64();
    state->showHealth = in.S32();
    state->captionHealth = in.Text();
    state->cursorSprite = in.S32();
    state->drawCounter = in.S32();
    state->drawEvents = in.Flag();
    // The fields above are read without individual checks and judged here once. On failure the
    // captions already read are freed, which leaves the caller nothing to release.
    if (!in.ok) {
        GameSave_FreeRunState(state);
    }
    return in.ok;
}

void GameSave_FreeRunState(SavedRunState* state)
{
    // The captions are the state's owned memory. Their pointers are cleared after the free, and
    // the numbers stay as they were.
    for (char** text : {&state->captionScore, &state->captionLives, &state->captionHealth}) {
        MEMORY_FREE(*text);
        *text = nullptr;
    }
}

bool GameSave_WriteStream(IBuffer* buffer)
{
    GameSave_WriteHeader(buffer);
    Variable_SaveGlobals(buffer);
    g_CameraManager.Serialise(buffer);
    // Rooms can refuse, for example one with a physics world, and the key record is then not
    // written.
    if (!WriteRooms(buffer)) {
        return false;
    }
    IO_WriteVirtualKeys(buffer);
    return true;
}
