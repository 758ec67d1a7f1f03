// The rollback state reader: a room saved and loaded back to the same bytes, the instances a load destroys, keeps, revives or makes, shared values, pending instances and malformed values.
#include "GameStateTest.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/DS/DsStore.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Object/CEvent.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunGame.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CAnimCurveChannel.h"
#include "Files/Sequence/CCurvePoint.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"
#include "multiplayer/RollbackGameState.h"

#include <gtest/gtest.h>

namespace {

// Checks that a saved room can be put back, and that the reader keeps its footing when the bytes
// are wrong. Most tests build instances through the fixture, take a section with Save, disturb the
// live room, call Load and then compare either a second Save or single members with what was
// there. The others skip the room section and hand a Rollback::Deserializer bytes put together by
// hand, value by value. Pointers to structs, arrays and methods taken before a load must be
// fetched again after it, because a load makes new ones; the instances themselves stay where they
// are unless they had gone.
constexpr uint32_t kObjectTag = 0x01000000;
constexpr uint32_t kDsMapTag = 0x02000002;
constexpr uint32_t kParticleSystemTag = 0x04000004;
constexpr int32_t kManyInstances = 1000;

class StateReaderTest : public GameStateTest {
protected:
    // A curve of one channel with two points.
    static CAnimCurve* NewCurve(float height)
    {
        // Ownership passes downwards: the points are handed to the channel and the channel to the
        // curve, so the caller has only the curve to look after.
        auto* curve = new CAnimCurve();
        curve->SetName("hop");
        auto* channel = new CAnimCurveChannel();
        channel->SetName("y");
        channel->type = ANIMCURVE_CATMULL_ROM;
        // The value grows with x, so a height of 50 gives the points (0, 0) and (1, 50).
        for (float x : {0.0f, 1.0f}) {
            auto* point = new CCurvePoint();
            point->posx = x;
            point->value = x * height;
            point->outDx = 0.25f;
            channel->AddPoint(point);
        }
        curve->AddChannel(channel);
        return curve;
    }

    // A method of a built-in, bound to the object.
    static RValue BoundMethod(KVObjectBase* self)
    {
        // The built-in has to be registered before this runs. A failed lookup is reported but does
        // not stop the helper, as EXPECT_GE is not fatal.
        const int32_t index = Function_FindBuiltin("ev_note");
        EXPECT_GE(index, 0);
        RValue method = RValue_MakeUndefined();
        EXPECT_TRUE(Method_CreateForFunctionIndex(&method, index));
        // The bound self is a second road to the same object, beside any variable that holds it,
        // and both have to lead to one object after a load.
        static_cast<CScriptRef*>(method.obj)->SetBoundSelf(self);
        return method;
    }

