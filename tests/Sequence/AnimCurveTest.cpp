// Animation curves: ACRV records loaded into the curve table, channels evaluated by type, and the curve built-ins with their errors and presets.
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/GC/GCThread.h"
#include "Files/Code/Script.h"
#include "Files/Sequence/AnimCurveTable.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CAnimCurveChannel.h"
#include "Files/Sequence/CCurvePoint.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/SequenceChunks.h"
#include "Files/Sequence/SequenceTable.h"
#include "Files/Support/GameData.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Runner/GameFile.h"
#include "Files/Sequence/CRealTrackKey.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DataFileWriter.h"
#include "Harness/DataFileWriterSequence.h"
#include "Harness/PropertyAccess.h"
#include "Harness/PropertyScript.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Curve types as the data file numbers them.
constexpr int32_t kLinear = 0;
constexpr int32_t kCatmullRom = 1;
constexpr int32_t kBezier = 2;

// Fixture that gives a test an empty curve table and a freshly registered resource family.
// Built-ins are reached through their registry rows, so argument checks and error texts are tested
// along with the results.
class AnimCurveTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The test bodies keep raw pointers to objects that often nothing roots, so the collector
        // thread is stopped and its request flag cleared before the first object is made.
        GC_StopThread();
        GC_GetState().threadedRequested = false;
        AnimCurveTable_Clear();
        // The registry is emptied before the family is registered, so rows left by an earlier test
        // cannot mix with this registration. The curve table is cleared above for the same reason:
        // several tests expect slot numbers that start at 0.
        Function_FreeAll();
        Function_Resource_Register();
    }
    void TearDown() override
    {
        Function_FreeAll();
        AnimCurveTable_Clear();
        // GameData holds a plain pointer into m_image. It is dropped here, while the vector still
        // exists, because the fixture's members are destroyed after TearDown.
        GameData_SetImage(nullptr, 0);
        // Collection follows the clearing of the table, so curves that only the table kept alive
        // can go in this pass. The free lists are drained after it.
        GC_CollectAll();
        GC_DrainObjectFreeLists();
    }
    // Writes the curves as an ACRV chunk and loads it.
    bool Load(const std::vector<DataFileCurve>& curves)
    {
        DataFileWriter writer;
        writer.AddAnimCurves(curves);
        // The image is kept in a member rather than a local because GameData and the loader are
        // given pointers into it that must stay good after Load returns.
        m_image = writer.Finish();
        GameData_SetImage(m_image.data(), static_cast<uint32_t>(m_image.size()));
        const uint32_t at = DataFile_FindChunk(m_image, "ACRV");
        // EXPECT is used because a fatal ASSERT needs a function that returns void, and this one
        // returns bool. An offset of 0 stands for a chunk that was not found.
        EXPECT_NE(at, 0u);
        // The offset points at the four-byte chunk name. The length follows at +4 and the payload
        // at +8, so a chunk found at 100 has its length read from 104 and its data from 108.
        return AnimCurve_Load(m_image.data() + at + 8, DataFile_ReadU32(m_image, at + 4), m_image.data());
    }
    static RValue Call(const char* name, std::vector<RValue> args)
    {
        return Builtin_CallRow(name, std::move(args));
    }
    static double Real(const char* name, std::vector<RValue> args)
    {
        RValue result = Call(name, std::move(args));
        // A result that is not a number turns into -999, a value no test expects, so a wrong kind
        // shows up as a plain mismatch. The number is copied out before the result is freed.
        const double value = result.Kind() == KIND_NUMBER ? result.real : -999.0;
        RValue_Free(&result);
        return value;
    }
    // The object a call answers; null for any other result.
    static KVObjectBase* ObjectOf(const char* name, std::vector<RValue> args)
    {
        RValue result = Call(name, std::move(args));
        // The pointer outlives the value it came from, which is freed before returning. The caller
        // gets no ownership: the object must be held by the curve table or a root, or be used
        // before a collection runs.
        KVObjectBase* object = result.Kind() == KIND_OBJECT ? result.obj : nullptr;
        RValue_Free(&result);
        return object;
    }
    static RValue Object(KVObjectBase* object) { return RowArg_Object(object); }
    static RValue Text(const char* text) { return RowArg_Text(text); }
    static double Evaluate(KVObjectBase* channel, double x)
    {
        // Evaluation goes through the script built-in, not the channel's own method, so a rejected
        // channel argument would show up as the preset 0 and an unregistered name would not go
        // unnoticed.
        return Real("animcurve_channel_evaluate", {Object(channel), RValue_MakeReal(x)});
    }
    std::vector<uint8_t> m_image;
};

