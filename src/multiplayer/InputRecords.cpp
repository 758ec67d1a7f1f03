// Rollback input records: buffers and their sizes, the local record's sampling and the synchronised records' application.
#include "multiplayer/InputRecords.h"

#include "Files/IO/CGamepad.h"
#include "Files/IO/IO_Main.h"
#include "Files/Support/Support_Various.h"
#include "Platform/MemoryManager.h"
#include "multiplayer/InputDefinition.h"
#include "multiplayer/InputSources.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Buttons and the wheel are read on the system mouse.
constexpr int kRecordMouseDevice = 0;
// The largest window position the field holds.
constexpr int32_t kWindowFieldMax = (1 << 14) - 1;

// Both records are filled by RollbackInput_ApplySynchronized, and comparing them is what yields
// the "_pressed" and "_released" values. The buffers are bare pointers without a destructor, so
// they must go through Free before an element is dropped from the vector.
struct PlayerRecords {
    InputBuffer current;
    InputBuffer previous;
};

// players always equals perPlayer.size(), which is why a player number checked against players may
// index the vector.
struct RecordState {
    int32_t players = 0;
    InputBuffer local;
    std::vector<PlayerRecords> perPlayer;
    InputBuffer synchronised;
    InputBuffer lastApplied;
};

RecordState g_Records;

void Resize(InputBuffer& buffer, uint32_t size)
{
    // A buffer that already has this size keeps its memory and its old contents. Callers that need
    // zeros must clear it themselves, as RollbackInput_BuildLocalInput does.
    if (buffer.size == size && (size == 0 || buffer.data != nullptr)) {
        return;
    }
    MEMORY_FREE(buffer.data);
    buffer.data = size > 0 ? static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(size)) : nullptr;
    // A failed allocation is recorded as size 0, so the size checks in the field functions also
    // cover a null pointer.
    buffer.size = buffer.data != nullptr ? size : 0;
}

void Free(InputBuffer& buffer)
{
    Resize(buffer, 0);
}

uint32_t Flag(bool on)
{
    return on ? 1u : 0u;
}

// A value in range from the truncation of a device reading.
uint32_t Scaled(float value, int32_t range)
{
    return static_cast<uint32_t>(std::clamp(Support_TruncateSaturated(value), 0, range));
}

// The field of one entry from the devices. Gamepad fields stay 0 without a gamepad.
uint32_t Sample(int32_t code)
{
    const CGamepad* pad = RollbackInput_Pad();
    switch (RollbackInput_FieldKind(code)) {
        case InputFieldKind::MouseButton:
            return Flag(IO_MouseButtonDown(code, kRecordMouseDevice));
        case InputFieldKind::PadButton:
            return pad != nullptr ? Flag(pad->ButtonDown(RollbackInput_PadButton(code))) : 0;
        case InputFieldKind::PadAnalogue:
            // A trigger at 0.5 gives 125, which Decode in PlayerInput.cpp divides by 250 to get
            // 0.5 back. The two factors must change together.
            return pad != nullptr ? Scaled(pad->GetButtonValue(RollbackInput_PadButton(code)) * 250.0f,
                                           ROLLBACK_INPUT_ANALOGUE_RANGE)
                                  : 0;
        case InputFieldKind::PadAxis:
            // The signed axis is shifted to start at 0 because the field is unsigned: -1 gives 0,
            // the centre 250 and 1 gives 500. Decode applies the inverse, 250 / 500 * 2 - 1 = 0.
            return pad != nullptr ? Scaled((pad->GetAxisValue(RollbackInput_PadAxis(code)) + 1.0f) * 500.0f * 0.5f,
                                           ROLLBACK_INPUT_AXIS_RANGE)
                                  : 0;
        case InputFieldKind::RoomMouse:
            // A negative room position goes into the unsigned field as its bit pattern. Decode
            // casts it back to int32_t, which restores the sign only if the field keeps the full
            // 32 bits.
            return static_cast<uint32_t>(code == ROLLBACK_INPUT_ROOM_X ? RollbackInput_RoomMouseX()
                                                                       : RollbackInput_RoomMouseY());
        case InputFieldKind::WindowMouse: {
            // A position outside the field's range (left of the window, say) is held at its edge.
            const int32_t position = code == ROLLBACK_INPUT_WINDOW_X ? RollbackInput_WindowMouseX()
                                                                     : RollbackInput_WindowMouseY();
            return static_cast<uint32_t>(std::clamp(position, 0, kWindowFieldMax));
        }
        case InputFieldKind::Wheel:
            return Flag(code == ROLLBACK_INPUT_WHEEL_UP ? IO_MouseWheelUp(kRecordMouseDevice)
                                                        : IO_MouseWheelDown(kRecordMouseDevice));
        case InputFieldKind::Key:
            break;
    }
    return Flag(IO_KeyDown(code));
}

// The bytes of player i in a block of all players, as far as both buffers reach.
void CopyPlayer(InputBuffer& to, const InputBuffer& block, int32_t player, uint32_t size)
{
    // The product is taken in 64 bits so that a large player number cannot wrap round to an offset
    // inside the block.
    const uint64_t offset = static_cast<uint64_t>(player) * size;
    if (to.data == nullptr || block.data == nullptr || offset >= block.size) {
        return;
    }
    // A block that ends inside the player's record gives only its remaining bytes: with size 4 and
    // a block of 6 bytes, player 1 starts at offset 4 and gets 2. The rest of the target keeps its
    // old bytes.
    const uint32_t count = std::min({size, to.size, static_cast<uint32_t>(block.size - offset)});
    std::memcpy(to.data, block.data + offset, count);
}

}  // namespace

