// The rollback game-state tests' fixture.
#include "GameStateTest.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RunGame.h"
#include "multiplayer/RollbackGameState.h"

namespace {

// The input block of a whole state: two players of two bytes.
const std::vector<uint8_t> kInputBlock = {0x11, 0x22, 0x33, 0x44};

}  // namespace

// Looking up a name registers it when it is new, so asking for a variable nobody has set grows the
// registry but still yields a usable id.
int32_t VarId(const char* name)
{
    return Code_Variable_FindOrAdd(nullptr, name);
}

// The base fixture comes first, since the objects and the id counter belong to the room it
// prepares. Only the player and bullet get the managed flag; the wall stays out of saved sections
// unless a test changes its object.
void GameStateTest::SetUp()
{
    DispatchTest::SetUp();
    m_player = AddObject(kPlayerObject, "obj_player", OBJECT_FLAGS_INITIAL | OBJECT_FLAG_MANAGED);
    m_bullet = AddObject(kBulletObject, "obj_bullet", OBJECT_FLAGS_INITIAL | OBJECT_FLAG_MANAGED);
    m_wall = AddObject(kWallObject, "obj_wall");
    Object_AddInternal(kInternalObject);
    Room_SetLastInstanceId(kLoadedIdBase);
    Run_SetRollbackFrame(0);
}

void GameStateTest::TearDown()
{
    // The load makes and destroys instances of its own: the room's lists are what is left.
    m_testRoom.DisownAll();
    // Both lists are walked because an instance may sit in either. Ownership is rebuilt from
    // scratch: a pointer recorded before a load may name an instance that load has destroyed.
    for (CRoomInstanceList* list : {&m_room->activeInstances, &m_room->inactiveInstances}) {
        for (CInstance* instance = list->first; instance != nullptr; instance = instance->next) {
            m_testRoom.Own(instance);
        }
    }
    Run_SetRollbackFrame(0);
    DispatchTest::TearDown();
}

CInstance* GameStateTest::Make(int32_t object, float x, float y)
{
    CInstance* instance = MakeInstance(x, y, object);
    instance->instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    return instance;
}

// Uses up the value passed in: the reference is released once the object has stored it, so the
// caller must not free it again.
void GameStateTest::Set(KVObjectBase* object, const char* name, RValue value)
{
    object->AddValue(name, &value);
    RValue_FreeIfOwning(&value);
}

// The new string is not freed here because Set releases it.
void GameStateTest::SetText(KVObjectBase* object, const char* name, const char* text)
{
    RValue value = RValue_MakeUndefined();
    RValue_SetString(&value, text);
    Set(object, name, value);
}

void GameStateTest::SetObject(KVObjectBase* object, const char* name, KVObjectBase* target)
{
    object->AddObject(name, target);
}

// Null when the object has no such variable.
RValue* GameStateTest::Get(KVObjectBase* object, const char* name)
{
    return object->FindVar(VarId(name));
}

// A missing variable reads as -1, so a test that stores -1 cannot tell the two apart.
double GameStateTest::Number(KVObjectBase* object, const char* name)
{
    RValue* value = Get(object, name);
    return value != nullptr ? RValue_ToReal(value) : -1.0;
}

std::string GameStateTest::Text(KVObjectBase* object, const char* name)
{
    RValue* value = Get(object, name);
    const char* text = value != nullptr ? RValue_StringText(value) : nullptr;
    return text != nullptr ? text : "(none)";
}

KVObjectBase* GameStateTest::NewStruct()
{
    RValue holder = RValue_MakeUndefined();
    return RValue_SetNewStruct(&holder);
}

// The elements stay the caller's: it still has to release any it owns after this returns.
RValue GameStateTest::NewArray(const std::vector<RValue>& elements)
{
    RValue array = RValue_MakeUndefined();
    RValue_SetNewArray(&array, nullptr);
    for (size_t i = 0; i < elements.size(); ++i) {
        RefArray_EnsureIndex(array.arr, &elements[i], nullptr, static_cast<int32_t>(i));
    }
    return array;
}

// The bytes and the id list are copied out before the buffer goes and the list, allocated by the
// writer, is freed.
SavedSection GameStateTest::Save()
{
    IBuffer buffer(128, buffer_grow, 1);
    uint8_t* idList = nullptr;
    uint32_t idListSize = 0;
    SavedSection section;
    EXPECT_TRUE(Rollback_SaveInstances(&buffer, &idList, &idListSize, &section.count));
    section.bytes.assign(buffer.data, buffer.data + buffer.usedSize);
    section.idList.assign(idList, idList + idListSize);
    MEMORY_FREE(idList);
    return section;
}

// Works on copies, declared before the buffer so that they outlive it; the saved section can be
// loaded again or compared afterwards.
bool GameStateTest::Load(const SavedSection& section, bool withoutList)
{
    std::vector<uint8_t> bytes = section.bytes;
    std::vector<uint8_t> idList = section.idList;
    IBuffer buffer(bytes.data(), static_cast<int>(bytes.size()), buffer_fixed, 1, false);
    return Rollback_LoadInstances(&buffer, withoutList ? nullptr : idList.data(), static_cast<uint32_t>(idList.size()));
}

std::vector<uint8_t> GameStateTest::State(uint64_t frame, int32_t room, const SavedSection& section)
{
    Bytes state;
    state.Put(frame).S32(room).Append(section.bytes).Append(kInputBlock);
    // With 72 bytes this writes 18 different words, 0xA5000000 to 0xA5000011, so a shifted or
    // swapped word shows up.
    for (uint32_t word = 0; word < ROLLBACK_STATE_RANDOM_BYTES / 4; ++word) {
        state.U32(0xA5000000u + word);
    }
    return state.bytes;
}

std::vector<uint8_t> GameStateTest::Encode(const RValue& value, KVObjectBase* self)
{
    Rollback::Serializer serializer(Rollback_CollectManagedInstances());
    IBuffer buffer(16, buffer_grow, 1);
    EXPECT_TRUE(serializer.WriteValue(&buffer, self, &value));
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.usedSize);
}

// Inactive instances are left out.
std::vector<CInstance*> GameStateTest::Instances() const
{
    std::vector<CInstance*> instances;
    for (CInstance* instance = m_room->activeInstances.first; instance != nullptr; instance = instance->next) {
        instances.push_back(instance);
    }
    return instances;
}