// Iterations default to 16, the same number a channel made by animcurve_channel_new starts with.
// The sample counts expected below are worked out from it.
DataFileCurveChannel Channel(const char* name, int32_t type, std::vector<DataFileCurvePoint> points, int32_t iterations = 16)
{
    return DataFileCurveChannel{name, type, iterations, std::move(points)};
}

TEST_F(AnimCurveTest, DataFileCurvesTakeTheirSlotsAndAreFoundByNameIdAndObject)
{
    DataFileCurve empty;
    // A record marked absent still uses up its position. Three records therefore give a capacity
    // of 3 but a count of 2, and the live ids are 0 and 2 with a gap at 1.
    empty.present = false;
    ASSERT_TRUE(Load({DataFileCurve{true, "ac_fade", {Channel("X", kLinear, {{0, 0}, {1, 10}}), Channel("", kLinear, {{0, 1}, {1, 1}})}},
                      empty, DataFileCurve{true, "ac_pulse", {Channel("y", kLinear, {{0, 5}, {1, 5}})}}}));
    EXPECT_EQ(AnimCurveTable_Capacity(), 3);
    EXPECT_EQ(AnimCurveTable_Count(), 2);
    std::vector<int32_t> ids;
    AnimCurve_ListIds(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(AnimCurve_Find("ac_pulse"), 2);
    // The name lookup is case-sensitive, and a miss answers -1 rather than raising.
    EXPECT_EQ(AnimCurve_Find("AC_PULSE"), -1);
    EXPECT_STREQ(AnimCurve_GetName(0), "ac_fade");
    int32_t type = -1;
    EXPECT_EQ(Asset_FindByName("ac_pulse", &type), 2);
    EXPECT_EQ(type, ASSET_TYPE_ANIMCURVE);
    EXPECT_EQ(AnimCurve_GetName(1), nullptr);

    CAnimCurve* fade = AnimCurveTable_Get(0);
    ASSERT_NE(fade, nullptr);
    // This flag separates curves of the ACRV chunk from those made by script. It is what makes
    // animcurve_destroy refuse the curve further down.
    EXPECT_EQ(fade->fromGameFile, 1);
    ASSERT_EQ(fade->channels.size(), 2u);
    EXPECT_EQ(fade->channels[1]->name, nullptr) << "a zero name reference gives no name";
    // A curve argument may be an id or the curve object itself, and both must lead to the same
    // object, not to a copy.
    EXPECT_EQ(ObjectOf("animcurve_get", {RValue_MakeReal(0)}), fade);
    EXPECT_EQ(ObjectOf("animcurve_get", {Object(fade)}), fade);
    // Slot 1 lies within the capacity, so this shows that existence depends on the slot's content
    // and not on the id's range alone.
    EXPECT_EQ(Real("animcurve_exists", {RValue_MakeReal(1)}), 0.0);
    EXPECT_EQ(Real("animcurve_exists", {RValue_MakeReal(2)}), 1.0);

    // The capture starts before the channel lookups because a name that is not found, or a curve
    // slot that is empty, must answer -1 quietly. The check on an empty error list below proves
    // that.
    ScriptErrorCapture errors;
    EXPECT_EQ(ObjectOf("animcurve_get_channel", {RValue_MakeReal(0), Text("X")}), fade->channels[0]);
    EXPECT_EQ(ObjectOf("animcurve_get_channel", {Object(fade), RValue_MakeReal(1)}), fade->channels[1]);
    EXPECT_EQ(Real("animcurve_get_channel", {RValue_MakeReal(0), Text("x")}), -1.0) << "names compare byte for byte";
    EXPECT_EQ(Real("animcurve_get_channel", {RValue_MakeReal(1), Text("X")}), -1.0) << "an empty slot names no curve";
    EXPECT_EQ(Real("animcurve_get_channel_index", {RValue_MakeReal(2), Text("y")}), 0.0);
    EXPECT_EQ(Real("animcurve_get_channel_index", {RValue_MakeReal(0), Text("")}), -1.0) << "unnamed channels never match";
    EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();

    Call("animcurve_destroy", {RValue_MakeReal(0)});
    EXPECT_EQ(errors.LastError(), "animcurve_destroy() - can't delete a curve created in the IDE");
    // The refusal must leave the table unchanged. The curve is still present, so slot 1 is the one
    // free slot when the next curve is created.
    EXPECT_TRUE(AnimCurveTable_Contains(fade));
    KVObjectBase* made = ObjectOf("animcurve_create", {});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<CAnimCurve*>(made)->index, 1) << "the empty slot is taken first";
}

