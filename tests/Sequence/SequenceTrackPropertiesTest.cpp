// Track, keyframe-store and keyframe properties read and written from byte code: names and parameter numbers, tags, sub-track lists with their cycles and neighbours, clip-mask parts, linked keyframes, channels, refusals, and what the collector keeps.
#include "SequencePropertyTestSupport.h"

#include "Files/Code/Script.h"
#include "Files/Sequence/CColorTrackKey.h"
#include "Files/Sequence/CRealTrackKey.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceClipMaskTrack.h"
#include "Files/Sequence/CSequenceColorTrack.h"
#include "Files/Sequence/CSequenceGraphicTrack.h"
#include "Files/Sequence/CSequenceRealTrack.h"
#include "Files/Sequence/SequenceTable.h"
#include "Files/Sequence/TrackTag.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/CollectorTestSupport.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/PropertyAccess.h"
#include "Harness/PropertyScript.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Builds the expected text for a refused index: IndexError("tracks", 2) starts "Array index 2
// passed to tracks property", and kIndexError supplies the rest.
std::string IndexError(const char* property, int32_t index)
{
    return "Array index " + std::to_string(index) + " passed to " + property + " property" + kIndexError;
}

// Walks the links themselves instead of reading the property, so it shows what a write really left
// behind. It follows only `next`; `previous`, `parent` and `lastSubTrack` need checks of their
// own, and a ring of `next` links would keep it from returning.
std::vector<KVObjectBase*> SubTracks(const CSequenceBaseTrack* track)
{
    std::vector<KVObjectBase*> tracks;
    for (CSequenceBaseTrack* sub = track->firstSubTrack; sub != nullptr; sub = sub->next) {
        tracks.push_back(sub);
    }
    return tracks;
}

// The objects of an array value (null entries for values that are no object); the value is freed.
std::vector<KVObjectBase*> Objects(RValue value)
{
    std::vector<KVObjectBase*> objects;
    // A value that is no array gives an empty vector, so a failed read shows up as a mismatch in
    // the caller's comparison.
    if (value.Kind() == KIND_ARRAY && value.arr != nullptr) {
        for (int32_t i = 0; i < RefArray_Length(value.arr); ++i) {
            const RValue* entry = RefArray_ElementAt(value.arr, i);
            objects.push_back(entry->Kind() == KIND_OBJECT ? entry->obj : nullptr);
        }
    }
    // The pointers returned do not keep their objects alive; callers compare them while something
    // else holds the objects.
    RValue_Free(&value);
    return objects;
}

// A keyframe of real keys on the channels given (key data of that class, its channel set).
Keyframe<CRealTrackKey>* RealKeyframe(const std::vector<int32_t>& channels, std::vector<CRealTrackKey*>* keys = nullptr)
{
    // The keyframe comes back unrooted. A caller that runs a collection must first root it or
    // write it into a store that is reachable.
    auto* keyframe = new Keyframe<CRealTrackKey>();
    for (int32_t channel : channels) {
        auto* key = new CRealTrackKey();
        key->channel = channel;
        // The channel is stored twice, in the key and as the map's key, and the two have to agree.
        keyframe->channels->Insert(channel, key);
        if (keys != nullptr) {
            // Kept in the order given, not in channel order: for channels {3, 0, 1}, the first
            // entry is the key of channel 3.
            keys->push_back(key);
        }
    }
    return keyframe;
}

// Byte code on the main thread's collector, which only a test's own collections run.
class SequenceTrackPropertiesTest : public SequencePropertyTest {
protected:
    // Rooted, so a track that a write takes out of every list can still be inspected afterwards.
    // Tests that want a track collected create it with a bare `new`.
    CSequenceBaseTrack* Group() { return Rooted(new CSequenceBaseTrack(SEQUENCE_TRACK_GROUP)); }
};