    // Reads one value from the bytes (with the instance mapping given), then the number that follows it.
    static std::pair<RValue, double> ReadWithSentinel(const std::vector<uint8_t>& value, const std::vector<int32_t>& ids)
    {
        // The number 42 straight after the value shows where the read stopped: one byte too many
        // or too few and the second read no longer gives 42.
        std::vector<uint8_t> bytes = Bytes().Append(value).U32(KIND_NUMBER).F64(42.0).bytes;
        IBuffer buffer(bytes.data(), static_cast<int>(bytes.size()), buffer_fixed, 1, false);
        // The list turns a stored instance position into an id, so position 0 becomes ids[0].
        Rollback::Deserializer reader(ids);
        RValue read = RValue_MakeUndefined();
        reader.ReadValue(&buffer, nullptr, Rollback::ValuePlace{}, &read);
        RValue sentinel = RValue_MakeUndefined();
        reader.ReadValue(&buffer, nullptr, Rollback::ValuePlace{}, &sentinel);
        // A second value that is not a number comes back as -1, which cannot be mistaken for the
        // expected 42.
        return {read, sentinel.Kind() == KIND_NUMBER ? sentinel.real : -1.0};
    }
};

// A thousand managed instances holding every kind a state keeps, references of each tag group among them.
TEST_F(StateReaderTest, AThousandInstancesLoadBackToTheSameBytes)
{
    std::vector<CInstance*> made;
    KVObjectBase* pairStruct = nullptr;
    RValue sharedArray = RValue_MakeUndefined();
    for (int32_t i = 0; i < kManyInstances; ++i) {
        // Even numbers make players and odd ones bullets, and the position (i, 2i) differs for
        // every instance, so records put back in the wrong order would show.
        CInstance* instance = Make(i % 2 == 0 ? kPlayerObject : kBulletObject, static_cast<float>(i), 2.0f * i);
        KVObjectBase* self = Instance_AsObject(instance);
        SetNumber(self, "reader_hp", 100.0 - i);
        SetText(self, "reader_name", ("unit " + std::to_string(i)).c_str());
        Set(self, "reader_small", RValue_MakeInt32(i));
        // From i = 1 on the value lies above 32 bits: 1 << 33 is 8589934592, whose lower half is
        // zero, so a read of half the width would lose it.
        Set(self, "reader_big", RValue_MakeInt64(int64_t{i} << 33));
        Set(self, "reader_alive", RValue_MakeBool(i % 3 != 0));
        Set(self, "reader_nothing", i % 5 == 0 ? RValue_MakeNull() : RValue_MakeUndefined());
        // A new array is made at every third instance, so 0, 1 and 2 share one and 3, 4 and 5 the
        // next. The local lets go of its hold on the old array first; the instances keep theirs.
        if (i % 3 == 0) {
            RValue_Free(&sharedArray);
            sharedArray = NewArray({RValue_MakeReal(i), RValue_MakeReal(-i)});
        }
        self->AddValue("reader_pos", &sharedArray);
        // One struct serves two neighbours: the player 0 makes it and the bullet 1 gets the same
        // pointer.
        if (i % 2 == 0) {
            pairStruct = NewStruct();
            SetNumber(pairStruct, "reader_score", i);
            SetText(pairStruct, "reader_tag", "pair");
        }
        SetObject(self, "reader_team", pairStruct);
        // The pair's struct is now reached from four places, a variable and a bound method on each
        // of two instances, and it may be written in full only at the first of them.
        Set(self, "reader_method", BoundMethod(pairStruct));
        Set(self, "reader_asset", RValue_MakeRef(kObjectTag, kWallObject));
        // No map, particle system or buffer is made for these handles. Only the tag and the index
        // matter here, and both must come back as they went in.
        Set(self, "reader_map", RValue_MakeRef(kDsMapTag, i));
        Set(self, "reader_particles", RValue_MakeRef(kParticleSystemTag, i % 7));
        Set(self, "reader_buffer", RValue_MakeRef(kRefBuffer, i % 11));
        // Path values make a record longer, so long and short records are mixed and the reader has
        // to find the start of the next one from the record itself. The alarm slot moves with i
        // for the same reason of variety.
        if (i % 10 == 0) {
            instance->SetPathSpeed(1.5f);
            instance->SetPathPosition(0.5f);
            instance->SetAlarm(i % INSTANCE_ALARM_COUNT, i);
        }
        if (i % 50 == 0) {
            RValue curve = RValue_MakeUndefined();
            RValue_SetObject(&curve, NewCurve(static_cast<float>(i)));
            Set(self, "reader_curve", curve);
        }
        made.push_back(instance);
    }
    RValue_Free(&sharedArray);
    // Links need a second pass, since an instance can only name those already made. Both wrap
    // round: 999 names 0 as its next, and 993 has 0 as its partner. One link is a reference stored
    // as a position, the other an object stored by id.
    for (int32_t i = 0; i < kManyInstances; ++i) {
        KVObjectBase* self = Instance_AsObject(made[i]);
        Set(self, "reader_next", RValue_MakeRef(INSTANCE_REF_TAG, made[(i + 1) % kManyInstances]->id));
        SetObject(self, "reader_partner", Instance_AsObject(made[(i + 7) % kManyInstances]));
    }
    // A wall is not managed, so the count below stays at 1000.
    Make(kWallObject);
    const SavedSection saved = Save();
    EXPECT_EQ(saved.count, static_cast<uint32_t>(kManyInstances));

    ScriptErrorCapture errors;
    // The first load meets an unchanged room. Equal bytes afterwards show that reading and writing
    // agree before anything else is mixed in.
    ASSERT_TRUE(Load(saved));
    EXPECT_EQ(Save().bytes, saved.bytes);

    // Changed, destroyed and made after the save: the load puts the saved frame back.
    for (int32_t i = 0; i < kManyInstances; i += 9) {
        // Steps of nine run from 0 to 999 and meet both players and bullets.
        KVObjectBase* self = Instance_AsObject(made[i]);
        SetNumber(self, "reader_hp", -1.0);
        SetText(self, "reader_name", "changed");
        // The struct is looked up through the instance, as the load above replaced the one
        // pairStruct pointed to. The partner that shares it sees the -5 as well.
        SetNumber(Get(self, "reader_team")->obj, "reader_score", -5.0);
        made[i]->x += 10.0f;
        made[i]->SetAlarm(3, 99);
    }
    // Only the flag is set, so the pointer stays good, but the listed instance has to be brought
    // back for the bytes to match.
    made[4]->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    // These five are not in the saved list. Left in the room, they would raise the section's count
    // from 1000 to 1005.
    for (int k = 0; k < 5; ++k) {
        Make(kBulletObject);
    }
    ASSERT_TRUE(Load(saved));
    EXPECT_EQ(Save().bytes, saved.bytes);
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{});
}

