// Shared set-up of the instance tests.
#include "Harness/InstanceTestSupport.h"

#include <algorithm>

#include "Files/AssetModel/Path/CPath.h"
#include "Files/Code/Instance/CollisionMode.h"
#include "Files/Code/Instance/InstanceIdTable.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Variable/BuiltinVariables.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/RunInstances.h"

// Builds the world the instance tests run in: getters and setters behind the built-in variables,
// object and sprite definitions, and instances in a test room. SetUp registers the variables,
// prepares the sprite and path tables and opens the room; the helpers then fill them, and TearDown
// undoes this with the room first. The score lives in this global, which SetUp leaves as it is, so
// a test that depends on it sets it first.
double g_TestScore = 0.0;

namespace {

bool GetX(CInstance* self, int32_t, RValue* out)
{
    RValue_SetReal(out, self->x);
    return true;
}

bool SetX(CInstance* self, int32_t, RValue* value)
{
    // SetPosition takes both coordinates, so the one not written is passed back unchanged.
    self->SetPosition(static_cast<float>(RValue_ToReal(value)), self->y);
    return true;
}

bool GetY(CInstance* self, int32_t, RValue* out)
{
    RValue_SetReal(out, self->y);
    return true;
}

bool SetY(CInstance* self, int32_t, RValue* value)
{
    self->SetPosition(self->x, static_cast<float>(RValue_ToReal(value)));
    return true;
}

bool GetId(CInstance* self, int32_t, RValue* out)
{
    RValue_SetReal(out, self->id);
    return true;
}

// Element 0 for every index outside 0..11, the no-index value included.
int32_t AlarmSlot(int32_t index)
{
    // As unsigned, a negative index becomes a huge one, so a single comparison rejects both ends:
    // -1 turns into 4294967295 and gives 0, 11 stays 11, 12 gives 0.
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(INSTANCE_ALARM_COUNT) ? index : 0;
}

bool GetAlarm(CInstance* self, int32_t index, RValue* out)
{
    RValue_SetReal(out, self->GetAlarm(AlarmSlot(index)));
    return true;
}

bool SetAlarm(CInstance* self, int32_t index, RValue* value)
{
    // The cast drops the fraction: 2.9 sets the alarm to 2.
    self->SetAlarm(AlarmSlot(index), static_cast<int32_t>(RValue_ToReal(value)));
    return true;
}

bool GetScore(CInstance*, int32_t, RValue* out)
{
    RValue_SetReal(out, g_TestScore);
    return true;
}

bool SetScore(CInstance*, int32_t, RValue* value)
{
    g_TestScore = RValue_ToReal(value);
    return true;
}

bool GetRoom(CInstance*, int32_t, RValue* out)
{
    RValue_SetReal(out, 3.0);
    return true;
}

}  // namespace

const TestBuiltins& TestBuiltins_Get()
{
    // The static's initialiser runs on the first call only, so the SetUp of later tests does not
    // register the names again.
    static TestBuiltins ids = [] {
        Variable_BuiltIn_Add("x", &GetX, &SetX);
        Variable_BuiltIn_Add("y", &GetY, &SetY);
        Variable_BuiltIn_Add("id", &GetId, nullptr);
        Variable_BuiltIn_Add("alarm", &GetAlarm, &SetAlarm);
        // What is added before this mark counts as per-instance, what comes after as global;
        // moving a registration across it changes its side and the boundary value.
        Variable_BuiltIn_MarkInstanceBoundary();
        Variable_BuiltIn_Add("score", &GetScore, &SetScore);
        Variable_BuiltIn_Add("room", &GetRoom, nullptr);
        // Values are matched to the fields of TestBuiltins by position, and all are int32_t, so a
        // swapped pair would still compile.
        return TestBuiltins{Variable_BuiltIn_Find("x"),     Variable_BuiltIn_Find("y"),
                            Variable_BuiltIn_Find("id"),    Variable_BuiltIn_Find("alarm"),
                            Variable_BuiltIn_InstanceCount(), Variable_BuiltIn_Find("score"),
                            Variable_BuiltIn_Find("room")};
    }();
    return ids;
}

void InstanceTest::SetUp()
{
    TestBuiltins_Get();
    Sprite_Init();
    Path_Init();
    // These switches are globals, so each test starts with both off whatever the previous one
    // chose.
    g_bIntegerCollision = false;
    g_CollisionAllInstancesMode = false;
    m_room = m_testRoom.Open();
}

void InstanceTest::TearDown()
{
    // The room closes while the sprites and paths still exist.
    m_testRoom.Close();
    m_room = nullptr;
    Sprite_FreeAll();
    Path_Free();
    g_bIntegerCollision = false;
}

CObject* InstanceTest::AddObject(int32_t index, const char* name, uint32_t flags, int32_t sprite, CObject* parent)
{
    auto* object = new CObject(index);
    object->SetName(name);
    object->flags = flags;
    object->spriteIndex = sprite;
    if (parent != nullptr) {
        // Index and pointer are set together, before the definition enters the table.
        object->parentIndex = parent->objectIndex;
        object->parent = parent;
    }
    Object_AddDefinition(object);
    return object;
}

int32_t InstanceTest::AddSprite(float left, float top, float right, float bottom, int32_t xorigin, int32_t yorigin,
                                uint32_t collisionKind, int32_t frames)
{
    int32_t index = Sprite_AddNew(nullptr);
    CSprite* sprite = Sprite_Get(index);
    sprite->bbox[BOX_LEFT] = left;
    sprite->bbox[BOX_TOP] = top;
    sprite->bbox[BOX_RIGHT] = right;
    sprite->bbox[BOX_BOTTOM] = bottom;
    // The box edges are inclusive and the size is measured from 0: right 31 gives width 32, even
    // when left is 10.
    sprite->width = static_cast<int32_t>(right) + 1;
    sprite->height = static_cast<int32_t>(bottom) + 1;
    sprite->xorigin = xorigin;
    sprite->yorigin = yorigin;
    sprite->collisionKind = collisionKind;
    sprite->frameCount = frames;
    return index;
}

int32_t InstanceTest::AddSquareSprite(uint32_t collisionKind)
{
    return AddSprite(0, 0, 31, 31, 16, 16, collisionKind);
}

CInstance* InstanceTest::MakeInstance(float x, float y, int32_t objectIndex, bool inRoom)
{
    // Ids rise by one per instance; googletest builds a new fixture for each test, so they start
    // over at INSTANCE_ID_BASE + 1.
    auto* instance = new CInstance(x, y, m_nextId++, objectIndex, true);
    if (inRoom) {
        m_room->AddInstance(instance);
    }
    m_testRoom.Own(instance);
    return instance;
}

void InstanceTest::DestroyInstance(CInstance* instance)
{
    // The test room and the id table let go of the instance while it is still alive; deleting
    // first would hand them a dangling pointer.
    m_testRoom.Disown(instance);
    InstanceIdTable_RemoveInstance(instance);
    delete instance;
}
