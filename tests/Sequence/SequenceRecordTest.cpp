// Track records of the SEQN chunk: the keyframe blocks of every kind, links choosing the store, and damaged records failing cleanly.
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/GC/GCThread.h"
#include "Files/Sequence/AnimCurveTable.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CAnimCurveChannel.h"
#include "Files/Sequence/CAudioEffectTrackKey.h"
#include "Files/Sequence/CAudioTrackKey.h"
#include "Files/Sequence/CBoolTrackKey.h"
#include "Files/Sequence/CColorTrackKey.h"
#include "Files/Sequence/CGraphicTrackKey.h"
#include "Files/Sequence/CInstanceTrackKey.h"
#include "Files/Sequence/CParticleTrackKey.h"
#include "Files/Sequence/CRealTrackKey.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceParameterTrack.h"
#include "Files/Sequence/CSequenceTrackKey.h"
#include "Files/Sequence/CSpriteFramesTrackKey.h"
#include "Files/Sequence/CStringTrackKey.h"
#include "Files/Sequence/CTextTrackKey.h"
#include "Files/Sequence/KeyframeStore.h"
#include "Files/Sequence/SequenceChunks.h"
#include "Files/Sequence/SequenceTable.h"
#include "Files/Support/GameData.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DataFileWriter.h"
#include "Harness/DataFileWriterSequence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Fields = DataFileFields;

DataFileField W(int32_t value)
{
    return DataFile_Word(value);
}

DataFileField R(float value)
{
    return DataFile_Real(value);
}

DataFileField T(const std::string& text)
{
    return DataFile_Text(text);
}

// The key of a channel in the track's keyframe at an index; a missing one ends the test (the
// framework reports the exception).
template <class Key>
Key* KeyOf(CSequenceBaseTrack* track, int32_t index, int32_t channel)
{
    // The cast is unchecked, so Key has to be the key type this track's store holds; the case
    // table pairs each track type with its own. Find hands back the address of the map's slot,
    // hence the second pointer.
    auto* store = static_cast<CKeyFrameStore<Key>*>(track->GetKeyframeStore());
    Keyframe<Key>* keyframe = store != nullptr ? store->At(index) : nullptr;
    Key** key = keyframe != nullptr ? keyframe->channels->Find(channel) : nullptr;
    if (key == nullptr) {
        // The fatal gtest macros return without a value and can't be used in a function that
        // returns a pointer; an exception ends the test instead.
        throw std::runtime_error("no key on channel " + std::to_string(channel));
    }
    return *key;
}

// A track record of one kind holding the given keyframes.
DataFileTrack Keyed(const std::string& type, const std::string& name, std::vector<DataFileTrackKeyframe> keyframes,
                    int32_t interpolation = 0)
{
    DataFileTrack track;
    track.type = type;
    track.name = name;
    track.interpolation = interpolation;
    track.keyframes = std::move(keyframes);
    return track;
}

// Load turns field lists into a whole data file, and LoadImage installs a copy of such bytes and
// runs the SEQN loader over it. Tests reach the result through SequenceTable_Get(0); nothing is
// registered as a root.
class SequenceRecordTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The tests hold tracks and keys by bare pointers, so no collector thread may run beside
        // them.
        GC_StopThread();
        GC_GetState().threadedRequested = false;
        SequenceTable_Clear();
        AnimCurveTable_Clear();
    }
    void TearDown() override
    {
        SequenceTable_Clear();
        AnimCurveTable_Clear();
        // The image pointer refers to the bytes of m_loaded, which die with the fixture, so it is
        // taken back here.
        GameData_SetImage(nullptr, 0);
        GC_CollectAll();
        GC_DrainObjectFreeLists();
    }
    // Writes the records as a SEQN chunk and loads it; the image stays until the next load.
    bool Load(const std::vector<Fields>& records, uint32_t* recordAt = nullptr)
    {
        DataFileWriter writer;
        writer.AddSequences(records);
        m_image = writer.Finish();
        // The offset counts from the start of the whole image, not of the chunk, and lets a test
        // overwrite a single word of the first record.
        if (recordAt != nullptr) {
            *recordAt = writer.LabelOffset("seqn:0");
        }
        return LoadImage(m_image);
    }
    bool LoadImage(const std::vector<uint8_t>& image)
    {
        // The curve table is not emptied here; a loop that needs it empty for each case has to
        // clear it itself.
        SequenceTable_Clear();
        // The copy keeps the installed pointer valid after a caller's local image is gone.
        // Assigning may move the buffer, so the new address has to be installed right after it.
        m_loaded = image;
        GameData_SetImage(m_loaded.data(), static_cast<uint32_t>(m_loaded.size()));
        // This is the offset of the chunk header, a four-byte name and a four-byte length. With a
        // header at 64, the length is read at 68 and the body starts at 72. Offset 0 stands for
        // not found.
        const uint32_t at = DataFile_FindChunk(m_loaded, "SEQN");
        EXPECT_NE(at, 0u);
        return Sequence_Load(m_loaded.data() + at + 8, DataFile_ReadU32(m_loaded, at + 4), m_loaded.data());
    }

    std::vector<uint8_t> m_image;
    std::vector<uint8_t> m_loaded;
};

