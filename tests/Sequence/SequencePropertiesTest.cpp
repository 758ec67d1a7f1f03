// The properties of script sequences: scalar reads and writes with their limits and warnings, the track list written whole and by entry, the event keyframes written whole and by entry, and the refusals.
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/GC/GCThread.h"
#include "Files/Code/Script.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/SequenceTable.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/PropertyAccess.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Track type of a plain real track (any keyed type serves).
constexpr int32_t kRealTrackType = 2;
// Keyframe types of message events and moments.
constexpr int32_t kMessageKeyframe = 15;
constexpr int32_t kMomentKeyframe = 16;

// Each test starts from one fresh sequence and reaches it by property name, with an optional
// index, much as a script would. The helpers build tracks and keyframes through the same builtin
// rows, so the tests also depend on those rows working.
class SequencePropertiesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The collector thread is stopped and its request flag dropped before anything else is
        // touched, so no collection runs beside the test body, which holds plain pointers to
        // tracks and keyframes.
        GC_StopThread();
        GC_GetState().threadedRequested = false;
        SequenceTable_Clear();
        Function_FreeAll();
        Function_Resource_Register();
        // Made last, because NewSequence calls a builtin by name and so needs the registration
        // above.
        m_sequence = NewSequence();
    }
    void TearDown() override
    {
        Function_FreeAll();
        SequenceTable_Clear();
        // Nothing deletes the sequences, tracks and keyframes by hand. They are left to this
        // collection, which runs after the sequence table has been cleared.
        GC_CollectAll();
        GC_DrainObjectFreeLists();
    }
    static CSequence* NewSequence()
    {
        RValue made = Builtin_CallRow("sequence_create", {});
        // An EXPECT and not an ASSERT, since a gtest ASSERT cannot be used in a function that
        // returns a value. On failure the caller gets null, which the tests check for m_sequence
        // before using it.
        EXPECT_EQ(made.Kind(), KIND_OBJECT);
        return made.Kind() == KIND_OBJECT ? static_cast<CSequence*>(made.obj) : nullptr;
    }
    static CSequenceBaseTrack* NewTrack()
    {
        RValue made = Builtin_CallRow("sequence_track_new", {RValue_MakeReal(kRealTrackType)});
        EXPECT_EQ(made.Kind(), KIND_OBJECT);
        return made.Kind() == KIND_OBJECT ? static_cast<CSequenceBaseTrack*>(made.obj) : nullptr;
    }
    // Returned as the base type because one helper serves both message and moment keyframes.
    static KVObjectBase* NewKeyframe(int32_t type)
    {
        RValue made = Builtin_CallRow("sequence_keyframe_new", {RValue_MakeReal(type)});
        EXPECT_EQ(made.Kind(), KIND_OBJECT);
        return made.Kind() == KIND_OBJECT ? made.obj : nullptr;
    }
    static RValue Object(KVObjectBase* object) { return RowArg_Object(object); }
    static RValue Text(const char* text) { return RowArg_Text(text); }
    double Number(const char* name)
    {
        RValue value = Property_Read(m_sequence, name);
        // A value of another kind becomes -999, which no row expects, so a wrong kind fails the
        // comparison instead of passing as a number.
        const double number = value.Kind() == KIND_NUMBER ? value.real : -999.0;
        RValue_Free(&value);
        return number;
    }
    // Follows the next links from firstTrack, so comparisons check the order as linked. It looks
    // at neither lastTrack nor parent, which is why the tests check those separately.
    static std::vector<CSequenceBaseTrack*> List(const CSequence* sequence)
    {
        std::vector<CSequenceBaseTrack*> tracks;
        for (CSequenceBaseTrack* track = sequence->firstTrack; track != nullptr; track = track->next) {
            tracks.push_back(track);
        }
        return tracks;
    }

    CSequence* m_sequence = nullptr;
};

