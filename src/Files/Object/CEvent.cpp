// CEvent: an event handler's code block and running it.
#include "Files/Object/CEvent.h"

#include "Files/Runner/ChunkWalker.h"
#include "Files/Runner/DataReader.h"
#include "Files/Support/GameData.h"

#include <cstring>

namespace {

// Where an action record keeps its code index.
constexpr uint64_t kActionCodeIndexOffset = 0x20;

}  // namespace

CEvent::~CEvent()
{
    delete code;
}

void CEvent::SetCodeIndex(int32_t codeIndex)
{
    // The old block goes first and the pointer is cleared, because the branch below may make no
    // new block; a stale pointer would be run by Execute and deleted again by the destructor.
    delete code;
    code = nullptr;
    if (codeIndex != -1 && Code_GetGameMode() != CodeGameMode::None) {
        code = new CCode(static_cast<uint32_t>(codeIndex), 0);
    }
}

bool CEvent::Load(DataReader& reader, uint32_t actionListOffset)
{
    const DataWords actions = reader.List(actionListOffset, "an action list");
    // An empty list or a first offset of 0 counts as success and leaves the handler without code.
    if (actions.count == 0 || actions[0] == 0) {
        return reader.Ok();
    }
    const int32_t codeIndex = reader.I32(uint64_t{actions[0]} + kActionCodeIndexOffset, "an action record");
    if (reader.Ok()) {
        SetCodeIndex(codeIndex);
    }
    return reader.Ok();
}