TEST_F(AnimCurveTest, ACurveOwnedByATrackRecordTakesATableSlotAndTheReadingGoesOn)
{
    using F = std::vector<DataFileField>;
    // Builds one group track record: type, name, four zero words, the number of owned resources,
    // one more zero word, then the resources inline. A wrong resource count would make the reader
    // take the words after it for something else.
    auto group = [](const char* name, const F& resources, int32_t resourceCount) {
        F fields = {DataFile_Text("__GroupTrack"), DataFile_Text(name), DataFile_Word(0), DataFile_Word(0), DataFile_Word(0),
                    DataFile_Word(0), DataFile_Word(resourceCount), DataFile_Word(0)};
        fields.insert(fields.end(), resources.begin(), resources.end());
        return fields;
    };
    // An owned curve in file order: its type, a zero name reference, one channel, then the
    // channel's name, type, iterations and point count. The zero reference is why the loaded curve
    // has a null name below.
    F curve = {DataFile_Text("TDAnimCurve"), DataFile_Word(0), DataFile_Word(1), DataFile_Text("fade"), DataFile_Word(kLinear),
               DataFile_Word(16), DataFile_Word(2)};
    // Six floats make one point, starting with x and value and followed by the handle numbers. The
    // twelve words are the points (0, 2) and (1, 6).
    for (float word : {0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 6.0f, 0.0f, 0.0f, 0.0f, 0.0f}) {
        curve.push_back(DataFile_Real(word));
    }
    // The last word is the track count, which must match the two groups appended next. The two
    // zero words added after them close the record with empty lists.
    F record = {DataFile_Text("seq_curved"), DataFile_Word(0), DataFile_Real(30.0f), DataFile_Word(0), DataFile_Real(10.0f),
                DataFile_Word(0),            DataFile_Word(0), DataFile_Real(1.0f),  DataFile_Real(8.0f), DataFile_Real(8.0f),
                DataFile_Word(0),            DataFile_Word(2)};
    // The second track follows the curve's data directly. If reading the curve took one word too
    // many or too few, this track's type and name would be read from the wrong place.
    for (const F& track : {group("owner", curve, 1), group("after", {}, 0)}) {
        record.insert(record.end(), track.begin(), track.end());
    }
    record.insert(record.end(), {DataFile_Word(0), DataFile_Word(0)});

    DataFileWriter writer;
    writer.AddSequences({record});
    m_image = writer.Finish();
    GameData_SetImage(m_image.data(), static_cast<uint32_t>(m_image.size()));
    const uint32_t at = DataFile_FindChunk(m_image, "SEQN");
    ASSERT_TRUE(Sequence_Load(m_image.data() + at + 8, DataFile_ReadU32(m_image, at + 4), m_image.data()));
    CSequence* sequence = SequenceTable_Get(0);
    ASSERT_NE(sequence, nullptr);
    ASSERT_NE(sequence->firstTrack, nullptr);
    EXPECT_STREQ(sequence->firstTrack->name, "after") << "the track after the curve is read (tracks go in at the front)";
    // The owner is read first but ends up second, since each new track goes in front of the ones
    // before it.
    CSequenceBaseTrack* owner = sequence->firstTrack->next;
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(owner->embeddedCurves.size(), 1u);
    CAnimCurve* owned = owner->embeddedCurves[0];
    // The curve is reachable both from its track and from the table. Slot 0 is expected because
    // SetUp left the table empty and this image has no curve chunk.
    EXPECT_EQ(AnimCurveTable_Get(0), owned);
    EXPECT_EQ(owned->name, nullptr);
    // Although it was read from the data file, a curve owned by a track is not marked the way the
    // curves of the ACRV chunk are.
    EXPECT_EQ(owned->fromGameFile, 0);
    ASSERT_EQ(owned->channels.size(), 1u);
    EXPECT_STREQ(owned->channels[0]->name, "fade");
    // Halfway from 2 to 6 is 2 + 0.5 * 4 = 4.
    EXPECT_FLOAT_EQ(Evaluate(owned->channels[0], 0.5), 4.0);
    // TearDown clears the curve table but not the sequence table, so this test has to empty the
    // latter itself before the collection runs.
    SequenceTable_Clear();
}

