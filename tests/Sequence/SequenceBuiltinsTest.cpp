// The sequence construction built-ins through the registry: sequences created, found, listed and destroyed, new tracks and keyframes by type, and the argument errors.
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/GC/GCThread.h"
#include "Files/Code/Script.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceBaseTrack.h"
#include "Files/Sequence/CSequenceInstanceTrack.h"
#include "Files/Sequence/CSequenceSequenceTrack.h"
#include "Files/Sequence/KeyframeStore.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequencePath.h"
#include "Files/Object/CObject.h"
#include "Files/Sequence/SequenceTable.h"
#include "Files/Sequence/SequenceChunks.h"
#include "Files/Support/GameData.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/DataFileWriter.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Fixture for the sequence built-ins, with an empty sequence table and a newly registered resource
// family. It keeps no data image, so a test that loads one must drop the global pointer to it
// itself.
class SequenceBuiltinsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // With no collector thread running, sequences, tracks and keys that a test holds by raw
        // pointer stay in place until TearDown collects them.
        GC_StopThread();
        GC_GetState().threadedRequested = false;
        SequenceTable_Clear();
        Function_FreeAll();
        Function_Resource_Register();
    }
    void TearDown() override
    {
        Function_FreeAll();
        // The table lets go of its sequences before the collection, so that they and the tracks
        // and keys under them can be taken in the same pass.
        SequenceTable_Clear();
        GC_CollectAll();
        GC_DrainObjectFreeLists();
    }
    // The built-in's result (owned by the caller).
    static RValue Call(const char* name, std::vector<RValue> args)
    {
        return Builtin_CallRow(name, std::move(args));
    }
    static double Real(const char* name, std::vector<RValue> args)
    {
        RValue result = Call(name, std::move(args));
        // Any result other than a number becomes -999, which no check here expects. A call that
        // wrongly answers an object then fails the comparison instead of passing as some number.
        const double value = result.Kind() == KIND_NUMBER ? result.real : -999.0;
        RValue_Free(&result);
        return value;
    }
    static RValue Object(KVObjectBase* object) { return RowArg_Object(object); }
    static RValue Text(const char* text) { return RowArg_Text(text); }
};

TEST_F(SequenceBuiltinsTest, CreatedSequencesAreFoundByObjectNameAndIdAndDestroyed)
{
    RValue made = Call("sequence_create", {});
    ASSERT_EQ(made.Kind(), KIND_OBJECT);
    auto* sequence = static_cast<CSequence*>(made.obj);
    EXPECT_EQ(sequence->kind, OBJECT_KIND_SEQUENCE);
    // A sequence made by script has to be named before the text lookup in the loop below can find
    // it.
    sequence->SetName("seq_walk");
    // The three forms a sequence argument can take: the object, its name and its index. All of
    // them must arrive at the same object.
    for (RValue arg : {Object(sequence), Text("seq_walk"), RValue_MakeReal(sequence->index)}) {
        RValue got = Call("sequence_get", {arg});
        EXPECT_EQ(got.Kind() == KIND_OBJECT ? got.obj : nullptr, sequence);
        RValue_Free(&got);
    }
    EXPECT_EQ(Real("sequence_exists", {Object(sequence)}), 1.0);
    EXPECT_EQ(Real("sequence_exists", {RValue_MakeReal(-3)}), 0.0);
    RValue objects = Call("sequence_get_objects", {Object(sequence)});
    ASSERT_EQ(objects.Kind(), KIND_ARRAY);
    EXPECT_EQ(objects.arr->length, 0) << "no instance tracks: no objects";
    RValue_Free(&objects);

    // Destroying answers -1 on success as well, so the proof is that animcurve-style existence
    // check on the next line: the object is no longer a live sequence. The created value is freed
    // only after that last use.
    EXPECT_EQ(Real("sequence_destroy", {Object(sequence)}), -1.0);
    EXPECT_EQ(Real("sequence_exists", {Object(sequence)}), 0.0);
    RValue_Free(&made);

    ScriptErrorCapture errors;
    CSequence* fromData = SequenceTable_Create();
    // Setting the flag by hand is enough to reach the refusal without loading a data file. The
    // sequence must still be in the table afterwards.
    fromData->fromGameFile = 1;
    Call("sequence_destroy", {Object(fromData)});
    EXPECT_EQ(errors.LastError(), "sequence_destroy() - can't delete a sequence created in the IDE");
    EXPECT_TRUE(SequenceTable_Contains(fromData));
    // A name that matches nothing ends this call quietly with -1, whereas sequence_get raises an
    // error for the same kind of argument.
    EXPECT_EQ(Real("sequence_get_objects", {Text("none")}), -1.0) << "not found: no error";
}

