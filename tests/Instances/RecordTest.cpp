// Saved-game records: the value record, the instance record's layout and round trip, and damaged or hostile records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "InstanceTestSupport.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Object/CScriptRef.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/ValueRecord.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Support/ScriptErrorCapture.h"

namespace {

// Writes values and whole instances into in-memory buffers, reads them back and compares, then
// feeds the readers cut or altered bytes that they must refuse. The round trips write, seek to 0
// and read in the same order; the refusals get their bytes from RecordBytes, Prefix or a patched
// copy of a saved record. A failed instance load must report exactly this message, caught by
// ScriptErrorCapture. A load also gives the target the saved id, so a test that loads hands the
// target a fresh one at its end.
constexpr char kDamaged[] = "Save game is damaged (instance record)";

int32_t ReadS32At(const IBuffer& buffer, uint32_t offset)
{
    // Copied bytewise because the offset need not suit an int32_t; there is no range check, so
    // offset + 4 must lie within the data.
    int32_t value;
    std::memcpy(&value, buffer.GetData() + offset, 4);
    return value;
}

// A buffer over a copy of the first length bytes of another buffer.
IBuffer* Prefix(const IBuffer& source, uint32_t length)
{
    // The extra byte keeps the request above zero for length 0, the first cut
    // EveryTruncationFailsWithAMessage makes; the buffer is told only of length bytes.
    void* copy = MEMORY_ALLOC(length + 1);
    std::memcpy(copy, source.GetData(), length);
    return new IBuffer(copy, static_cast<int>(length), BUFFER_FIXED, 1, true);
}

// Bytes written by hand: s32 and u32 words and f64 numbers.
class RecordBytes {
public:
    // Each call returns the object, so a record reads as one chain: S32(KIND_ARRAY).S32(1) gives 8
    // bytes, the kind and then the length.
    RecordBytes& S32(int32_t v) { return Raw(&v, 4); }
    RecordBytes& F64(double v) { return Raw(&v, 8); }
    IBuffer* Buffer() const
    {
        // Works on a copy, so the same const case can hand out independent buffers; the caller
        // deletes the one returned.
        void* copy = MEMORY_ALLOC(m_bytes.size() + 1);
        std::memcpy(copy, m_bytes.data(), m_bytes.size());
        return new IBuffer(copy, static_cast<int>(m_bytes.size()), BUFFER_FIXED, 1, true);
    }

private:
    RecordBytes& Raw(const void* p, size_t n)
    {
        const auto* bytes = static_cast<const uint8_t*>(p);
        // Appends in the machine's own byte order and without padding, to match a buffer of
        // alignment 1.
        m_bytes.insert(m_bytes.end(), bytes, bytes + n);
        return *this;
    }
    std::vector<uint8_t> m_bytes;
};

class RecordTest : public InstanceTest {};

// Nine values go out back to back and are read in the same order, so each read relies on the one
// before it having consumed exactly its own bytes. That is why a failed read stops the test.
TEST_F(RecordTest, ValuesComeBackEqualAndReferencesComeBackUndefined)
{
    IBuffer buffer(64, BUFFER_GROW, 1);
    RValue array = RValue_MakeUndefined();
    RValue_SetNewArray(&array, nullptr);
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "first");
    RefArray_EnsureIndex(array.arr, &text, nullptr, 0);
    // The variable is reused after its value went into the array; element 0 must still read
    // "first" later on.
    RValue_SetString(&text, "second");
    RefArray_EnsureIndex(array.arr, &text, nullptr, 1);
    auto* method = new CScriptRef();
    RValue object = RValue_MakeUndefined();
    RValue_SetObject(&object, method);
    RefArray_EnsureIndex(array.arr, &object, nullptr, 2);
    // 1LL << 40 has only zeros in its low 32 bits, so a value cut to 32 bits would come back as 0.
    // The pointer is a real address, that of the buffer itself.
    const RValue values[] = {RValue_MakeReal(2.5), RValue_MakeInt32(-7), RValue_MakeInt64(1LL << 40),
                             RValue_MakeBool(true), RValue_MakeRef(0x1000001, 3), RValue_MakePtr(&buffer),
                             RValue_MakeNull(), object, array};
    for (const RValue& value : values) {
        ValueRecord_Write(&buffer, &value);
    }
    buffer.Seek(0, 0);
    RValue read = RValue_MakeUndefined();
    // Receives the kind as it stands in the record, which differs from the kind of the value when
    // a pointer or object is replaced by undefined. Callers without use for it pass nullptr, as
    // the later tests do.
    uint32_t kind = 0;
    ASSERT_TRUE(ValueRecord_Read(&buffer, &read, &kind));
    EXPECT_EQ(read.Kind(), KIND_NUMBER);
    EXPECT_EQ(read.real, 2.5);
    ASSERT_TRUE(ValueRecord_Read(&buffer, &read, &kind));
    EXPECT_EQ(read.Kind(), KIND_INT32);
    EXPECT_EQ(read.i32, -7);
    ASSERT_TRUE(ValueRecord_Read(&buffer, &read, &kind));
    EXPECT_EQ(read.i64, 1LL << 40);
    ASSERT_TRUE(ValueRecord_Read(&buffer, &read, &kind));
    EXPECT_EQ(read.Kind(), KIND_BOOL);
    ASSERT_TRUE(ValueRecord_Read(&buffer, &read, &kind));
    EXPECT_EQ(read.Kind(), KIND_REF);
    EXPECT_EQ(read.i64, RValue_RefPayload(0x1000001, 3));
    ASSERT_TRUE(ValueRecord_Read(&buffer, &read, &kind));
    EXPECT_EQ(kind, KIND_PTR);
    EXPECT_EQ(read.Kind(), KIND_UNDEFINED);  // never a raw address from a file
    ASSERT_TRUE(ValueRecord_Read(&buffer, &read, &kind));
    EXPECT_EQ(read.Kind(), KIND_NULL);
    ASSERT_TRUE(ValueRecord_Read(&buffer, &read, &kind));
    EXPECT_EQ(kind, KIND_OBJECT);
    EXPECT_EQ(read.Kind(), KIND_UNDEFINED);
    ASSERT_TRUE(ValueRecord_Read(&buffer, &read, &kind));
    ASSERT_EQ(read.Kind(), KIND_ARRAY);
    // The object at index 2 keeps its place as an undefined element, so the length stays 3 and
    // later indices would not shift.
    ASSERT_EQ(RefArray_Length(read.arr), 3);
    EXPECT_STREQ(RValue_StringText(RefArray_ElementAt(read.arr, 0)), "first");
    EXPECT_STREQ(RValue_StringText(RefArray_ElementAt(read.arr, 1)), "second");
    EXPECT_EQ(RefArray_ElementAt(read.arr, 2)->Kind(), KIND_UNDEFINED);
    // Equal only if the reads together took every byte that was written, neither more nor less.
    EXPECT_EQ(buffer.GetPosition(), buffer.GetUsedSize());
    RValue_Free(&read);
    RValue_Free(&text);
    RValue_Free(&array);
}

