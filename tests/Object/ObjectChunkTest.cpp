// The OBJT, SCPT, GLOB and TMLN chunks as the data-file writer lays them out, loaded for real, and hostile variants of them.
#include "Harness/ByteCodeGame.h"
#include "Harness/DataFileWriter.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/Code/CCode.h"
#include "Files/Object/CObject.h"
#include "Files/Object/CTimeLine.h"
#include "Files/Object/TimeLine.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Runner/CodeChunks.h"
#include "Files/Runner/ScriptChunk.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptLoad.h"
#include "Files/Script/ScriptPerform.h"
#include "Files/Script/ScriptTable.h"
#include "Files/Support/GameData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// An event of a fixture object: its subtype and the code index of its first action (-1: an action
// without code; kNoAction: no action at all).
constexpr int32_t kNoAction = -2;
// Both special code indexes must load as an event that exists with a null code: -1 writes one
// action whose code index is -1, while kNoAction writes an action count of 0 and no action record.
struct FixtureEvent {
    int32_t type;
    int32_t subtype;
    int32_t codeIndex;
};

// The defaults describe an object with no parent, no sprite and no events. The points reach the
// file from version 6 on and the friction from version 9 on, so setting them for an older version
// changes nothing in the image.
struct FixtureObject {
    explicit FixtureObject(std::string objectName) : name(std::move(objectName)) {}
    std::string name;
    int32_t parent = -1;
    uint32_t sprite = 0xFFFFFFFF;
    bool managed = false;
    bool usesPhysics = false;
    std::vector<std::pair<float, float>> points;
    float friction = 0.5f;
    std::vector<FixtureEvent> events;
};

// Builds the label that ties a reference to its record, such as "obj:0:type:3" for slot 0 and part
// ":type:3". The damage table in DamagedChunksFailCleanly spells these labels out by hand, so a
// change of format must be made there too.
std::string ObjectLabel(size_t i, const std::string& part = "")
{
    return "obj:" + std::to_string(i) + part;
}

// OBJT for a byte-code version; an empty optional is an empty slot.
void AddObjects(DataFileWriter& writer, const std::vector<std::optional<FixtureObject>>& objects, uint32_t version)
{
    DataFileWriter::Chunk& chunk = writer.Add("OBJT");
    chunk.U32(static_cast<uint32_t>(objects.size()));
    // The slot table comes first and refers to labels that are placed further down, so the second
    // loop must place a label for exactly the slots that are filled here.
    for (size_t i = 0; i < objects.size(); ++i) {
        chunk.Ref(objects[i] ? ObjectLabel(i) : "");
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i]) {
            continue;
        }
        const FixtureObject& object = *objects[i];
        chunk.Label(ObjectLabel(i)).Str(object.name).U32(object.sprite).U32(1).U32(object.managed ? 1 : 0).U32(0);
        // The 7 is the depth that the load test reads back. The parent is written as a plain slot
        // index and becomes a pointer when the loaded objects are linked.
        chunk.I32(7).U32(0).I32(object.parent).I32(-1);
        // The layout depends on the version, so the loader must be given the same number as this
        // writer. Otherwise it would read the words after this point as the wrong fields.
        if (version >= 6) {
            chunk.Label(ObjectLabel(i, ":physics")).U32(object.usesPhysics ? 1 : 0).U32(0).I32(1).F32(0.5f).F32(0.1f);
            chunk.I32(3).F32(0.2f).F32(0.3f).Label(ObjectLabel(i, ":points")).I32(static_cast<int32_t>(object.points.size()));
            // These three words sit between the point count and the points: friction, then awake
            // as 0 and kinematic as 1. Both flags are the opposite of what the version 8 case
            // expects, which shows whether they were read.
            if (version >= 9) {
                chunk.F32(object.friction).U32(0).U32(1);
            }
            for (const auto& [x, y] : object.points) {
                chunk.F32(x).F32(y);
            }
        }
        // Starting at -1 makes an object without events write a type count of 0 and no lists.
        int32_t highestType = -1;
        for (const FixtureEvent& event : object.events) {
            highestType = std::max(highestType, event.type);
        }
        chunk.Label(ObjectLabel(i, ":types")).U32(static_cast<uint32_t>(highestType + 1));
        // The list is indexed by the event type's number, so types below the highest one that have
        // no events still need an entry. They get a list with a count of 0.
        for (int32_t type = 0; type <= highestType; ++type) {
            chunk.Ref(ObjectLabel(i, ":type:" + std::to_string(type)));
        }
        for (int32_t type = 0; type <= highestType; ++type) {
            const std::string typeLabel = ObjectLabel(i, ":type:" + std::to_string(type));
            // Holds positions in object.events, not copies. The position also ends the event's
            // label, so it counts over the whole object and not within the type: a draw event
            // listed second gets ":1" even when it is the first of its type.
            std::vector<size_t> ofType;
            for (size_t k = 0; k < object.events.size(); ++k) {
                if (object.events[k].type == type) {
                    ofType.push_back(k);
                }
            }
            chunk.Label(typeLabel).U32(static_cast<uint32_t>(ofType.size()));
            for (size_t k : ofType) {
                chunk.Ref(typeLabel + ":" + std::to_string(k));
            }
            for (size_t k : ofType) {
                const FixtureEvent& event = object.events[k];
                const std::string eventLabel = typeLabel + ":" + std::to_string(k);
                chunk.Label(eventLabel).I32(event.subtype);
                // The zero takes the place of the action count and ends the record, so nothing may
                // follow it for this event.
                if (event.codeIndex == kNoAction) {
                    chunk.U32(0);
                    continue;
                }
                chunk.Label(eventLabel + ":actions").U32(1).Ref(eventLabel + ":action");
                // The code index lies 0x20 bytes into the action record, and the 32 bytes before
                // it are left zero. AddTimeLines writes its actions in the same layout, so the two
                // must stay in step.
                chunk.Label(eventLabel + ":action").Zeros(0x20).I32(event.codeIndex);
            }
        }
    }
}