TEST_F(SequenceBuiltinsTest, TracksAndKeyframesByTypeAndTheUnsupportedOnes)
{
    // Every track type, whether it comes with a store of its own.
    const std::pair<int32_t, bool> trackTypes[] = {{1, true},  {2, true},   {3, true},   {4, true},   {5, true},   {6, true},
                                                   {7, true},  {8, false},  {9, false},  {10, false}, {11, false}, {13, true},
                                                   {14, true}, {17, true},  {18, true},  {19, true}};
    for (const auto& [type, keyed] : trackTypes) {
        RValue track = Call("sequence_track_new", {RValue_MakeReal(type)});
        ASSERT_EQ(track.Kind(), KIND_OBJECT) << type;
        EXPECT_EQ(track.obj->kind, OBJECT_KIND_SEQUENCE_TRACK);
        auto* made = static_cast<CSequenceBaseTrack*>(track.obj);
        EXPECT_EQ(made->type, type);
        // Types 8 to 11 make a track whose store is null, so the key count is asked for only when
        // the table says there is a store.
        EXPECT_EQ(made->GetKeyframeStore() != nullptr, keyed) << "track type " << type;
        if (keyed) {
            EXPECT_EQ(made->GetKeyframeStore()->kind, OBJECT_KIND_KEYFRAME_STORE);
            EXPECT_EQ(made->GetKeyframeCount(), 0);
        }
        RValue_Free(&track);
    }
    // The keyframe types are not the track types. 15 and 16 exist here but are refused as tracks,
    // 19 is a track type but no keyframe type, 8 to 11 have no keyframes, and 12 is refused by
    // both.
    for (int32_t type : {1, 2, 3, 4, 5, 6, 7, 13, 14, 15, 16, 17, 18}) {
        RValue keyframe = Call("sequence_keyframe_new", {RValue_MakeReal(type)});
        ASSERT_EQ(keyframe.Kind(), KIND_OBJECT) << type;
        EXPECT_EQ(keyframe.obj->kind, OBJECT_KIND_KEYFRAME);
        RValue_Free(&keyframe);
        RValue data = Call("sequence_keyframedata_new", {RValue_MakeReal(type)});
        ASSERT_EQ(data.Kind(), KIND_OBJECT) << type;
        EXPECT_EQ(data.obj->kind, OBJECT_KIND_KEYFRAME_DATA);
        // New key data belongs to no channel yet, which is marked by -1. Code that puts it into a
        // keyframe has to set the channel, as AddKey does further down.
        EXPECT_EQ(static_cast<CTrackKeyBase*>(data.obj)->channel, -1);
        RValue_Free(&data);
    }

    ScriptErrorCapture errors;
    struct Case {
        const char* name;
        int32_t type;
        const char* error;
    };
    // These rows sit at the edges and gaps of the two type lists: 0 just below the first, 12 in
    // the middle, and 19 one past the last keyframe type.
    const Case cases[] = {
        {"sequence_track_new", 12, "Unsupported track type"},
        {"sequence_track_new", 15, "Unsupported track type"},
        {"sequence_track_new", 0, "Unsupported track type"},
        {"sequence_track_new", 16, "Unsupported track type"},
        {"sequence_keyframe_new", 19, "Unsupported keyframe type"},
        {"sequence_keyframe_new", 12, "Unsupported keyframe type"},
        {"sequence_keyframedata_new", 8, "Unsupported keyframe type"},
    };
    for (const Case& c : cases) {
        errors.Clear();
        // An unsupported type must both raise its message and leave the preset -1, with no
        // half-made object returned.
        EXPECT_EQ(Real(c.name, {RValue_MakeReal(c.type)}), -1.0) << c.name;
        EXPECT_EQ(errors.LastError(), c.error) << c.name << " " << c.type;
    }
}

// A sequence record without keyframes, tracks or functions: name, loop mode, speed, speed type,
// length, origin, volume, canvas, then four empty lists.
std::vector<DataFileField> SequenceRecord(const std::string& name)
{
    // Neighbouring fields get different numbers, such as origin 4 and 6 or canvas 64 and 32, so
    // that a reader that swaps or skips a field shows up when the values are checked after
    // loading.
    return {DataFile_Text(name), DataFile_Word(1),     DataFile_Real(30.0f), DataFile_Word(0), DataFile_Real(60.0f),
            DataFile_Word(4),    DataFile_Word(6),     DataFile_Real(1.0f),  DataFile_Real(64.0f), DataFile_Real(32.0f),
            DataFile_Word(0),    DataFile_Word(0),     DataFile_Word(0),     DataFile_Word(0)};
}