TEST_F(SequencePropertiesTest, ScalarsAreReadAndWrittenWithTheirLimits)
{
    ASSERT_NE(m_sequence, nullptr);
    ConsoleCapture console(&DebugConsole);
    struct Case {
        const char* property;
        RValue value;
        // What a read gives back afterwards. It differs from the written value where the write is
        // truncated, clamped or refused.
        double stored;
        const char* warning;  // printed on the debug console, or ""
    };
    // The rows share one sequence and their order matters. 2.7 is stored as 2, the refused -1 and
    // 3 must leave that 2 in place, and the text "1" then changes it to 1. Out-of-range modes are
    // refused with a warning, while a negative length or volume becomes 0 silently. The fractions
    // used are exact in binary, so they can be compared without a tolerance.
    Case cases[] = {
        {"loopmode", RValue_MakeReal(2.7), 2, ""},
        {"loopmode", RValue_MakeReal(-1), 2, "Trying to set loopmode property of sequence to out-of-bounds value -1.000000\n"},
        {"loopmode", RValue_MakeReal(3), 2, "Trying to set loopmode property of sequence to out-of-bounds value 3.000000\n"},
        {"loopmode", Text("1"), 1, ""},
        {"playbackSpeed", RValue_MakeReal(12.5), 12.5, ""},
        {"playbackSpeedType", RValue_MakeReal(1), 1, ""},
        {"playbackSpeedType", RValue_MakeReal(2), 1,
         "Trying to set playbackSpeedType property of sequence to out-of-bounds value 2.000000\n"},
        {"length", RValue_MakeReal(60), 60, ""},
        {"length", RValue_MakeReal(-5), 0, ""},
        {"xorigin", RValue_MakeReal(-4.5), -4.5, ""},
        {"yorigin", RValue_MakeReal(7), 7, ""},
        {"volume", RValue_MakeReal(0.5), 0.5, ""},
        {"volume", RValue_MakeReal(-1), 0, ""},
    };
    for (Case& c : cases) {
        // Cleared for each row so that an expected "" proves this write, and the read after it,
        // printed nothing.
        console.Clear();
        Property_Write(m_sequence, c.property, c.value);
        EXPECT_EQ(Number(c.property), c.stored) << c.property;
        EXPECT_EQ(console.Text(), c.warning) << c.property;
    }
    Property_Write(m_sequence, "name", Text("seq_named"));
    EXPECT_STREQ(m_sequence->name, "seq_named");
    RValue name = Property_Read(m_sequence, "name");
    ASSERT_EQ(name.Kind(), KIND_STRING);
    RValue_Free(&name);
    EXPECT_EQ(SequenceTable_FindByName("seq_named"), m_sequence) << "the table finds the written name";

    ScriptErrorCapture errors;
    // The rows above left length at 0, so a 9 that got through would show.
    Property_Write(m_sequence, "length", RValue_MakeReal(9), 0);
    EXPECT_EQ(errors.LastError(), "trying to index a property which is not an array");
    EXPECT_EQ(m_sequence->length, 0.0f) << "an indexed scalar write changes nothing";
    // The read below must raise the very same message, so the one left by the write has to go
    // first.
    errors.Clear();
    RValue indexed = Property_Read(m_sequence, "volume", 1);
    RValue_Free(&indexed);
    EXPECT_EQ(errors.LastError(), "trying to index a property which is not an array");
}

