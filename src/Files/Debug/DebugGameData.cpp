// The game-data command: the game's code blocks, objects, scripts, functions, creation codes and timelines, one tagged section each.
#include "Files/Debug/DebugCommands.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugCommandTable.h"
#include "Files/Debug/DebugLinkState.h"
#include "Files/Debug/DebugPacket.h"
#include "Files/Debug/VMDebugValues.h"
#include "Files/Object/CObject.h"
#include "Files/Object/CTimeLine.h"
#include "Files/Object/TimeLine.h"
#include "Files/Platform/PlatformInfo.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Runner/DebugSymbols.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Platform/Console.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

// Section tags: their bytes, read from the most significant down, spell the name.
constexpr uint32_t kTagVersion = 0x5645525F;    // "VER_"
constexpr uint32_t kTagCode = 0x434F4445;       // "CODE"
constexpr uint32_t kTagObjects = 0x4F424A5F;    // "OBJ_"
constexpr uint32_t kTagScripts = 0x53435254;    // "SCRT"
constexpr uint32_t kTagFunctions = 0x46554E43;  // "FUNC"
constexpr uint32_t kTagCreation = 0x43434F44;   // "CCOD"
constexpr uint32_t kTagUICreation = 0x55494343; // "UICC"
constexpr uint32_t kTagTimeLines = 0x544D4C4E;  // "TMLN"
// The version of this layout the debugger reads.
constexpr uint32_t kGameDataVersion = 22;
// Script functions are numbered from this id on.
constexpr int32_t kScriptIdBase = 100000;
// The texts of missing slots.
constexpr const char* kUnusedScript = "<unused>";
constexpr const char* kUnusedTimeLine = "Unused";

