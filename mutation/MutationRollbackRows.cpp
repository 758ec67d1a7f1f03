// The rollback state's row: a room of managed instances holding every kind of value, saved by the state's writer; damaged states read detached and loaded back into that room.
//
// An input is [u32 id-list size, the managed id list, the instance section], the two blocks a
// state's loader takes; each is read alone against an unreadable page.
#include "MutationReaders.h"

#include "Harness/TestRoom.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Code/Struct/Method.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RunGame.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CAnimCurveChannel.h"
#include "Files/Sequence/CCurvePoint.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Platform/MemoryManager.h"
#include "multiplayer/RollbackGameState.h"

#include <cstring>

namespace {

// Two managed objects, one that is not, and the internal object after them.
constexpr int32_t kPlayer = 0;
constexpr int32_t kBullet = 1;
constexpr int32_t kWall = 2;
constexpr int32_t kObjectCount = 3;
// The room's own instances take ids from here; instances the load makes take them after kLoadedIds.
constexpr int32_t kFirstId = 100001;
constexpr int32_t kLoadedIds = 300000;
constexpr size_t kListSizeBytes = 4;
// The built-in a saved method value calls.
constexpr const char* kMethodBuiltin = "abs";

struct RollbackScene {
    TestRoom room;
    CRoom* live = nullptr;
    int32_t nextId = kFirstId;
    MutationGuard blocks[2];
};

RollbackScene g_rollback;

CInstance* Make(int32_t object, float x, float y)
{
    auto* instance = new CInstance(x, y, g_rollback.nextId++, object, true);
    instance->instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    g_rollback.live->AddInstance(instance);
    g_rollback.room.Own(instance);
    return instance;
}

void SetValue(KVObjectBase* object, const char* name, RValue value)
{
    object->AddValue(name, &value);
    RValue_FreeIfOwning(&value);
}

KVObjectBase* NewStruct()
{
    RValue holder = RValue_MakeUndefined();
    return RValue_SetNewStruct(&holder);
}

RValue NewArray(const std::vector<RValue>& elements)
{
    RValue array = RValue_MakeUndefined();
    RValue_SetNewArray(&array, nullptr);
    for (size_t i = 0; i < elements.size(); ++i) {
        RefArray_EnsureIndex(array.arr, &elements[i], nullptr, static_cast<int32_t>(i));
    }
    return array;
}

// The objects and an empty current room.
void OpenRoom()
{
    g_rollback.live = g_rollback.room.Open();
    for (int32_t index : {kPlayer, kBullet, kWall}) {
        auto* object = new CObject(index);
        object->SetName(index == kPlayer ? "obj_player" : index == kBullet ? "obj_bullet" : "obj_wall");
        object->flags = OBJECT_FLAGS_INITIAL | (index == kWall ? 0 : OBJECT_FLAG_MANAGED);
        Object_AddDefinition(object);
    }
    Object_AddInternal(kObjectCount);
    Room_SetLastInstanceId(kLoadedIds);
    Run_SetRollbackFrame(0);
    g_rollback.nextId = kFirstId;
}

// The instances the load left in the room are the room's to delete, wherever they came from.
void CloseRoom()
{
    g_rollback.room.DisownAll();
    for (CRoomInstanceList* list : {&g_rollback.live->activeInstances, &g_rollback.live->inactiveInstances}) {
        for (CInstance* instance = list->first; instance != nullptr; instance = instance->next) {
            g_rollback.room.Own(instance);
        }
    }
    Run_SetRollbackFrame(0);
    g_rollback.room.Close();
    g_rollback.live = nullptr;
}

// Managed instances holding structs (one holding itself), nested arrays, an int64, a text, a method
// with a bound self, a curve, a path speed and references to each other and to an unmanaged wall.
void Populate(bool changed)
{
    CInstance* player = Make(kPlayer, 4.0f, 5.0f);
    CInstance* bullet = Make(kBullet, 40.0f, 50.0f);
    CInstance* wall = Make(kWall, 100.0f, 0.0f);
    player->SetPathSpeed(2.0f);
    KVObjectBase* self = Instance_AsObject(player);
    KVObjectBase* bag = NewStruct();
    RValue label = RValue_MakeUndefined();
    RValue_SetString(&label, "bag");
    SetValue(bag, "state_label", label);
    bag->AddObject("state_self", bag);
    self->AddObject("state_bag", bag);
    RValue nested = NewArray({RValue_MakeReal(1), RValue_MakeInt64(INT64_C(1) << 40)});
    RValue outer = NewArray({nested, RValue_MakeInt64(9), RValue_MakeBool(true)});
    RValue_Free(&nested);
    self->AddValue("state_list", &outer);
    RValue_Free(&outer);
    RValue method = RValue_MakeUndefined();
    if (Method_CreateForFunctionIndex(&method, Function_FindBuiltin(kMethodBuiltin))) {
        static_cast<CScriptRef*>(method.obj)->SetBoundSelf(bag);
        self->AddValue("state_method", &method);
    }
    auto* curve = new CAnimCurve();
    curve->SetName("state_curve");
    auto* channel = new CAnimCurveChannel();
    channel->AddPoint(new CCurvePoint());
    channel->AddPoint(new CCurvePoint());
    curve->AddChannel(channel);
    self->AddObject("state_curve", curve);
    SetValue(Instance_AsObject(bullet), "state_target", RValue_MakeRef(INSTANCE_REF_TAG, player->id));
    SetValue(Instance_AsObject(bullet), "state_wall", RValue_MakeRef(INSTANCE_REF_TAG, wall->id));
    SetValue(Instance_AsObject(bullet), "state_nobody", RValue_MakeRef(INSTANCE_REF_TAG, -4));
    Instance_AsObject(bullet)->AddObject("state_owner", self);
    if (changed) {
        Make(kBullet, 7.0f, 8.0f);
        bullet->x = 41.0f;
    }
}

MutationBytes SavedState(bool changed, bool withList)
{
    OpenRoom();
    Populate(changed);
    IBuffer buffer(128, buffer_grow, 1);
    uint8_t* idList = nullptr;
    uint32_t idListSize = 0;
    uint32_t count = 0;
    MutationBytes input;
    if (Rollback_SaveInstances(&buffer, &idList, &idListSize, &count)) {
        const uint32_t listed = withList ? idListSize : 0;
        input.resize(kListSizeBytes);
        std::memcpy(input.data(), &listed, kListSizeBytes);
        input.insert(input.end(), idList, idList + listed);
        input.insert(input.end(), buffer.data, buffer.data + buffer.usedSize);
    }
    MEMORY_FREE(idList);
    CloseRoom();
    return input;
}

}  // namespace

