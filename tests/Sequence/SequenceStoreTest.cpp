// Tests the least sequence records: keyframe order, spans, a frames track's image index, stamps, links, the track list and lifetimes.
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceSpriteFramesTrack.h"
#include "Harness/ScriptErrorCapture.h"
#include "Harness/CollectorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using FramesStore = CSequenceSpriteFramesTrack::Store;

struct Key {
    float frame;
    float length;
    bool stretch;
    int32_t image;  // -1: a keyframe without a channel key
};

// Adds a keyframe with its one channel key (none for image -1); the result of the store.
bool Add(FramesStore* store, const Key& k)
{
    auto* channels = new FramesStore::ChannelMap(kKeyframeChannelMapCapacity);
    if (k.image >= 0) {
        auto* key = new CSpriteFramesTrackKey();
        key->channel = 0;
        key->imageIndex = k.image;
        channels->Insert(0, key);
    }
    const bool added = store->AddKeyframe(k.frame, k.length, k.stretch, false, channels);
    if (!added) {
        // The store takes over the map only along with a keyframe it accepts; a refused map still
        // belongs to this function. The key inside is a collected object and is left to the
        // collector.
        delete channels;
    }
    return added;
}

std::vector<float> Frames(const IKeyframeStore* store)
{
    std::vector<float> frames;
    for (int32_t i = 0; i < store->GetCount(); ++i) {
        frames.push_back(store->KeyframeAt(i)->frame);
    }
    return frames;
}

// The collector on, on the main thread, with nothing left over from earlier tests.
class SequenceStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        GCTest_CollectOnMainThread();
        Collect();
    }
    void TearDown() override { Collect(); }

    static void Collect() { GCTest_CollectNow(); }
    static bool Alive(const KVObjectBase* object) { return GCTest_IsAlive(object); }
};

TEST_F(SequenceStoreTest, KeyframesStayInFrameOrderAndAnOccupiedFrameIsRefused)
{
    auto* store = new FramesStore();
    GC_AddRoot(store);
    for (float frame : {10.0f, 0.0f, 5.0f}) {
        EXPECT_TRUE(Add(store, {frame, 1.0f, false, 0}));
    }
    EXPECT_EQ(Frames(store), (std::vector<float>{0.0f, 5.0f, 10.0f}));
    EXPECT_FALSE(Add(store, {5.0f, 3.0f, false, 7}));
    EXPECT_EQ(store->GetCount(), 3);
    // Length 1 is that of the keyframe added first; the refused one asked for 3.
    EXPECT_EQ(store->At(1)->length, 1.0f);
    // A later channel record under the same channel replaces the key, the count staying one.
    auto* channels = new FramesStore::ChannelMap(kKeyframeChannelMapCapacity);
    for (int32_t image : {3, 4}) {
        auto* key = new CSpriteFramesTrackKey();
        key->imageIndex = image;
        channels->Insert(0, key);
    }
    ASSERT_TRUE(store->AddKeyframe(20.0f, 0.0f, false, true, channels));
    EXPECT_EQ(store->At(3)->channels->GetCount(), 1);
    EXPECT_EQ(store->At(3)->GetFirstChannel()->imageIndex, 4);
    EXPECT_EQ(store->At(3)->disabled, 1);
    GC_RemoveRoot(store);
}