TEST_F(SequenceTrackPropertiesTest, NamesGiveTheirParameterNumbersAndReadOnlyScalarsRefuseWrites)
{
    ScriptErrorCapture errors;
    CSequenceBaseTrack* track = Rooted(new CSequenceRealTrack());
    struct NameCase {
        const char* name;
        int32_t subType;
    };
    // The mixed spellings show that the lookup ignores case. An empty name gives 0, the same
    // number as "positionx", so 0 alone does not prove that a name was recognised.
    const NameCase names[] = {
        {"Position", 14}, {"image_angle", 8}, {"positionx", 0}, {"IMAGE_BLEND", 10}, {"texteffect_GLOWEND", 27},
        {"textEffect_shadowOffset", 32}, {"audioEffect_tremolo", 45}, {"line_spacing", 22}, {"", 0},
    };
    for (const NameCase& c : names) {
        // One track takes all the names in turn, so each write has to replace the number left by
        // the name before: 14, then 8, then 0. The name itself reads back in the case it was
        // written.
        PropertyScript_Write(track, "name", RowArg_Text(c.name));
        EXPECT_EQ(PropertyScript_Number(track, "subType"), c.subType) << c.name;
        RValue name = PropertyScript_Read(track, "name");
        EXPECT_STREQ(RValue_StringText(&name), c.name);
        RValue_Free(&name);
    }
    EXPECT_EQ(PropertyScript_Number(track, "type"), SEQUENCE_TRACK_REAL);

    // The fraction is cut off, not rounded: 5.9 is stored as 5, where rounding would give 6.
    PropertyScript_Write(track, "traits", RValue_MakeReal(5.9));
    RValue traits = PropertyScript_Read(track, "traits");
    EXPECT_EQ(traits.Kind(), KIND_INT32) << "traits read as a 32-bit integer";
    EXPECT_EQ(traits.i32, 5);
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{});

    for (const char* readOnly : {"type", "subType", "linked", "linkedTrack"}) {
        // Without this, a write refused silently would pass on the message left by the property
        // before it.
        errors.Clear();
        PropertyScript_Write(track, readOnly, RValue_MakeReal(3));
        EXPECT_EQ(errors.LastError(), "Unable to set property") << readOnly;
    }
    EXPECT_EQ(track->type, SEQUENCE_TRACK_REAL);
    errors.Clear();
    // An index on a scalar property is refused before anything is stored, so traits keeps 5 and
    // does not become 1.
    PropertyScript_Write(track, "traits", RValue_MakeReal(1), 0);
    EXPECT_EQ(errors.LastError(), "trying to index a property which is not an array");
    EXPECT_EQ(track->traits, 5);
}

TEST_F(SequenceTrackPropertiesTest, InterpolationTakesOnlyItsTwoModesOnEachParameterTrack)
{
    ConsoleCapture console(&DebugConsole);
    // Both tracks are cast to their common base because the braced list needs a single element
    // type; the same cases then run on each class.
    for (CSequenceParameterTrack* track : {static_cast<CSequenceParameterTrack*>(Rooted(new CSequenceRealTrack())),
                                           static_cast<CSequenceParameterTrack*>(Rooted(new CSequenceColorTrack()))}) {
        struct Case {
            RValue value;
            int32_t stored;
            const char* warning;
        };
        // The order matters, since a refused value must leave the one stored before it: 2 leaves
        // the 1 from the first case, and -1 leaves the 0 that came from the text "0".
        Case cases[] = {
            {RValue_MakeReal(1), 1, ""},
            {RValue_MakeReal(2), 1, "Trying to set interpolation property of track to out-of-bounds value 2.000000\n"},
            {RowArg_Text("0"), 0, ""},
            {RValue_MakeReal(-1), 0, "Trying to set interpolation property of track to out-of-bounds value -1.000000\n"},
        };
        for (Case& c : cases) {
            console.Clear();
            PropertyScript_Write(track, "interpolation", c.value);
            EXPECT_EQ(track->interpolation, c.stored);
            // A value out of range gives a console warning that shows the number with six
            // decimals; an accepted one prints nothing.
            EXPECT_EQ(console.Text(), c.warning);
        }
        EXPECT_EQ(PropertyScript_Number(track, "interpolation"), 0.0);
    }
}

