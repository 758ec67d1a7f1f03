// The rollback state writer: the bytes of values, references and records, shared and self-holding structs, the sorted variable lists and the preference blob.
#include "GameStateTest.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CAnimCurveChannel.h"
#include "Files/Sequence/CCurvePoint.h"
#include "Harness/ScriptErrorCapture.h"
#include "multiplayer/RollbackGameState.h"

#include <gtest/gtest.h>

namespace {

// Pins down the exact bytes of a saved state. Single values go through Encode, whole rooms through
// Save, and both are compared with byte strings built by hand, so any change to the layout shows
// up here. The record tests rely on the section's order: a count word, then one record per managed
// instance, each with its variables sorted by id. RefIDs are counted across the whole section, so
// what an earlier instance wrote decides how a later one is written. The last tests cover the
// preference blob, which holds one value in a fixed space.
constexpr uint32_t kObjectTag = 0x01000000;
constexpr uint32_t kDsMapTag = 0x02000002;
constexpr uint32_t kParticleSystemTag = 0x04000004;
constexpr uint32_t kBufferTag = 0x08000001;
constexpr int32_t kNoone = -4;
// The record before its variable count, and the offsets in it the tests look at.
constexpr size_t kFixedRecord = ROLLBACK_INSTANCE_RECORD_BYTES - 4;
// Offsets count from the start of a record, and the section's four-byte count comes before the
// first one. Path values are put in after the word at 180, so these four offsets hold for every
// record, while kFixedRecord fits only a record without a path.
constexpr size_t kFlagsAt = 0;
constexpr size_t kBoxAt = 112;
constexpr size_t kPersistentAt = 128;
constexpr size_t kHasPathAt = 180;

// The range is cut to what is there after a failed check, so a section that is too short gives a
// failed comparison and no read past the end. For 10 bytes, a slice of 4 at offset 8 returns 2.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t at, size_t count)
{
    EXPECT_LE(at + count, bytes.size());
    at = std::min(at, bytes.size());
    count = std::min(count, bytes.size() - at);
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
}

// Copies the bytes out, since an offset in the record need not be aligned for T. If the value does
// not fit, the check fails and the result is zero.
template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t at)
{
    T value{};
    EXPECT_LE(at + sizeof value, bytes.size());
    if (at + sizeof value <= bytes.size()) {
        std::memcpy(&value, bytes.data() + at, sizeof value);
    }
    return value;
}

// Adds nothing to the fixture; it gives the writer's tests a suite name of their own.
class StateWriterTest : public GameStateTest {};