TEST_F(SequenceStoreTest, KeyLengthsFollowStretchToTheNextKeyOrTheEnd)
{
    auto* store = new FramesStore();
    GC_AddRoot(store);
    Add(store, {0.0f, 4.0f, false, 0});
    Add(store, {4.0f, 2.0f, true, 1});
    Add(store, {10.0f, 0.0f, true, 2});
    struct Case {
        int32_t index;
        float length;
    };
    // Key 0 isn't stretched and keeps its 4. A stretched key ends one frame short of what follows:
    // key 1 runs up to the key at 10, 10 - 4 - 1 = 5, and key 2 up to the sequence end, 60 - 10 -
    // 1 = 49, whatever their stored lengths. Indexes outside the store give 0.
    const Case cases[] = {{0, 4.0f}, {1, 5.0f}, {2, 49.0f}, {3, 0.0f}, {-1, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(store->GetKeyLength(c.index, 60.0f), c.length) << c.index;
    }
    GC_RemoveRoot(store);
}

TEST_F(SequenceStoreTest, ImageIndexAlongAFramesTrack)
{
    struct Case {
        std::vector<Key> keys;
        float position;
        float image;
    };
    // Inside a span the image moves towards the next key's image: 2 + (6 - 2) * 4 / 8 = 4. The
    // last key moves towards its own image plus one, 3 + 2 / 4 = 3.5, and a length of 0 counts as
    // 1, so 3 + 0.25 / 1 = 3.25. A stretched last key runs on past its length: 3 + (500 - 10) =
    // 493. A position no span covers gives -1.
    const Case cases[] = {
        {{{0, 8, false, 2}, {8, 1, false, 6}}, 4.0f, 4.0f},    // between two keys
        {{{0, 4, false, 3}}, 2.0f, 3.5f},                      // the last key grows by one over its length
        {{{10, 0, true, 3}}, 10.25f, 3.25f},                   // a zero-length last key counts one frame
        {{{10, 0, true, 3}}, 500.0f, 493.0f},                  // a stretched last key reaches on
        {{{0, 1, false, 0}, {1, 1, false, 1}}, 1.5f, 1.5f},     // one image per unit
        {{{2, 1, false, 0}}, 1.0f, -1.0f},                     // before the first key
        {{{0, 1, false, 0}, {5, 1, false, 1}}, 3.0f, -1.0f},   // in a gap between spans
        {{{0, 4, false, 3}}, 4.0f, -1.0f},                     // a span is open at its end
        {{{0, 4, false, -1}, {4, 1, false, 9}}, 1.0f, 9.0f},   // a key without a channel: the next one's image
        {{{0, 4, false, 3}, {4, 1, false, -1}}, 2.0f, 3.5f},   // a next key without a channel counts as none
        {{}, 0.0f, -1.0f},
    };
    for (const Case& c : cases) {
        auto* track = new CSequenceSpriteFramesTrack();
        GC_AddRoot(track);
        for (const Key& k : c.keys) {
            ASSERT_TRUE(Add(track->FramesStore(), k));
        }
        EXPECT_FLOAT_EQ(track->GetImageIndexAt(c.position), c.image) << c.position;
        EXPECT_EQ(track->GetKeyframeCount(), static_cast<int32_t>(c.keys.size()));
        GC_RemoveRoot(track);
    }
}

TEST_F(SequenceStoreTest, StampsMoveUpFromKeyframesToTheirStore)
{
    const uint32_t before = Sequence_GetChangeCounter();
    auto* store = new FramesStore();
    GC_AddRoot(store);
    // A new store takes the counter's current value, and then the counter moves on: with 7 before,
    // the stamp is 7 and the counter 8.
    EXPECT_EQ(store->modifiedStamp, before);
    EXPECT_EQ(Sequence_GetChangeCounter(), before + 1);
    const uint32_t stamp = store->modifiedStamp;
    // The comparison is strict, so a reader that keeps the stamp it last saw isn't told of the
    // same change twice.
    EXPECT_FALSE(store->IsModifiedSince(stamp));
    Add(store, {0.0f, 1.0f, false, 0});
    EXPECT_TRUE(store->IsModifiedSince(stamp));
    // A change below the store reaches it when it is next asked.
    const uint32_t afterAdd = store->modifiedStamp;
    KeyframeBase* keyframe = store->KeyframeAt(0);
    keyframe->MarkModified();
    EXPECT_TRUE(store->IsModifiedSince(afterAdd));
    // The stamps are equal because of the call above; the store's field read without asking first
    // could still be the older stamp.
    EXPECT_EQ(store->modifiedStamp, keyframe->modifiedStamp);
    GC_RemoveRoot(store);
}

TEST_F(SequenceStoreTest, LinkedTracksReadTheStoreAtTheChainsEnd)
{
    auto* sequence = new CSequence();
    GC_AddRoot(sequence);
    auto* source = new CSequenceSpriteFramesTrack();
    auto* linked = new CSequenceSpriteFramesTrack();
    auto* selfLinked = new CSequenceSpriteFramesTrack();
    auto* group = new CSequenceBaseTrack(SEQUENCE_TRACK_GROUP);
    for (CSequenceBaseTrack* track : std::vector<CSequenceBaseTrack*>{source, linked, selfLinked, group}) {
        sequence->AddTrack(track, false);
    }
    Add(source->FramesStore(), {0.0f, 1.0f, false, 0});
    Add(source->FramesStore(), {1.0f, 1.0f, false, 1});
    // A link is a tag holding the id of another track, so it can name a track that doesn't exist
    // yet.
    auto link = [](CSequenceBaseTrack* from, int32_t id) {
        auto* tag = new TrackTag();
        tag->linkedId = id;
        from->AddTag(tag);
    };
    link(linked, source->id);
    link(selfLinked, selfLinked->id);
    link(group, source->id);
    EXPECT_EQ(linked->GetLinkedTrack(), source);
    EXPECT_EQ(linked->ResolveKeyframeStore(), source->store);
    EXPECT_EQ(linked->GetKeyframeCount(), 2);
    EXPECT_EQ(linked->FramesStore(), source->FramesStore());
    // A link to itself ends; a track without keys reads through its link.
    EXPECT_EQ(selfLinked->GetKeyframeCount(), 0);
    EXPECT_EQ(group->GetKeyframeCount(), 2);
    // An id not known yet is looked up again later.
    auto* early = new CSequenceSpriteFramesTrack();
    sequence->AddTrack(early, false);
    // Ids rise by one with each track made: if early has 12, the link names 13, which late then
    // gets. No other track may be made in between. The null result before and the hit after show
    // that a failed lookup isn't remembered.
    link(early, early->id + 1);
    EXPECT_EQ(early->GetLinkedTrack(), nullptr);
    auto* late = new CSequenceSpriteFramesTrack();
    sequence->AddTrack(late, false);
    EXPECT_EQ(early->GetLinkedTrack(), late);
    GC_RemoveRoot(sequence);
}

TEST_F(SequenceStoreTest, TracksMoveBetweenListsAndOnlyTrackHoldersAreAccepted)
{
    auto* a = new CSequence();
    auto* b = new CSequence();
    GC_AddRoot(a);
    GC_AddRoot(b);
    auto* first = new CSequenceSpriteFramesTrack();
    auto* second = new CSequenceBaseTrack(SEQUENCE_TRACK_GROUP);
    auto* third = new CSequenceBaseTrack(SEQUENCE_TRACK_GROUP);
    a->AddTrack(first, false);
    a->AddTrack(second, false);
    // The flag chooses the end of the list: true puts a track in front, false behind. That makes
    // the order third, first, second.
    a->AddTrack(third, true);
    auto order = [](const CSequence* s) {
        std::vector<CSequenceBaseTrack*> tracks;
        for (CSequenceBaseTrack* t = s->firstTrack; t != nullptr; t = t->next) {
            tracks.push_back(t);
        }
        return tracks;
    };
    EXPECT_EQ(order(a), (std::vector<CSequenceBaseTrack*>{third, first, second}));
    // A track is in one list at a time: adding it to b takes it out of a, and its neighbours third
    // and second are joined in both directions.
    b->AddTrack(first, false);
    EXPECT_EQ(order(a), (std::vector<CSequenceBaseTrack*>{third, second}));
    EXPECT_EQ(a->lastTrack, second);
    EXPECT_EQ(second->previous, third);
    EXPECT_EQ(order(b), (std::vector<CSequenceBaseTrack*>{first}));
    EXPECT_EQ(first->parent, b);

    ScriptErrorCapture errors;
    // AddTrack inspects the parent the track already has, not just the new one. A keyframe store
    // is no holder of tracks, so the call raises an error.
    second->parent = b->messageEventKeyframes;
    a->AddTrack(second, false);
    EXPECT_EQ(errors.LastError(), "Sequence track has invalid parent");
    second->parent = a;
    GC_RemoveRoot(a);
    GC_RemoveRoot(b);
}

TEST_F(SequenceStoreTest, ARootedSequenceKeepsEverythingBelowItAndLeavesWhenLetGo)
{
    auto* sequence = new CSequence();
    GC_AddRoot(sequence);
    auto* group = new CSequenceBaseTrack(SEQUENCE_TRACK_GROUP);
    auto* frames = new CSequenceSpriteFramesTrack();
    group->AddSubTrackAtFront(frames);
    sequence->AddTrack(group, false);
    Add(frames->FramesStore(), {0.0f, 1.0f, false, 4});
    auto* message = new CMessageEventKey();
    // The null entry checks that an event without text stays null instead of turning into an empty
    // string.
    const char* texts[] = {"hit", nullptr};
    ASSERT_TRUE(message->SetEvents(texts, 2));
    auto* channels = new CKeyFrameStore<CMessageEventKey>::ChannelMap(kKeyframeChannelMapCapacity);
    channels->Insert(0, message);
    ASSERT_TRUE(sequence->messageEventKeyframes->AddKeyframe(0.0f, 0.0f, false, false, channels));
    Keyframe<CSpriteFramesTrackKey>* keyframe = frames->FramesStore()->At(0);
    CSpriteFramesTrackKey* key = keyframe->GetFirstChannel();
    // The id is saved now because the track must not be read once it has been collected.
    const int32_t frameId = frames->id;

    // The sequence is the only root set here, so the objects checked below survive by being
    // reached from it: through the group to the frames track, its store, keyframe and key, and
    // through the message event store to the message.
    Collect();
    for (const KVObjectBase* object : std::vector<const KVObjectBase*>{
             sequence, group, frames, frames->store, keyframe, key, sequence->messageEventKeyframes, message}) {
        EXPECT_TRUE(Alive(object));
    }
    EXPECT_EQ(SequenceTrack_FindById(frameId), frames);
    EXPECT_STREQ(message->events[0], "hit");
    EXPECT_EQ(message->events[1], nullptr);
    EXPECT_EQ(key->imageIndex, 4);

    GC_RemoveRoot(sequence);
    Collect();
    EXPECT_FALSE(Alive(sequence));
    EXPECT_FALSE(Alive(frames));
    // Finding a track by id doesn't keep it alive, and the id stops resolving once the track is
    // collected.
    EXPECT_EQ(SequenceTrack_FindById(frameId), nullptr);
}

// A store of keyframes at the given frames and lengths, held as a root until the test ends.
FramesStore* StoreOf(const std::vector<std::pair<float, float>>& keys)
{
    auto* store = new FramesStore();
    GC_AddRoot(store);
    for (const auto& [frame, length] : keys) {
        Add(store, {frame, length, false, 0});
    }
    // The root goes along with the result, so the caller has to remove it when done.
    return store;
}

TEST_F(SequenceStoreTest, TheKeysTheHeadPassesInOneInterval)
{
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> keys;
        float a, b, direction;
        bool include;
        float boundary;
        bool found;
        int32_t first, last;
    };
    const std::vector<std::pair<float, float>> three = {{0, 0}, {10, 0}, {20, 0}};
    // Going up from 10 to 20, the key at the start counts and the one at the end doesn't, leaving
    // key 1. With include set and the end at the boundary of 20, the end counts too: keys 1 to 2.
    // Going down, first is the higher index: from 10 to 0 with include, the range is 1 to 0.
    const Case cases[] = {
        {"up, open at the far end", three, 10, 20, 1, false, 60, true, 1, 1},
        {"up, closed at the sequence end", three, 10, 20, 1, true, 20, true, 1, 2},
        {"down, open at the near end", three, 20, 10, -1, false, 60, true, 2, 2},
        {"down to the start, open", {{0, 0}, {10, 0}}, 10, 0, -1, false, 60, true, 1, 1},
        {"down to the start, closed", {{0, 0}, {10, 0}}, 10, 0, -1, true, 60, true, 1, 0},
        {"only the key at or before the start covers it", {{0, 100}, {10, 1}}, 50, 60, 1, false, 200, false, -1, -1},
        {"a key with length reaches into the interval", {{0, 5}}, 3, 4, 1, false, 60, true, 0, 0},
        {"wholly before the first key", three, -5, -1, 1, false, 60, false, -1, -1},
        {"an empty store", {}, 0, 10, 1, false, 60, false, -1, -1},
    };
    // Of the keys before the interval, only the nearest is asked whether it reaches in. With keys
    // at 0 and 10 of lengths 100 and 1, the nearest to 50 ends at 11, so nothing is found although
    // the earlier one runs to 100.
    for (const Case& c : cases) {
        FramesStore* store = StoreOf(c.keys);
        int32_t first = -1;
        int32_t last = -1;
        EXPECT_EQ(KeyframeStore_FindRange(store, c.a, c.b, &first, &last, c.direction, c.include, c.boundary), c.found)
            << c.what;
        // The indexes are compared only on success; the -1 entries of the failing cases are not
        // checked.
        if (c.found) {
            EXPECT_EQ(first, c.first) << c.what;
            EXPECT_EQ(last, c.last) << c.what;
        }
        GC_RemoveRoot(store);
    }
}