TEST_F(AnimCurveTest, DataFileChannelsEvaluateAtPointsByTheirType)
{
    // After x and value come two handles, the incoming and the outgoing one, given as offsets from
    // the point. The first half runs from (0, 0) to (0.5, 1) with control points at (0.2, 1) and
    // (0.3, 1).
    const std::vector<DataFileCurvePoint> hump{{0, 0, 0, 0, 0.2f, 1}, {0.5f, 1, -0.2f, 0, 0.2f, 0}, {1, 0, -0.2f, 1, 0, 0}};
    ASSERT_TRUE(Load({DataFileCurve{true, "ac_all",
                                    {Channel("ramp", kLinear, {{0, 0}, {1, 10}}), Channel("short", kLinear, {{0.2f, 0}, {0.4f, 1}}),
                                     Channel("bezier", kBezier, hump), Channel("spline", kCatmullRom, {{0, -50}, {0.5f, 50}, {1, 0}}),
                                     Channel("small", kCatmullRom, {{0, 0}, {0.5f, 0.5f}, {1, 0.25f}}),
                                     Channel("unknown", 7, {{0, 0}, {1, 4}})}}}));
    CAnimCurve* curve = AnimCurveTable_Get(0);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->channels.size(), 6u);
    struct Case {
        size_t channel;
        double x;
        double expected;
    };
    // The short channel rises from 0 at x = 0.2 to 1 at x = 0.4, a slope of 5. Extended, it gives
    // 0 - 0.2 * 5 = -1 at x = 0 and 1 + 0.6 * 5 = 4 at x = 1. For the ramp, x = 7 is clamped to 1
    // and gives 10, not 70.
    const Case cases[] = {
        {0, 0.25, 2.5}, {0, -3, 0}, {0, 7, 10},        // x is clamped first
        {1, 0, -1}, {1, 1, 4}, {1, 0.3, 0.5},          // end segments extend
        {2, 0, 0}, {2, 0.5, 1}, {2, 1, 0},             // Bezier passes its end points
        {3, 0, -50}, {3, 0.5, 50}, {3, 1, 0},          // Catmull-Rom passes every point
        {4, 0, 0}, {4, 0.5, 0.5}, {4, 1, 0.25},        // values under 1 apart: shifted, not scaled
        {5, 0.5, 2},                                   // other types build as linear
    };
    for (const Case& c : cases) {
        // A tolerance is needed because points and samples are floats and the curved types are
        // read from a table of samples, not from an exact formula.
        EXPECT_NEAR(Evaluate(curve->channels[c.channel], c.x), c.expected, 1e-4) << curve->channels[c.channel]->name << " at " << c.x;
    }
    // Both channels have three points, so two segments. At 16 iterations a Bezier segment takes 32
    // steps and a Catmull-Rom segment 16, and one closing sample is added: 65 and 33.
    EXPECT_EQ(curve->channels[2]->Samples().size(), 2u * 32u + 1u);
    EXPECT_EQ(curve->channels[3]->Samples().size(), 2u * 16u + 1u);
    // The Bezier handles pull the first half above the straight line between (0, 0) and (0.5, 1).
    EXPECT_GT(Evaluate(curve->channels[2], 0.1), 0.2);
    // Both splines are walked because their value ranges differ in kind: one spans 100 and the
    // other stays under 1. Values are shifted or scaled depending on that range, and x has to stay
    // in order either way.
    for (size_t channel : {size_t{3}, size_t{4}}) {
        const std::vector<CurveSample>& samples = curve->channels[channel]->Samples();
        for (size_t i = 1; i < samples.size(); ++i) {
            EXPECT_GE(samples[i].x, samples[i - 1].x) << "sample x never falls, channel " << channel << " sample " << i;
        }
    }
}