uint64_t Address(const void* p)
{
    // Going through uintptr_t widens the pointer without sign extension, so an address takes 64
    // bits in the reply whatever the platform's pointer size.
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

// A code key: the address of the block's byte-code words (0 for a block without byte code), the
// number the execution state names as a frame's code and breakpoints are set inside.
uint64_t CodeKey(const CCode* code)
{
    return code != nullptr && code->buffer != nullptr ? Address(code->buffer->words) : 0;
}

// A code index (the block's own; 0xFFFFFFFF without a block) and its key.
void WriteCodeRef(IBuffer* reply, const CCode* code)
{
    // Both fields go out even for a null block (VM_DEBUG_NONE, then key 0), so a reference written
    // here has the same two fields with or without code.
    Debug_WriteU32(reply, code != nullptr ? static_cast<uint32_t>(code->index) : VM_DEBUG_NONE);
    Debug_WriteU64(reply, CodeKey(code));
}

// Every code block of the program (events, scripts, timelines, creation code), once per code
// index, in index order.
void WriteCodeList(IBuffer* reply)
{
    std::vector<const CCode*> blocks;
    for (const CCode* code = Code_GetChainHead(); code != nullptr; code = code->next) {
        blocks.push_back(code);
    }
    // The sort must come first, because std::unique drops only neighbours. Being stable, it keeps
    // chain order among equal indices, so the block nearest the chain head survives: indices 3
    // (a), 1, 3 (b) become 1, 3 (a), 3 (b) and then 1, 3 (a).
    std::stable_sort(blocks.begin(), blocks.end(), [](const CCode* a, const CCode* b) { return a->index < b->index; });
    blocks.erase(std::unique(blocks.begin(), blocks.end(),
                             [](const CCode* a, const CCode* b) { return a->index == b->index; }),
                 blocks.end());
    Debug_WriteU32(reply, kTagCode);
    Debug_WriteU32(reply, static_cast<uint32_t>(blocks.size()));
    for (const CCode* code : blocks) {
        Debug_WriteU32(reply, static_cast<uint32_t>(code->index));
        Debug_WriteString(reply, code->name);
    }
    // The two numbers are the blocks listed and the chain's own count; blocks dropped for a
    // repeated index are missing from the first.
    DebugConsole->Output("%d code buffers added (%d)\n", static_cast<int32_t>(blocks.size()), Code_GetChainCount());
}

// One occupied slot of an object's event map with its key already split. The code pointer is
// borrowed from the event and may be null.
struct ObjectEvent {
    int32_t type;
    int32_t subtype;
    const CCode* code;
};

// The handlers the definition wrote itself (inherited ones belong to their writers), by type and subtype.
std::vector<ObjectEvent> OwnEvents(const CObject& object)
{
    std::vector<ObjectEvent> events;
    const EventMap::Element* slots = object.events.GetElements();
    for (int i = 0, capacity = object.events.GetCapacity(); i < capacity; ++i) {
        const CEvent* event = slots[i].value;
        // The walk covers the map's raw slots up to its capacity, so unoccupied ones (hash 0) have
        // to be skipped. An event whose ownerIndex is another object's was inherited and is left
        // out here.
        if (slots[i].hash == 0 || event == nullptr || event->ownerIndex != object.objectIndex) {
            continue;
        }
        events.push_back(ObjectEvent{EventKey_Type(slots[i].key), EventKey_Subtype(slots[i].key), event->code});
    }
    // Slot order says nothing about event order. WriteObject relies on this sort: it cuts the list
    // into one contiguous run per type.
    std::sort(events.begin(), events.end(), [](const ObjectEvent& a, const ObjectEvent& b) {
        return std::tie(a.type, a.subtype) < std::tie(b.type, b.subtype);
    });
    return events;
}

// Writes six words, the name, and then one counted group of handlers per event type. The types
// themselves are not written: a group's position tells its type, which is why empty groups still
// write their zero count.
void WriteObject(IBuffer* reply, const CObject& object)
{
    Debug_WriteU32(reply, static_cast<uint32_t>(object.objectIndex));
    Debug_WriteU32(reply, object.flags);
    Debug_WriteU32(reply, static_cast<uint32_t>(object.spriteIndex));
    Debug_WriteU32(reply, static_cast<uint32_t>(object.maskIndex));
    Debug_WriteU32(reply, static_cast<uint32_t>(object.depth));
    Debug_WriteU32(reply, static_cast<uint32_t>(object.parentIndex));
    Debug_WriteString(reply, object.name);
    const std::vector<ObjectEvent> events = OwnEvents(object);
    for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type) {
        // Finds the run [first, last) of this type in the sorted list. With types 0, 3, 3, type 3
        // gets positions 1 to 3 and a count of 2, while type 1 gets first and last both at
        // position 1 and a count of 0.
        const auto first = std::find_if(events.begin(), events.end(), [type](const ObjectEvent& e) { return e.type >= type; });
        const auto last = std::find_if(first, events.end(), [type](const ObjectEvent& e) { return e.type > type; });
        Debug_WriteU32(reply, static_cast<uint32_t>(last - first));
        for (auto event = first; event != last; ++event) {
            Debug_WriteU32(reply, static_cast<uint32_t>(event->subtype));
            WriteCodeRef(reply, event->code);
            Debug_WriteString(reply, event->code != nullptr ? event->code->name : nullptr);
        }
    }
}

// The game's named definitions (the engine's internal one is not the game's).
void WriteObjects(IBuffer* reply)
{
    Debug_WriteU32(reply, kTagObjects);
    // The position is taken before the placeholder zero is written, so the patch at the end lands
    // on that word. The count cannot be written up front, since ids that Object_Find does not
    // resolve are skipped.
    const uint32_t countAt = Debug_Position(reply);
    Debug_WriteU32(reply, 0);
    std::vector<int32_t> ids;
    Object_GetIds(ids);
    uint32_t written = 0;
    for (int32_t id : ids) {
        if (const CObject* object = Object_Find(id)) {
            WriteObject(reply, *object);
            ++written;
        }
    }
    Debug_PatchU32(reply, countAt, written);
}