TEST_F(SequencePropertiesTest, TracksAreWrittenWholeAndByEntry)
{
    ASSERT_NE(m_sequence, nullptr);
    CSequenceBaseTrack* a = NewTrack();
    CSequenceBaseTrack* b = NewTrack();
    CSequenceBaseTrack* c = NewTrack();
    CSequenceBaseTrack* d = NewTrack();
    Property_Write(m_sequence, "tracks", Property_ArrayOf({a, b, c}));
    EXPECT_EQ(List(m_sequence), (std::vector<CSequenceBaseTrack*>{a, b, c}));
    RValue read = Property_Read(m_sequence, "tracks");
    ASSERT_EQ(read.Kind(), KIND_ARRAY);
    ASSERT_EQ(read.arr->length, 3);
    EXPECT_EQ(RefArray_ElementAt(read.arr, 2)->obj, c) << "entries are the tracks themselves";
    RValue_Free(&read);

    // b already stands at 1. It must be neither unlinked nor linked a second time.
    Property_Write(m_sequence, "tracks", Object(b), 1);
    EXPECT_EQ(List(m_sequence), (std::vector<CSequenceBaseTrack*>{a, b, c})) << "a track written where it stands";
    Property_Write(m_sequence, "tracks", Object(d), 3);
    EXPECT_EQ(List(m_sequence), (std::vector<CSequenceBaseTrack*>{a, b, c, d})) << "the entry after the last appends";
    // Two changes in one write: a is pushed out of entry 0 and the gap d leaves at entry 3 closes,
    // so four tracks become three.
    Property_Write(m_sequence, "tracks", Object(d), 0);
    EXPECT_EQ(List(m_sequence), (std::vector<CSequenceBaseTrack*>{d, b, c})) << "d leaves its place and replaces a";
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(a->next, nullptr);

    CSequence* other = NewSequence();
    // Entry 0 of an empty list is the appending case, and c must be unlinked from m_sequence on
    // the way.
    Property_Write(other, "tracks", Object(c), 0);
    EXPECT_EQ(List(other), (std::vector<CSequenceBaseTrack*>{c}));
    EXPECT_EQ(List(m_sequence), (std::vector<CSequenceBaseTrack*>{d, b})) << "a track moves from its old sequence";
    EXPECT_EQ(c->parent, other);

    // Replaces d and b. If the second a were linked after the first, a would point to itself and
    // List would never end.
    Property_Write(m_sequence, "tracks", Property_ArrayOf({a, a}));
    EXPECT_EQ(List(m_sequence), (std::vector<CSequenceBaseTrack*>{a})) << "a track twice is held once";
    EXPECT_EQ(d->parent, nullptr);
    EXPECT_EQ(m_sequence->lastTrack, a);

    ScriptErrorCapture errors;
    Property_Write(m_sequence, "tracks", RValue_MakeReal(5));
    EXPECT_TRUE(errors.Errors().empty()) << "a value that is no array is ignored";
    struct Case {
        RValue value;
        int32_t index;
        const char* error;
    };
    // The list holds only a, so entries 0 and 1 are the valid ones. In the first row b is a proper
    // track ahead of the bad entry, so the unchanged list shows that nothing is linked before the
    // whole array is accepted. The -1 row expects an index error, so -1 must not be read as
    // ARRAY_NO_INDEX.
    Case cases[] = {
        {Property_ArrayOf({b, m_sequence}), ARRAY_NO_INDEX, "Entry 1 in array passed to tracks property is not a track"},
        {Object(b), 5,
         "Array index 5 passed to tracks property is invalid\nYou can only overwrite an existing entry or add a new one "
         "just following the existing entries"},
        {Object(b), -1,
         "Array index -1 passed to tracks property is invalid\nYou can only overwrite an existing entry or add a new "
         "one just following the existing entries"},
        {Object(m_sequence), 0, "Parameter passed to tracks property is not a track"},
    };
    for (Case& k : cases) {
        errors.Clear();
        Property_Write(m_sequence, "tracks", k.value, k.index);
        EXPECT_EQ(errors.LastError(), k.error);
        EXPECT_EQ(List(m_sequence), (std::vector<CSequenceBaseTrack*>{a})) << "a refused write changes nothing";
    }
    errors.Clear();
    // Index 1 would be accepted for a write, as the place to append, but a read needs an existing
    // entry.
    RValue missing = Property_Read(m_sequence, "tracks", 1);
    RValue_Free(&missing);
    EXPECT_EQ(errors.LastError(), "trying to access index 1 from an array with 1 elements");
}