// Both properties are the inverse of a tag: writing false adds the tag and writing true removes
// it. The map is created when the first tag is needed, so code reading `tags` has to expect null.
TEST_F(SequenceTrackPropertiesTest, VisibleAndEnabledAddOneTagAndRemoveItWithTheirMapMadeOnlyByAChange)
{
    CSequenceBaseTrack* track = Group();
    PropertyScript_Write(track, "visible", RValue_MakeReal(1));
    EXPECT_EQ(track->tags, nullptr) << "showing a visible track makes no tag map";
    PropertyScript_Write(track, "visible", RValue_MakeBool(false));
    PropertyScript_Write(track, "visible", RValue_MakeBool(false));
    // An ASSERT, because the next check dereferences the map.
    ASSERT_NE(track->tags, nullptr);
    EXPECT_EQ(track->tags->GetCount(), 1) << "hidden twice, one tag";
    EXPECT_EQ(PropertyScript_Number(track, "visible"), 0.0);

    struct Case {
        RValue value;
        bool enabled;
    };
    // The value is not simply tested against zero: 0.4 counts as false, while 7 and the text "1"
    // count as true. False and true alternate, so every write here is a real change.
    Case cases[] = {{RValue_MakeReal(0.4), false},
                    {RowArg_Text("1"), true},
                    {RValue_MakeReal(0), false},
                    {RValue_MakeReal(7), true}};
    for (Case& c : cases) {
        PropertyScript_Write(track, "enabled", c.value);
        EXPECT_EQ(track->IsEnabled(), c.enabled);
        EXPECT_EQ(PropertyScript_Number(track, "enabled"), c.enabled ? 1.0 : 0.0);
    }
    EXPECT_FALSE(track->IsVisible()) << "enabling leaves the invisible tag";
    PropertyScript_Write(track, "visible", RValue_MakeReal(1));
    EXPECT_TRUE(track->IsVisible());
    // By now the disabled tag has gone too, so removing the invisible one leaves none. The emptied
    // map stays in place and is not set back to null.
    EXPECT_EQ(track->tags->GetCount(), 0) << "the tag is removed (and deleted with it)";
}

// A track stands in one list at a time, so writing it somewhere takes it out of wherever it was,
// be that another place in the same list or a sequence.
TEST_F(SequenceTrackPropertiesTest, SubTracksAreWrittenWholeAndByEntryAndLeaveTheirFormerHolders)
{
    CSequenceBaseTrack* holder = Group();
    CSequenceBaseTrack* a = Group();
    CSequenceBaseTrack* b = Group();
    CSequenceBaseTrack* c = Group();
    CSequenceBaseTrack* d = Group();
    PropertyScript_Write(holder, "tracks", Property_ArrayOf({a, b, c}));
    EXPECT_EQ(SubTracks(holder), (std::vector<KVObjectBase*>{a, b, c}));
    EXPECT_EQ(Objects(PropertyScript_Read(holder, "tracks")), (std::vector<KVObjectBase*>{a, b, c}));
    EXPECT_EQ(PropertyScript_Object(holder, "tracks", 2), c);
    EXPECT_EQ(a->parent, holder);

    // Entry writes: in place, appended, a neighbour moved onto its neighbour's place, a track from
    // another holder.
    struct Step {
        CSequenceBaseTrack* track;
        int32_t index;
        std::vector<KVObjectBase*> list;
        const char* what;
    };
    CSequence* sequence = Rooted(new CSequence());
    // Puts d into a sequence first, so that the append below has a former holder to take it from.
    sequence->AddTrack(d, false);
    // The steps build on each other, each starting from the list the one before left. In the
    // third, b goes to entry 0 of {a, b, c, d}: a drops out and b's old place closes up, giving
    // {b, c, d}.
    const Step steps[] = {
        {b, 1, {a, b, c}, "a track written where it stands"},
        {d, 3, {a, b, c, d}, "the entry after the last appends (d leaves its sequence)"},
        {b, 0, {b, c, d}, "b replaces a, its left neighbour"},
        {b, 1, {b, d}, "b replaces c, its right neighbour, taking c's neighbours"},
        {d, 0, {d}, "d replaces b beside it"},
        {a, 0, {a}, "a replaces the only track"},
    };
    for (const Step& step : steps) {
        PropertyScript_Write(holder, "tracks", RowArg_Object(step.track), step.index);
        EXPECT_EQ(SubTracks(holder), step.list) << step.what;
        // Reading back() is valid because no step leaves the list empty.
        EXPECT_EQ(holder->lastSubTrack, step.list.back()) << step.what;
        for (size_t k = 0; k < step.list.size(); ++k) {
            auto* track = static_cast<CSequenceBaseTrack*>(step.list[k]);
            EXPECT_EQ(track->parent, holder) << step.what;
            // SubTracks has already checked the forward links; this checks the backward ones, with
            // null expected at the head.
            EXPECT_EQ(track->previous, k == 0 ? nullptr : step.list[k - 1]) << step.what;
            // While b stands right after a, a->next is b. Copying a's links to b without first
            // taking b out would make b its own successor, and a walk over the list would never
            // end.
            EXPECT_NE(track->next, track) << step.what << ": never linked to itself";
        }
    }
    EXPECT_EQ(sequence->firstTrack, nullptr) << "d left the sequence";
    // A replaced track keeps no link to its old list, so it can be written somewhere else, as d
    // and b are just below.
    for (CSequenceBaseTrack* replaced : {b, c, d}) {
        EXPECT_EQ(replaced->parent, nullptr);
        EXPECT_EQ(replaced->next, nullptr);
        EXPECT_EQ(replaced->previous, nullptr);
    }

    // Entries are added one after another, and adding a again moves it: a, then a d, then d a,
    // then d a b. Four entries leave three tracks.
    PropertyScript_Write(holder, "tracks", Property_ArrayOf({a, d, a, b}));
    EXPECT_EQ(SubTracks(holder), (std::vector<KVObjectBase*>{d, a, b})) << "a track given twice ends where given last";
    sequence->AddTrack(c, false);
    // Index 3 equals the list's length, so this appends; it is the highest index a write accepts.
    PropertyScript_Write(holder, "tracks", RowArg_Object(c), 3);
    EXPECT_EQ(SubTracks(holder), (std::vector<KVObjectBase*>{d, a, b, c}));
    EXPECT_EQ(sequence->firstTrack, nullptr) << "a sequence's track moves into a track";
}