TEST_F(StateReaderTest, SharedStructsArraysAndBoundMethodsAreSharedAgainAfterALoad)
{
    CInstance* first = Make(kPlayerObject);
    CInstance* second = Make(kBulletObject);
    KVObjectBase* team = NewStruct();
    SetNumber(team, "reader_score", 3.0);
    RValue list = NewArray({RValue_MakeReal(1), RValue_MakeReal(2)});
    // AddValue is given the same array for both instances, so they share one array and not two
    // equal ones.
    for (CInstance* instance : {first, second}) {
        SetObject(Instance_AsObject(instance), "reader_team", team);
        Instance_AsObject(instance)->AddValue("reader_list", &list);
    }
    Set(Instance_AsObject(second), "reader_method", BoundMethod(team));
    RValue_Free(&list);
    // Read before the load, because the method value it comes from is replaced by the load.
    const int32_t functionIndex = Method_GetFunctionIndex(Get(Instance_AsObject(second), "reader_method"));
    const SavedSection saved = Save();
    ASSERT_TRUE(Load(saved));

    KVObjectBase* readTeam = Get(Instance_AsObject(first), "reader_team")->obj;
    ASSERT_NE(readTeam, nullptr);
    // A load builds a new struct instead of filling the old one, so the old pointer serves only
    // for this comparison.
    EXPECT_NE(readTeam, team);
    EXPECT_EQ(Get(Instance_AsObject(second), "reader_team")->obj, readTeam);
    EXPECT_EQ(Number(readTeam, "reader_score"), 3.0);
    RefArray* readList = Get(Instance_AsObject(first), "reader_list")->arr;
    ASSERT_NE(readList, nullptr);
    EXPECT_EQ(Get(Instance_AsObject(second), "reader_list")->arr, readList);
    // Equal pointers are backed up by a write: 9 put in through the first instance must be read
    // through the second.
    RValue changed = RValue_MakeReal(9);
    RefArray_EnsureIndex(readList, &changed, nullptr, 0);
    EXPECT_EQ(RefArray_ElementAt(Get(Instance_AsObject(second), "reader_list")->arr, 0)->real, 9.0);
    const RValue* method = Get(Instance_AsObject(second), "reader_method");
    // Kind and object kind are checked before the cast below, which would read the wrong type if
    // either were different.
    ASSERT_TRUE(method != nullptr && method->Kind() == KIND_OBJECT && method->obj->kind == OBJECT_KIND_METHOD);
    EXPECT_EQ(Method_GetFunctionIndex(method), functionIndex);
    EXPECT_EQ(static_cast<CScriptRef*>(method->obj)->boundSelf.obj, readTeam);
}

