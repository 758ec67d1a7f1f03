// The SCPT loader: slot offsets, script records, and the name table in slot order.
#include "Files/Runner/ScriptChunk.h"

#include "Files/Code/ScriptHost.h"
#include "Files/Runner/ChunkWalker.h"
#include "Files/Runner/GameData.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptTable.h"
#include "Platform/Console.h"

#include <cstring>

namespace {

// Bytes of a script record: name reference and code index (or source reference).
constexpr uint32_t kScriptRecordBytes = 8;
// Bytes of the slot count and of each slot's record offset.
constexpr uint64_t kSlotFieldBytes = 4;


bool LoadFailure(int32_t slot, uint32_t offset)
{
    ErrorConsole->Output("SCPT: the record of script %d (at %u) does not lie inside the game data\n", slot, offset);
    return false;
}

// Reads slot i's record into a new script; null with *ok false when the record is damaged.
CScript* ReadScript(int32_t slot, uint32_t offset, bool* ok)
{
    const uint8_t* record = GameData_At(offset, kScriptRecordBytes);
    const char* name = nullptr;
    if (record == nullptr || !GameData_ReadName(Chunk_U32(record), &name)) {
        *ok = LoadFailure(slot, offset);
        return nullptr;
    }
    const uint32_t second = Chunk_U32(record + 4);
    const char* source = nullptr;
    if (Code_GetGameMode() == CodeGameMode::None && !GameData_ReadName(second, &source)) {
        *ok = LoadFailure(slot, offset);
        return nullptr;
    }
    auto* script = new CScript(name);
    script->Load(name, second, source);
    return script;
}

}  // namespace

bool Script_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    if (payload == nullptr || length < kSlotFieldBytes) {
        return LoadFailure(0, 0);
    }
    const uint32_t count = Chunk_U32(payload);
    if (kSlotFieldBytes * (static_cast<uint64_t>(count) + 1) > length) {
        ErrorConsole->Output("SCPT: %u script slots do not fit in a chunk of %u bytes\n", count, length);
        return false;
    }
    Script_ResizeTable(static_cast<int32_t>(count));
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i) {
        const int32_t slot = static_cast<int32_t>(i);
        const uint32_t offset = Chunk_U32(payload + kSlotFieldBytes * (i + 1));
        CScript* script = offset != 0 ? ReadScript(slot, offset, &ok) : nullptr;
        Script_SetScript(slot, script);
        if (Script_NameCount() != slot) {
            VM_Error("Script_Main_names mismatch");
        }
        Script_AddName(script != nullptr ? script->name : nullptr);
    }
    return ok;
}