TEST_F(AnimCurveTest, ChangedPointsRebuildTheSamplesAndShortChannelsAnswerSafely)
{
    auto* channel = static_cast<CAnimCurveChannel*>(ObjectOf("animcurve_channel_new", {}));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->kind, OBJECT_KIND_ANIMCURVE_CHANNEL);
    EXPECT_EQ(channel->iterations, 16);
    // Nothing else refers to this channel, so it is rooted for as long as the test uses it and
    // released at the end.
    GC_AddRoot(channel);
    EXPECT_EQ(Evaluate(channel, 0.5), 0.0) << "no points";
    auto* start = static_cast<CCurvePoint*>(ObjectOf("animcurve_point_new", {}));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->kind, OBJECT_KIND_CURVE_POINT);
    start->value = 3;
    channel->AddPoint(start);
    EXPECT_EQ(Evaluate(channel, 0.5), 3.0) << "one point: its value";
    // The new point sits at x = 1 with value 7, while the first stays at x = 0 with value 3, so
    // the middle is (3 + 7) / 2 = 5.
    auto* end = new CCurvePoint();
    end->posx = 1;
    end->value = 7;
    channel->AddPoint(end);
    EXPECT_EQ(Evaluate(channel, 0.5), 5.0);
    end->value = 11;
    // The value was written straight to the field, which tells the channel nothing. Without this
    // call the old samples would still answer 5 instead of (3 + 11) / 2 = 7.
    end->MarkModified();
    EXPECT_EQ(Evaluate(channel, 0.5), 7.0) << "a changed point rebuilds the samples";

    channel->type = kBezier;
    // Type and points are changed behind the channel's back here, so the samples have to be
    // rebuilt by hand. With one point left, a linear channel would answer that point's value, but
    // a Bezier channel has no segment and answers 0.
    channel->points.pop_back();
    channel->RebuildSamples();
    EXPECT_TRUE(channel->Samples().empty()) << "a Bezier channel needs two points";
    EXPECT_EQ(Evaluate(channel, 0.5), 0.0);
    GC_RemoveRoot(channel);
}

TEST_F(AnimCurveTest, AChannelWhoseIterationsAskForTooManySamplesBuildsNoneWithOneLine)
{
    struct Case {
        int32_t type;
        int32_t iterations;
        size_t samples;
    };
    // 2 x 2^30 overflows 32 bits; 2^24 steps for each of the three segments are past the cap.
    const Case cases[] = {
        {kBezier, 8, 2 * 8 * 3 + 1}, {kBezier, 1 << 30, 0}, {kBezier, 1 << 24, 0},
        {kCatmullRom, 8, 8 * 3 + 1}, {kCatmullRom, 1 << 30, 0},
    };
    ConsoleCapture console(&DebugConsole);
    for (const Case& c : cases) {
        auto* channel = new CAnimCurveChannel();
        GC_AddRoot(channel);
        // Four points make the three segments the expected counts are based on: 2 * 8 * 3 + 1 = 49
        // for Bezier and 8 * 3 + 1 = 25 for Catmull-Rom. Each value is twice its x, so the point
        // at 0.5 holds 1.
        for (float x : {0.0f, 0.25f, 0.5f, 1.0f}) {
            auto* point = new CCurvePoint();
            point->posx = x;
            point->value = x * 2;
            channel->AddPoint(point);
        }
        channel->type = c.type;
        channel->iterations = c.iterations;
        // Cleared right before the rebuild, and counted before Evaluate runs, so that the lines
        // compared come from this one rebuild.
        console.Clear();
        channel->RebuildSamples();
        EXPECT_EQ(channel->Samples().size(), c.samples) << c.type << " x " << c.iterations;
        EXPECT_EQ(console.Lines().size(), c.samples == 0 ? 1u : 0u) << c.type << " x " << c.iterations;
        EXPECT_EQ(Evaluate(channel, 0.5), c.samples == 0 ? 0.0 : 1.0) << "an empty table still evaluates";
        GC_RemoveRoot(channel);
    }
}