TEST_F(RecordTest, AnArrayInsideItselfIsWrittenOnce)
{
    RValue array = RValue_MakeUndefined();
    RValue_SetNewArray(&array, nullptr);
    // Element 0 is the array itself; a writer that followed it blindly would not come to an end.
    // The inner occurrence comes back as undefined.
    RefArray_EnsureIndex(array.arr, &array, nullptr, 0);
    IBuffer buffer(16, BUFFER_GROW, 1);
    ValueRecord_Write(&buffer, &array);
    buffer.Seek(0, 0);
    RValue read = RValue_MakeUndefined();
    ASSERT_TRUE(ValueRecord_Read(&buffer, &read, nullptr));
    ASSERT_EQ(RefArray_Length(read.arr), 1);
    EXPECT_EQ(RefArray_ElementAt(read.arr, 0)->Kind(), KIND_UNDEFINED);
    RValue_Free(&read);
    // Takes the array out of itself first, so that it no longer refers to itself when it is freed.
    RValue_SetUndefined(RefArray_ElementAt(array.arr, 0));
    RValue_Free(&array);
}

TEST_F(RecordTest, HostileValueRecordsAreRefused)
{
    struct Case {
        const char* what;
        RecordBytes bytes;
    };
    RecordBytes deep;
    // Each pass opens a one-element array inside the previous one: 2000 levels in 16000 bytes,
    // with no innermost value.
    for (int i = 0; i < 2000; ++i) {
        deep.S32(KIND_ARRAY).S32(1);
    }
    // Each row breaks one rule. The huge array has no element bytes behind its length, the string
    // is four 'A' bytes with no zero byte, and the number has 4 of its 8 bytes. The high-bits kind
    // is zero in its low 24 bits, so a reader that masked the word would take it for kind 0.
    const Case cases[] = {
        {"array longer than the data", RecordBytes().S32(KIND_ARRAY).S32(0x7FFFFFFF)},
        {"negative array length", RecordBytes().S32(KIND_ARRAY).S32(-1)},
        {"unknown kind", RecordBytes().S32(16)},
        {"high kind bits", RecordBytes().S32(0x01000000)},
        {"string without end", RecordBytes().S32(KIND_STRING).S32(0x41414141)},
        {"number cut short", RecordBytes().S32(KIND_NUMBER).S32(0)},
        {"nesting too deep", deep},
    };
    for (const Case& c : cases) {
        IBuffer* buffer = c.bytes.Buffer();
        RValue read = RValue_MakeUndefined();
        EXPECT_FALSE(ValueRecord_Read(buffer, &read, nullptr)) << c.what;
        // A refused record must not leave a half-built array or string behind in the output value.
        EXPECT_EQ(read.Kind(), KIND_UNDEFINED) << c.what;
        delete buffer;
    }
}