// SCPT: name and code index per slot (an empty name: an empty slot).
void AddScripts(DataFileWriter& writer, const std::vector<std::pair<std::string, uint32_t>>& scripts)
{
    DataFileWriter::Chunk& chunk = writer.Add("SCPT");
    chunk.U32(static_cast<uint32_t>(scripts.size()));
    for (size_t i = 0; i < scripts.size(); ++i) {
        chunk.Ref(scripts[i].first.empty() ? "" : "scpt:" + std::to_string(i));
    }
    for (size_t i = 0; i < scripts.size(); ++i) {
        // Skips the same slots that got an empty reference above, so the numbers in the labels
        // keep matching the slots.
        if (!scripts[i].first.empty()) {
            chunk.Label("scpt:" + std::to_string(i)).Str(scripts[i].first).U32(scripts[i].second);
        }
    }
}

// TMLN: one timeline per entry, its moments as (step, code index).
struct FixtureTimeLine {
    std::string name;
    std::vector<std::pair<int32_t, int32_t>> moments;
};

// Moments are written in the order given and are not sorted here. The load test relies on this to
// hand the loader steps 30 and 10 the wrong way round.
void AddTimeLines(DataFileWriter& writer, const std::vector<std::optional<FixtureTimeLine>>& timelines)
{
    DataFileWriter::Chunk& chunk = writer.Add("TMLN");
    chunk.U32(static_cast<uint32_t>(timelines.size()));
    for (size_t i = 0; i < timelines.size(); ++i) {
        chunk.Ref(timelines[i] ? "tmln:" + std::to_string(i) : "");
    }
    for (size_t i = 0; i < timelines.size(); ++i) {
        if (!timelines[i]) {
            continue;
        }
        const std::string label = "tmln:" + std::to_string(i);
        chunk.Label(label).Str(timelines[i]->name).Label(label + ":count").I32(static_cast<int32_t>(timelines[i]->moments.size()));
        for (size_t k = 0; k < timelines[i]->moments.size(); ++k) {
            // Each moment takes two words, its step and a reference to its action list. The lists
            // follow after all the pairs, so the pairs stay next to each other.
            chunk.I32(timelines[i]->moments[k].first).Ref(label + ":" + std::to_string(k));
        }
        for (size_t k = 0; k < timelines[i]->moments.size(); ++k) {
            const std::string moment = label + ":" + std::to_string(k);
            chunk.Label(moment).U32(1).Ref(moment + ":action");
            chunk.Label(moment + ":action").Zeros(0x20).I32(timelines[i]->moments[k].second);
        }
    }
}

