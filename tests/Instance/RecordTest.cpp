// Saved-game records: the value record, the instance record's layout and round trip, and damaged or hostile records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Harness/InstanceTestSupport.h"
#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Harness/ScriptErrorCapture.h"

namespace {

// The load failures in these tests are all expected to report this one message.
constexpr char kDamaged[] = "Save game is damaged (instance record)";

int32_t ReadS32At(const IBuffer& buffer, uint32_t offset)
{
    int32_t value;
    // Copied byte by byte, so the offset need not be aligned for an int32_t.
    std::memcpy(&value, buffer.data + offset, 4);
    return value;
}

// A buffer over a copy of the first length bytes of another buffer.
IBuffer* Prefix(const IBuffer& source, uint32_t length)
{
    // The extra byte keeps the request above zero when length is 0, which the truncation test
    // uses. The caller deletes the returned buffer.
    void* copy = MEMORY_ALLOC(length + 1);
    std::memcpy(copy, source.data, length);
    return new Buffer_Standard(copy, static_cast<int>(length), buffer_fixed, 1, true);
}

class RecordTest : public InstanceTest {};

TEST_F(RecordTest, RecordWithoutPathPlacesTheLayerAt180)
{
    // Both alignments must give the same offsets: the fields checked all sit at multiples of 4, so
    // alignment 4 adds no padding.
    for (int alignment : {1, 4}) {
        CInstance* instance = MakeInstance(1, 2, 0);
        instance->layer = 77;
        Buffer_Standard buffer(16, buffer_grow, alignment);
        instance->SaveToBuffer(&buffer);
        EXPECT_EQ(ReadS32At(buffer, 0), instance->id);
        // The 0 at 176 stands for no path record, so the layer follows directly at 180. The
        // variable count at 184 is the last field, which makes the record 184 + 4 = 188 bytes
        // long.
        EXPECT_EQ(ReadS32At(buffer, 176), 0) << alignment;
        EXPECT_EQ(ReadS32At(buffer, 180), 77) << alignment;
        EXPECT_EQ(ReadS32At(buffer, 184), 0) << alignment;  // no variables
        EXPECT_EQ(buffer.usedSize, 188u);
        float x;
        std::memcpy(&x, buffer.data + 52, 4);
        EXPECT_EQ(x, 1.0f);
    }
}

TEST_F(RecordTest, InstanceRoundTrip)
{
    int32_t sprite = AddSquareSprite();
    CObject* object = AddObject(6, "saved", OBJECT_FLAGS_INITIAL, sprite);
    CInstance* source = MakeInstance(100, 100, 6);
    source->SetSpeed(3.0f);
    source->SetDirection(180.0f);
    source->friction = 0.5f;
    source->imageAlpha = 0.25f;
    source->SetAlarm(3, 9);
    // The path and timeline setters create the optional path record, so this round trip covers the
    // part that is missing from the record above.
    source->SetPathIndex(2);
    source->SetPathPosition(0.75f);
    source->SetPathOrigin(5, 6);
    source->SetTimelineSpeed(2.0f);
    source->layer = 4;
    source->instanceFlags |= INSTANCE_FLAG_PERSISTENT;
    source->AddString("label", "hello");
    source->AddReal("hp", 42);
    // The reference to an instance cannot come back from the record; it loads as undefined, while
    // the string and the number survive.
    source->AddObject("friend", source);
    Buffer_Standard buffer(16, buffer_grow, 1);
    source->SaveToBuffer(&buffer);
    EXPECT_EQ(source->bbox[BOX_LEFT], 84.0f);  // the box was made current before saving
    // Saving leaves the position at the end, and loading reads from the current position, so it
    // has to go back to the start.
    buffer.Seek(0, 0);

    CInstance* target = MakeInstance(0, 0, 0, false);
    // The source lacks this flag and the target has it, so its value after the load shows which
    // side wins.
    target->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
    ASSERT_TRUE(target->LoadFromBuffer(&buffer, true));
    EXPECT_EQ(target->id, source->id);
    EXPECT_EQ(target->object, object);
    // The target was made with object 0. Loading moves it to the saved object 6, whose list then
    // holds both source and target.
    EXPECT_EQ(object->allInstances.count, 2);
    EXPECT_EQ(target->x, 100.0f);
    EXPECT_EQ(target->hspeed, -3.0f);
    EXPECT_EQ(target->direction, 180.0f);
    EXPECT_EQ(target->friction, 0.5f);
    EXPECT_EQ(target->imageAlpha, 0.25f);
    // The box reaches 16 to either side of x 100, from 84 to 116.
    EXPECT_EQ(target->bbox[BOX_RIGHT], 116.0f);
    EXPECT_EQ(target->GetAlarm(3), 9);
    EXPECT_EQ(target->GetPathIndex(), 2);
    EXPECT_EQ(target->GetPathPosition(), 0.75f);
    EXPECT_EQ(target->pathState->originY, 6.0f);
    EXPECT_EQ(target->pathState->timelineSpeed, 2.0f);
    EXPECT_EQ(target->layer, 4);
    EXPECT_TRUE(target->HasFlag(INSTANCE_FLAG_PERSISTENT));
    EXPECT_TRUE(target->HasFlag(INSTANCE_FLAG_ON_LAYER));  // the on-layer flag is the instance's own
    EXPECT_STREQ(RValue_StringText(target->FindVarByName("label")), "hello");
    EXPECT_EQ(target->FindVarByName("hp")->real, 42.0);
    EXPECT_EQ(target->FindVarByName("friend")->Kind(), KIND_UNDEFINED);
    // Loading must consume exactly what saving wrote, or whatever follows the record would be read
    // from the wrong place.
    EXPECT_EQ(buffer.position, buffer.usedSize);
    // The load gave the target its source's id. A fresh one keeps the two from sharing an id when
    // the test ends.
    target->id = m_nextId++;
}

TEST_F(RecordTest, LoadingKeepsTheInstancesOwnOnLayerFlagAndSkipsListsWhenDeactivated)
{
    AddObject(0, "plain");
    CInstance* source = MakeInstance(0, 0, 0);
    // This is the opposite of the round trip: here the source has the on-layer flag and the target
    // does not, and the target must stay without it. The deactivated flag does come from the
    // record.
    source->instanceFlags |= INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_DEACTIVATED;
    Buffer_Standard buffer(16, buffer_grow, 1);
    source->SaveToBuffer(&buffer);
    buffer.Seek(0, 0);
    CInstance* target = MakeInstance(0, 0, 99, false);
    ASSERT_TRUE(target->LoadFromBuffer(&buffer, true));
    EXPECT_FALSE(target->HasFlag(INSTANCE_FLAG_ON_LAYER));
    EXPECT_TRUE(target->HasFlag(INSTANCE_FLAG_DEACTIVATED));
    EXPECT_EQ(Object_Find(0)->allInstances.count, 1);  // a deactivated instance stays off the lists
    target->id = m_nextId++;
}

TEST_F(RecordTest, EveryTruncationFailsWithAMessage)
{
    CInstance* source = MakeInstance(3, 4, 0);
    // Setting a path speed creates the path record, so the cuts below also fall inside that part,
    // and the two variables add cuts inside a name, a string and a number.
    source->SetPathSpeed(2.0f);
    source->AddString("words", "some text");
    source->AddReal("count", 3);
    Buffer_Standard full(16, buffer_grow, 1);
    source->SaveToBuffer(&full);
    CInstance* target = MakeInstance(0, 0, 0, false);
    ScriptErrorCapture errors;
    for (uint32_t length = 0; length < full.usedSize; ++length) {
        IBuffer* cut = Prefix(full, length);
        // Emptying the capture for each length makes sure that the message checked belongs to this
        // cut and not to the one before.
        errors.Clear();
        EXPECT_FALSE(target->LoadFromBuffer(cut, false)) << length;
        EXPECT_EQ(errors.LastError(), kDamaged) << length;
        delete cut;
    }
    IBuffer* whole = Prefix(full, full.usedSize);
    // The same target loads the uncut copy, so the failures above came from the missing bytes, and
    // the failed attempts left the instance usable.
    EXPECT_TRUE(target->LoadFromBuffer(whole, false));
    delete whole;
    target->id = m_nextId++;
}

TEST_F(RecordTest, HostileCountsAndIdsFailWithoutTouchingTheInstance)
{
    CInstance* source = MakeInstance(3, 4, 0);
    Buffer_Standard saved(16, buffer_grow, 1);
    source->SaveToBuffer(&saved);
    struct Case {
        const char* what;
        int32_t count;
        int32_t slot;
    };
    // The first two rows break the variable count itself. The third has a believable count of 1
    // and fails only when the entry's slot id is read.
    const Case cases[] = {
        {"huge variable count", 0x7FFFFFFF, 100000},
        {"negative variable count", -5, 100000},
        {"negative slot id", 1, -3},
    };
    CInstance* target = MakeInstance(55, 66, 0, false);
    ScriptErrorCapture errors;
    for (const Case& c : cases) {
        void* copy = MEMORY_ALLOC(saved.usedSize + 32);
        std::memcpy(copy, saved.data, saved.usedSize);
        auto* bytes = static_cast<uint8_t*>(copy);
        // Byte 184 holds the variable count, and this source has neither a path record nor
        // variables, so the forged entry goes right behind it at 188.
        std::memcpy(bytes + 184, &c.count, 4);
        uint32_t size = 188;
        int32_t entry[3] = {c.slot, KIND_NUMBER, 0};
        std::memcpy(bytes + size, entry, sizeof entry);
        size += sizeof entry;
        double number = 1.0;
        // An entry is a slot, a kind and an 8-byte number, 16 bytes in all. The double starts 4
        // bytes back, over the third word of entry, and so fills bytes 196 to 203; the 32 spare
        // bytes leave room for it.
        std::memcpy(bytes + size - 4, &number, 8);
        size += 4;
        Buffer_Standard buffer(copy, static_cast<int>(size), buffer_fixed, 1, true);
        errors.Clear();
        EXPECT_FALSE(target->LoadFromBuffer(&buffer, false)) << c.what;
        EXPECT_EQ(errors.LastError(), kDamaged) << c.what;
        // With a count of 1 the failure comes later, when fields may already have been applied, so
        // only the two count rows can insist on the old x.
        if (c.count != 1) {
            EXPECT_EQ(target->x, 55.0f) << c.what;  // counts are checked before any field is applied
        }
    }
    target->id = m_nextId++;
}

}  // namespace
