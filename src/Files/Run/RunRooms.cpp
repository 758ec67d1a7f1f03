// The live room table and the carried instances.
#include "Files/Run/RunRooms.h"

#include <vector>

#include "Files/Room/CRoom.h"

namespace {

struct RunRoomsState {
    cOwningArrayDelete<CRoom*> liveRooms;
    std::vector<CInstance*> carried;
};

RunRoomsState& State()
{
    static auto* state = new RunRoomsState;
    return *state;
}

}  // namespace

cOwningArrayDelete<CRoom*>& Run_GetLiveRooms()
{
    return State().liveRooms;
}

void Run_CarryInstance(CInstance* instance)
{
    State().carried.push_back(instance);
}

int32_t Run_GetCarriedCount()
{
    return static_cast<int32_t>(State().carried.size());
}

CInstance* Run_GetCarriedInstance(int32_t index)
{
    return index >= 0 && index < Run_GetCarriedCount() ? State().carried[static_cast<size_t>(index)] : nullptr;
}

void Run_FreeCarriedInstances()
{
    State().carried.clear();
}