// The payload of the first chunk with the tag inside a finished image.
struct Payload {
    // Points into the image's own storage, so the image must outlive the payload and must not be
    // resized while it is in use.
    const uint8_t* data;
    uint32_t length;
};

Payload FindPayload(const std::vector<uint8_t>& image, const char* tag)
{
    const uint32_t at = DataFile_FindChunk(image, tag);
    EXPECT_NE(at, 0u) << tag;
    // A chunk begins with a four-byte tag and a four-byte length, so the length is read at 4 and
    // the payload starts at 8.
    return Payload{image.data() + at + 8, DataFile_ReadU32(image, at + 4)};
}

class ObjectChunkTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        Script_Init();
        TimeLine_Init();
    }
    void TearDown() override
    {
        // The tables filled by these tests are released before the base class takes down what it
        // set up.
        TimeLine_Free();
        Script_Free();
        Object_Free();
        Object_SetHasManagedObject(false);
        // The image is a local vector of the test body and is already gone by now, so the game
        // data must not keep its address.
        GameData_SetImage(nullptr, 0);
        DispatchTest::TearDown();
    }

    // Makes the image the loaded game data (after any ByteCodeGame installed its own).
    void Use(std::vector<uint8_t>& image) { GameData_SetImage(image.data(), static_cast<uint32_t>(image.size())); }

    bool LoadObjects(std::vector<uint8_t>& image, uint32_t version)
    {
        // Object_LoadChunk is given no image pointer, unlike the script and timeline loaders, so
        // the image has to be installed as the game data before the call.
        Use(image);
        Payload objt = FindPayload(image, "OBJT");
        return Object_LoadChunk(objt.data, objt.length, version);
    }
};