TEST_F(SequenceBuiltinsTest, DataFileSequencesAreFoundByNameAndRefusedToDestroy)
{
    DataFileWriter writer;
    // The empty record in the middle still takes slot 1. That puts seq_outro at index 2 and leaves
    // a gap for the next created sequence to fill.
    writer.AddSequences({SequenceRecord("seq_intro"), {}, SequenceRecord("seq_outro")});
    std::vector<uint8_t> image = writer.Finish();
    GameData_SetImage(image.data(), static_cast<uint32_t>(image.size()));
    const uint32_t at = DataFile_FindChunk(image, "SEQN");
    // The loader gets the payload, which starts eight bytes past the chunk name, then the length
    // stored four bytes past it, and the start of the whole image.
    ASSERT_TRUE(Sequence_Load(image.data() + at + 8, DataFile_ReadU32(image, at + 4), image.data()));

    RValue got = Call("sequence_get", {Text("seq_outro")});
    ASSERT_EQ(got.Kind(), KIND_OBJECT);
    auto* outro = static_cast<CSequence*>(got.obj);
    // Freeing the result does not end the sequence, because the sequence table still holds it, so
    // the pointer can be used in the checks that follow.
    RValue_Free(&got);
    EXPECT_EQ(outro->index, 2);
    EXPECT_EQ(outro->fromGameFile, 1);
    EXPECT_EQ(outro->length, 60.0f);
    EXPECT_EQ(outro->xorigin, 4.0f);
    // Starts at a value that is no asset type, so the later check shows that the lookup really
    // wrote it.
    int32_t type = -1;
    EXPECT_EQ(Asset_FindByName("seq_outro", &type), 2);
    EXPECT_EQ(type, ASSET_TYPE_SEQUENCE);
    EXPECT_STREQ(Asset_GetName(0, ASSET_TYPE_SEQUENCE), "seq_intro");
    EXPECT_EQ(Real("sequence_exists", {RValue_MakeReal(1)}), 0.0);

    ScriptErrorCapture errors;
    Call("sequence_destroy", {Text("seq_intro")});
    EXPECT_EQ(errors.LastError(), "sequence_destroy() - can't delete a sequence created in the IDE");
    RValue made = Call("sequence_create", {});
    ASSERT_EQ(made.Kind(), KIND_OBJECT);
    EXPECT_EQ(static_cast<CSequence*>(made.obj)->index, 1) << "the empty slot is taken first";
    RValue_Free(&made);
    std::vector<int32_t> ids;
    Sequence_ListIds(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2}));
    // The image is a local vector, so the sequences loaded from it and the global pointer to it
    // are both dropped before it goes out of scope.
    SequenceTable_Clear();
    GameData_SetImage(nullptr, 0);
}

// Adds a keyframe at the frame whose channel 0 is the key.
template <class Track, class Key>
void AddKey(Track* track, float frame, Key* key)
{
    // A channel map with room for the one key this helper adds. It is handed to the store with the
    // keyframe and is not freed here.
    auto* channels = new typename CKeyFrameStore<Key>::ChannelMap(1);
    // A key starts with channel -1, so its own field is set to the same number it is filed under
    // in the map.
    key->channel = 0;
    channels->Insert(0, key);
    // A fatal failure here returns from this helper but not from the test that called it, which
    // would go on with the keyframe missing.
    ASSERT_TRUE(track->KeyStore()->AddKeyframe(frame, 1.0f, false, false, channels));
}

CInstanceTrackKey* ObjectKey(int32_t objectIndex)
{
    auto* key = new CInstanceTrackKey();
    key->objectIndex = objectIndex;
    return key;
}

CSequenceTrackKey* NestedKey(int32_t sequence)
{
    auto* key = new CSequenceTrackKey();
    key->sequence = sequence;
    return key;
}