TEST_F(StateReaderTest, AssetReferencesAndHandlesSurviveALoadWithoutAWarning)
{
    CInstance* player = Make(kPlayerObject);
    player->instanceFlags |= INSTANCE_FLAG_PERSISTENT;
    KVObjectBase* self = Instance_AsObject(player);
    const int32_t map = CreateDsMap(1, "gold", 5.0, nullptr);
    const int32_t bytes = Buffer_Create(16, buffer_grow, 1);
    Set(self, "reader_asset", RValue_MakeRef(kObjectTag, kWallObject));
    Set(self, "reader_map", DS_MakeRef(DS_KIND_MAP, map));
    Set(self, "reader_buffer", RValue_MakeRef(kRefBuffer, bytes));
    const SavedSection saved = Save();
    // Plain numbers take the place of the three references, so a load that skipped these variables
    // would fail the checks on kind and payload.
    SetNumber(self, "reader_asset", 0);
    SetNumber(self, "reader_map", 0);
    SetNumber(self, "reader_buffer", 0);
    ASSERT_TRUE(Load(saved));
    EXPECT_EQ(Get(self, "reader_asset")->Kind(), KIND_REF);
    EXPECT_EQ(Get(self, "reader_asset")->i64, RValue_RefPayload(kObjectTag, kWallObject));
    // The handles name the very map and buffer they named.
    const RValue* mapRef = Get(self, "reader_map");
    EXPECT_EQ(mapRef->i64, DS_MakeRef(DS_KIND_MAP, map).i64);
    // The payload carries the tag in its upper 32 bits and the index in the lower 32, which is why
    // it is split in two for this call.
    EXPECT_TRUE(DS_RefExists(static_cast<uint32_t>(static_cast<uint64_t>(mapRef->i64) >> 32), mapRef->i32));
    EXPECT_EQ(DS_GetMap(mapRef->i32), DS_GetMap(map));
    EXPECT_EQ(Get(self, "reader_buffer")->i64, RValue_RefPayload(kRefBuffer, bytes));
    EXPECT_NE(Buffer_Get(Get(self, "reader_buffer")->i32), nullptr);
    // Capturing starts after the load, so the text is that of the reference check alone. The map
    // and the buffer must still exist at this point, or their handles would name nothing.
    ConsoleCapture console(&ErrorConsole);
    Rollback::ReferenceCheck check(Rollback_CollectManagedInstances());
    check.CheckObject(player);
    EXPECT_EQ(console.Text(), "");
    // The map and the buffer are not part of the room, so the test that made them removes them.
    DS_DestroyMapIndex(map, false);
    Buffer_Delete(bytes);
}

TEST_F(StateReaderTest, AnInstanceWhoseLayerIdNamesAnotherLayerTakesTheLayerThatHoldsIt)
{
    CLayer* holding = Layer_Create(m_room, 100, "reader_holding", LAYER_KIND_ROOM);
    CLayer* named = Layer_Create(m_room, 200, "reader_named", LAYER_KIND_ROOM);
    CInstance* player = Make(kPlayerObject);
    // The player is taken off the layer it was on first, so that the holding layer is the only one
    // that lists it.
    Layer_RemoveInstance(m_room, player);
    Layer_AddInstanceToLayer(m_room, holding, player, 0);
    ASSERT_EQ(player->layer, holding->id);
    const SavedSection saved = Save();
    // Just the id in the instance changes; the layers' own lists are left alone. The two now
    // disagree, and the list is the one that must win.
    player->layer = named->id;
    ASSERT_TRUE(Load(saved));
    EXPECT_EQ(player->layer, holding->id);
    EXPECT_EQ(Layer_GetInstanceLayerID(m_room, player->id), holding->id);
    EXPECT_TRUE(player->HasFlag(INSTANCE_FLAG_ON_LAYER));
}