TEST_F(SequencePropertiesTest, EventKeyframesAreWrittenWholeAndByEntryOnlyWithTheirOwnKind)
{
    ASSERT_NE(m_sequence, nullptr);
    KVObjectBase* first = NewKeyframe(kMessageKeyframe);
    KVObjectBase* second = NewKeyframe(kMessageKeyframe);
    KVObjectBase* moment = NewKeyframe(kMomentKeyframe);
    // Fetched once and used for the later checks, so they also require writes to fill this store
    // and not put another in its place.
    CKeyFrameStore<CMessageEventKey>* store = m_sequence->messageEventKeyframes;

    Property_Write(m_sequence, "messageEventKeyframes", Object(first), 0);
    EXPECT_EQ(store->GetCount(), 1) << "entry 0 of an empty store";
    // The array replaces the earlier entry, giving 3 and not 4. Unlike a track, a keyframe may
    // appear twice: second is held at 0 and 2.
    Property_Write(m_sequence, "messageEventKeyframes", Property_ArrayOf({second, first, second}));
    ASSERT_EQ(store->GetCount(), 3);
    EXPECT_GE(store->capacity, 4) << "grown to a power of two";
    EXPECT_EQ(store->KeyframeAt(0), second) << "kept in array order";
    EXPECT_EQ(store->KeyframeAt(1), first);
    RValue read = Property_Read(m_sequence, "messageEventKeyframes");
    ASSERT_EQ(read.Kind(), KIND_ARRAY);
    EXPECT_EQ(read.arr->length, 3);
    RValue_Free(&read);
    Property_Write(m_sequence, "momentKeyframes", Property_ArrayOf({moment}));
    EXPECT_EQ(m_sequence->momentKeyframes->GetCount(), 1);

    ScriptErrorCapture errors;
    struct Case {
        const char* property;
        RValue value;
        int32_t index;
        const char* error;
    };
    // With three message keyframes, index 3 would append, so 4 is the first invalid one. The
    // wrong-kind entries use valid indices, 0 and the appending 1, so only the kind can be
    // refused. In the array of first and moment the good entry comes first, and accepting it alone
    // would change the count from 3.
    Case cases[] = {
        {"messageEventKeyframes", Object(first), 4,
         "Array index 4 passed to messageEventKeyframes property is invalid\nYou can only overwrite an existing entry or "
         "add a new one just following the existing entries"},
        {"messageEventKeyframes", Object(moment), 0, "Parameter passed to messageEventKeyframes property is not a keyframe"},
        {"messageEventKeyframes", Property_ArrayOf({first, moment}), ARRAY_NO_INDEX,
         "Invalid value found in keyframe array passed to messageEventKeyframes property"},
        {"momentKeyframes", Property_ArrayOf({first}), ARRAY_NO_INDEX,
         "Invalid value found in keyframe array passed to momentKeyframes property"},
        {"momentKeyframes", Object(m_sequence), 1, "Parameter passed to momentKeyframes property is not a keyframe"},
    };
    for (Case& c : cases) {
        errors.Clear();
        Property_Write(m_sequence, c.property, c.value, c.index);
        EXPECT_EQ(errors.LastError(), c.error) << c.property;
    }
    EXPECT_EQ(store->GetCount(), 3) << "refused writes change nothing";
    EXPECT_EQ(m_sequence->momentKeyframes->GetCount(), 1);

    m_sequence->messageEventKeyframes = nullptr;  // a sequence without the store (collected with the rest)
    RValue missing = Property_Read(m_sequence, "messageEventKeyframes");
    // A result that is not a number becomes 0 here and so fails against the expected -1.
    EXPECT_EQ(missing.Kind() == KIND_NUMBER ? missing.real : 0.0, -1.0);
    errors.Clear();
    Property_Write(m_sequence, "messageEventKeyframes", Property_ArrayOf({first}));
    EXPECT_EQ(errors.LastError(), "Sequence data is corrupted");
}

}  // namespace