TEST_F(ObjectChunkTest, ChunksLoadForRealAndTheirHandlersRunInTheInterpreter)
{
    // The byte code is added first because the records written below need the code indexes that
    // Add returns. Install must also come before Use, or the game's own data would replace the
    // image.
    ByteCodeGame game;
    const int32_t step = game.Add("tdl_Object_obj_parent_Step_0", DispatchTest_NoteProgram());
    const int32_t five = game.Add("tdl_Script_five", "push.i 5\nconv.i.v\nret.v\n");
    const int32_t global = game.Add("tdl_GlobalScript_init", DispatchTest_NoteProgram());
    const int32_t moment = game.Add("tdl_Timeline_tl_main_0", DispatchTest_NoteProgram());
    game.Install();

    DataFileWriter writer;
    FixtureObject parent("obj_parent");
    // The three events cover a handler with code, one without code, and a collision whose target
    // is the child object itself.
    parent.events = {{EVENT_STEP, EVENT_STEP_NORMAL, step}, {EVENT_ALARM, 2, -1}, {EVENT_COLLISION, 1, step}};
    FixtureObject child("obj_child");
    child.parent = 0;
    // The top bit is set on purpose: the loader must drop it and give sprite 5. The parent keeps
    // 0xFFFFFFFF, which must still load as -1 and not as that value with its top bit removed.
    child.sprite = 5 | 0x80000000u;
    child.events = {{EVENT_OTHER, 10, kNoAction}};
    AddObjects(writer, {parent, child, std::nullopt}, 15);
    AddScripts(writer, {{"tdl_Script_five", static_cast<uint32_t>(five)}, {"", 0}});
    writer.AddGlobalScripts({static_cast<uint32_t>(global)});
    AddTimeLines(writer, {std::nullopt, FixtureTimeLine{"tl_main", {{30, moment}, {10, moment}}}});
    std::vector<uint8_t> image = writer.Finish();
    Use(image);

    ASSERT_TRUE(LoadObjects(image, 15));
    Payload scpt = FindPayload(image, "SCPT");
    ASSERT_TRUE(Script_Load(scpt.data, scpt.length, image.data()));
    Payload glob = FindPayload(image, "GLOB");
    ASSERT_TRUE(GLOB_Load(glob.data, glob.length, image.data()));
    Payload tmln = FindPayload(image, "TMLN");
    ASSERT_TRUE(TimeLine_Load(tmln.data, tmln.length, image.data()));

    // Definitions: three slots and the internal one; the child inherits and extends.
    EXPECT_EQ(Object_GetCount(), 4);
    EXPECT_STREQ(Object_GetName(3), "__KVInternalObject__3");
    EXPECT_FALSE(Object_Exists(2));
    CObject* childDefinition = Object_Find(1);
    ASSERT_NE(childDefinition, nullptr);
    EXPECT_EQ(childDefinition->parent, Object_Find(0));
    EXPECT_EQ(childDefinition->spriteIndex, 5);
    EXPECT_EQ(Object_Find(0)->spriteIndex, -1);
    EXPECT_EQ(Object_Find(0)->depth, 7);
    // Compares pointers: an inherited event is the parent's own record, not a copy.
    EXPECT_EQ(childDefinition->GetEvent(EVENT_STEP, 0), Object_Find(0)->GetEvent(EVENT_STEP, 0));
    EXPECT_EQ(childDefinition->GetEvent(EVENT_ALARM, 2)->code, nullptr);
    ASSERT_NE(childDefinition->GetEvent(EVENT_OTHER, 10), nullptr);
    EXPECT_EQ(childDefinition->GetEvent(EVENT_OTHER, 10)->code, nullptr);
    EXPECT_NE(childDefinition->GetEvent(EVENT_COLLISION, 1), nullptr);

    // A child instance's step runs the parent's byte code with event_object = the parent.
    CInstance* instance = MakeInstance(0, 0, 1);
    // Each run of the note program adds one entry to g_eventNotes. The count is therefore 1 after
    // this step, 2 after the global script and 3 after the timeline moment.
    EXPECT_TRUE(PerformEventGuarded(instance, instance, EVENT_STEP, 0));
    ASSERT_EQ(g_eventNotes.size(), 1u);
    EXPECT_EQ(g_eventNotes[0].event.objectIndex, 0);
    EXPECT_EQ(g_eventNotes[0].self, instance);

    // Scripts: the named slot and the empty one; preparing runs the global script once.
    EXPECT_STREQ(Script_GetName(100000), "five");
    EXPECT_FALSE(Script_Exists(1));
    EXPECT_STREQ(Script_GetSlotName(1), "Missing Func");
    ASSERT_TRUE(Script_Prepare());
    EXPECT_EQ(g_eventNotes.size(), 2u);
    ScopedRValue result;
    EXPECT_TRUE(Script_Perform(Script_FindId("five"), nullptr, nullptr, 0, &result.value, nullptr));
    EXPECT_EQ(RValue_AsReal(&result.value), 5);

    // Timelines: sorted at load, named, performed.
    EXPECT_FALSE(TimeLine_Exists(0));
    ASSERT_TRUE(TimeLine_Exists(1));
    EXPECT_STREQ(TimeLine_GetName(1), "tl_main");
    EXPECT_EQ(TimeLine_Get(1)->GetMomentTime(0), 10);
    EXPECT_EQ(TimeLine_Get(1)->GetMomentTime(1), 30);
    // The last argument is the moment's place in the sorted list, while the note's subtype is its
    // step: place 1 gives step 30. The note's object index holds the timeline's index.
    PerformTimeLineMoment(instance, instance, 1, 1);
    ASSERT_EQ(g_eventNotes.size(), 3u);
    EXPECT_EQ(g_eventNotes[2].event.type, EVENT_TYPE_TIMELINE);
    EXPECT_EQ(g_eventNotes[2].event.subtype, 30);
    EXPECT_EQ(g_eventNotes[2].event.objectIndex, 1);
}