TEST_F(AnimCurveTest, TheCurveChunkMovesTheCurvesASpritesSequenceOwnsPastItsOwn)
{
    using F = std::vector<DataFileField>;
    // A sprite whose sequence has a group track owning a curve, then a curve chunk of two curves.
    DataFileTrack owner;
    owner.type = "__GroupTrack";
    owner.name = "owner";
    owner.resources = {DataFile_OwnedCurve({Channel("own", kLinear, {{0, 5}, {1, 5}})})};
    DataFileSequence sequence;
    sequence.name = "spr_seq";
    sequence.tracks = {owner};
    DataFileSprite sprite;
    sprite.name = "spr_curved";
    sprite.width = sprite.height = 4;
    sprite.frames = {"tpag:0"};
    // The sprite's sequence data is a single zero word followed by a complete sequence record, the
    // same form the sequence chunk test builds.
    sprite.sequenceFields = {DataFile_Word(0)};
    const F record = DataFile_SequenceRecord(sequence);
    sprite.sequenceFields.insert(sprite.sequenceFields.end(), record.begin(), record.end());
    DataFileWriter writer;
    writer.AddHeader(DataFileHeader{});
    writer.AddSprites({sprite});
    writer.AddAnimCurves({DataFileCurve{true, "ac_first", {Channel("a", kLinear, {{0, 1}, {1, 1}})}},
                          DataFileCurve{true, "ac_second", {Channel("b", kLinear, {{0, 2}, {1, 2}})}}});
    // The sprite's frame refers to texture page entry 0, so the image must contain at least one
    // entry.
    writer.AddTexturePageEntries(std::vector<DataFileTPageEntry>(1));
    m_image = writer.Finish();
    ASSERT_TRUE(GameFile_PreLoad(m_image.data(), m_image.size()));
    ASSERT_TRUE(GameFile_LoadChunks(m_image.data(), m_image.size()));

    const CSprite* loaded = Sprite_Get(0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->sequence, nullptr);
    ASSERT_NE(loaded->sequence->firstTrack, nullptr);
    ASSERT_EQ(loaded->sequence->firstTrack->embeddedCurves.size(), 1u);
    CAnimCurve* own = loaded->sequence->firstTrack->embeddedCurves[0];
    EXPECT_STREQ(AnimCurve_GetName(0), "ac_first") << "the chunk's curves keep their numbers";
    EXPECT_STREQ(AnimCurve_GetName(1), "ac_second");
    // The chunk's curves are numbered by their position, so they must get 0 and 1 even though the
    // sprite's curve was loaded before them. The curve's own index has to change along with its
    // slot, or lookups by number would disagree with the object.
    EXPECT_EQ(own->index, 2) << "the sprite's curve moved past them";
    EXPECT_EQ(AnimCurveTable_Get(2), own);
    EXPECT_EQ(AnimCurveTable_Count(), 3);

    // A key given that curve names it, not the chunk's curve in its old slot.
    auto* key = new CRealTrackKey();
    GC_AddRoot(key);
    // The key stores the curve as a number, taken from the object at the time of the write, and
    // reading the property turns that number back into the object. A stale index would therefore
    // lead to another curve.
    PropertyScript_Write(key, "curve", Object(own));
    EXPECT_EQ(key->curve.index, 2);
    EXPECT_EQ(PropertyScript_Object(key, "curve"), own);
    GC_RemoveRoot(key);
    // This test loads a whole game file, not just one chunk, so it also resets the sprites and
    // unloads the file itself. TearDown does neither.
    Sprite_Init();
    GameFile_Unload();
}

// Property reads and writes as a script does them.
RValue Read(KVObjectBase* object, const char* name, int32_t index = ARRAY_NO_INDEX)
{
    return Property_Read(object, name, index);
}

void Write(KVObjectBase* object, const char* name, RValue value, int32_t index = ARRAY_NO_INDEX)
{
    Property_Write(object, name, value, index);
}

RValue ArrayOf(const std::vector<KVObjectBase*>& objects)
{
    return Property_ArrayOf(objects);
}