TEST_F(SequenceBuiltinsTest, ObjectsOfInstanceTracksAreListedThroughSubTracksAndNestedSequencesOnce)
{
    // The inner sequence is made first because the outer one's key refers to it by index, which it
    // gets on creation.
    CSequence* inner = SequenceTable_Create();
    auto* innerTrack = new CSequenceInstanceTrack();
    inner->AddTrack(innerTrack, false);
    AddKey(innerTrack, 0, ObjectKey(9));
    AddKey(innerTrack, 2, ObjectKey(3));

    CSequence* outer = SequenceTable_Create();
    auto* instances = new CSequenceInstanceTrack();
    outer->AddTrack(instances, false);
    // Object 3 is used in both sequences on purpose: it is met twice during the walk but may
    // appear once in the result.
    AddKey(instances, 0, ObjectKey(3));
    AddKey(instances, 4, ObjectKey(5));
    auto* group = new CSequenceBaseTrack(SEQUENCE_TRACK_GROUP);
    outer->AddTrack(group, false);
    auto* grouped = new CSequenceInstanceTrack();
    // Object 7 can be reached only by going down into the group's sub-tracks, since the group
    // itself has no instance keys.
    group->AddSubTrackAtFront(grouped);
    AddKey(grouped, 0, ObjectKey(7));
    auto* nested = new CSequenceSequenceTrack();
    outer->AddTrack(nested, false);
    AddKey(nested, 0, NestedKey(inner->index));
    AddKey(nested, 1, NestedKey(outer->index));  // plays itself: walked once
    AddKey(nested, 2, NestedKey(40));            // an empty slot: nothing

    RValue objects = Call("sequence_get_objects", {Object(outer)});
    ASSERT_EQ(objects.Kind(), KIND_ARRAY);
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < objects.arr->length; ++i) {
        const RValue& entry = objects.arr->elements[i];
        ASSERT_EQ(entry.Kind(), KIND_REF);
        // A reference keeps its asset kind in the upper 32 bits and the index in the lower 32.
        // Object 3 is 0x0100000000000003, so the shift leaves 0x01000000 and the cast to 32 bits
        // leaves 3.
        EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(entry.i64) >> 32), 0x01000000u) << "object references";
        indices.push_back(static_cast<int32_t>(entry.i64));
    }
    EXPECT_EQ(indices, (std::vector<int32_t>{3, 5, 7, 9}));
    RValue_Free(&objects);
}

// What the redirection hook saw: the object, the instance id, the stack depth and its top.
struct OverrideCall {
    int32_t objectIndex;
    int32_t instanceId;
    int32_t depth;
    CSequence* top;
};
// The hooks below are lambdas without captures, so they share their state with the test through
// these globals. The test resets them at its start.
std::vector<OverrideCall> g_overrides;
CSequenceInstance* g_playing = nullptr;
KVObjectBase* g_playingObject = nullptr;
bool g_destroyedInstanceRaises = false;

