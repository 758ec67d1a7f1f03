// CEvent: an event handler's code block and running it.
#include "Files/Object/CEvent.h"

#include "Files/Runner/ChunkWalker.h"
#include "Files/Support/GameData.h"

#include <cstring>

namespace {

// An action list: its count, then one record offset per action.
constexpr uint64_t kActionFieldBytes = 4;
// Where an action record keeps its code index, and the bytes up to its end.
constexpr uint64_t kActionCodeIndexOffset = 0x20;
constexpr uint64_t kActionRecordBytes = kActionCodeIndexOffset + 4;



}  // namespace

CEvent::~CEvent()
{
    delete code;
}

void CEvent::SetCodeIndex(int32_t codeIndex)
{
    delete code;
    code = nullptr;
    if (codeIndex != -1 && Code_GetGameMode() != CodeGameMode::None) {
        code = new CCode(static_cast<uint32_t>(codeIndex), 0);
    }
}

bool CEvent::Load(uint32_t actionListOffset)
{
    const uint8_t* list = GameData_At(actionListOffset, kActionFieldBytes);
    if (list == nullptr) {
        return false;
    }
    const uint32_t count = Chunk_U32(list);
    if (count == 0) {
        return true;
    }
    list = GameData_At(actionListOffset, kActionFieldBytes * (uint64_t{count} + 1));
    if (list == nullptr) {
        return false;
    }
    const uint32_t action = Chunk_U32(list + kActionFieldBytes);
    if (action == 0) {
        return true;
    }
    const uint8_t* record = GameData_At(action, kActionRecordBytes);
    if (record == nullptr) {
        return false;
    }
    SetCodeIndex(static_cast<int32_t>(Chunk_U32(record + kActionCodeIndexOffset)));
    return true;
}