TEST_F(AnimCurveTest, ScriptsBuildCurvesThroughTheirProperties)
{
    KVObjectBase* curve = ObjectOf("animcurve_create", {});
    KVObjectBase* channel = ObjectOf("animcurve_channel_new", {});
    KVObjectBase* start = ObjectOf("animcurve_point_new", {});
    KVObjectBase* end = ObjectOf("animcurve_point_new", {});
    ASSERT_TRUE(curve != nullptr && channel != nullptr && start != nullptr && end != nullptr);
    Write(start, "value", RValue_MakeReal(2));
    Write(end, "posx", RValue_MakeReal(1));
    Write(end, "value", RValue_MakeReal(4));
    Write(channel, "points", ArrayOf({start, end}));
    Write(channel, "name", Text("alpha"));
    Write(curve, "channels", ArrayOf({channel}));
    Write(curve, "name", Text("ac_made"));
    // Setting the name through the property must be enough for lookups by name, with no separate
    // registration step.
    EXPECT_EQ(AnimCurve_Find("ac_made"), static_cast<CAnimCurve*>(curve)->index);
    EXPECT_EQ(ObjectOf("animcurve_get_channel", {Object(curve), Text("alpha")}), channel);
    EXPECT_EQ(Evaluate(channel, 0.5), 3.0);
    // Unlike a direct write to the field, the property write needs no MarkModified call. The
    // middle goes from (2 + 4) / 2 = 3 to (2 + 8) / 2 = 5.
    Write(end, "value", RValue_MakeReal(8));
    EXPECT_EQ(Evaluate(channel, 0.5), 5.0) << "a point changed through its property is seen";

    Write(channel, "type", RValue_MakeReal(kBezier));
    Write(channel, "iterations", RValue_MakeReal(4));
    // This has to be checked before the next Evaluate, which fills the samples again with the new
    // type and iterations. One segment at 4 iterations then gives 2 * 4 + 1 = 9.
    EXPECT_TRUE(static_cast<CAnimCurveChannel*>(channel)->Samples().empty()) << "type and iterations empty the samples";
    EXPECT_NEAR(Evaluate(channel, 1.0), 8.0, 1e-5);
    EXPECT_EQ(static_cast<CAnimCurveChannel*>(channel)->Samples().size(), 2u * 4u + 1u);
    RValue type = Read(channel, "type");
    EXPECT_EQ(type.real, kBezier);
    RValue name = Read(curve, "name");
    ASSERT_EQ(name.Kind(), KIND_STRING);
    RValue_Free(&name);
    RValue points = Read(channel, "points");
    ASSERT_EQ(points.Kind(), KIND_ARRAY);
    EXPECT_EQ(points.arr->length, 2);
    RValue_Free(&points);
    RValue second = Read(channel, "points", 1);
    EXPECT_EQ(second.Kind() == KIND_OBJECT ? second.obj : nullptr, end);
    RValue_Free(&second);

    ScriptErrorCapture errors;
    struct Case {
        KVObjectBase* object;
        const char* property;
        RValue value;
        int32_t index;
        const char* error;
    };
    // The channel holds two points, so index 5 would leave a gap and is refused, whereas index 2
    // is accepted at the end of the test. In the array cases the message names the first entry of
    // the wrong kind.
    Case cases[] = {
        {channel, "points", Object(start), 5, "Array index 5 passed to points property is invalid\nYou can only overwrite an "
                                               "existing entry or add a new one just following the existing entries"},
        {channel, "points", Object(channel), 0, "Parameter passed to points property is not a point"},
        {channel, "points", ArrayOf({start, channel}), ARRAY_NO_INDEX, "Entry 1 in array passed to points property is not a point"},
        {curve, "channels", ArrayOf({start}), ARRAY_NO_INDEX,
         "Entry 0 in array passed to channels property is not an animation curve channel"},
        {curve, "channels", Object(start), 0, "Parameter passed to channels property is not an animation curve channel"},
        {start, "posx", RValue_MakeReal(3), 0, "trying to index a property which is not an array"},
    };
    for (Case& c : cases) {
        errors.Clear();
        Write(c.object, c.property, c.value, c.index);
        EXPECT_EQ(errors.LastError(), c.error) << c.property;
    }
    // The array with one good and one bad entry must not be applied in part: the two original
    // points are still in place after every refusal.
    EXPECT_EQ(static_cast<CAnimCurveChannel*>(channel)->points.size(), 2u) << "refused writes change nothing";
    EXPECT_EQ(static_cast<CCurvePoint*>(start)->posx, 0.0f);
    errors.Clear();
    // Reading and writing differ at the index equal to the length: a read of entry 2 is an error,
    // while a write to it appends.
    RValue missing = Read(channel, "points", 2);
    RValue_Free(&missing);
    EXPECT_EQ(errors.LastError(), "Trying to access entry 2 in an array with 2 elements");
    Write(channel, "points", Object(start), 2);
    EXPECT_EQ(static_cast<CAnimCurveChannel*>(channel)->points.size(), 3u) << "the entry just after the last appends";
}