TEST_F(SequenceStoreTest, LoopModesSplitTheSearchAtTheEnds)
{
    struct Case {
        const char* what;
        int32_t mode;
        float rate, start, end, direction;
        bool include, wrapped, found;
        // Entry 0 is the part before the wrap or bounce, entry 1 the part after it; -1 marks a
        // part without keys. Looping from 55 to 5 passes 55 and 58, indexes 2 to 3, then 0 and 2,
        // indexes 0 to 1. With include, the key at 60 joins and entry 0 becomes 2 to 4.
        int32_t first[2], last[2];
    };
    // Keys at 0, 2, 55, 58 and 60 of a sequence of length 60.
    const Case cases[] = {
        {"once", 0, 1, 1, 56, 1, false, false, true, {1, -1}, {2, -1}},
        {"loop wrapped past the end", 1, 1, 55, 5, 1, false, true, true, {2, 0}, {3, 1}},
        {"loop wrapped, the end closed", 1, 1, 55, 5, 1, true, true, true, {2, 0}, {4, 1}},
        {"loop from exactly the end", 1, 1, 60, 5, 1, true, true, true, {-1, 0}, {-1, 1}},
        {"loop down past the start, the start open", 1, 1, 1, 57, -1, false, true, true, {-1, 4}, {-1, 3}},
        {"ping-pong short move is a bounce", 2, 1, 0.25f, 0.75f, 1, false, false, true, {-1, 0}, {-1, 0}},
        {"ping-pong plain move", 2, 1, 1, 3, 1, false, false, true, {1, -1}, {1, -1}},
        {"ping-pong bounced at the end", 2, 1, 59, 57, -1, false, true, true, {-1, 4}, {-1, 3}},
        {"another mode", 3, 1, 0, 60, 1, true, false, false, {-1, -1}, {-1, -1}},
    };
    FramesStore* store = StoreOf({{0, 0}, {2, 0}, {55, 0}, {58, 0}, {60, 0}});
    // Looping down from 1 to 57, the key at 0 isn't counted because the start is open, so entry 0
    // is -1; then 60 and 58 are passed, written 4 to 3. The ping-pong move from 0.25 to 0.75
    // covers 0.5 at a rate of 1 and is treated as a bounce: the key at 0 turns up in entry 1
    // though wrapped is false.
    for (const Case& c : cases) {
        // The 7s expose an entry that wasn't written: FindKeysInRange has to store -1 itself for a
        // range without keys, even when it returns false.
        int32_t first[2] = {7, 7};
        int32_t last[2] = {7, 7};
        EXPECT_EQ(store->FindKeysInRange(c.mode, c.rate, 60, c.start, c.end, c.direction, first, last, c.include,
                                         c.wrapped),
                  c.found)
            << c.what;
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(first[k], c.first[k]) << c.what << " range " << k;
            EXPECT_EQ(last[k], c.last[k]) << c.what << " range " << k;
        }
    }
    GC_RemoveRoot(store);
}

}  // namespace