TEST_F(StateReaderTest, AnUnlistedInstanceIsDestroyedWithItsCleanUpEventOnly)
{
    std::vector<std::string> events;
    CInstance* madeByCleanUp = nullptr;
    // Both handlers write to one list, so a destroy event that ran as well would show up as an
    // extra entry, in its order.
    AddHandler(m_bullet, EVENT_DESTROY, 0, AddAction([&](CInstance*, CInstance*) { events.push_back("destroy"); }));
    AddHandler(m_bullet, EVENT_CLEAN_UP, 0, AddAction([&](CInstance* self, CInstance*) {
                   events.push_back("clean up " + std::to_string(self->id));
                   // Without this condition every bullet that is cleaned up would make another
                   // one.
                   if (madeByCleanUp == nullptr) {
                       madeByCleanUp = m_room->AddNewInstance(0, 0, kBulletObject);
                   }
               }));
    Make(kPlayerObject);
    const SavedSection saved = Save();
    // Made after the save, so its id is missing from the saved list and the load has to remove it.
    CInstance* late = Make(kBulletObject);
    late->instanceFlags |= INSTANCE_FLAG_CREATE_DONE;
    ASSERT_TRUE(Load(saved));
    EXPECT_TRUE(late->HasFlag(INSTANCE_FLAG_DESTROYED));
    EXPECT_EQ(events, std::vector<std::string>{"clean up " + std::to_string(late->id)});
    // The instance the clean-up event made was not there when the load looked: it lives on.
    ASSERT_NE(madeByCleanUp, nullptr);
    EXPECT_FALSE(madeByCleanUp->HasFlag(INSTANCE_FLAG_DESTROYED));
}

TEST_F(StateReaderTest, APendingRollbackDestroyStaysUntilItsFrameOrIsUndoneByAListedState)
{
    struct Case {
        const char* name;
        bool listed;
        int64_t destroyFrame;
        bool destroyed;
        bool excluded;
    };
    const Case cases[] = {
        {"listed: alive again", true, 9, false, false},
        {"unlisted, requested before the loaded frame: kept pending", false, 5, false, true},
        {"unlisted, requested at the loaded frame: kept pending", false, 7, false, true},
        {"unlisted, requested after the loaded frame: destroyed", false, 8, true, true},
    };
    // The boundary lies at the loaded frame itself: requests from frames 5 and 7 stay pending,
    // while one from frame 8 has not been made yet at frame 7, and its instance is destroyed.
    constexpr int64_t kLoadedFrame = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* bullet = Make(kBulletObject);
        SetNumber(Instance_AsObject(bullet), "reader_hp", 4.0);
        // An excluded instance is left out of the save, which is what makes a case unlisted. The
        // listed case gets its flag only after the save.
        if (!c.listed) {
            bullet->instanceFlags |= INSTANCE_FLAG_EXCLUDED;
        }
        const SavedSection saved = Save();
        bullet->instanceFlags |= INSTANCE_FLAG_EXCLUDED;
        bullet->pendingDestroyFrame = c.destroyFrame;
        // The value tells whether the saved record was applied: 4 means it was, 1 means the load
        // left the variables alone.
        SetNumber(Instance_AsObject(bullet), "reader_hp", 1.0);
        // The load compares the pending frame with this number, so it has to be set before the
        // call.
        Run_SetRollbackFrame(kLoadedFrame);
        ASSERT_TRUE(Load(saved));
        EXPECT_EQ(bullet->HasFlag(INSTANCE_FLAG_DESTROYED), c.destroyed);
        EXPECT_EQ(bullet->HasFlag(INSTANCE_FLAG_EXCLUDED), c.excluded);
        EXPECT_EQ(Number(Instance_AsObject(bullet), "reader_hp"), c.listed ? 4.0 : 1.0);
        // All cases run in one room, so this bullet is retired before the next case makes its own.
        bullet->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    }
}