TEST_F(AnimCurveTest, ScriptCurvesAreDestroyedAndTheWrongArgumentsRefused)
{
    KVObjectBase* made = ObjectOf("animcurve_create", {});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, OBJECT_KIND_ANIMCURVE);
    EXPECT_EQ(Real("animcurve_exists", {Object(made)}), 1.0);
    // -1 is also what a successful destroy answers, so success is judged by animcurve_exists going
    // from 1 to 0 and not by this result.
    EXPECT_EQ(Real("animcurve_destroy", {Object(made)}), -1.0);
    EXPECT_EQ(Real("animcurve_exists", {Object(made)}), 0.0);
    EXPECT_EQ(Real("animcurve_exists", {RValue_MakeReal(-4)}), 0.0);
    KVObjectBase* channel = ObjectOf("animcurve_channel_new", {});
    EXPECT_EQ(Real("animcurve_exists", {Object(channel)}), 0.0) << "a struct that is no curve";

    KVObjectBase* kept = ObjectOf("animcurve_create", {});
    ASSERT_NE(kept, nullptr);
    static_cast<CAnimCurve*>(kept)->AddChannel(static_cast<CAnimCurveChannel*>(channel));
    // A null entry gives the kept curve a channel index that is in range but holds nothing. Index
    // 1 then reports an invalid channel, while 99 and -1 report one out of range.
    static_cast<CAnimCurve*>(kept)->channels.push_back(nullptr);

    ScriptErrorCapture errors;
    struct Case {
        const char* name;
        std::vector<RValue> args;
        double preset;
        const char* error;
    };
    // The preset is what a call answers when it gives up: 0 for animcurve_channel_evaluate and -1
    // for the others. Some messages of animcurve_get_channel_index begin with another built-in's
    // name, and scripts see them exactly so.
    Case cases[] = {
        {"animcurve_get", {}, -1, "animcurve_get() - requires a curve ID"},
        {"animcurve_get", {RValue_MakeReal(5)}, -1, "animcurve_get() - specified curve not valid"},
        {"animcurve_get", {Object(channel)}, -1, "animcurve_get() - specified curve not valid"},
        {"animcurve_get_channel", {Object(kept)}, -1, "animcurve_get_channel() - wrong number of arguments"},
        {"animcurve_get_channel", {Object(channel), RValue_MakeReal(0)}, -1,
         "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)"},
        {"animcurve_get_channel", {Object(kept), RValue_MakeReal(99)}, -1, "animcurve_get_channel() - specified channel index out of range"},
        {"animcurve_get_channel", {Object(kept), RValue_MakeReal(-1)}, -1, "animcurve_get_channel() - specified channel index out of range"},
        {"animcurve_get_channel", {Object(kept), RValue_MakeReal(1)}, -1, "animcurve_get_channel() - specified channel is invalid"},
        {"animcurve_get_channel_index", {Object(kept)}, -1, "animcurve_get_channel_index() - wrong number of arguments"},
        {"animcurve_get_channel_index", {Object(channel), Text("a")}, -1, "animcurve_get() - specified curve not valid"},
        {"animcurve_get_channel_index", {Object(kept), RValue_MakeReal(0)}, -1,
         "animcurve_get_channel() - second parameter must be channel name"},
        {"animcurve_channel_evaluate", {Object(channel)}, 0, "animcurve_channel_evaluate() - wrong number of arguments"},
        {"animcurve_channel_evaluate", {Object(kept), RValue_MakeReal(0.5)}, 0,
         "animcurve_channel_evaluate() - first parameter is not valid animation curve channel"},
        {"animcurve_destroy", {}, -1, "animcurve_destroy() - requires a curve ID or object"},
        {"animcurve_destroy", {Object(channel)}, -1, "animcurve_destroy() - specified curve not valid"},
        {"animcurve_exists", {RValue_MakeReal(0), RValue_MakeReal(0)}, -1, "animcurve_exists() - requires an animcurve ID or struct"},
    };
    for (Case& c : cases) {
        errors.Clear();
        // The arguments are moved out of the case, so a row can be used once. This is why the
        // table is not const.
        EXPECT_EQ(Real(c.name, std::move(c.args)), c.preset) << c.name << ": " << c.error;
        EXPECT_EQ(errors.LastError(), c.error) << c.name;
    }
    errors.Clear();
    Call("animcurve_get", {RValue_MakeReal(7)});
    ASSERT_FALSE(errors.Errors().empty());
    // A bad id raises more than one error. The table above compares the last one, the built-in's
    // own message, and this looks at the first, which comes from resolving the reference.
    EXPECT_NE(errors.Errors().front().find("invalid reference to"), std::string::npos) << errors.Errors().front();
}

}  // namespace
