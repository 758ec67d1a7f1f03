// Rollback input records: the local record sampled from the devices, every player's current and
// previous record, the synchronised block of the frame and the block of the last applied frame.
#pragma once

#include <cstdint>

// A record or block of records; reallocated (zero-filled) only when its size changes.
struct InputBuffer {
    uint8_t* data = nullptr;
    uint32_t size = 0;
};

uint8_t* InputBuffer_GetData(const InputBuffer& buffer);
uint32_t InputBuffer_GetSize(const InputBuffer& buffer);

// Sizes every buffer for players records of the definition's size: the local record, each player's
// current and previous record and the two blocks of all players (player i at offset i x size).
void RollbackInput_SetPlayerCount(int32_t players);
int32_t RollbackInput_GetPlayerCount();
// The local record: every definition field sampled from the devices, bit by bit from bit 0 in code
// order (bit i in bit i mod 8 of byte i div 8, each field most significant bit first).
const InputBuffer& RollbackInput_BuildLocalInput();
// The synchronised block into the players' current records (their previous ones from the last
// applied block), then the synchronised block becomes the last applied one.
void RollbackInput_ApplySynchronized();
// The per-player records freed, the mock definitions cleared, no players. The definition, the
// record size and the other buffers stay.
void RollbackInput_Clear();

InputBuffer& RollbackInput_GetSyncBuffer();
InputBuffer& RollbackInput_GetLastInputBuffer();
const InputBuffer& RollbackInput_GetLocalInput();
// A player's current or previous record (null outside the players).
const InputBuffer* RollbackInput_GetPlayerRecord(int32_t player, bool previous);

// The value of the field of width bits at bit offset in a record (0 past its end), and the writing of
// one; a written field must be zero before.
uint32_t InputRecord_ReadField(const InputBuffer& record, int32_t offset, int32_t width);
void InputRecord_WriteField(InputBuffer& record, int32_t offset, int32_t width, uint32_t value);

// Every buffer freed and no players (the definitions stay): for tests.
void RollbackInput_ResetRecordsForTests();
