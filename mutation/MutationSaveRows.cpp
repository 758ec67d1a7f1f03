// The saved game's row: a running game of two live rooms saved to a buffer, and damaged saves loaded over it.
#include "MutationReaders.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Code/Instance/InstanceIdTable.h"
#include "Files/Code/Script.h"
#include "Files/GameSave/GameSave.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/VertexBuffer.h"
#include "Files/IO/VirtualKeys.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunFrame.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunRooms.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

// Rooms 0 and 2 live, slot 1 empty; two object definitions.
constexpr int32_t kSlots = 3;
constexpr int32_t kObjectA = 0;
constexpr int32_t kObjectB = 1;

KVObjectBase* g_savedGlobal = nullptr;
int32_t g_hp = -1;

}  // namespace

void MutationGame_Start()
{
    Object_Init();
    for (int32_t index : {kObjectA, kObjectB}) {
        auto* object = new CObject(index);
        object->SetName(index == kObjectA ? "obj_a" : "obj_b");
        Object_AddDefinition(object);
    }
    Run_ClearDeferredLists();
    Run_ResetGameState();
    Variable_SetGameCounts(2, 0);
    Variable_Global_Init();
    g_savedGlobal = g_pGlobalObject;
    g_pGlobalObject = KVObjectBase_Create(16, KIND_UNSET, OBJECT_KIND_STRUCT);
    GC_AddRoot(g_pGlobalObject);
    g_hp = Code_Variable_FindOrAdd(nullptr, "save_hp");
    Room_SetLastInstanceId(INSTANCE_ID_BASE);

    cOwningArrayDelete<CRoom*>& live = Run_GetLiveRooms();
    live.SetLength(kSlots);
    auto* first = new CRoom();
    live[0] = first;
    first->caption = String_Duplicate("First room");
    first->persistent = true;
    first->viewsEnabled = true;
    first->views[0]->visible = true;
    first->views[0]->followedObject = kObjectB;
    Run_SetCurrentRoom(first);
    Run_SetCurrentRoomIndex(0);
    for (float x : {10.0f, 30.0f, 50.0f}) {
        CInstance* instance = first->AddNewInstance(x, 20, x < 20 ? kObjectA : kObjectB);
        instance->AddRealById(g_hp, x);
    }
    first->activeInstances.first->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    first->UpdateActivation();
    auto* other = new CRoom();
    live[2] = other;
    other->persistent = true;
    CInstance* away = new CInstance(70, 80, Room_NextInstanceId(), kObjectB, false);
    GC_AddRoot(away);
    other->activeInstances.Append(away);
    g_pGlobalObject->AddStringById(Code_Variable_FindOrAdd(nullptr, "save_name"), "hero");
    Run_GetGameValues().score = 1234;
    g_CameraManager.CreateCamera()->SetViewWidth(256.0f);
    VirtualKey_GetTable().records[3].keyCode = 65;
}

void MutationGame_End()
{
    GameSave_Reset();
    Run_SetCurrentRoom(nullptr);
    Run_SetCurrentRoomIndex(-1);
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    Run_ResetGameState();
    // Rooms the game's built-ins added (with the instances put in them) go before the objects those
    // instances belong to.
    Room_Init();
    Run_ClearDeferredLists();
    CollisionTree_ResetState();
    Object_Free();
    GC_RemoveRoot(g_pGlobalObject);
    g_pGlobalObject = g_savedGlobal;
    Variable_Global_Release();
    Variable_SetGameCounts(0, 0);
    Camera_FreeAll();
    VirtualKey_ClearAll();
    Buffer_ResetForTest();
    // The vertex buffers the game's built-ins made go with it, as its buffers do.
    VertexBuffer_FreeAll();
}

std::vector<MutationBytes> MutationCorpus_GameSave()
{
    MutationGame_Start();
    Buffer_Standard buffer(64, buffer_grow, 1);
    const bool written = GameSave_WriteStream(&buffer);
    MutationBytes stream = written ? MutationBytes(buffer.data, buffer.data + buffer.position) : MutationBytes();
    MutationGame_End();
    return {stream};
}

bool MutationFeed_GameSave(const uint8_t* data, size_t size)
{
    const int32_t entries = InstanceIdTable_Count();
    MutationGame_Start();
    // The buffer reads the input's own bytes, so a read past them faults.
    const int32_t index =
        Buffer_CreateFromMemory(const_cast<uint8_t*>(data), static_cast<int32_t>(size), false, buffer_fixed, 1);
    const bool loaded = GameSave_LoadBuffer(index) && GameSave_ProcessPendingLoad();
    Buffer_Delete(index);
    MutationGame_End();
    // Every instance the game and the load made is gone with the game: an entry left in the id table
    // names a deleted instance, which a later Instance_Find hands out.
    if (InstanceIdTable_Count() != entries) {
        MutationWatch_Report("broken check (the instance id table keeps entries of deleted instances)");
    }
    return loaded;
}