TEST_F(SequenceTrackPropertiesTest, AWriteThatWouldMakeATrackItsOwnAncestorIsRefusedAndChangesNothing)
{
    CSequenceBaseTrack* top = Group();
    CSequenceBaseTrack* middle = Group();
    CSequenceBaseTrack* bottom = Group();
    CSequenceBaseTrack* other = Group();
    // Builds the chain top, middle, bottom, other. Each case below tries to put a track under
    // itself or under something it already holds.
    top->AddSubTrack(middle, false);
    middle->AddSubTrack(bottom, false);
    bottom->AddSubTrack(other, false);
    ScriptErrorCapture errors;
    struct Case {
        CSequenceBaseTrack* holder;
        RValue value;
        int32_t index;
        const char* what;
    };
    // The second case has a valid first entry and still changes nothing, so a whole list is
    // checked before any link moves. In the third, index 1 is bottom's append position, so the
    // refusal comes from the ancestry and not from the index.
    Case cases[] = {
        {bottom, RowArg_Object(bottom), 0, "a track into itself by entry"},
        {bottom, Property_ArrayOf({other, bottom}), ARRAY_NO_INDEX, "a track into itself in a whole list"},
        {bottom, RowArg_Object(top), 1, "the top of the chain under its bottom"},
        {middle, Property_ArrayOf({top}), ARRAY_NO_INDEX, "a holder's holder into its list"},
        {bottom, RowArg_Object(middle), 0, "a track's holder replacing its sub-track"},
    };
    for (Case& c : cases) {
        errors.Clear();
        PropertyScript_Write(c.holder, "tracks", c.value, c.index);
        EXPECT_EQ(errors.LastError(), "Sequence track has invalid parent") << c.what;
        // The whole chain is compared after every case, so each one starts from the same state and
        // their order does not matter.
        EXPECT_EQ(SubTracks(top), std::vector<KVObjectBase*>{middle}) << c.what;
        EXPECT_EQ(SubTracks(middle), std::vector<KVObjectBase*>{bottom}) << c.what;
        EXPECT_EQ(SubTracks(bottom), std::vector<KVObjectBase*>{other}) << c.what;
        EXPECT_EQ(top->parent, nullptr) << c.what;
    }
    // A track whose holder is no sequence or track cannot move either.
    KVObjectBase* stranger = Rooted(new CRealTrackKey());
    // Set by hand to a key. Moving a track means unlinking it from its holder's list, and a holder
    // of this kind has none. Index 1 is a valid append position on top, which leaves the parent as
    // the only reason to refuse.
    other->parent = stranger;
    errors.Clear();
    PropertyScript_Write(top, "tracks", RowArg_Object(other), 1);
    EXPECT_EQ(errors.LastError(), "Sequence track has invalid parent");
    EXPECT_EQ(SubTracks(top), std::vector<KVObjectBase*>{middle});
    // `other` is still in bottom's list, so its parent is put back to match before the refusals
    // below use it.
    other->parent = bottom;

    struct Refusal {
        RValue value;
        int32_t index;
        std::string error;
    };
    // With one sub-track, 0 replaces and 1 appends, so 2 is the first index too high. In the first
    // case, `other` is a valid track but must not be moved when the entry after it fails.
    Refusal refusals[] = {
        {Property_ArrayOf({other, stranger}), ARRAY_NO_INDEX, "Entry 1 in array passed to tracks property is not a track"},
        {RowArg_Object(stranger), 0, "Parameter passed to tracks property is not a track"},
        {RowArg_Object(other), 2, IndexError("tracks", 2)},
        {RowArg_Object(other), -1, IndexError("tracks", -1)},
    };
    for (Refusal& r : refusals) {
        errors.Clear();
        PropertyScript_Write(top, "tracks", r.value, r.index);
        EXPECT_EQ(errors.LastError(), r.error);
        EXPECT_EQ(SubTracks(top), std::vector<KVObjectBase*>{middle});
    }
    errors.Clear();
    PropertyScript_Write(top, "tracks", RValue_MakeReal(5));
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{}) << "a value that is no array is ignored";
    // Reading is stricter than writing: index 1 would append on a write, but on a read it is past
    // the single element.
    RValue missing = PropertyScript_Read(top, "tracks", 1);
    RValue_Free(&missing);
    EXPECT_EQ(FirstError(errors), "trying to access index 1 from an array with 1 elements");
}