// Each kind's key record read field by field; a group track and the moments after it prove that the
// record was stepped over by its exact size.
TEST_F(SequenceRecordTest, EveryKindReadsItsKeyRecordsAndTheRecordAfterIt)
{
    const std::vector<DataFileCurveChannel> ramp = {{"ramp", 0, 16, {{0.0f, 0.0f}, {1.0f, 8.0f}}}};
    struct Case {
        const char* type;
        int32_t trackType;
        int32_t interpolation;
        Fields key;
        std::function<void(CSequenceBaseTrack*, int32_t)> check;
    };
    // Each key lists its fields in record order. Where there are several, their values differ, so
    // that a swapped or skipped field shows up: the audio key's 4, 5 and 6 must land in sound,
    // emitter and playback mode.
    const Case cases[] = {
        {"__GraphicTrack", SEQUENCE_TRACK_GRAPHIC, 0, {W(7)},
         [](CSequenceBaseTrack* t, int32_t channel) { EXPECT_EQ(KeyOf<CGraphicTrackKey>(t, 0, channel)->spriteIndex, 7); }},
        {"__AudioTrack", SEQUENCE_TRACK_AUDIO, 0, {W(4), W(5), W(6)},
         [](CSequenceBaseTrack* t, int32_t channel) {
             const CAudioTrackKey* key = KeyOf<CAudioTrackKey>(t, 0, channel);
             EXPECT_EQ(key->soundIndex, 4);
             EXPECT_EQ(key->emitterIndex, 5);
             EXPECT_EQ(key->playbackMode, 6);
         }},
        {"abRealTrack", SEQUENCE_TRACK_REAL, 1, DataFile_ParameterKey(R(2.5f), 3),
         [](CSequenceBaseTrack* t, int32_t channel) {
             const CRealTrackKey* key = KeyOf<CRealTrackKey>(t, 0, channel);
             EXPECT_EQ(key->value, 2.5f);
             EXPECT_EQ(key->curve.embedded, 0);
             EXPECT_EQ(key->curve.index, 3);
             // The curve table is empty at this point; a key that names curve 3 keeps the number
             // and gets no curve object.
             EXPECT_EQ(key->curve.curve, nullptr);
         }},
        {"__ColourTrack", SEQUENCE_TRACK_COLOUR, 1, DataFile_ParameterKey(W(0x11223344), -1),
         [](CSequenceBaseTrack* t, int32_t channel) { EXPECT_EQ(KeyOf<CColorTrackKey>(t, 0, channel)->colour, 0x11223344u); }},
        {"__BoolTrack", SEQUENCE_TRACK_BOOL, 0, {W(0x100)},
         [](CSequenceBaseTrack* t, int32_t channel) { EXPECT_EQ(KeyOf<CBoolTrackKey>(t, 0, channel)->value, 0) << "only the lowest byte counts"; }},
        {"__BoolTrack", SEQUENCE_TRACK_BOOL, 0, {W(0x201)},
         [](CSequenceBaseTrack* t, int32_t channel) { EXPECT_EQ(KeyOf<CBoolTrackKey>(t, 0, channel)->value, 1); }},
        {"__StringTrack", SEQUENCE_TRACK_STRING, 0, {T("hello")},
         [](CSequenceBaseTrack* t, int32_t channel) { EXPECT_STREQ(KeyOf<CStringTrackKey>(t, 0, channel)->value, "hello"); }},
        {"__SequenceTrack", SEQUENCE_TRACK_SEQUENCE, 0, {W(4)},
         [](CSequenceBaseTrack* t, int32_t channel) { EXPECT_EQ(KeyOf<CSequenceTrackKey>(t, 0, channel)->sequence, 4); }},
        {"__SpriteFramesTrack", SEQUENCE_TRACK_SPRITE_FRAMES, 0, {W(2)},
         [](CSequenceBaseTrack* t, int32_t channel) { EXPECT_EQ(KeyOf<CSpriteFramesTrackKey>(t, 0, channel)->imageIndex, 2); }},
        {"__InstanceTrack", SEQUENCE_TRACK_INSTANCE, 0, {W(9)},
         [](CSequenceBaseTrack* t, int32_t channel) { EXPECT_EQ(KeyOf<CInstanceTrackKey>(t, 0, channel)->objectIndex, 9); }},
        {"__TextTrack", SEQUENCE_TRACK_TEXT, 0, {T("words"), W(2), W(0x0201), W(3), W(1), W(4)},
         [](CSequenceBaseTrack* t, int32_t channel) {
             const CTextTrackKey* key = KeyOf<CTextTrackKey>(t, 0, channel);
             EXPECT_STREQ(key->text, "words");
             EXPECT_EQ(key->wrap, 0) << "wrap holds only for exactly 1";
             // Both alignments come from the one word 0x0201: the lowest byte, 1, is horizontal
             // and the next, 2, is vertical.
             EXPECT_EQ(key->alignmentH, 1);
             EXPECT_EQ(key->alignmentV, 2);
             EXPECT_EQ(key->fontIndex, 3);
             EXPECT_EQ(key->wrapMode, 1);
             EXPECT_EQ(key->origin, 4);
         }},
        {"__ParticleTrack", SEQUENCE_TRACK_PARTICLE, 0, {W(6)},
         [](CSequenceBaseTrack* t, int32_t channel) { EXPECT_EQ(KeyOf<CParticleTrackKey>(t, 0, channel)->particleSystemIndex, 6); }},
        {"__AudioEffectTrack", SEQUENCE_TRACK_AUDIO_EFFECT, 1, DataFile_ParameterKey(R(0.5f), 7, ramp),
         [](CSequenceBaseTrack* t, int32_t channel) {
             const CAudioEffectTrackKey* key = KeyOf<CAudioEffectTrackKey>(t, 0, channel);
             EXPECT_EQ(key->value, 0.5f);
             EXPECT_EQ(key->curve.embedded, 1);
             EXPECT_EQ(key->curve.index, 7) << "the index stays as read";
             ASSERT_NE(key->curve.curve, nullptr);
             EXPECT_EQ(key->curve.curve->index, -1);
             EXPECT_EQ(AnimCurveTable_Count(), 0) << "a key's own curve stays out of the table";
             ASSERT_EQ(key->curve.curve->channels.size(), 1u);
             EXPECT_STREQ(key->curve.curve->channels[0]->name, "ramp");
         }},
    };
    for (const Case& c : cases) {
        DataFileTrackKeyframe first = DataFile_Keyframe(2.0f, 3.0f, {});
        first.stretch = true;
        // Two key records in one keyframe: channel 5 can be found only if the record of channel 3
        // was consumed by its exact size. The list replaces the one the helper made.
        first.keys = {{3, c.key}, {5, c.key}};
        DataFileSequence sequence;
        sequence.name = "seq";
        sequence.length = 20.0f;
        // A keyframe at a frame already held is dropped.
        sequence.tracks = {Keyed(c.type, "keyed", {first, DataFile_Keyframe(9.0f, 1.0f, c.key), DataFile_Keyframe(2.0f, 1.0f, c.key)},
                                 c.interpolation)};
        DataFileTrack after;
        after.type = "__GroupTrack";
        after.name = "after";
        sequence.tracks.push_back(after);
        sequence.moments = {W(1), R(4.0f), R(0.0f), W(0), W(0), W(1), W(0), W(0)};
        ASSERT_TRUE(Load({DataFile_SequenceRecord(sequence)})) << c.type;
        CSequence* loaded = SequenceTable_Get(0);
        ASSERT_NE(loaded, nullptr) << c.type;
        ASSERT_NE(loaded->firstTrack, nullptr) << c.type;
        // Loading puts each track at the front of the list, so the last record read comes first
        // and the keyed track is its next.
        EXPECT_STREQ(loaded->firstTrack->name, "after") << c.type;
        EXPECT_EQ(loaded->momentKeyframes->GetCount(), 1) << c.type << ": the moments after the tracks are read";
        CSequenceBaseTrack* track = loaded->firstTrack->next;
        ASSERT_NE(track, nullptr) << c.type;
        EXPECT_EQ(track->type, c.trackType) << c.type;
        // Three keyframes were written, at frames 2, 9 and 2. The checks below find length 3 and
        // stretch at frame 2, so the first one was kept, not overwritten by the later one of
        // length 1.
        ASSERT_EQ(track->GetKeyframeCount(), 2) << c.type;
        // The real, colour and audio effect cases write 1, which a field left at zero would not
        // match.
        if (CSequenceParameterTrack* parameter = CSequenceParameterTrack::FromTrack(track)) {
            EXPECT_EQ(parameter->interpolation, c.interpolation) << c.type;
        }
        const IKeyframeStore* store = track->GetKeyframeStore();
        EXPECT_EQ(store->KeyframeAt(0)->frame, 2.0f) << c.type;
        EXPECT_EQ(store->KeyframeAt(0)->length, 3.0f) << c.type;
        EXPECT_EQ(store->KeyframeAt(0)->stretch, 1) << c.type;
        EXPECT_EQ(store->KeyframeAt(1)->frame, 9.0f) << c.type;
        SCOPED_TRACE(c.type);
        c.check(track, 3);
        c.check(track, 5);
        // The audio effect case expects a table count of 0, so no curve may be left over from the
        // case before it.
        AnimCurveTable_Clear();
    }
}