void MutationBegin_Rollback()
{
    MutationBegin_Script();
    Function_FreeAll();
    InitTDLFunctions();
}

void MutationEnd_Rollback()
{
    Function_FreeAll();
}

std::vector<MutationBytes> MutationCorpus_Rollback()
{
    return {SavedState(false, true), SavedState(true, true), SavedState(false, false)};
}

// The section read into detached instances, then loaded (with its id list when it has one) into
// the room it was saved from; the room that leaves must save again.
bool MutationFeed_Rollback(const uint8_t* data, size_t size)
{
    uint32_t listSize = 0;
    if (size >= kListSizeBytes) std::memcpy(&listSize, data, kListSizeBytes);
    const size_t listBytes = std::min<size_t>(listSize, size - std::min(size, kListSizeBytes));
    const uint8_t* list = data + std::min(size, kListSizeBytes);
    const MutationBytes listCopy(list, list + listBytes);
    const MutationBytes sectionCopy(list + listBytes, data + size);
    const uint8_t* idList = listBytes > 0 ? g_rollback.blocks[0].Place(listCopy, false, false) : nullptr;
    auto* section = const_cast<uint8_t*>(g_rollback.blocks[1].Place(sectionCopy, false, false));
    const int sectionSize = static_cast<int>(sectionCopy.size());

    OpenRoom();
    Populate(false);
    IBuffer detachedRead(section, sectionSize, buffer_fixed, 1, false);
    std::vector<CInstance*> detached;
    const bool read = Rollback_ReadDetachedInstances(&detachedRead, &detached);
    Rollback_FreeDetachedInstances(&detached);
    IBuffer loadRead(section, sectionSize, buffer_fixed, 1, false);
    const bool loaded = Rollback_LoadInstances(&loadRead, idList, static_cast<uint32_t>(listBytes));
    IBuffer again(128, buffer_grow, 1);
    uint8_t* savedList = nullptr;
    uint32_t savedListSize = 0;
    uint32_t count = 0;
    const bool saved = Rollback_SaveInstances(&again, &savedList, &savedListSize, &count);
    MEMORY_FREE(savedList);
    CloseRoom();
    return read && loaded && saved;
}