// The rows fix the form of each kind, and the room is laid out for the instance rows: player and
// bullet are managed and take positions 0 and 1, the wall is not managed, and the last bullet
// counts as destroyed.
TEST_F(StateWriterTest, ValuesAndReferencesAreWrittenByKind)
{
    CInstance* player = Make(kPlayerObject);
    CInstance* bullet = Make(kBulletObject);
    CInstance* wall = Make(kWallObject);
    CInstance* gone = Make(kBulletObject);
    gone->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    // Eight different bytes make a swapped or shortened pointer visible.
    RValue pointer = RValue_MakePtr(reinterpret_cast<void*>(uintptr_t{0x1122334455667788}));
    RValue self = RValue_MakeUndefined();
    RValue_SetObject(&self, Instance_AsObject(player));
    RValue other = RValue_MakeUndefined();
    RValue_SetObject(&other, Instance_AsObject(bullet));
    RValue abc = RValue_MakeUndefined();
    RValue_SetString(&abc, "abc");
    RValue noArray = RValue_MakeUndefined();
    // Only the kind is changed, so the value claims to be an array with nothing behind it. The
    // object below is made in the same way.
    noArray.kind = KIND_ARRAY;
    RValue noObject = RValue_MakeUndefined();
    noObject.kind = KIND_OBJECT;
    struct Case {
        const char* name;
        RValue value;
        std::vector<uint8_t> bytes;
    };
    // Many kind words are plain numbers here, so renumbering a kind would fail the test instead of
    // changing both sides at once. An object that is an instance is named by its id, or by -1 if
    // it is the self passed to Encode, while a reference to an instance becomes a position. A
    // reference to an instance outside the list is written as undefined.
    const Case cases[] = {
        {"the number 1.5", RValue_MakeReal(1.5), Bytes().U32(0).F64(1.5).bytes},
        {"the string abc", abc, {0x01, 0, 0, 0, 0x61, 0x62, 0x63, 0x00}},
        {"true", RValue_MakeBool(true), Bytes().U32(13).F64(1.0).bytes},
        {"an int32", RValue_MakeInt32(-7), Bytes().U32(7).S32(-7).bytes},
        {"an int64", RValue_MakeInt64(int64_t{1} << 40), Bytes().U32(10).Put(int64_t{1} << 40).bytes},
        {"a pointer", pointer, Bytes().U32(3).Put(uint64_t{0x1122334455667788}).bytes},
        {"undefined", RValue_MakeUndefined(), {0x05, 0, 0, 0}},
        {"null", RValue_MakeNull(), {0x0C, 0, 0, 0}},
        {"an array without a record", noArray, {0x02, 0, 0, 0, 0x03, 0, 0, 0, 0}},
        {"the null object", noObject, {0x06, 0, 0, 0, 0x01, 0, 0, 0}},
        {"the self instance", self, Bytes().U32(6).S32(0).S32(OBJECT_KIND_INSTANCE).S32(-1).S32(kPlayerObject).bytes},
        {"another instance, named by its id", other,
         Bytes().U32(6).S32(0).S32(OBJECT_KIND_INSTANCE).S32(bullet->id).S32(kBulletObject).bytes},
        {"a managed instance's reference: its position", RValue_MakeRef(INSTANCE_REF_TAG, bullet->id),
         Bytes().U32(15).U32(INSTANCE_REF_TAG).S32(1).bytes},
        {"an unmanaged instance's reference", RValue_MakeRef(INSTANCE_REF_TAG, wall->id), {0x05, 0, 0, 0}},
        {"a destroyed instance's reference", RValue_MakeRef(INSTANCE_REF_TAG, gone->id), {0x05, 0, 0, 0}},
        {"noone", RValue_MakeRef(INSTANCE_REF_TAG, kNoone), Bytes().U32(15).U32(INSTANCE_REF_TAG).S32(kNoone).bytes},
        {"an asset reference", RValue_MakeRef(kObjectTag, kWallObject),
         Bytes().U32(15).U32(kObjectTag).S32(kWallObject).bytes},
        {"a ds_map handle", RValue_MakeRef(kDsMapTag, 7), Bytes().U32(15).U32(kDsMapTag).S32(7).bytes},
        {"a particle system handle", RValue_MakeRef(kParticleSystemTag, 0),
         Bytes().U32(15).U32(kParticleSystemTag).S32(0).bytes},
        {"a buffer handle", RValue_MakeRef(kBufferTag, 3), Bytes().U32(15).U32(kBufferTag).S32(3).bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The player is passed as self in every row, though only the row for the self instance
        // depends on it.
        EXPECT_EQ(Encode(c.value, Instance_AsObject(player)), c.bytes);
    }
    RValue_Free(&abc);
    // The flag was set by hand and comes off again, so the fixture finds the instance as it was
    // made.
    gone->instanceFlags &= ~INSTANCE_FLAG_DESTROYED;
}

TEST_F(StateWriterTest, KindsWithoutAStoredFormRaiseAnErrorAfterTheirKindWord)
{
    struct Case {
        uint32_t kind;
        const char* error;
    };
    const Case cases[] = {
        {KIND_VEC3, "Can't serialize RValue with kind=4 (vec3)."},
        {KIND_ITERATOR, "Can't serialize RValue with kind=14 (iterator)."},
        {KIND_UNSET, "Can't serialize RValue with kind=16777215 (unknown)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ScriptErrorCapture errors;
        // The kind is forced onto an undefined value, as the writer must refuse by kind alone,
        // without looking at the contents.
        RValue value = RValue_MakeUndefined();
        value.kind = c.kind;
        // The kind word is already out when the error is raised, and nothing follows it. The
        // reader also takes just that word for such a kind, so the two stay in step.
        EXPECT_EQ(Encode(value), Bytes().U32(c.kind).bytes);
        EXPECT_EQ(errors.LastError(), c.error);
    }
}

TEST_F(StateWriterTest, AnEmptyRoomSavesTheCountZeroAndAnEmptyList)
{
    // The room does hold an instance, but an unmanaged one, so the section is a zero count and
    // nothing more.
    Make(kWallObject);
    const SavedSection section = Save();
    EXPECT_EQ(section.bytes, Bytes().S32(0).bytes);
    EXPECT_EQ(section.idList, Bytes().U32(0).bytes);
    EXPECT_EQ(section.count, 0u);
}

TEST_F(StateWriterTest, ARecordIs194BytesAnd246WithAPath)
{
    CInstance* plain = Make(kPlayerObject, 3.0f, 4.0f);
    CInstance* walker = Make(kBulletObject);
    // Setting a speed and a position is enough to make the record carry path values, even though
    // no path is assigned.
    walker->SetPathSpeed(2.0f);
    walker->SetPathPosition(0.25f);
    // Bits 10 and 15 belong to the room; a stale box is computed (no sprite: the position) first.
    plain->instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY | INSTANCE_FLAG_PERSISTENT;
    // A wrong left edge together with the dirty bit: a record that still says 100 would show that
    // the box was written before it was computed.
    plain->bbox[BOX_LEFT] = 100.0f;
    const SavedSection section = Save();
    // In numbers: 4 for the count, 194 for the plain record and 194 + 52 for the one with path
    // values, 444 bytes in all.
    ASSERT_EQ(section.bytes.size(), 4 + ROLLBACK_INSTANCE_RECORD_BYTES + ROLLBACK_INSTANCE_RECORD_BYTES +
                                        ROLLBACK_PATH_RECORD_BYTES);
    EXPECT_EQ(section.idList, Bytes().U32(2).S32(plain->id).S32(walker->id).bytes);
    const std::vector<uint8_t> first = Slice(section.bytes, 4, ROLLBACK_INSTANCE_RECORD_BYTES);
    // The live flags are read after the save. As the dirty bit must be missing from the record,
    // this can only match if saving cleared it on the instance too.
    EXPECT_EQ(At<uint32_t>(first, kFlagsAt), plain->instanceFlags & ~(INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_COLLISION_TREE));
    EXPECT_EQ(At<uint32_t>(first, kFlagsAt) & INSTANCE_FLAG_BBOX_DIRTY, 0u);
    // Left, right, top, bottom.
    EXPECT_EQ(Slice(first, kBoxAt, 16), Bytes().Put(3.0f).Put(3.0f).Put(4.0f).Put(4.0f).bytes);
    EXPECT_EQ(At<int32_t>(first, kPersistentAt), 1);
    EXPECT_EQ(At<int32_t>(first, kHasPathAt), 0);
    EXPECT_EQ(At<int32_t>(first, kFixedRecord), 0);  // no variables
    const std::vector<uint8_t> second = Slice(section.bytes, 4 + ROLLBACK_INSTANCE_RECORD_BYTES,
                                              ROLLBACK_INSTANCE_RECORD_BYTES + ROLLBACK_PATH_RECORD_BYTES);
    EXPECT_EQ(At<int32_t>(second, kHasPathAt), 1);
    // The first word is -1 because there is no path. The position 0.25 and the speed 2 stand on
    // either side of a float that the test leaves at zero.
    EXPECT_EQ(Slice(second, kHasPathAt + 4, 16), Bytes().S32(-1).Put(0.25f).Put(0.0f).Put(2.0f).bytes);
}

TEST_F(StateWriterTest, ASharedStructIsWrittenOnceAndNamedByItsRefIdAfterwards)
{
    // The ids have to rise in this order, as the writer sorts by them. The assertion guards that,
    // because the expected bytes below would be wrong otherwise.
    const int32_t before = VarId("writer_shared_a");
    const int32_t after = VarId("writer_shared_b");
    ASSERT_LT(before, after);
    CInstance* first = Make(kPlayerObject);
    CInstance* second = Make(kPlayerObject);
    KVObjectBase* shared = NewStruct();
    SetNumber(shared, "writer_value", 1.0);
    // The variable b is set before a on purpose, so writing in the order of creation would give
    // the shared struct RefID 0 instead of 1.
    SetObject(Instance_AsObject(first), "writer_shared_b", shared);
    SetObject(Instance_AsObject(first), "writer_shared_a", NewStruct());
    SetObject(Instance_AsObject(second), "writer_shared_a", shared);
    const SavedSection section = Save();

    // The first instance: a (RefID 0, empty) in id order before b, the struct's first meeting (RefID 1).
    const std::vector<uint8_t> firstVariables = Bytes()
                                                    .S32(2)
                                                    .Text("writer_shared_a")
                                                    .U32(KIND_OBJECT).S32(0).S32(OBJECT_KIND_STRUCT).U8(0).S32(0).S32(0)
                                                    .Text("writer_shared_b")
                                                    .U32(KIND_OBJECT).S32(0).S32(OBJECT_KIND_STRUCT).U8(0).S32(1).S32(1)
                                                    .Text("writer_value").U32(KIND_NUMBER).F64(1.0)
                                                    .bytes;
    EXPECT_EQ(Slice(section.bytes, 4 + kFixedRecord, firstVariables.size()), firstVariables);
    // Skips the count word, the first record with its variables and the fixed part of the second
    // record. This works because neither instance has path values.
    const size_t secondAt = 4 + kFixedRecord + firstVariables.size() + kFixedRecord;
    // The byte 1 followed by RefID 1 is all that is left of the struct: no variable count and no
    // body. The number was given out in the first instance's record and still counts in the
    // second.
    const std::vector<uint8_t> secondVariables =
        Bytes().S32(1).Text("writer_shared_a").U32(KIND_OBJECT).S32(0).S32(OBJECT_KIND_STRUCT).U8(1).S32(1).bytes;
    EXPECT_EQ(Slice(section.bytes, secondAt, secondVariables.size()), secondVariables);
    EXPECT_EQ(section.bytes.size(), secondAt + secondVariables.size());
}

TEST_F(StateWriterTest, AStructHoldingItselfIsWrittenOnce)
{
    CInstance* player = Make(kPlayerObject);
    KVObjectBase* loop = NewStruct();
    // The struct is its own member, so its RefID has to be noted before its variables are written;
    // otherwise the writer would go round without end.
    SetObject(loop, "writer_me", loop);
    SetObject(Instance_AsObject(player), "writer_loop", loop);
    RValue array = NewArray({RValue_MakeReal(5)});
    // Puts the array into its own second element, the same loop as above but through the array
    // branch.
    RefArray_EnsureIndex(array.arr, &array, nullptr, 1);
    const SavedSection section = Save();
    const std::vector<uint8_t> variables = Bytes()
                                               .S32(1)
                                               .Text("writer_loop")
                                               .U32(KIND_OBJECT).S32(0).S32(OBJECT_KIND_STRUCT).U8(0).S32(0).S32(1)
                                               .Text("writer_me")
                                               .U32(KIND_OBJECT).S32(0).S32(OBJECT_KIND_STRUCT).U8(1).S32(0)
                                               .bytes;
    EXPECT_EQ(Slice(section.bytes, 4 + kFixedRecord, variables.size()), variables);
    // An array that holds itself: its second element names its own RefID.
    const std::vector<uint8_t> arrayBytes =
        Bytes().U32(KIND_ARRAY).U8(0).S32(0).S32(2).U32(KIND_NUMBER).F64(5).U32(KIND_ARRAY).U8(1).S32(0).bytes;
    // The array gets RefID 0 although the section above gave that number to the struct, so RefIDs
    // start afresh for each Encode.
    EXPECT_EQ(Encode(array), arrayBytes);
    RValue_Free(&array);
}

TEST_F(StateWriterTest, TheOrderVariablesWereMadeInDoesNotChangeTheRecord)
{
    const int32_t one = VarId("writer_order_one");
    const int32_t two = VarId("writer_order_two");
    const int32_t three = VarId("writer_order_three");
    ASSERT_TRUE(one < two && two < three);
    CInstance* a = Make(kPlayerObject);
    CInstance* b = Make(kPlayerObject);
    // One instance gets its variables in id order, the other as three, one, two. Each variable
    // holds its own name as text, so a value under the wrong name would show.
    for (const char* name : {"writer_order_one", "writer_order_two", "writer_order_three"}) {
        SetText(Instance_AsObject(a), name, name);
    }
    for (const char* name : {"writer_order_three", "writer_order_one", "writer_order_two"}) {
        SetText(Instance_AsObject(b), name, name);
    }
    const SavedSection section = Save();
    // Both records have the same length, so half of what follows the count word is one record.
    // They can only be equal because a record does not contain the instance's id.
    const size_t record = (section.bytes.size() - 4) / 2;
    EXPECT_EQ(Slice(section.bytes, 4, record), Slice(section.bytes, 4 + record, record));
}

TEST_F(StateWriterTest, ACurveIsWrittenWithItsChannelsAndPointsInline)
{
    auto* curve = new CAnimCurve();
    curve->SetName("bounce");
    auto* channel = new CAnimCurveChannel();
    channel->SetName("y");
    channel->type = ANIMCURVE_BEZIER;
    channel->iterations = 8;
    auto* point = new CCurvePoint();
    // All six numbers are different, so two fields written in each other's place cannot go
    // unnoticed.
    point->posx = 0.5f;
    point->value = 1.0f;
    point->inDx = 0.1f;
    point->inDy = 0.2f;
    point->outDx = 0.3f;
    point->outDy = 0.4f;
    channel->AddPoint(point);
    curve->AddChannel(channel);
    RValue value = RValue_MakeUndefined();
    RValue_SetObject(&value, curve);
    // Only the curve has a reference byte and a RefID. The channel and the point follow as bare
    // fields, each list after its length, so they cannot be shared between curves the way structs
    // are.
    const std::vector<uint8_t> bytes = Bytes()
                                           .U32(KIND_OBJECT).S32(0).S32(OBJECT_KIND_ANIMCURVE).U8(0).S32(0)
                                           .Text("bounce").S32(1).S32(0)
                                           .Text("y").S32(ANIMCURVE_BEZIER).S32(8).S32(1)
                                           .Put(0.5f).Put(1.0f).Put(0.1f).Put(0.2f).Put(0.3f).Put(0.4f)
                                           .S32(0)
                                           .bytes;
    EXPECT_EQ(Encode(value), bytes);
}

TEST_F(StateWriterTest, ABlobTakesAValueOf803BytesAndRefusesOneMore)
{
    struct Case {
        size_t textLength;
        bool fits;
    };
    // The kind word, the text and its terminator.
    for (const Case& c : {Case{798, true}, Case{799, false}}) {
        SCOPED_TRACE(c.textLength);
        PlayerPrefsBlob blob;
        // The pattern shows which bytes were written, and in the refused case none may be, neither
        // the value nor size and set.
        std::memset(&blob, 0xEE, sizeof blob);
        RValue value = RValue_MakeUndefined();
        RValue_SetString(&value, std::string(c.textLength, 'p').c_str());
        EXPECT_EQ(Rollback_SerializeToBlob(&blob, &value), c.fits);
        if (c.fits) {
            EXPECT_EQ(blob.size, ROLLBACK_PREFS_VALUE_BYTES);
            EXPECT_EQ(blob.set, 1);
            // The blob must hold the same bytes that the serializer writes to a buffer, so no
            // second format has to be kept in mind.
            Rollback::Serializer serializer({});
            IBuffer expected;
            serializer.WriteValue(&expected, nullptr, &value);
            EXPECT_EQ(std::memcmp(blob.value, expected.data, ROLLBACK_PREFS_VALUE_BYTES), 0);
        } else {
            const std::vector<uint8_t> untouched(sizeof blob, 0xEE);
            EXPECT_EQ(std::memcmp(&blob, untouched.data(), sizeof blob), 0);
        }
        RValue_Free(&value);
    }
}

TEST_F(StateWriterTest, ABlobKeepsInstanceIds)
{
    CInstance* player = Make(kPlayerObject);
    PlayerPrefsBlob blob{};
    // The player would be position 0 in a section. A blob has no id list to look a position up in,
    // so the id itself has to be stored.
    const RValue reference = RValue_MakeRef(INSTANCE_REF_TAG, player->id);
    ASSERT_TRUE(Rollback_SerializeToBlob(&blob, &reference));
    EXPECT_EQ(std::vector<uint8_t>(blob.value, blob.value + blob.size),
              Bytes().U32(KIND_REF).U32(INSTANCE_REF_TAG).S32(player->id).bytes);
}

}  // namespace