// A link to a track read earlier sends the keyframes to that track's store when it holds the same
// kind of keys; a link to a later track or to another kind keeps them in the own store.
TEST_F(SequenceRecordTest, LinkedTracksAddTheirKeyframesToTheStoreAtTheChainsEnd)
{
    struct Case {
        const char* what;
        const char* linkedType;
        int32_t linkOffset;  // from the first track's id
        bool intoLinked;
    };
    const Case cases[] = {
        {"earlier track of the same kind", "__RealTrack", 0, true},
        {"earlier track of another kind", "__GraphicTrack", 0, false},
        {"later track", "__RealTrack", 2, false},
    };
    for (const Case& c : cases) {
        // Track ids rise by one with each track made, so a throwaway track reveals the next id. If
        // the probe gets 40, the first record becomes 41 and the linking one 42; offset 0 names
        // 41, and offset 2 names 43, which no track has during the load. No other track may be
        // made in between.
        auto* probe = new CSequenceBaseTrack(SEQUENCE_TRACK_GROUP);
        const int32_t firstId = probe->id + 1;
        DataFileSequence sequence;
        sequence.length = 20.0f;
        DataFileTrack linked = Keyed(c.linkedType, "linked", {DataFile_Keyframe(1.0f, 1.0f, std::string(c.linkedType) == "__RealTrack"
                                                                                                   ? DataFile_ParameterKey(R(1.0f))
                                                                                                   : Fields{W(0)})});
        DataFileTrack linking = Keyed("__RealTrack", "linking", {DataFile_Keyframe(5.0f, 1.0f, DataFile_ParameterKey(R(2.0f)))});
        linking.tags = {{TRACK_TAG_LINK, firstId + c.linkOffset}, {TRACK_TAG_INVISIBLE, 0}};
        sequence.tracks = {linked, linking};
        ASSERT_TRUE(Load({DataFile_SequenceRecord(sequence)})) << c.what;
        CSequenceBaseTrack* linkingTrack = SequenceTable_Get(0)->firstTrack;
        CSequenceBaseTrack* linkedTrack = linkingTrack->next;
        ASSERT_EQ(linkedTrack->id, firstId) << c.what;
        EXPECT_FALSE(linkingTrack->IsVisible()) << c.what;
        // GetKeyframeStore gives a track's own store without following the link. A followed link
        // therefore shows as 2 keyframes in the linked track and 0 in the linking one, an
        // unfollowed link as 1 and 1.
        EXPECT_EQ(linkedTrack->GetKeyframeStore()->GetCount(), c.intoLinked ? 2 : 1) << c.what;
        EXPECT_EQ(linkingTrack->GetKeyframeStore()->GetCount(), c.intoLinked ? 0 : 1) << c.what;
    }
}