// Writes and loads the same object under four versions, two of them the last before a layout
// change (5 and 8) and one the first after (9). Fields that a version does not store must come out
// with their default values.
TEST_F(ObjectChunkTest, PhysicsFieldsByByteCodeVersion)
{
    FixtureObject body("obj_body");
    body.usesPhysics = true;
    body.points = {{1, 2}, {3, 4}, {5, 6}};
    body.friction = 0.75f;
    body.events = {{EVENT_CREATE, 0, -1}};
    struct Case {
        uint32_t version;
        bool physics;
        float friction;
        bool awake;
        bool kinematic;
    };
    // The fixture writes awake 0 and kinematic 1; below version 9 the defaults stand.
    const Case cases[] = {
        {5, false, 0.0f, false, false}, {8, true, 0.2f, true, false}, {9, true, 0.75f, false, true}, {15, true, 0.75f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version);
        // Empties the object table, so the object checked below comes from this version's load and
        // not from the one before.
        Object_Init();
        DataFileWriter writer;
        AddObjects(writer, {body}, c.version);
        std::vector<uint8_t> image = writer.Finish();
        ASSERT_TRUE(LoadObjects(image, c.version));
        const CObject* object = Object_Find(0);
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(object->HasEvent(EVENT_CREATE, 0));
        EXPECT_EQ(object->usesPhysics, c.physics);
        EXPECT_EQ(object->friction, c.friction);
        EXPECT_EQ(object->awake, c.awake);
        EXPECT_EQ(object->kinematic, c.kinematic);
        ASSERT_EQ(object->pointCount, c.physics ? 3 : 0);
        if (c.physics) {
            // Points are stored flat as x, y pairs, so index 5 is the y of the third point: 2 * 2
            // + 1.
            EXPECT_EQ(object->shapePoints[5], 6.0f);
            EXPECT_EQ(object->density, 0.5f);
            EXPECT_EQ(object->collisionGroup, 3);
        }
    }
}

// Objects 0 and 1 name each other as parent, and object 2 names itself. The link from 0 to 1
// stands, so the one from 1 back to 0 would close the cycle and is refused, leaving object 1 as
// the root.
TEST_F(ObjectChunkTest, AParentCycleInTheFileIsRefused)
{
    FixtureObject a("obj_a");
    a.parent = 1;
    a.events = {{EVENT_COLLISION, 1, -1}};
    FixtureObject b("obj_b");
    b.parent = 0;
    b.events = {{EVENT_STEP, 0, -1}};
    FixtureObject self("obj_self");
    self.parent = 2;
    DataFileWriter writer;
    AddObjects(writer, {a, b, self}, 15);
    std::vector<uint8_t> image = writer.Finish();
    ASSERT_TRUE(LoadObjects(image, 15));
    EXPECT_EQ(Object_Find(0)->parent, Object_Find(1));
    EXPECT_EQ(Object_Find(1)->parent, nullptr);
    EXPECT_EQ(Object_Find(2)->parent, nullptr);
    EXPECT_FALSE(Object_Find(1)->IsDescendantOf(1));
    CInstance* instance = MakeInstance(0, 0, 0);
    // The instance belongs to object 0 and is counted once in its parent, which shows that the
    // walk up the ancestors ends and does not come round again.
    EXPECT_EQ(Object_Find(1)->allInstances.count, 1);
    Object_Find(1)->MarkCollisionTracked();
    DestroyInstance(instance);
}

TEST_F(ObjectChunkTest, AScriptTableLoadedOverOldNamesReportsTheMismatch)
{
    DataFileWriter writer;
    AddScripts(writer, {{"tdl_Script_a", 0}, {"tdl_Script_b", 1}});
    std::vector<uint8_t> image = writer.Finish();
    Use(image);
    Payload scpt = FindPayload(image, "SCPT");
    ASSERT_TRUE(Script_Load(scpt.data, scpt.length, image.data()));
    // Without Script_Init the names of the first load are still there.
    ScriptErrorCapture capture;
    // Loading over old names still succeeds but reports one error for each of the two slots. After
    // Script_Init the third load adds none, so the count stays at 2.
    EXPECT_TRUE(Script_Load(scpt.data, scpt.length, image.data()));
    ASSERT_EQ(capture.Errors().size(), 2u);
    EXPECT_EQ(capture.LastError(), "Script_Main_names mismatch");
    Script_Init();
    EXPECT_TRUE(Script_Load(scpt.data, scpt.length, image.data()));
    EXPECT_EQ(capture.Errors().size(), 2u);
    EXPECT_EQ(Script_FindId("b"), 100001);
}

// Damage: an image offset of a label (plus a byte offset) gets a value.
struct Damage {
    const char* what;
    const char* tag;
    std::string label;  // "" for the payload start
    uint32_t offset;
    uint32_t value;
};