// Writes one entry per script slot, so an entry's position is its slot number. An entry has two
// shapes: with byte code it is index, start address, end address and name; without, it is
// VM_DEBUG_NONE and a name, with no addresses.
void WriteScripts(IBuffer* reply)
{
    Debug_WriteU32(reply, kTagScripts);
    const uint32_t countAt = Debug_Position(reply);
    Debug_WriteU32(reply, 0);
    const int32_t count = Script_Count();
    for (int32_t slot = 0; slot < count; ++slot) {
        const CScript* script = Script_Get(slot);
        const CCode* code = script != nullptr ? script->GetCode() : nullptr;
        if (code != nullptr && code->buffer != nullptr) {
            Debug_WriteU32(reply, static_cast<uint32_t>(code->index) & CODE_INDEX_MASK);
            const VMBuffer* buffer = code->buffer;
            // The script's start within its block. The offset is added to the 64-bit address, not
            // to the words pointer, so it counts bytes; a negative offset counts as 0.
            Debug_WriteU64(reply, Address(buffer->words) + static_cast<uint32_t>(std::max(code->codeOffset, 0)));
            // The end of the whole block's code, with the size rounded down to full 4-byte words:
            // a size of 30 gives 28. A negative size counts as 0, which puts the end at the
            // block's first word.
            Debug_WriteU64(reply, Address(buffer->words) + static_cast<uint32_t>(std::max(buffer->size, 0) & ~3));
            Debug_WriteString(reply, script->name);
        } else {
            Debug_WriteU32(reply, VM_DEBUG_NONE);
            Debug_WriteString(reply, script != nullptr ? script->name : kUnusedScript);
        }
    }
    Debug_PatchU32(reply, countAt, static_cast<uint32_t>(std::max(count, 0)));
}

// Writes two lists: the built-in functions, where the position is the id, and the named scripts,
// which carry explicit ids because unnamed slots are skipped. It also updates the link state, so
// it does more than fill the reply.
void WriteFunctions(IBuffer* reply)
{
    Debug_WriteU32(reply, kTagFunctions);
    const int32_t builtins = Function_Count();
    Debug_WriteU32(reply, static_cast<uint32_t>(builtins));
    for (int32_t index = 0; index < builtins; ++index) {
        const FunctionRecord* record = Function_GetRecord(index);
        // A missing record still gets its string entry; skipping it would shift the index of the
        // functions after it.
        Debug_WriteString(reply, record != nullptr ? record->name : nullptr);
    }
    const uint32_t countAt = Debug_Position(reply);
    Debug_WriteS32(reply, 0);
    uint32_t listed = 0;
    const int32_t scripts = Script_Count();
    for (int32_t slot = 0; slot < scripts; ++slot) {
        const CScript* script = Script_Get(slot);
        if (script == nullptr || script->name == nullptr || script->name[0] == '\0') {
            continue;
        }
        // The id comes from the slot and not from the number listed so far: slot 7 is 100007 even
        // when earlier slots were skipped.
        Debug_WriteS32(reply, kScriptIdBase + slot);
        Debug_WriteString(reply, script->name);
        ++listed;
    }
    Debug_PatchU32(reply, countAt, listed);
    // The first id past the script range, skipped slots included: with 250 slots it is 100250,
    // whatever number was listed.
    Debug_LinkState().firstFreeFunctionId = kScriptIdBase + std::max(scripts, 0);
}

// One room's creation codes; the instances with creation code count on from named (their names are
// the debug symbols' instance names in that order).
void WriteRoomCreationCode(IBuffer* reply, const CRoom* room, int32_t* named)
{
    // A missing room still writes a name, a code index and an instance count, so later rooms keep
    // their position in the section.
    if (room == nullptr) {
        Debug_WriteString(reply, "");
        Debug_WriteU32(reply, VM_DEBUG_NONE);
        Debug_WriteU32(reply, 0);
        return;
    }
    Debug_WriteString(reply, room->name);
    if (room->creationCode != nullptr) {
        WriteCodeRef(reply, room->creationCode);
    } else {
        // Only the index word is written here, without the key that WriteCodeRef adds. A reader
        // has to test for VM_DEBUG_NONE before it expects a key.
        Debug_WriteU32(reply, VM_DEBUG_NONE);
    }
    const uint32_t countAt = Debug_Position(reply);
    Debug_WriteU32(reply, 0);
    uint32_t written = 0;
    for (int64_t i = 0, count = room->GetInstanceRecordCount(); i < count; ++i) {
        const RoomInstanceRecord* record = room->GetInstanceRecord(i);
        const CCode* code = record != nullptr ? Room_GetInstanceCode(record->creationCode) : nullptr;
        // Instances without creation code must not advance named, because the symbol names count
        // only those that have some.
        if (code == nullptr) {
            continue;
        }
        WriteCodeRef(reply, code);
        Debug_WriteString(reply, DebugInfo_GetInstanceName(*named));
        Debug_WriteU32(reply, static_cast<uint32_t>(record->id));
        // The counter runs on across rooms: if the first room lists two instances, the next room's
        // first one takes name 2.
        ++*named;
        ++written;
    }
    Debug_PatchU32(reply, countAt, written);
}