TEST_F(SequenceTrackPropertiesTest, AClipMaskTrackTakesItsMaskAndSubjectFirstOrInTheirPlace)
{
    CSequenceBaseTrack* clip = Rooted(new CSequenceClipMaskTrack());
    CSequenceBaseTrack* mask = Rooted(new CSequenceBaseTrack(SEQUENCE_TRACK_CLIP_MASK_MASK));
    CSequenceBaseTrack* newMask = Rooted(new CSequenceBaseTrack(SEQUENCE_TRACK_CLIP_MASK_MASK));
    CSequenceBaseTrack* subject = Rooted(new CSequenceBaseTrack(SEQUENCE_TRACK_CLIP_MASK_SUBJECT));
    CSequenceBaseTrack* later = Group();
    // A missing part reads as the number -1, so a script has to test for that before using the
    // result as a track.
    EXPECT_EQ(PropertyScript_Number(clip, "mask"), -1.0) << "no mask yet";
    // The subject is written before the mask on purpose: the mask must still end up in front of
    // it, which a plain append would not do.
    PropertyScript_Write(clip, "subject", RowArg_Object(subject));
    PropertyScript_Write(clip, "mask", RowArg_Object(mask));
    EXPECT_EQ(SubTracks(clip), (std::vector<KVObjectBase*>{mask, subject})) << "a first mask goes first";
    EXPECT_EQ(PropertyScript_Object(clip, "mask"), mask);
    EXPECT_EQ(PropertyScript_Object(clip, "subject"), subject);

    PropertyScript_Write(clip, "mask", RowArg_Object(newMask));
    EXPECT_EQ(SubTracks(clip), (std::vector<KVObjectBase*>{newMask, subject})) << "the new mask takes the old one's place";
    EXPECT_EQ(mask->parent, nullptr);
    EXPECT_EQ(clip->lastSubTrack, subject);
    // Index 2 is one past the mask and the subject, so an ordinary track can follow them through
    // the general list property.
    PropertyScript_Write(clip, "tracks", RowArg_Object(later), 2);
    EXPECT_EQ(SubTracks(clip), (std::vector<KVObjectBase*>{newMask, subject, later})) << "an append lands after subject";
    // Here the old and the new mask are the same track. Handling it as a replacement must not drop
    // it or move it behind the subject.
    PropertyScript_Write(clip, "mask", RowArg_Object(newMask));
    EXPECT_EQ(SubTracks(clip), (std::vector<KVObjectBase*>{newMask, subject, later})) << "the mask in place stays";

    ScriptErrorCapture errors;
    struct Case {
        const char* part;
        KVObjectBase* value;
        const char* error;
    };
    // The old mask was unlinked above, so it can hold the clip. It still has the right type for a
    // mask but is now the clip's parent, which only the ancestry check can catch.
    mask->AddSubTrack(clip, false);  // the old mask now holds the clip-mask track
    // The first three values fail on their track type, even those already in this clip's list. The
    // last passes the type check and is refused for the cycle it would make.
    const Case cases[] = {
        {"mask", subject, "Attempting to set mask track to an invalid value"},
        {"subject", newMask, "Attempting to set subject track to an invalid value"},
        {"mask", later, "Attempting to set mask track to an invalid value"},
        {"mask", mask, "Sequence track has invalid parent"},
    };
    for (const Case& c : cases) {
        errors.Clear();
        PropertyScript_Write(clip, c.part, RowArg_Object(c.value));
        EXPECT_EQ(errors.LastError(), c.error) << c.part;
        EXPECT_EQ(SubTracks(clip), (std::vector<KVObjectBase*>{newMask, subject, later})) << c.part;
    }
    errors.Clear();
    // A number is an error here, whereas the tracks property ignores a value that is no array when
    // no index is given.
    PropertyScript_Write(clip, "subject", RValue_MakeReal(3));
    EXPECT_EQ(errors.LastError(), "Attempting to set subject track to an invalid value");
}

