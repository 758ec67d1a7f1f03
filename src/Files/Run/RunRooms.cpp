// The live room table and the carried instances with their layer names.
#include "Files/Run/RunRooms.h"

#include "Files/Code/Script.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/RunHookCall.h"
#include "Platform/MemoryManager.h"

namespace {

// The carried arrays hold this many slots between room changes and grow by kCarriedGrowth when full.
constexpr int32_t kCarriedSlots = 10;
constexpr int32_t kCarriedGrowth = 5;

// The two arrays run in parallel: an index below count is one carried instance and its layer name.
// The names are owned copies, the instances are not owned.
struct RunRoomsState {
    cOwningArrayDelete<CRoom*> liveRooms;
    CInstance** carried = nullptr;
    char** layerNames = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

RunRoomsState& State()
{
    // Never deleted, so the state can still be used while static objects are destroyed at exit.
    static auto* state = new RunRoomsState;
    return *state;
}

void Resize(int32_t capacity)
{
    RunRoomsState& state = State();
    // Both arrays are resized together so that one capacity holds for both; slots from count up
    // hold nothing to read.
    state.carried = static_cast<CInstance**>(
        MEMORY_REALLOC(state.carried, sizeof(CInstance*) * static_cast<uint64_t>(capacity)));
    state.layerNames =
        static_cast<char**>(MEMORY_REALLOC(state.layerNames, sizeof(char*) * static_cast<uint64_t>(capacity)));
    state.capacity = capacity;
}

void FreeLayerNames()
{
    RunRoomsState& state = State();
    for (int32_t i = 0; i < state.count; ++i) {
        MEMORY_FREE(state.layerNames[i]);
        // Cleared so that a second pass cannot free the same copy twice.
        state.layerNames[i] = nullptr;
    }
}

}  // namespace

cOwningArrayDelete<CRoom*>& Run_GetLiveRooms()
{
    return State().liveRooms;
}

void Run_CarryInstance(CInstance* instance)
{
    RunRoomsState& state = State();
    // After Run_FreeCarriedInstances both are 0, so the first carry allocates 5 slots; after
    // Run_ResetCarried the eleventh grows 10 to 15.
    if (state.count == state.capacity) {
        Resize(state.count + kCarriedGrowth);
    }
    const char* layerName = HookTable_Call(Room_GetLayerHooks(), &RoomLayerHooks::carriedLayerName, instance);
    state.carried[state.count] = instance;
    state.layerNames[state.count] = layerName != nullptr ? String_Duplicate(layerName) : nullptr;
    ++state.count;
}

int32_t Run_GetCarriedCount()
{
    return State().count;
}

CInstance* Run_GetCarriedInstance(int32_t index)
{
    return index >= 0 && index < State().count ? State().carried[index] : nullptr;
}

const char* Run_GetCarriedLayerName(int32_t index)
{
    return index >= 0 && index < State().count ? State().layerNames[index] : nullptr;
}

void Run_ClearCarriedSlot(int32_t index)
{
    if (index >= 0 && index < State().count) {
        // The name and the count stay, so the other indexes keep their meaning.
        State().carried[index] = nullptr;
    }
}

void Run_ResetCarried()
{
    FreeLayerNames();
    // Has to follow FreeLayerNames, which walks up to count, and precede the resize, which may cut
    // 25 slots back to 10.
    State().count = 0;
    Resize(kCarriedSlots);
}

void Run_FreeCarriedInstances()
{
    RunRoomsState& state = State();
    FreeLayerNames();
    MEMORY_FREE(state.carried);
    MEMORY_FREE(state.layerNames);
    state.carried = nullptr;
    state.layerNames = nullptr;
    state.count = 0;
    state.capacity = 0;
}