TEST_F(SequenceBuiltinsTest, OverridingAnObjectWalksTheInstancesSequenceAndPopsTheStackOnEveryWayOut)
{
    const int32_t savedCount = Object_GetCount();
    // With a count of 4 the valid object indices are 0 to 3, which makes 9 an invalid reference
    // later on. The old count is put back at the end.
    Object_SetCount(4);
    CSequence* sequence = SequenceTable_Create();
    g_playing = SequenceInstance_Create();
    g_playing->sequence = sequence->index;
    // Scripts hold an object of the instance kind, not the playing instance itself. The
    // fromScriptObject hook makes the link from one to the other and answers null for any other
    // object.
    g_playingObject = new CSequenceBaseClass(OBJECT_KIND_SEQUENCE_INSTANCE);
    GC_AddRoot(g_playingObject);
    g_overrides.clear();
    g_destroyedInstanceRaises = false;
    SequenceInstanceHooks hooks{};
    hooks.fromScriptObject = [](KVObjectBase* object) { return object == g_playingObject ? g_playing : nullptr; };
    hooks.overrideObject = [](CSequenceInstance*, int32_t objectIndex, int32_t instanceId) {
        // Depth and top are recorded inside the hook because the path exists only while the call
        // runs. Once it returns, the count is back at 0 and there is nothing left to look at.
        g_overrides.push_back({objectIndex, instanceId, SequencePath_Count(), SequencePath_TopSequence()});
        if (g_destroyedInstanceRaises) {
            VM_Error("an event of the destroyed instance raised");
        }
    };
    const SequenceInstanceHooks saved = SequenceInstance_SetHooks(hooks);

    EXPECT_EQ(Real("sequence_instance_override_object", {Object(g_playingObject), RValue_MakeReal(2), RValue_MakeReal(100007)}), -1.0);
    ASSERT_EQ(g_overrides.size(), 1u);
    EXPECT_EQ(g_overrides[0].objectIndex, 2);
    EXPECT_EQ(g_overrides[0].instanceId, 100007);
    EXPECT_EQ(g_overrides[0].depth, 1);
    EXPECT_EQ(g_overrides[0].top, sequence);
    EXPECT_EQ(SequencePath_Count(), 0);

    g_destroyedInstanceRaises = true;
    {
        // In this mode a raised script error leaves the built-in as a C++ exception, so the path
        // must be popped during unwinding. The inner scope ends this capture before the next one
        // starts.
        ScriptErrorCapture throwing(ScriptErrorCapture::kThrow);
        EXPECT_THROW(Call("sequence_instance_override_object", {Object(g_playingObject), RValue_MakeReal(1), RValue_MakeReal(100008)}),
                     ScriptErrorThrown);
    }
    // The hook records its call before raising, so the count is 2 even though the call did not
    // finish.
    EXPECT_EQ(g_overrides.size(), 2u);
    EXPECT_EQ(SequencePath_Count(), 0) << "a raised error still pops the path";

    g_destroyedInstanceRaises = false;
    ScriptErrorCapture errors;
    Call("sequence_instance_override_object", {Object(g_playingObject), RValue_MakeReal(9), RValue_MakeReal(100009)});
    ASSERT_FALSE(errors.Errors().empty()) << "object 9 of 4";
    EXPECT_NE(errors.Errors().front().find("invalid reference to"), std::string::npos) << errors.Errors().front();
    // Index 30 holds no sequence. The override must then end before the hook is called, with
    // nothing left on the path.
    g_playing->sequence = 30;
    g_overrides.clear();
    Call("sequence_instance_override_object", {Object(g_playingObject), RValue_MakeReal(1), RValue_MakeReal(100008)});
    EXPECT_TRUE(g_overrides.empty()) << "an instance of no sequence ends the call";
    EXPECT_EQ(SequencePath_Count(), 0);

    // Hooks and object count are process-wide, so the saved values are put back for the tests that
    // follow.
    SequenceInstance_SetHooks(saved);
    SequenceInstance_Remove(g_playing);
    GC_RemoveRoot(g_playingObject);
    Object_SetCount(savedCount);
}

TEST_F(SequenceBuiltinsTest, CountAndKindErrorsEndWithThePreset)
{
    ScriptErrorCapture errors;
    struct Case {
        const char* name;
        int count;
        const char* error;
    };
    // The three *_new built-ins report their errors under names without the first underscore, such
    // as sequencetrack_new(), and the comparison is exact.
    const Case cases[] = {
        {"sequence_destroy", 0, "sequence_destroy() - requires a sequence ID or object"},
        {"sequence_exists", 2, "sequence_exists() - requires a sequence ID or struct"},
        {"sequence_get", 0, "sequence_get() - requires a sequence ID"},
        {"sequence_get_objects", 2, "sequence_get_objects() - wrong number of arguments"},
        {"sequence_instance_override_object", 1, "sequence_instance_override_object() - wrong number of arguments"},
        {"sequence_track_new", 0, "sequencetrack_new() - requires a type parameter"},
        {"sequence_keyframe_new", 2, "sequencekeyframe_new() - requires a type parameter"},
        {"sequence_keyframedata_new", 0, "sequencekeyframedata_new() - requires a type parameter"},
    };
    for (const Case& c : cases) {
        errors.Clear();
        std::vector<RValue> args;
        // The arguments are plain zeros because the number of them alone must cause the refusal,
        // before any value is looked at.
        for (int k = 0; k < c.count; ++k) args.push_back(RValue_MakeReal(0));
        EXPECT_EQ(Real(c.name, std::move(args)), -1.0) << c.name;
        EXPECT_EQ(errors.LastError(), c.error) << c.name;
    }
    errors.Clear();
    CSequence* sequence = SequenceTable_Create();
    // The count is right this time, but a sequence is passed where a sequence instance is
    // required, so the kind check has to answer.
    Call("sequence_instance_override_object", {Object(sequence), RValue_MakeReal(0), RValue_MakeReal(0)});
    EXPECT_EQ(errors.LastError(), "sequence_instance_override_object() - specified sequence instance is not valid");
    errors.Clear();
    Call("sequence_get", {Text("missing")});
    EXPECT_EQ(errors.LastError(), "sequence_get() - specified sequence not valid");
}

}  // namespace