TEST_F(StateReaderTest, ALoadKeepsNewerVariablesAndAChangedObjectAndTheRoomsOwnFlags)
{
    CInstance* player = Make(kPlayerObject);
    KVObjectBase* self = Instance_AsObject(player);
    SetNumber(self, "reader_hp", 10.0);
    player->instanceFlags |= INSTANCE_FLAG_IN_SEQUENCE | INSTANCE_FLAG_SOLID;
    const SavedSection saved = Save();
    SetNumber(self, "reader_hp", 2.0);
    SetText(self, "reader_newer", "kept");
    // The object changes after the save. The record names the player object, yet the instance has
    // to remain a bullet.
    player->SetObjectIndex(kBulletObject, true);
    // These five bits describe where the live instance is in its room, so the load must take them
    // from the instance and not from the record.
    const uint32_t kept = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_COLLISION_TREE | INSTANCE_FLAG_IN_SEQUENCE |
                          INSTANCE_FLAG_ACTIVATION_LISTED | INSTANCE_FLAG_SEQUENCE_BOUND;
    const uint32_t own = INSTANCE_FLAG_ACTIVATION_LISTED | INSTANCE_FLAG_SEQUENCE_BOUND |
                         (player->instanceFlags & (INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_COLLISION_TREE));
    // IN_SEQUENCE was on in the save and is off now, and has to stay off. SOLID is an ordinary
    // bit: it is cleared here and must return from the record.
    player->instanceFlags = (player->instanceFlags & ~(kept | INSTANCE_FLAG_SOLID)) | own;
    ASSERT_TRUE(Load(saved));
    EXPECT_EQ(Number(self, "reader_hp"), 10.0);
    EXPECT_EQ(Text(self, "reader_newer"), "kept");
    EXPECT_EQ(player->objectIndex, kBulletObject);
    EXPECT_EQ(player->instanceFlags & kept, own);
    EXPECT_TRUE(player->HasFlag(INSTANCE_FLAG_SOLID));
    // The two bits were switched on by hand, so they are taken off again before the fixture clears
    // up.
    player->instanceFlags &= ~(INSTANCE_FLAG_ACTIVATION_LISTED | INSTANCE_FLAG_SEQUENCE_BOUND);
}

TEST_F(StateReaderTest, AListedInstanceThatIsGoneIsMadeAnewAndReferencesFollowIt)
{
    CInstance* player = Make(kPlayerObject);
    CInstance* bullet = Make(kBulletObject, 40.0f, 50.0f);
    SetNumber(Instance_AsObject(bullet), "reader_hp", 6.0);
    Set(Instance_AsObject(player), "reader_target", RValue_MakeRef(INSTANCE_REF_TAG, bullet->id));
    SetObject(Instance_AsObject(player), "reader_partner", Instance_AsObject(bullet));
    const SavedSection saved = Save();
    // Unlike a set flag, this leaves nothing to revive, so the load has to make an instance from
    // the record.
    DestroyInstance(bullet);

    ScriptErrorCapture errors;
    ASSERT_TRUE(Load(saved));
    const std::vector<CInstance*> instances = Instances();
    ASSERT_EQ(instances.size(), 2u);
    CInstance* remade = instances[1];
    // The new instance does not get its old id back but one above kLoadedIdBase, so everything
    // that named the old id has to be changed over.
    EXPECT_GT(remade->id, kLoadedIdBase);
    EXPECT_EQ(remade->objectIndex, kBulletObject);
    EXPECT_EQ(remade->object, m_bullet);
    EXPECT_EQ(remade->x, 40.0f);
    EXPECT_EQ(Number(Instance_AsObject(remade), "reader_hp"), 6.0);
    // The reference was saved as position 1 in the list and the partner below as the old id. Two
    // different ways of naming the bullet must both arrive at the new one.
    EXPECT_EQ(Get(Instance_AsObject(player), "reader_target")->i64, RValue_RefPayload(INSTANCE_REF_TAG, remade->id));
    EXPECT_EQ(Get(Instance_AsObject(player), "reader_partner")->obj, Instance_AsObject(remade));
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{});
}