TEST_F(SequenceTrackPropertiesTest, KeyframesActOnTheStoreTheTrackReadsAndOnlyOnKeyframesOfItsClass)
{
    auto* owner = Rooted(new CSequenceRealTrack());
    auto* linked = Rooted(new CSequenceRealTrack());
    auto* tag = new TrackTag();
    tag->type = TRACK_TAG_LINK;
    // The link goes by the owner's id and not by a pointer, so the track looks its owner up
    // through that id.
    tag->linkedId = owner->id;
    linked->AddTag(tag);
    // These keyframes are not rooted. That holds only because this test never runs a collection;
    // adding one would require rooting them first.
    Keyframe<CRealTrackKey>* first = RealKeyframe({0});
    Keyframe<CRealTrackKey>* second = RealKeyframe({0});
    auto* colour = new Keyframe<CColorTrackKey>();
    PropertyScript_Write(linked, "keyframes", Property_ArrayOf({second, first}));
    EXPECT_EQ(owner->KeyStore()->GetCount(), 2) << "a linked track writes the store it reads";
    EXPECT_EQ(owner->KeyStore()->KeyframeAt(0), second) << "kept in the order given";
    // KeyStore() gives a track's own store even when it is linked, so it stays empty here; only
    // the property follows the link to the owner.
    EXPECT_EQ(linked->KeyStore()->GetCount(), 0);
    EXPECT_EQ(Objects(PropertyScript_Read(linked, "keyframes")), (std::vector<KVObjectBase*>{second, first}));
    EXPECT_EQ(PropertyScript_Number(linked, "linked"), 1.0);
    EXPECT_EQ(PropertyScript_Object(linked, "linkedTrack"), owner);
    EXPECT_EQ(PropertyScript_Number(owner, "linkedTrack"), -1.0);

    // The store's own property reads the same keyframes and is replaced only whole.
    IKeyframeStore* store = owner->KeyStore();
    EXPECT_EQ(Objects(PropertyScript_Read(store, "keyframes")), (std::vector<KVObjectBase*>{second, first}));
    ScriptErrorCapture errors;
    // Entry 0 exists, so the refusal is about writing by index through the store and not about the
    // range. The same write through the track's property succeeds below.
    PropertyScript_Write(store, "keyframes", RowArg_Object(first), 0);
    EXPECT_EQ(errors.LastError(), "Can't currently set an individual element of the keyframes property");
    EXPECT_EQ(store->KeyframeAt(0), second);
    PropertyScript_Write(owner, "keyframes", RowArg_Object(first), 0);
    EXPECT_EQ(store->KeyframeAt(0), first) << "the track's property writes an entry of the same store";
    PropertyScript_Write(store, "keyframes", Property_ArrayOf({second}));
    EXPECT_EQ(store->GetCount(), 1);
    // The store was just cut down to {second}, so index 1 equals its count and the write appends.
    PropertyScript_Write(owner, "keyframes", RowArg_Object(first), 1);
    EXPECT_EQ(store->GetCount(), 2) << "the entry after the last appends";

    struct Case {
        KVObjectBase* target;
        RValue value;
        int32_t index;
        std::string error;
    };
    // The colour keyframe is a keyframe, but of another key class, and gets the same refusal as an
    // object that is none. With two keyframes stored, index 2 would append, so 3 is refused. A
    // group track has no store to write to.
    Case cases[] = {
        {owner, RowArg_Object(colour), 0, "Parameter passed to keyframes property is not a keyframe"},
        {owner, Property_ArrayOf({first, colour}), ARRAY_NO_INDEX,
         "Invalid value found in keyframe array passed to keyframes property"},
        {store, Property_ArrayOf({owner}), ARRAY_NO_INDEX, "Invalid value found in keyframe array passed to keyframes property"},
        {owner, RowArg_Object(first), 3, IndexError("keyframes", 3)},
        {Group(), Property_ArrayOf({first}), ARRAY_NO_INDEX, "Track data is corrupted"},
    };
    for (Case& c : cases) {
        errors.Clear();
        PropertyScript_Write(c.target, "keyframes", c.value, c.index);
        EXPECT_EQ(errors.LastError(), c.error);
        // The count stays 2 even for {first, colour}, whose first entry is valid, so the old
        // keyframes are not cleared before the whole array has been checked.
        EXPECT_EQ(store->GetCount(), 2);
    }
    // Reading a track without a store gives -1, while writing to it raises an error.
    EXPECT_EQ(PropertyScript_Number(Group(), "keyframes"), -1.0) << "a track without a store";
}