// Counts that reach past the image fail the chunk with a message naming the record; nothing is read
// outside the image.
TEST_F(SequenceRecordTest, CountsPastTheImageFailTheChunkCleanly)
{
    struct Case {
        const char* what;
        DataFileTrack track;
        const char* message;
    };
    DataFileTrack keys = Keyed("__TextTrack", "t", {DataFile_Keyframe(0.0f, 1.0f, {T("a"), W(1), W(0), W(0), W(0), W(0)})});
    // Only the declared count grows; the record still carries its one key, so the count has to be
    // compared with the bytes that remain.
    keys.keyframes[0].declaredKeys = 0x10000000;
    DataFileTrack keyframes = Keyed("__BoolTrack", "b", {DataFile_Keyframe(0.0f, 1.0f, {W(1)})});
    keyframes.declaredKeyframes = 0x7FFFFFFF;
    // This record is written word by word, because its last word declares a huge number of curve
    // channels with none behind it.
    DataFileTrack curve = Keyed("__RealTrack", "r", {DataFile_Keyframe(0.0f, 1.0f, {R(1.0f), W(1), W(-1), W(0), W(0x7FFFFFFF)})});
    const Case cases[] = {
        {"key records", keys, "SEQN: sequence 0: the key list lies outside"},
        {"keyframes", keyframes, "SEQN: sequence 0: the keyframe lies outside"},
        {"embedded curve channels", curve, "SEQN: sequence 0: the channel list lies outside"},
    };
    for (const Case& c : cases) {
        DataFileSequence sequence;
        sequence.tracks = {c.track};
        ConsoleCapture errors(&ErrorConsole);
        EXPECT_FALSE(Load({DataFile_SequenceRecord(sequence)})) << c.what;
        EXPECT_TRUE(errors.Contains(c.message)) << c.what << ": " << errors.Text();
        // A failed chunk leaves no half-read sequence in the table.
        EXPECT_EQ(SequenceTable_Get(0), nullptr) << c.what;
    }
}