TEST_F(StateReaderTest, AnInstanceNamedBeforeItExistsIsSettledAfterTheSectionOrReported)
{
    // An instance is stored by id and object index, with no body. No instance has this id yet, so
    // the reader cannot fill in the pointer while it reads.
    const std::vector<uint8_t> names = Bytes().U32(KIND_OBJECT).S32(0).S32(OBJECT_KIND_INSTANCE).S32(400123).S32(kPlayerObject).bytes;
    const std::vector<uint8_t> missing = Bytes().U32(KIND_OBJECT).S32(0).S32(OBJECT_KIND_INSTANCE).S32(400999).S32(kPlayerObject).bytes;
    KVObjectBase* holder = NewStruct();
    RValue array = NewArray({RValue_MakeReal(0)});
    std::vector<uint8_t> bytes = Bytes().Append(names).Append(names).Append(missing).bytes;
    IBuffer buffer(bytes.data(), static_cast<int>(bytes.size()), buffer_fixed, 1, false);
    Rollback::Deserializer reader({});
    const int32_t variable = VarId("reader_later");
    RValue read = RValue_MakeUndefined();
    // The place tells the reader where the caller is going to keep the value, so that it can write
    // the pointer there later. The value read now has the object kind and a null pointer, and the
    // test stores it itself.
    ASSERT_TRUE(reader.ReadValue(&buffer, nullptr, Rollback::ValuePlace{Rollback::ValuePlace::Slot::Variable, holder, variable, nullptr}, &read));
    holder->AddValueById(variable, &read);
    // For an array element the place names the array and an index, and the value is read directly
    // into that element.
    ASSERT_TRUE(reader.ReadValue(&buffer, nullptr,
                                 Rollback::ValuePlace{Rollback::ValuePlace::Slot::Element, RefArray_HolderObject(array.arr), 0, array.arr},
                                 RefArray_ElementAt(array.arr, 0)));
    RValue lost = RValue_MakeUndefined();
    ASSERT_TRUE(reader.ReadValue(&buffer, nullptr, Rollback::ValuePlace{Rollback::ValuePlace::Slot::Variable, holder, VarId("reader_lost"), nullptr}, &lost));
    holder->AddValueById(VarId("reader_lost"), &lost);
    EXPECT_EQ(Get(holder, "reader_later")->obj, nullptr);
    // The holder's map grows past its first slots before the instances are settled.
    for (int k = 0; k < 40; ++k) {
        // Forty more variables move the map's slots. A pending entry therefore has to look its
        // variable up by holder and id, since the address of a slot would be stale by now.
        SetNumber(holder, ("reader_filler_" + std::to_string(k)).c_str(), k);
    }
    // The next instance made takes this id, the one the first two values name.
    m_nextId = 400123;
    CInstance* later = Make(kPlayerObject);
    ScriptErrorCapture errors;
    // Two of the three pending places get the new instance. The third names 400999, which does not
    // exist, so it keeps its null pointer and causes the single error.
    reader.ResolvePendingInstances();
    EXPECT_EQ(Get(holder, "reader_later")->obj, Instance_AsObject(later));
    EXPECT_EQ(RefArray_ElementAt(array.arr, 0)->obj, Instance_AsObject(later));
    EXPECT_EQ(Get(holder, "reader_lost")->obj, nullptr);
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{"Couldn't find instance 400999 of object 0 (obj_player) referenced in rollback data."});
    RValue_Free(&array);
}