// Changes one word of a well-formed image at a time and expects the loader of that chunk to return
// false. The rest of the image stays valid, so a refusal can be put down to that word.
TEST_F(ObjectChunkTest, DamagedChunksFailCleanly)
{
    ByteCodeGame game;
    const int32_t code = game.Add("tdl_code", DispatchTest_NoteProgram());
    game.Install();
    FixtureObject object("obj_a");
    object.usesPhysics = true;
    object.points = {{1, 2}};
    // The step event must stay first in this list, because the labels "obj:0:type:3:0" below
    // combine its type number with its position.
    object.events = {{EVENT_STEP, 0, code}, {EVENT_DRAW, 0, code}};
    // Many values are chosen to overflow 32-bit sums. An event-type count of 0x40000000 times 4
    // bytes wraps to 0, and an action offset of 0xFFFFFFF0 plus 0x20 wraps to 0x10, so a bounds
    // check on the wrapped result would pass. The values with the top bit set are also negative
    // when read as signed counts.
    const Damage damages[] = {
        {"object slot count", "OBJT", "", 0, 0xFFFFFFFF},
        {"record offset", "OBJT", "", 4, 0xFFFFFF00},
        {"name reference", "OBJT", "obj:0", 0, 0xFFFFFFF0},
        {"point count", "OBJT", "obj:0:points", 0, 0x7FFFFFFF},
        {"negative point count", "OBJT", "obj:0:points", 0, 0x80000000},
        {"event-type count", "OBJT", "obj:0:types", 0, 0x40000000},
        {"event-type list offset", "OBJT", "obj:0:types", 4, 0xFFFFFFFC},
        {"event count", "OBJT", "obj:0:type:3", 0, 0x3FFFFFFF},
        {"event offset", "OBJT", "obj:0:type:3", 4, 0xFFFFFFFE},
        {"action count", "OBJT", "obj:0:type:3:0:actions", 0, 0x3FFFFFFF},
        {"action offset", "OBJT", "obj:0:type:3:0:actions", 4, 0xFFFFFFF0},
        {"script slot count", "SCPT", "", 0, 0xFFFFFFFF},
        {"script record", "SCPT", "", 4, 0xFFFFFFFC},
        {"script name", "SCPT", "scpt:0", 0, 0xFFFFFFF8},
        {"timeline slot count", "TMLN", "", 0, 0x20000000},
        {"timeline record", "TMLN", "", 4, 0xFFFFFFF4},
        {"moment count", "TMLN", "tmln:0:count", 0, 0x7FFFFFFF},
        {"negative moment count", "TMLN", "tmln:0:count", 0, 0xFFFFFFFF},
        {"moment action list", "TMLN", "tmln:0:0", 0, 0x3FFFFFFF},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        // A new image is built for each row, so damage from one row does not carry over to the
        // next.
        DataFileWriter writer;
        AddObjects(writer, {object}, 15);
        AddScripts(writer, {{"tdl_Script_a", static_cast<uint32_t>(code)}});
        AddTimeLines(writer, {FixtureTimeLine{"tl", {{10, code}}}});
        std::vector<uint8_t> image = writer.Finish();
        // Label offsets count from the start of the image, while an empty label means the chunk's
        // payload, 8 bytes past its tag. At the payload start, offset 0 hits the slot count and
        // offset 4 the first slot's reference.
        const uint32_t at = damage.label.empty() ? DataFile_FindChunk(image, damage.tag) + 8 : writer.LabelOffset(damage.label);
        ASSERT_NE(at, 0u);
        DataFile_WriteU32(image, at + damage.offset, damage.value);
        Use(image);
        Payload payload = FindPayload(image, damage.tag);
        // A load that failed may have filled part of a table, and old script names would be
        // reported as mismatches, so the tables start empty for each row.
        Object_Init();
        Script_Init();
        TimeLine_Init();
        bool loaded = true;
        if (std::strcmp(damage.tag, "OBJT") == 0) {
            loaded = Object_LoadChunk(payload.data, payload.length, 15);
        } else if (std::strcmp(damage.tag, "SCPT") == 0) {
            loaded = Script_Load(payload.data, payload.length, image.data());
        } else {
            // Any tag other than the two above ends up here, so a row for a new kind of chunk
            // needs a branch of its own.
            loaded = TimeLine_Load(payload.data, payload.length, image.data());
        }
        EXPECT_FALSE(loaded);
    }
}

}  // namespace