uint8_t* InputBuffer_GetData(const InputBuffer& buffer)
{
    return buffer.data;
}

uint32_t InputBuffer_GetSize(const InputBuffer& buffer)
{
    return buffer.size;
}

void RollbackInput_SetPlayerCount(int32_t players)
{
    players = std::max(players, 0);
    const uint32_t size = static_cast<uint32_t>(RollbackInput_GetInputSize());
    Resize(g_Records.local, size);
    // Surplus players are freed before the vector shrinks, since dropping an element would only
    // lose its pointers. With 4 players going to 2, elements 2 and 3 are freed here.
    for (size_t i = static_cast<size_t>(players); i < g_Records.perPlayer.size(); ++i) {
        Free(g_Records.perPlayer[i].current);
        Free(g_Records.perPlayer[i].previous);
    }
    g_Records.perPlayer.resize(static_cast<size_t>(players));
    for (PlayerRecords& records : g_Records.perPlayer) {
        // New elements start null with size 0 and get zeroed memory here. Players that stay at the
        // same record size keep their current and previous input.
        Resize(records.current, size);
        Resize(records.previous, size);
    }
    Resize(g_Records.synchronised, size * static_cast<uint32_t>(players));
    Resize(g_Records.lastApplied, size * static_cast<uint32_t>(players));
    g_Records.players = players;
}

int32_t RollbackInput_GetPlayerCount()
{
    return g_Records.players;
}

const InputBuffer& RollbackInput_BuildLocalInput()
{
    InputBuffer& local = g_Records.local;
    Resize(local, static_cast<uint32_t>(RollbackInput_GetInputSize()));
    // InputRecord_WriteField only sets bits, so without this a button released since the last call
    // would still read as held.
    if (local.data != nullptr) {
        std::memset(local.data, 0, local.size);
    }
    int32_t offset = 0;
    for (const InputDefinitionEntry& entry : RollbackInput_GetDefinition()) {
        const int32_t width = RollbackInput_FieldWidth(entry.code);
        // Fields are packed without gaps in definition order. RollbackInput_GetPlayerInput walks
        // the same list with the same widths, so a change of order or width on one side would
        // shift each later field.
        InputRecord_WriteField(local, offset, width, Sample(entry.code));
        offset += width;
    }
    return local;
}

void RollbackInput_ApplySynchronized()
{
    const uint32_t size = static_cast<uint32_t>(RollbackInput_GetInputSize());
    for (int32_t player = 0; player < g_Records.players; ++player) {
        PlayerRecords& records = g_Records.perPlayer[static_cast<size_t>(player)];
        // The previous record must be taken before lastApplied is overwritten below. Otherwise
        // both records would hold the same frame and no press or release would ever show.
        CopyPlayer(records.previous, g_Records.lastApplied, player, size);
        CopyPlayer(records.current, g_Records.synchronised, player, size);
    }
    const uint32_t count = std::min(g_Records.synchronised.size, g_Records.lastApplied.size);
    if (count > 0) {
        std::memcpy(g_Records.lastApplied.data, g_Records.synchronised.data, count);
    }
}

void RollbackInput_Clear()
{
    RollbackInput_ClearMockDefinitions();
    for (PlayerRecords& records : g_Records.perPlayer) {
        // The vector's clear() does not release the buffers' memory, so each is freed by hand
        // first.
        Free(records.current);
        Free(records.previous);
    }
    g_Records.perPlayer.clear();
    g_Records.players = 0;
}

InputBuffer& RollbackInput_GetSyncBuffer()
{
    return g_Records.synchronised;
}

InputBuffer& RollbackInput_GetLastInputBuffer()
{
    return g_Records.lastApplied;
}

const InputBuffer& RollbackInput_GetLocalInput()
{
    return g_Records.local;
}

const InputBuffer* RollbackInput_GetPlayerRecord(int32_t player, bool previous)
{
    if (player < 0 || player >= g_Records.players) {
        return nullptr;
    }
    const PlayerRecords& records = g_Records.perPlayer[static_cast<size_t>(player)];
    // The pointer leads into the vector, so it must not be kept across
    // RollbackInput_SetPlayerCount or RollbackInput_Clear.
    return previous ? &records.previous : &records.current;
}

uint32_t InputRecord_ReadField(const InputBuffer& record, int32_t offset, int32_t width)
{
    uint32_t value = 0;
    for (int32_t b = 0; b < width; ++b) {
        const uint32_t position = static_cast<uint32_t>(offset + b);
        const bool set = position / 8 < record.size && ((record.data[position / 8] >> (position % 8)) & 1u) != 0;
        // The first bit read ends up highest. A byte of 3 read at offset 0 with width 3 gives the
        // bits 1, 1, 0 and so the value 6.
        value = (value << 1) | Flag(set);
    }
    return value;
}

void InputRecord_WriteField(InputBuffer& record, int32_t offset, int32_t width, uint32_t value)
{
    for (int32_t b = 0; b < width; ++b) {
        const uint32_t position = static_cast<uint32_t>(offset + b);
        // The mirror of the reading loop: the value 6 in width 3 sets positions 0 and 1 and leaves
        // 2 alone, making the byte 3. Bits past the record's end are dropped, matching the zeros
        // read there.
        if (((value >> (width - 1 - b)) & 1u) != 0 && position / 8 < record.size) {
            record.data[position / 8] |= static_cast<uint8_t>(1u << (position % 8));
        }
    }
}

void RollbackInput_ResetRecordsForTests()
{
    RollbackInput_Clear();
    Free(g_Records.local);
    Free(g_Records.synchronised);
    Free(g_Records.lastApplied);
}