TEST_F(StateReaderTest, MalformedValuesRaiseTheirErrorAndTheReadGoesOn)
{
    // Two ids allow the positions 0 and 1, so position 2 in the last case is the first one out of
    // range.
    const std::vector<int32_t> ids = {100001, 100002};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
        uint32_t kind;
    };
    // The byte after the object kind says how the object is given: 0 is a new one with its RefID
    // and body, 1 names an earlier RefID. In the second case RefID 1 exists but belongs to a
    // struct, so it cannot serve as an array. The sequence case goes on with a normal variable
    // list, which the reader has to read past although it could not make the object.
    const Case cases[] = {
        {"an unknown RefID", Bytes().U32(KIND_OBJECT).S32(0).S32(OBJECT_KIND_STRUCT).U8(1).S32(5).bytes,
         "RefID 5 has no object (malformed input?).", KIND_OBJECT},
        {"a RefID of an object where an array is due",
         Bytes().U32(KIND_ARRAY).U8(0).S32(0).S32(2).U32(KIND_OBJECT).S32(0).S32(OBJECT_KIND_STRUCT).U8(0).S32(1).S32(0)
             .U32(KIND_ARRAY).U8(1).S32(1).bytes,
         "RefID 1 has no object (malformed input?).", KIND_ARRAY},
        {"an unknown ReferenceKind", Bytes().U32(KIND_OBJECT).S32(0).S32(OBJECT_KIND_STRUCT).U8(7).bytes,
         "Invalid ReferenceKind 7 (malformed input?).", KIND_OBJECT},
        {"an array that is the self instance", Bytes().U32(KIND_ARRAY).U8(2).bytes,
         "Invalid ReferenceKind 2 (malformed input?).", KIND_ARRAY},
        {"a kind a state never holds", Bytes().U32(KIND_VEC3).bytes, "Invalid RValue in deserialisation.", KIND_UNDEFINED},
        {"an object kind the reader cannot make",
         Bytes().U32(KIND_OBJECT).S32(0).S32(OBJECT_KIND_SEQUENCE).U8(0).S32(0).S32(1).Text("reader_hp").U32(KIND_NUMBER)
             .F64(1).bytes,
         "No idea how to create OBJECT_KIND=8.", KIND_OBJECT},
        {"an instance position past the list", Bytes().U32(KIND_REF).U32(INSTANCE_REF_TAG).S32(2).bytes,
         "Instance mapping is enabled but we tried to deserialise an out of range index. 2 is not in [0, 2].", KIND_REF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case makes the comparison exact: one error, and none left over
        // from the case before.
        ScriptErrorCapture errors;
        auto [value, sentinel] = ReadWithSentinel(c.bytes, ids);
        EXPECT_EQ(errors.Errors(), std::vector<std::string>{c.error});
        EXPECT_EQ(value.Kind(), c.kind);
        // Even after an error the reader must have used up exactly the bytes of the bad value, or
        // everything behind it in a state would be misread.
        EXPECT_EQ(sentinel, 42.0);
        RValue_FreeIfOwning(&value);
    }
}

TEST_F(StateReaderTest, InstancePositionsNameTheListsIdsAndOtherTagsKeepTheirIndex)
{
    const std::vector<int32_t> ids = {100050, 100060};
    struct Case {
        const char* name;
        uint32_t tag;
        int32_t stored;
        int64_t payload;
    };
    // Only instance references go through the list. The map's index 1 would be a valid position
    // too, yet it stays 1, and noone is negative and so no position at all.
    const Case cases[] = {
        {"position 0", INSTANCE_REF_TAG, 0, RValue_RefPayload(INSTANCE_REF_TAG, 100050)},
        {"position 1", INSTANCE_REF_TAG, 1, RValue_RefPayload(INSTANCE_REF_TAG, 100060)},
        {"noone", INSTANCE_REF_TAG, -4, RValue_RefPayload(INSTANCE_REF_TAG, -4)},
        {"a ds_map", kDsMapTag, 1, RValue_RefPayload(kDsMapTag, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [value, sentinel] = ReadWithSentinel(Bytes().U32(KIND_REF).U32(c.tag).S32(c.stored).bytes, ids);
        EXPECT_EQ(value.Kind(), KIND_REF);
        EXPECT_EQ(value.i64, c.payload);
        EXPECT_EQ(sentinel, 42.0);
    }
}

}  // namespace