// Every word of a record holding every kind replaced by large or negative values: the chunk loads or
// fails with a message, never reading outside the image.
TEST_F(SequenceRecordTest, DamagedRecordsOfEveryKindLoadOrFailCleanly)
{
    const std::vector<DataFileCurveChannel> ramp = {{"", 0, 16, {{0.0f, 0.0f}, {1.0f, 1.0f}}}};
    DataFileSequence sequence;
    sequence.length = 10.0f;
    const std::pair<const char*, Fields> kinds[] = {
        {"__GraphicTrack", {W(0)}},
        {"__AudioTrack", {W(0), W(0), W(0)}},
        {"__RealTrack", DataFile_ParameterKey(R(1.0f), -1, ramp)},
        {"__ColourTrack", DataFile_ParameterKey(W(-1), 0)},
        {"__BoolTrack", {W(1)}},
        {"__StringTrack", {T("s")}},
        {"__SequenceTrack", {W(0)}},
        {"__InstanceTrack", {W(0)}},
        {"__TextTrack", {T("t"), W(1), W(0), W(0), W(0), W(0)}},
        {"__ParticleTrack", {W(0)}},
        {"__AudioEffectTrack", DataFile_ParameterKey(R(1.0f))},
    };
    // The kinds sit inside a group, so that the nested track list and its counts are among the
    // damaged words as well.
    DataFileTrack group;
    group.type = "__GroupTrack";
    for (const auto& [type, key] : kinds) {
        group.subTracks.push_back(Keyed(type, "k", {DataFile_Keyframe(0.0f, 1.0f, key)}));
    }
    sequence.tracks = {group};
    uint32_t recordAt = 0;
    const Fields record = DataFile_SequenceRecord(sequence);
    // The intact record has to load first; otherwise a failure below would say nothing about the
    // damage. The call also yields the record's offset.
    ASSERT_TRUE(Load({record}, &recordAt));
    const std::vector<uint8_t> image = m_image;
    for (size_t k = 0; k < record.size(); ++k) {
        // As signed numbers these are -1, the largest positive value, and 16777200, which lies far
        // past the image but doesn't overflow 32 bits when multiplied by a small record size.
        for (uint32_t value : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x00FFFFF0u}) {
            std::vector<uint8_t> damaged = image;
            // Each field takes one word, so field 3 starts 12 bytes into the record. The fresh
            // copy keeps the damage to one word at a time.
            std::memcpy(damaged.data() + recordAt + 4 * k, &value, sizeof value);
            ConsoleCapture errors(&ErrorConsole);
            // A load that succeeds is accepted too, since many words are plain values such as a
            // sprite index or a colour. Only a refusal has to name the sequence.
            if (!LoadImage(damaged)) {
                EXPECT_TRUE(errors.Contains("SEQN: sequence 0:")) << k << " " << value;
            }
            AnimCurveTable_Clear();
        }
    }
}

}  // namespace