// The room count leads the section: a reader could not tell where the rooms end otherwise.
void WriteCreationCodes(IBuffer* reply, int32_t* named)
{
    Debug_WriteU32(reply, kTagCreation);
    const int32_t rooms = std::max(Room_Count(), 0);
    Debug_WriteU32(reply, static_cast<uint32_t>(rooms));
    for (int32_t index = 0; index < rooms; ++index) {
        WriteRoomCreationCode(reply, Room_Get(index), named);
    }
}

// Takes named by value, as the number of instance names the rooms have used up, so that the hook
// can go on from there. Without a hook the section is just a zero count.
void WriteUICreationCodes(IBuffer* reply, int32_t named)
{
    Debug_WriteU32(reply, kTagUICreation);
    const DebugDataHooks& hooks = Debug_GetCommandTable()->data;
    if (hooks.writeUICreationCodes != nullptr) {
        hooks.writeUICreationCodes(reply, named);
    } else {
        Debug_WriteU32(reply, 0);
    }
}

// A moment's entry holds either a script index or an event. For a script, halving the entry drops
// its low bit and leaves the index. An event entry may hold no event, and the null returned then
// is written by WriteCodeRef as no code.
const CCode* MomentCode(TimeLineEntry entry)
{
    if (TimeLineEntry_IsScript(entry)) {
        return Script_GetCode(static_cast<int32_t>(entry / 2));
    }
    const CEvent* event = TimeLineEntry_Event(entry);
    return event != nullptr ? event->code : nullptr;
}

void WriteTimeLines(IBuffer* reply)
{
    Debug_WriteU32(reply, kTagTimeLines);
    const int32_t count = std::max(TimeLine_Count(), 0);
    Debug_WriteU32(reply, static_cast<uint32_t>(count));
    for (int32_t index = 0; index < count; ++index) {
        // Existence is tested before the lookup. A missing slot writes its placeholder name and
        // zero moments, so the position in the section remains the timeline's index.
        const CTimeLine* timeLine = TimeLine_Exists(index) ? TimeLine_Get(index) : nullptr;
        if (timeLine == nullptr) {
            Debug_WriteString(reply, kUnusedTimeLine);
            Debug_WriteU32(reply, 0);
            continue;
        }
        Debug_WriteString(reply, TimeLine_GetName(index));
        const int32_t moments = timeLine->GetMomentCount();
        Debug_WriteU32(reply, static_cast<uint32_t>(moments));
        for (int32_t moment = 0; moment < moments; ++moment) {
            Debug_WriteU32(reply, static_cast<uint32_t>(timeLine->GetMomentTime(moment)));
            WriteCodeRef(reply, MomentCode(timeLine->GetMomentEntry(moment)));
        }
    }
}

}  // namespace

// The header has to precede the sections in the buffer, and sending comes last, once the counts
// have been patched. The request's bytes are not read.
void Debug_SendGameData(kvSocket* client, IBuffer* reply, const uint8_t*, uint32_t)
{
    Debug_WriteReplyHeader(reply, DEBUG_COMMAND_GAME_DATA);
    Debug_WriteGameData(reply);
    Debug_SendReplyBuffer(client, reply);
}

void Debug_WriteGameData(IBuffer* reply)
{
    Debug_WriteU32(reply, kTagVersion);
    Debug_WriteU32(reply, kGameDataVersion);
    Debug_WriteU32(reply, static_cast<uint32_t>(Platform_GetOSType()));
    WriteCodeList(reply);
    WriteObjects(reply);
    WriteScripts(reply);
    WriteFunctions(reply);
    // Shared by the next two sections: the rooms advance it and the UI section starts from the
    // result, so the two calls cannot be swapped.
    int32_t named = 0;
    WriteCreationCodes(reply, &named);
    WriteUICreationCodes(reply, named);
    WriteTimeLines(reply);
}
