// The SCPT loader: slot offsets, script records, and the name table in slot order.
#include "Files/Runner/ScriptChunk.h"

#include "Files/Code/ScriptHost.h"
#include "Files/Runner/ChunkWalker.h"
#include "Files/Runner/DataReader.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptTable.h"
#include "Files/Support/GameData.h"
#include "Platform/Console.h"

#include <cstring>

namespace {

// Reads slot i's record (name reference, then code index or source reference) into a new script;
// null when the reader failed.
CScript* ReadScript(DataReader& reader, uint32_t offset)
{
    const char* name = reader.Name(reader.U32(offset, "the record"), "the name");
    const uint32_t second = reader.U32(offset + 4ull, "the record");
    const char* source = nullptr;
    if (Code_GetGameMode() == CodeGameMode::None) {
        source = reader.Name(second, "the source");
    }
    if (!reader.Ok()) {
        return nullptr;
    }
    auto* script = new CScript(name);
    script->Load(name, second, source);
    return script;
}

}  // namespace

bool Script_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    DataReader chunk("SCPT", payload, length);
    const DataWords offsets = chunk.List(0, "the script list");
    if (!chunk.Ok()) {
        return false;
    }
    Script_ResizeTable(static_cast<int32_t>(offsets.count));
    DataReader reader("SCPT");
    for (uint32_t i = 0; i < offsets.count && reader.Ok(); ++i) {
        const auto slot = static_cast<int32_t>(i);
        reader.SetRecord("script", slot);
        CScript* script = offsets[i] != 0 ? ReadScript(reader, offsets[i]) : nullptr;
        Script_SetScript(slot, script);
        if (Script_NameCount() != slot) {
            VM_Error("Script_Main_names mismatch");
        }
        Script_AddName(script != nullptr ? script->name : nullptr);
    }
    return reader.Ok();
}