TEST_F(SequenceTrackPropertiesTest, KeyframeFieldsAndChannelsAreReadAndWrittenByChannel)
{
    std::vector<CRealTrackKey*> keys;
    // Channels are given out of order so that creation order and channel order differ: keys[0] is
    // on channel 3, keys[1] on 0 and keys[2] on 1.
    Keyframe<CRealTrackKey>* keyframe = Rooted(RealKeyframe({3, 0, 1}, &keys));
    struct Field {
        const char* name;
        RValue value;
        double read;
    };
    // A negative length is kept as written, while stretch reads back as 0 or 1, with 0.7 counting
    // as 1. It appears twice to show that it can also be cleared.
    Field fields[] = {
        {"frame", RValue_MakeReal(12.5), 12.5}, {"length", RValue_MakeReal(-3), -3},
        {"stretch", RValue_MakeReal(0.7), 1},   {"disabled", RowArg_Text("1"), 1},
        {"stretch", RValue_MakeReal(0), 0},
    };
    for (Field& f : fields) {
        PropertyScript_Write(keyframe, f.name, f.value);
        EXPECT_EQ(PropertyScript_Number(keyframe, f.name), f.read) << f.name;
    }
    EXPECT_EQ(Objects(PropertyScript_Read(keyframe, "channels")), (std::vector<KVObjectBase*>{keys[1], keys[2], keys[0]}))
        << "read in the order of their channels";
    // The index is a channel number, not a position: 3 finds a key although the array read above
    // has only entries 0 to 2.
    EXPECT_EQ(PropertyScript_Object(keyframe, "channels", 3), keys[0]);

    auto* replacement = Rooted(new CRealTrackKey());
    PropertyScript_Write(keyframe, "channels", RowArg_Object(replacement), 1);
    EXPECT_EQ(replacement->channel, 1) << "the key takes the channel it is written to";
    EXPECT_EQ(keyframe->FindChannel(1), replacement) << "and replaces the key there";
    EXPECT_EQ(keyframe->channels->GetCount(), 3);

    auto* a = Rooted(new CRealTrackKey());
    auto* b = Rooted(new CRealTrackKey());
    a->channel = b->channel = 0;
    // A whole write replaces every channel, so 1 and 3 are gone. Here each key's own channel
    // decides where it goes, unlike an entry write, where the index does; a and b both claim 0 and
    // b comes last.
    PropertyScript_Write(keyframe, "channels", Property_ArrayOf({a, b}));
    EXPECT_EQ(Objects(PropertyScript_Read(keyframe, "channels")), std::vector<KVObjectBase*>{b}) << "the later of a channel";

    auto* colourKey = Rooted(new CColorTrackKey());
    ScriptErrorCapture errors;
    struct Case {
        RValue value;
        int32_t index;
        const char* error;
    };
    // Channel 2 is free, so the first two cases also show that a refused write adds no channel. In
    // the last, a is a valid key for channel 0 but must not displace b when the entry after it
    // fails.
    Case cases[] = {
        {RowArg_Object(colourKey), 2, "Parameter passed to channels property is not a keyframe channel"},
        {RValue_MakeReal(1), 2, "Parameter passed to channels property is not a keyframe channel"},
        {Property_ArrayOf({a, colourKey}), ARRAY_NO_INDEX, "Entry 1 in array passed to channels property is not an keyframe channel"},
    };
    for (Case& c : cases) {
        errors.Clear();
        PropertyScript_Write(keyframe, "channels", c.value, c.index);
        EXPECT_EQ(errors.LastError(), c.error);
        EXPECT_EQ(Objects(PropertyScript_Read(keyframe, "channels")), std::vector<KVObjectBase*>{b});
    }
    errors.Clear();
    RValue missing = PropertyScript_Read(keyframe, "channels", 5);
    RValue_Free(&missing);
    EXPECT_EQ(FirstError(errors), "Channel with index 5 not found in keyframe");
    PropertyScript_Write(keyframe, "frame", RValue_MakeReal(1), 0);
    // The errors were not cleared after the missing channel, so this looks at the last one and not
    // the first.
    EXPECT_EQ(errors.LastError(), "trying to index a property which is not an array");
}