TEST_F(RecordTest, RecordWithoutPathPlacesTheLayerAt180)
{
    // The offsets must be the same for both alignments, so the buffer's alignment may not add
    // padding to the record. HostileCountsAndIdsFailWithoutTouchingTheInstance patches the
    // variable count at 184 and has to follow any change of this layout.
    for (int alignment : {1, 4}) {
        CInstance* instance = MakeInstance(1, 2, 0);
        instance->layer = 77;
        IBuffer buffer(16, BUFFER_GROW, alignment);
        instance->SaveToBuffer(&buffer);
        EXPECT_EQ(ReadS32At(buffer, 0), instance->id);
        EXPECT_EQ(ReadS32At(buffer, 176), 0) << alignment;
        EXPECT_EQ(ReadS32At(buffer, 180), 77) << alignment;
        EXPECT_EQ(ReadS32At(buffer, 184), 0) << alignment;  // no variables
        // The variable count at 184 is the last word when there are no variables: 184 + 4 = 188.
        EXPECT_EQ(buffer.GetUsedSize(), 188u);
        float x;
        std::memcpy(&x, buffer.GetData() + 52, 4);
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
    source->SetPathIndex(2);
    source->SetPathPosition(0.75f);
    source->SetPathOrigin(5, 6);
    source->SetTimelineSpeed(2.0f);
    source->layer = 4;
    source->instanceFlags |= INSTANCE_FLAG_PERSISTENT;
    source->AddString("label", "hello");
    source->AddReal("hp", 42);
    source->AddObject("friend", source);
    IBuffer buffer(16, BUFFER_GROW, 1);
    source->SaveToBuffer(&buffer);
    EXPECT_EQ(source->bbox[BOX_LEFT], 84.0f);  // the box was made current before saving
    buffer.Seek(0, 0);

    CInstance* target = MakeInstance(0, 0, 0, false);
    // The test sets this flag on the target and not on the source, so the check after the load
    // shows whether the record overwrote it.
    target->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
    ASSERT_TRUE(target->LoadFromBuffer(&buffer, true));
    EXPECT_EQ(target->id, source->id);
    EXPECT_EQ(target->object, object);
    // The source and the freshly loaded target, which joined the list of object 6 through the
    // load.
    EXPECT_EQ(object->allInstances.count, 2);
    EXPECT_EQ(target->x, 100.0f);
    // Speed 3 in direction 180 gives 3 * cos(180) = -3 horizontally.
    EXPECT_EQ(target->hspeed, -3.0f);
    EXPECT_EQ(target->direction, 180.0f);
    EXPECT_EQ(target->friction, 0.5f);
    EXPECT_EQ(target->imageAlpha, 0.25f);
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
    EXPECT_EQ(buffer.GetPosition(), buffer.GetUsedSize());
    // The load gave the target the id of the source; a new one tells the two apart again.
    target->id = m_nextId++;
}

TEST_F(RecordTest, LoadingKeepsTheInstancesOwnOnLayerFlagAndSkipsListsWhenDeactivated)
{
    AddObject(0, "plain");
    CInstance* source = MakeInstance(0, 0, 0);
    // Both flags are saved, but they part ways on loading: deactivated is taken from the record,
    // on-layer is not.
    source->instanceFlags |= INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_DEACTIVATED;
    IBuffer buffer(16, BUFFER_GROW, 1);
    source->SaveToBuffer(&buffer);
    buffer.Seek(0, 0);
    // Starts out with object index 99, while the record names object 0, so the count of 1 on
    // object 0 is the source alone.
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
    // The path speed, the string and the number make the record longer than the bare 188 bytes, so
    // that cuts also fall inside a variable's name, text or value.
    source->SetPathSpeed(2.0f);
    source->AddString("words", "some text");
    source->AddReal("count", 3);
    IBuffer full(16, BUFFER_GROW, 1);
    source->SaveToBuffer(&full);
    CInstance* target = MakeInstance(0, 0, 0, false);
    ScriptErrorCapture errors;
    // Runs from an empty buffer up to one byte short of the full record. The same target serves
    // every pass, and the message is cleared each time so that an earlier failure cannot satisfy
    // the check.
    for (uint32_t length = 0; length < full.GetUsedSize(); ++length) {
        IBuffer* cut = Prefix(full, length);
        errors.Clear();
        EXPECT_FALSE(target->LoadFromBuffer(cut, false)) << length;
        EXPECT_EQ(errors.LastError(), kDamaged) << length;
        delete cut;
    }
    // The uncut copy must load into the same target, which shows that the failures came from the
    // missing bytes and not from how Prefix builds its buffer.
    IBuffer* whole = Prefix(full, full.GetUsedSize());
    EXPECT_TRUE(target->LoadFromBuffer(whole, false));
    delete whole;
    target->id = m_nextId++;
}

TEST_F(RecordTest, HostileCountsAndIdsFailWithoutTouchingTheInstance)
{
    CInstance* source = MakeInstance(3, 4, 0);
    IBuffer saved(16, BUFFER_GROW, 1);
    source->SaveToBuffer(&saved);
    struct Case {
        const char* what;
        int32_t count;
        int32_t slot;
    };
    // The first two rows break the count and give a valid slot; the third has a valid count and a
    // bad slot, so it gets past the count check.
    const Case cases[] = {
        {"huge variable count", 0x7FFFFFFF, 100000},
        {"negative variable count", -5, 100000},
        {"negative slot id", 1, -3},
    };
    CInstance* target = MakeInstance(55, 66, 0, false);
    ScriptErrorCapture errors;
    for (const Case& c : cases) {
        // The saved record is 188 bytes without path and variables; one appended entry takes 16
        // more, which the 32 spare bytes cover.
        void* copy = MEMORY_ALLOC(saved.GetUsedSize() + 32);
        std::memcpy(copy, saved.GetData(), saved.GetUsedSize());
        auto* bytes = static_cast<uint8_t*>(copy);
        std::memcpy(bytes + 184, &c.count, 4);
        uint32_t size = 188;
        // Slot, kind and a filler word. The 8-byte number is then written over the filler from
        // byte 196 to 203, so the record ends at 204.
        int32_t entry[3] = {c.slot, KIND_NUMBER, 0};
        std::memcpy(bytes + size, entry, sizeof entry);
        size += sizeof entry;
        double number = 1.0;
        std::memcpy(bytes + size - 4, &number, 8);
        size += 4;
        IBuffer buffer(copy, static_cast<int>(size), BUFFER_FIXED, 1, true);
        errors.Clear();
        EXPECT_FALSE(target->LoadFromBuffer(&buffer, false)) << c.what;
        EXPECT_EQ(errors.LastError(), kDamaged) << c.what;
        // With a count of 1 the fault lies in the entry itself, after the count check, so x is
        // left unchecked for that row.
        if (c.count != 1) {
            EXPECT_EQ(target->x, 55.0f) << c.what;  // counts are checked before any field is applied
        }
    }
    target->id = m_nextId++;
}

}  // namespace