TEST_F(SequenceTrackPropertiesTest, WhatAWriteTakesOutIsCollectedOnceUnreferencedAndWhatItPutsInLives)
{
    ScriptErrorCapture errors;
    CSequenceBaseTrack* holder = Group();
    // Not rooted: only the holder's list keeps it alive, so taking it out of that list decides its
    // fate.
    auto* dropped = new CSequenceBaseTrack(SEQUENCE_TRACK_GROUP);
    holder->AddSubTrack(dropped, false);
    std::vector<CRealTrackKey*> keys;
    Keyframe<CRealTrackKey>* keyframe = RealKeyframe({0}, &keys);
    auto* owner = Rooted(new CSequenceRealTrack());
    PropertyScript_Write(owner, "keyframes", Property_ArrayOf({keyframe}));
    // Proves first that a list and a store keep their contents alive. Otherwise the losses checked
    // further down could have another cause than the writes.
    GCTest_CollectNow();
    ASSERT_TRUE(GCTest_IsAlive(dropped));
    ASSERT_TRUE(GCTest_IsAlive(keyframe)) << "the store keeps what was written into it";
    ASSERT_TRUE(GCTest_IsAlive(keys[0]));

    // Made after that collection: only the writes below make them reachable.
    auto* kept = new CSequenceBaseTrack(SEQUENCE_TRACK_GROUP);
    auto* newKey = new CRealTrackKey();
    // A whole write files a key under its own channel, so this has to be 0 for it to take the
    // place of keys[0].
    newKey->channel = 0;
    PropertyScript_Write(holder, "tracks", Property_ArrayOf({kept}));
    // No collection may run between creating the two objects and these writes. The keyframe is not
    // rooted either, but it is reachable through the store of the rooted owner.
    PropertyScript_Write(keyframe, "channels", Property_ArrayOf({newKey}));
    GCTest_CollectNow();
    // `dropped` and keys[0] are now only addresses to ask about; their objects are gone and must
    // not be read.
    EXPECT_FALSE(GCTest_IsAlive(dropped)) << "the track written out goes with the next collection";
    EXPECT_FALSE(GCTest_IsAlive(keys[0])) << "and so does the key data";
    EXPECT_TRUE(GCTest_IsAlive(kept));
    EXPECT_TRUE(GCTest_IsAlive(newKey));
    EXPECT_EQ(kept->parent, holder);
    EXPECT_EQ(keyframe->FindChannel(0), newKey);
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{});
}

}  // namespace
