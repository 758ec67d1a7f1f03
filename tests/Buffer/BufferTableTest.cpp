// The buffer table and the buffer_ built-ins: order, growth and reuse, handles, messages, silent tests, used size, reads past the end, copies and compression.
#include "BufferBuiltinSupport.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "Files/Base/LoadSave.h"
#include "Files/Buffer/Builtins/BufferBuiltins.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/Device/VertexFormat.h"
#include "Files/Graphics/VertexBuffer.h"
#include "Harness/FileAreaTest.h"
#include "Harness/ScriptErrorCapture.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

namespace {

using Args = std::vector<RValue>;

// Passes every number as a double, so integer arguments must be exact in one. The largest used
// here, 0x7FFFFFFF, fits well within the 53 bits of a double's mantissa.
RValue N(double value)
{
    return RValue_MakeReal(value);
}

// A new buffer through the built-in; its index.
int32_t Create(int32_t size, int32_t kind, int32_t alignment = 1)
{
    // Goes through the registered built-in, not Buffer_Create, so the fixture must have registered
    // the family first. The index is taken out before the result is released. With no alignment
    // given, 1 is passed.
    RValue result = BufferTest_Call("buffer_create", {N(size), N(kind), N(alignment)});
    const int32_t index = BufferTest_HandleIndex(result);
    RValue_Free(&result);
    return index;
}

// Copies straight into the buffer's memory and sets the used size by hand; the position stays
// where it was. Nothing grows here, so the index must name a live buffer and the bytes must fit in
// its size.
void Fill(int32_t index, const std::string& bytes)
{
    IBuffer* buffer = Buffer_Get(index);
    std::memcpy(buffer->data, bytes.data(), bytes.size());
    buffer->usedSize = static_cast<uint32_t>(bytes.size());
}

using BufferTableTest = BufferBuiltinTest;

// A record is compared with the table entry of the same position, so a built-in put in the middle
// of the family shifts those after it and fails from that point on. The order and the argument
// counts are both part of what is fixed here.
TEST_F(BufferTableTest, RegistersTheFamilyInItsOrderWithItsCounts)
{
    const std::pair<const char*, int32_t> order[] = {
        {"buffer_create", 3}, {"buffer_delete", 1}, {"buffer_write", 3}, {"buffer_read", 2}, {"buffer_poke", 4},
        {"buffer_peek", 3}, {"buffer_seek", 3}, {"buffer_save", 2}, {"buffer_save_ext", 4}, {"buffer_load", 1},
        {"buffer_load_ext", 3}, {"buffer_load_partial", 5}, {"buffer_save_async", 4}, {"buffer_load_async", 4},
        {"buffer_async_group_begin", 1}, {"buffer_async_group_end", 0}, {"buffer_async_group_option", 2},
        {"buffer_copy", 5}, {"buffer_copy_stride", 8}, {"buffer_exists", 1}, {"buffer_get_type", 1},
        {"buffer_get_alignment", 1}, {"buffer_fill", 5}, {"buffer_get_size", 1}, {"buffer_tell", 1},
        {"buffer_resize", 2}, {"buffer_md5", 3}, {"buffer_sha1", 3}, {"buffer_crc32", 3},
        {"buffer_base64_encode", 3}, {"buffer_base64_decode", 1}, {"buffer_base64_decode_ext", 3},
        {"buffer_sizeof", 1}, {"buffer_get_address", 1}, {"buffer_get_surface", 3}, {"buffer_get_surface_depth", 3},
        {"buffer_set_surface", 3}, {"buffer_set_surface_depth", 3}, {"buffer_get_used_size", 1},
        {"buffer_set_used_size", 2}, {"buffer_create_from_vertex_buffer", 3},
        {"buffer_create_from_vertex_buffer_ext", 5}, {"buffer_copy_from_vertex_buffer", 5}, {"buffer_compress", 3},
        {"buffer_decompress", 1},
    };
    // This is an ASSERT because the loop below reads 45 records and 45 table entries by index. It
    // also needs a function table that holds nothing but the buffer family. A new built-in needs
    // its entry in the table and a new count here and in the loop.
    ASSERT_EQ(Function_Count(), 45);
    for (int32_t i = 0; i < 45; ++i) {
        const FunctionRecord* record = Function_GetRecord(i);
        EXPECT_STREQ(record->name, order[i].first) << i;
        EXPECT_EQ(record->argumentCount, order[i].second) << record->name;
    }
    // Both locks must be ready once the fixture is set up, before a thread first takes one.
    EXPECT_TRUE(Buffer_AllocMutex().IsInitialised());
    EXPECT_TRUE(Buffer_FrameMutex().IsInitialised());
}

// Follows the table through one growth. No slots exist at first, the first creation makes 32, and
// slots 0 to 31 fill without another change. The creation at index 32 finds no empty slot and
// doubles the table to 64.
TEST_F(BufferTableTest, TheTableGrowsFrom32ByDoublingAndReusesTheLowestEmptySlot)
{
    EXPECT_EQ(Buffer_GetCount(), 0);
    EXPECT_EQ(Create(4, buffer_grow), 0);
    EXPECT_EQ(Buffer_GetCount(), 32);
    for (int32_t i = 1; i < 32; ++i) {
        ASSERT_EQ(Create(4, buffer_fixed), i);
    }
    EXPECT_EQ(Buffer_GetCount(), 32);
    EXPECT_EQ(Create(4, buffer_fixed), 32);
    EXPECT_EQ(Buffer_GetCount(), 64);
    // Out of the live slots 0 to 32, slot 5 is emptied through a handle and slot 9 through a plain
    // number, since both forms are accepted. The next three creations must then give 5, 9 and 33:
    // holes are filled from the lowest up before a slot never used is taken.
    BufferTest_Call("buffer_delete", {BufferTest_Handle(5)});
    BufferTest_Call("buffer_delete", {N(9)});
    EXPECT_EQ(Create(4, buffer_fixed), 5);
    EXPECT_EQ(Create(4, buffer_fixed), 9);
    EXPECT_EQ(Create(4, buffer_fixed), 33);
    int32_t highest = 0;
    int32_t capacity = 0;
    // The return value is the number of live buffers, here slots 0 to 33, so 34. The highest live
    // index and the capacity come back through the pointers; other tests pass null for both when
    // only the count matters.
    EXPECT_EQ(Buffer_GetStats(&highest, &capacity), 34);
    EXPECT_EQ(highest, 33);
    EXPECT_EQ(capacity, 64);
    // Emptying the table brings the live count to 0 and the highest index to -1.
    Buffer_DeleteAll();
    EXPECT_EQ(Buffer_GetStats(&highest, &capacity), 0);
    EXPECT_EQ(highest, -1);
    EXPECT_EQ(capacity, 64) << "the table stays allocated";
}

TEST_F(BufferTableTest, CreationRefusesBadArgumentsWithTheirMessages)
{
    struct Case {
        double size;
        double kind;
        double alignment;
        const char* message;
        int64_t payload;  // the result: -1 as a number, else this handle payload
    };
    // Each row has one bad argument, so its message can come from one check only. The alignments 0
    // and 1025 are both refused. The payload in the last row has its low 32 bits all set, which is
    // index -1 when read as an int32.
    const Case cases[] = {
        {-1, buffer_grow, 1, "buffer_create: Illegal size -1", -1},
        {8, buffer_grow, 0, "buffer_create: Illegal alignment size 0", -1},
        {8, buffer_grow, 1025, "buffer_create: Illegal alignment size 1025", -1},
        {8, 7, 1,
         "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer",
         static_cast<int64_t>(0x08000001FFFFFFFFull)},
    };
    for (const Case& c : cases) {
        // A new capture for each row keeps the message of one refusal from being taken for that of
        // the next.
        ScriptErrorCapture capture;
        RValue result = BufferTest_Call("buffer_create", {N(c.size), N(c.kind), N(c.alignment)});
        EXPECT_EQ(capture.LastError(), c.message);
        // The refusals differ in the kind of their result. A bad size or alignment gives the plain
        // number -1, while an unknown kind gives a reference that names no buffer. A caller that
        // looks only for the number -1 would miss the second.
        if (c.payload == -1) {
            EXPECT_EQ(result.Kind(), static_cast<uint32_t>(KIND_NUMBER));
            EXPECT_EQ(result.real, -1.0);
        } else {
            EXPECT_EQ(result.Kind(), static_cast<uint32_t>(KIND_REF));
            EXPECT_EQ(result.i64, c.payload);
        }
        // No refusal may leave a live buffer behind, whichever check it failed.
        EXPECT_EQ(Buffer_GetStats(nullptr, nullptr), 0) << c.message;
    }
    EXPECT_EQ(Create(8, buffer_grow), 0) << "the slot of the unknown kind was given back";
}

// Asks about live, deleted and senseless values. The three queries must answer each of them
// without a script error, unlike buffer_get_size and buffer_tell, which report a bad index.
TEST_F(BufferTableTest, ExistenceTypeAndAlignmentTestsNeverReport)
{
    // The wrap kind and the alignment 8 give answers that can't be mistaken for the -1 of a
    // missing buffer.
    const int32_t live = Create(8, buffer_wrap, 8);
    const int32_t gone = Create(8, buffer_grow);
    BufferTest_Call("buffer_delete", {BufferTest_Handle(gone)});
    struct Case {
        const char* what;
        RValue value;
        bool exists;
    };
    // The live buffer is named in three ways: as a handle, a real and an int64. The surface
    // reference carries the same live index but the wrong reference type, so it shows that the
    // type of a reference is checked and not just its number.
    const Case cases[] = {
        {"handle", BufferTest_Handle(live), true},
        {"number", N(live), true},
        {"int64", RValue_MakeInt64(live), true},
        {"deleted", BufferTest_Handle(gone), false},
        {"minus one", N(-1), false},
        {"past the table", N(1000), false},
        {"undefined", RValue_MakeUndefined(), false},
        {"surface reference", RValue_MakeRef(kRefSurface, live), false},
        {"text that is no number", BufferTest_Text("abc"), false},
    };
    // One capture spans the whole loop and the deletes after it, so a single error from any of
    // these calls fails the last check.
    ScriptErrorCapture capture;
    for (const Case& c : cases) {
        RValue exists = BufferTest_Call("buffer_exists", {c.value});
        EXPECT_EQ(exists.Kind(), static_cast<uint32_t>(KIND_BOOL)) << c.what;
        EXPECT_EQ(exists.real != 0.0, c.exists) << c.what;
        // Numbers and references are passed again as they are, but a text is made anew for each
        // call, so no call gets a string that an earlier one was already given.
        RValue copy = c.value;
        if (copy.Kind() == KIND_STRING) {
            copy = BufferTest_Text("abc");
        }
        // The live buffer answers 2, the number of buffer_wrap; a value that names no buffer
        // answers -1.
        EXPECT_EQ(BufferTest_Real("buffer_get_type", {copy}), c.exists ? 2.0 : -1.0) << c.what;
        copy = c.value.Kind() == KIND_STRING ? BufferTest_Text("abc") : c.value;
        EXPECT_EQ(BufferTest_Real("buffer_get_alignment", {copy}), c.exists ? 8.0 : -1.0) << c.what;
    }
    // Deleting what isn't there does nothing and reports nothing, be it a negative index, a handle
    // already deleted or an index far past the table.
    BufferTest_Call("buffer_delete", {N(-1)});
    BufferTest_Call("buffer_delete", {BufferTest_Handle(gone)});
    BufferTest_Call("buffer_delete", {N(5000)});
    EXPECT_TRUE(capture.Errors().empty()) << capture.LastError();
}

TEST_F(BufferTableTest, BuffersNamedByABadIndexReportIllegalBufferIndex)
{
    // This is the first creation, so the index is 0, and the messages below name it. The table has
    // its 32 slots from here on, which is the maximum that the range error states.
    const int32_t gone = Create(8, buffer_grow);
    Buffer_Delete(gone);
    ScriptErrorCapture capture;
    EXPECT_EQ(BufferTest_Real("buffer_get_size", {BufferTest_Handle(gone)}), -1.0);
    EXPECT_EQ(capture.LastError(), "Illegal Buffer Index 0");
    capture.Clear();
    // Index 40 lies past the 32 slots, so two checks speak up in turn. The deleted index 0 above
    // is within the table, where the slot is merely empty.
    EXPECT_EQ(BufferTest_Real("buffer_tell", {N(40)}), -1.0);
    ASSERT_EQ(capture.Errors().size(), 2u) << "the reader's range error, then the table's";
    EXPECT_NE(capture.Errors()[0].find("requested 40 max is 32"), std::string::npos) << capture.Errors()[0];
    EXPECT_EQ(capture.Errors()[1], "Illegal Buffer Index 40");
    capture.Clear();
    // The native write by index refuses a missing buffer with the same message and -1. The null
    // value shows that no value is needed for the refusal.
    EXPECT_EQ(Buffer_WriteByIndex(gone, BUFFER_TYPE_U8, nullptr), -1);
    EXPECT_EQ(capture.LastError(), "Illegal Buffer Index 0");
}

// A reference count above 0 blocks the delete, and the message carries that count. The refused
// delete must leave the buffer in its slot and still writable, which the write of one byte checks.
TEST_F(BufferTableTest, DeleteIsRefusedWhileLoadsArePending)
{
    const int32_t index = Create(8, buffer_grow);
    Buffer_Get(index)->refCount = 2;
    ScriptErrorCapture capture;
    BufferTest_Call("buffer_delete", {BufferTest_Handle(index)});
    EXPECT_EQ(capture.LastError(), "Cannot delete buffer, it's in use by 2 others");
    ASSERT_NE(Buffer_Get(index), nullptr);
    EXPECT_EQ(BufferTest_Real("buffer_write", {BufferTest_Handle(index), N(BUFFER_TYPE_U8), N(7)}), 0.0);
    // With the count back at 0 the same call goes through and the slot is empty afterwards.
    Buffer_Get(index)->refCount = 0;
    BufferTest_Call("buffer_delete", {BufferTest_Handle(index)});
    EXPECT_EQ(Buffer_Get(index), nullptr);
}

TEST_F(BufferTableTest, UsedSizeOnlyRisesAndStopsAtTheSize)
{
    const int32_t index = Create(10, buffer_fixed);
    Fill(index, "abcd");
    struct Case {
        double set;
        double used;
    };
    // The rows build on each other, starting from the 4 bytes of Fill. Asking for 2 leaves 4, 6
    // raises it to 6, 5 leaves 6, and 50 is cut to the size of 10.
    const Case cases[] = {{2, 4}, {6, 6}, {5, 6}, {50, 10}};
    for (const Case& c : cases) {
        BufferTest_Call("buffer_set_used_size", {BufferTest_Handle(index), N(c.set)});
        EXPECT_EQ(BufferTest_Real("buffer_get_used_size", {BufferTest_Handle(index)}), c.used) << c.set;
    }
    ScriptErrorCapture capture;
    // A negative size is reported, whereas one that is merely too small or too large is put right
    // in silence.
    BufferTest_Call("buffer_set_used_size", {BufferTest_Handle(index), N(-3)});
    EXPECT_EQ(capture.LastError(), "Illegal size passed to buffer_set_used_size -3");
}

TEST_F(BufferTableTest, ReadsPastTheEndAndWritesOfUndefined)
{
    const int32_t fixed = Create(2, buffer_fixed);
    const int32_t fast = Create(2, buffer_fast);
    ScriptErrorCapture capture;
    // Position 2 is the end of a 2-byte buffer. Seeking there is allowed; it is the read that
    // fails, with 0 as the script's result and an error for the fixed kind.
    BufferTest_Call("buffer_seek", {BufferTest_Handle(fixed), N(BUFFER_SEEK_START), N(2)});
    EXPECT_EQ(BufferTest_Real("buffer_read", {BufferTest_Handle(fixed), N(BUFFER_TYPE_U16)}), 0.0);
    EXPECT_EQ(capture.LastError(), "Attempting to read from outside the buffer, returning 0");
    capture.Clear();
    BufferTest_Call("buffer_seek", {BufferTest_Handle(fast), N(BUFFER_SEEK_START), N(2)});
    EXPECT_EQ(BufferTest_Real("buffer_read", {BufferTest_Handle(fast), N(BUFFER_TYPE_U8)}), 0.0);
    EXPECT_TRUE(capture.Errors().empty()) << "the fast kind ends silently";

    // The position goes back to 0, so the 1 that buffer_tell gives below can come only from this
    // write.
    BufferTest_Call("buffer_seek", {BufferTest_Handle(fixed), N(BUFFER_SEEK_START), N(0)});
    EXPECT_EQ(BufferTest_Real("buffer_write", {BufferTest_Handle(fixed), N(BUFFER_TYPE_U8), RValue_MakeUndefined()}),
              0.0);
    ASSERT_FALSE(capture.Errors().empty());
    // The first error is compared and not the last, so the check holds even if the same write
    // reports more than one.
    EXPECT_EQ(capture.Errors()[0], "buffer_write: argument 3 incorrect type (undefined) expecting a Number (KVGR)");
    EXPECT_EQ(BufferTest_Real("buffer_tell", {BufferTest_Handle(fixed)}), 1.0) << "the write still happened";
}

TEST_F(BufferTableTest, CreateFromMemoryCopiesForTheFastKindAndWrapsOtherwise)
{
    uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    // The same six bytes go to two kinds. The fast buffer takes a copy and stands at its end,
    // position 6, as if the bytes had been written. The fixed buffer uses the array itself and
    // stands at 0. Both count all six bytes as used.
    const int32_t fast = Buffer_CreateFromMemory(bytes, 6, false, buffer_fast, 1);
    const int32_t lent = Buffer_CreateFromMemory(bytes, 6, false, buffer_fixed, 1);
    // Changing the array after both buffers exist tells a copy from a shared block: the fast
    // buffer must still begin with 1.
    bytes[0] = 9;
    EXPECT_EQ(BufferTest_Bytes(fast), std::string("\x01\x02\x03\x04\x05\x06", 6));
    EXPECT_EQ(Buffer_Get(fast)->position, 6u);
    EXPECT_EQ(Buffer_Get(lent)->data, bytes);
    EXPECT_EQ(Buffer_Get(lent)->position, 0u);
    EXPECT_EQ(Buffer_Get(fast)->usedSize, 6u);
    EXPECT_EQ(Buffer_Get(lent)->usedSize, 6u);
}

TEST_F(BufferTableTest, Base64DecodeMakesABufferOnlyForText)
{
    RValue decoded = BufferTest_Call("buffer_base64_decode", {BufferTest_Text("aGVsbG8=")});
    const int32_t index = BufferTest_HandleIndex(decoded);
    EXPECT_EQ(BufferTest_Bytes(index), "hello");
    // The address is that of the buffer's live memory, not of a copy, so it compares equal to the
    // data pointer.
    RValue address = BufferTest_Call("buffer_get_address", {decoded});
    EXPECT_EQ(address.Kind(), static_cast<uint32_t>(KIND_PTR));
    EXPECT_EQ(address.ptr, Buffer_Get(index)->data);
    // A refused decode gives the reference with index -1. The count of 1 below is the buffer of
    // the first decode.
    RValue nothing = BufferTest_Call("buffer_base64_decode", {BufferTest_Text("")});
    EXPECT_EQ(nothing.i64, static_cast<int64_t>(0x08000001FFFFFFFFull));
    EXPECT_EQ(Buffer_GetStats(nullptr, nullptr), 1) << "the refused decode kept no buffer";
}

TEST_F(BufferTableTest, CompressionKeepsTheKind)
{
    // The repeated words give the compressor something to shorten, but the compressed length is
    // never fixed here; only the way there and back is.
    const std::string text = "compress me compress me compress me";
    struct Case {
        uint32_t kind;
        // 0xFFFFFFFF is only a mark for "at its own end", because the compressed size isn't known
        // when the rows are written.
        uint32_t position;  // of the compressed buffer: the fast kind copies and ends at its end
    };
    for (const Case& c : {Case{buffer_fast, 0xFFFFFFFF}, Case{buffer_grow, 0}, Case{buffer_fixed, 0}}) {
        const int32_t source = Create(static_cast<int32_t>(text.size()), static_cast<int32_t>(c.kind));
        Fill(source, text);
        // Offset 0 with size -1 takes the whole source, as the full text coming back from the
        // decompression shows.
        RValue packed = BufferTest_Call("buffer_compress", {BufferTest_Handle(source), N(0), N(-1)});
        const int32_t packedIndex = BufferTest_HandleIndex(packed);
        const IBuffer* compressed = Buffer_Get(packedIndex);
        // Stops here if the handle names no buffer, since the lines below read through the
        // pointer.
        ASSERT_NE(compressed, nullptr);
        EXPECT_EQ(compressed->kind, c.kind);
        EXPECT_EQ(compressed->position, c.position == 0xFFFFFFFF ? compressed->size : 0u);
        RValue unpacked = BufferTest_Call("buffer_decompress", {packed});
        EXPECT_EQ(BufferTest_Bytes(BufferTest_HandleIndex(unpacked)), text);
        RValue_Free(&unpacked);
    }
    ScriptErrorCapture capture;
    // Index 99 names no buffer. Compression then gives the reference with index -1, and its own
    // message comes last.
    RValue none = BufferTest_Call("buffer_compress", {N(99), N(0), N(-1)});
    EXPECT_EQ(none.i64, static_cast<int64_t>(0x08000001FFFFFFFFull));
    EXPECT_EQ(capture.LastError(), "Error in buffer_compress(): Illegal Buffer Index");
}

// buffer_copy_stride: the source is "ABCDEFGH"; each case copies into a destination of 8 '.' bytes.
struct StrideCase {
    const char* name;
    uint32_t destKind;
    // A negative offset counts from the end of the source: -2 in 8 bytes is 6, where "GH" starts.
    int32_t sourceOffset;
    int32_t size;
    // The distance between the starts of two source runs. It may be smaller than the size, in
    // which case the runs overlap: size 3 with stride 2 reads ABC, CDE, EFG.
    int32_t sourceStride;
    int32_t count;
    int32_t destOffset;
    // The distance between the starts of two destination runs. Bytes between the runs keep what
    // they had.
    int32_t destStride;
    const char* bytes;  // the destination afterwards, zero bytes shown as '_'
    // One past the last byte written within the buffer, or the full size once a run reaches or
    // passes the end.
    uint32_t used;
};

std::string Visible(std::string bytes)
{
    // Expected texts are C strings and would stop at a zero byte, so zeros are shown as '_', a
    // character that the test data doesn't contain.
    for (char& c : bytes) {
        c = c == 0 ? '_' : c;
    }
    return bytes;
}

// Take the grow row: AB goes to 4, CD to 8 and EF to 12, so the end is 12 + 2 = 14 and the buffer
// grows to just that. Bytes 6 and 7 are old dots, while 10 and 11 are new and zero. In the wrap
// row with overlapping runs, EFG starts at 7, so E lands there and F and G at 0 and 1.
const StrideCase kStrideCases[] = {
    {"pairs spread out", buffer_fixed, 0, 2, 2, 2, 0, 4, "AB..CD..", 6},
    {"negative source offset from the end", buffer_fixed, -2, 2, 0, 1, 0, 0, "GH......", 2},
    {"a short fixed destination stops at its end", buffer_fixed, 0, 3, 2, 3, 1, 3, ".ABCCDEE", 8},
    {"a wrap destination continues at its start", buffer_wrap, 0, 3, 2, 3, 1, 3, "FGBCCDEE", 8},
    {"negative destination offset", buffer_fixed, 0, 1, 1, 2, -1, 1, ".......A", 8},
    {"a wrap destination before its start", buffer_wrap, 0, 1, 1, 2, -1, 1, "B......A", 8},
    {"a grow destination takes the whole run", buffer_grow, 0, 2, 2, 3, 4, 4, "....AB..CD__EF", 14},
    {"a count of 0 copies nothing", buffer_fixed, 0, 2, 2, 0, 0, 2, "........", 0},
};

TEST_F(BufferTableTest, CopyStrideCases)
{
    for (const StrideCase& c : kStrideCases) {
        // Each row starts from an empty table, so no buffer of the row before it takes part.
        Buffer_ResetForTest();
        const int32_t source = Create(8, buffer_fixed);
        Fill(source, "ABCDEFGH");
        const int32_t dest = Create(8, static_cast<int32_t>(c.destKind));
        // Only the bytes are set, not the used size. That stays 0 until the copy, so the used size
        // checked below is the work of the copy alone; the row with count 0 relies on this.
        std::memset(Buffer_Get(dest)->data, '.', 8);
        ScriptErrorCapture capture;
        EXPECT_EQ(BufferTest_Real("buffer_copy_stride", {N(source), N(c.sourceOffset), N(c.size), N(c.sourceStride),
                                                         N(c.count), N(dest), N(c.destOffset), N(c.destStride)}),
                  0.0);
        EXPECT_TRUE(capture.Errors().empty()) << c.name << ": " << capture.LastError();
        EXPECT_EQ(Visible(BufferTest_Bytes(dest)), c.bytes) << c.name;
        EXPECT_EQ(Buffer_Get(dest)->usedSize, c.used) << c.name;
    }
}

TEST_F(BufferTableTest, CopyStrideRefusalsAndLimits)
{
    const int32_t source = Create(8, buffer_fixed);
    const int32_t dest = Create(8, buffer_fixed);
    const int32_t empty = Create(0, buffer_fixed);
    const int32_t grow = Create(4, buffer_grow);
    struct Case {
        int32_t source, size, count, dest;
        const char* message;
    };
    // One argument is wrong in each row. Indices 7 and 9 are empty slots inside the table, so
    // these are missing buffers and not range errors. The last row is valid but for naming one
    // buffer twice.
    const Case cases[] = {
        {7, 1, 1, dest, "Illegal Source Buffer Index 7"},
        {source, -1, 1, dest, "Size cannot be a negative number"},
        {source, 1, -1, dest, "Count cannot be a negative number"},
        {source, 1, 1, 9, "Illegal Destination Buffer Index 9"},
        {source, 1, 1, source, "Source and Destination buffers can't be the same"},
    };
    for (const Case& c : cases) {
        ScriptErrorCapture capture;
        BufferTest_Call("buffer_copy_stride", {N(c.source), N(0), N(c.size), N(1), N(c.count), N(c.dest), N(0), N(1)});
        EXPECT_EQ(capture.LastError(), c.message);
    }
    ScriptErrorCapture capture;
    // A negative offset into an empty source has no end to count from: nothing to copy, no fault.
    BufferTest_Call("buffer_copy_stride", {N(empty), N(-3), N(1), N(1), N(1), N(dest), N(0), N(1)});
    // The grow target (1 + 0x7FFFFFFE x 2 + 4) passes the buffer limit: the destination keeps its size.
    BufferTest_Call("buffer_copy_stride",
                    {N(source), N(0), N(4), N(0), N(0x7FFFFFFF), N(grow), N(1), N(2)});
    // The target end is 4294967297, which is 1 when cut to 32 bits and would seem to fit in 4
    // bytes. The unchanged size shows that the sum isn't cut in this way. This refusal is silent,
    // as the next check states.
    EXPECT_EQ(Buffer_Get(grow)->size, 4u);
    EXPECT_TRUE(capture.Errors().empty()) << capture.LastError();
}

// One thread looks up the same index over and over while another makes the table grow. Growth may
// move the slots, but a lookup must find the same buffer object each time, never null or a stale
// entry.
TEST_F(BufferTableTest, LookupsRaceTableGrowthSafely)
{
    const int32_t watched = Create(16, buffer_fixed);
    IBuffer* expected = Buffer_Get(watched);
    std::atomic<bool> done{false};
    std::atomic<int64_t> wrong{0};
    std::thread reader([&] {
        while (!done.load()) {
            if (Buffer_Get(watched) != expected) {
                wrong.fetch_add(1);
            }
        }
    });
    // Together with the watched buffer this makes 4001 live ones, so the table doubles seven
    // times, from 32 to 4096, while the reader runs.
    for (int32_t i = 0; i < 4000; ++i) {
        Buffer_Create(1, buffer_fixed, 1);
    }
    // The flag has to be set before the join, since the reader loops until it sees it. The count
    // of wrong lookups is read once the thread has ended.
    done.store(true);
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(Buffer_GetCount(), 4096);
}

TEST_F(BufferTableTest, AThreadTakingTheFrameLockWaitsForTheFrame)
{
    const int32_t index = Create(4, buffer_fixed);
    std::atomic<bool> started{false};
    std::atomic<bool> wrote{false};
    Mutex& frame = Buffer_FrameMutex();
    // The frame lock is held from before the thread starts, so the thread can't get in first.
    frame.Lock();
    std::thread native([&] {
        // Raised before the lock is asked for. Raised after it, the wait below would never end,
        // because this thread couldn't pass the lock while the main thread holds it.
        started.store(true);
        MutexGuard guard(Buffer_FrameMutex());
        const uint8_t byte = 0x5A;
        Buffer_WriteBytesByIndex(index, &byte, 1);
        wrote.store(true);
    });
    while (!started.load()) {
        std::this_thread::yield();
    }
    // The flag shows only that the thread runs, not that it has reached the lock. The pause gives
    // it time to get there, so that a write which didn't wait would be seen.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(wrote.load()) << "the write waited while the frame held the lock";
    // Read while the lock is still held, so the write can't happen at the same moment.
    EXPECT_EQ(Buffer_Get(index)->data[0], 0);
    // The release must come before the join: the thread needs the lock to finish.
    frame.Unlock();
    native.join();
    EXPECT_TRUE(wrote.load());
    EXPECT_EQ(Buffer_Get(index)->data[0], 0x5A);
}

TEST_F(BufferTableTest, SurfaceBuiltinsReportAMissingSurface)
{
    const int32_t index = Create(16, buffer_fixed);
    ScriptErrorCapture capture;
    // Reading and writing, colour and depth, all fail in the same way on a surface that doesn't
    // exist, and the message names the surface and not the buffer.
    for (const char* name : {"buffer_get_surface", "buffer_get_surface_depth", "buffer_set_surface",
                             "buffer_set_surface_depth"}) {
        capture.Clear();
        RValue result = BufferTest_Call(name, {BufferTest_Handle(index), RValue_MakeRef(kRefSurface, 3), N(0)});
        EXPECT_EQ(capture.LastError(), "surface does not exist 3") << name;
        RValue_Free(&result);
    }
}

// Vertex buffers of four 8-byte vertices "00000000", "11111111", ... in a format of stride 8.
class BufferVertexTest : public BufferBuiltinTest {
protected:
    // The format goes in before the vertices, because a vertex buffer stores the id that the
    // insertion returns. Only the stride of the format is set.
    void SetUp() override
    {
        BufferBuiltinTest::SetUp();
        auto* format = new VertexFormat();
        format->stride = kStride;
        m_format = static_cast<int32_t>(VertexFormat_Insert(format));
        m_vertices = MakeVertices(m_format);
    }
    // Takes things down in the reverse order: the vertex buffers that name the format, then the
    // formats, then the base fixture.
    void TearDown() override
    {
        VertexBuffer_FreeAll();
        VertexFormat_ResetForTest();
        BufferBuiltinTest::TearDown();
    }
    // Writes the memory directly, so size, vertex count and format have to be set by hand as well.
    // The bytes of vertex i are all the digit i, because i / kStride is the vertex number. The
    // format is a parameter so that a test can name one that doesn't exist.
    static int32_t MakeVertices(int32_t format)
    {
        const int32_t index = VertexBuffer_Create(kStride * kCount);
        VertexBuffer* vertices = VertexBuffer_Get(index);
        for (int32_t i = 0; i < kStride * kCount; ++i) {
            vertices->data[i] = static_cast<uint8_t>('0' + i / kStride);
        }
        vertices->size = kStride * kCount;
        vertices->vertexCount = kCount;
        vertices->format = format;
        return index;
    }
    static constexpr int32_t kStride = 8;
    static constexpr int32_t kCount = 4;
    int32_t m_format = -1;
    int32_t m_vertices = -1;
};

TEST_F(BufferVertexTest, CreatingFromAVertexBufferCopiesItsVertices)
{
    RValue all = BufferTest_Call("buffer_create_from_vertex_buffer",
                                 {RValue_MakeRef(kRefVertexBuffer, m_vertices), N(buffer_fixed), N(1)});
    EXPECT_EQ(BufferTest_Bytes(BufferTest_HandleIndex(all)), "00000000111111112222222233333333");
    // Starts at vertex 2 and asks for 10, but only two vertices are left, so 2 x 8 = 16 bytes
    // arrive.
    RValue tail = BufferTest_Call("buffer_create_from_vertex_buffer_ext",
                                  {RValue_MakeRef(kRefVertexBuffer, m_vertices), N(buffer_grow), N(1), N(2), N(10)});
    EXPECT_EQ(BufferTest_Bytes(BufferTest_HandleIndex(tail)), "2222222233333333") << "the count is clipped";

    const int32_t dest = Create(0, buffer_grow);
    // Vertices 1 and 2 go to offset 3 of an empty grow buffer. It grows to 3 + 16 = 19 bytes, and
    // the three bytes skipped at the front are zero.
    BufferTest_Call("buffer_copy_from_vertex_buffer",
                    {RValue_MakeRef(kRefVertexBuffer, m_vertices), N(1), N(2), BufferTest_Handle(dest), N(3)});
    EXPECT_EQ(Visible(BufferTest_Bytes(dest)), "___1111111122222222");
    const int32_t fixed = Create(10, buffer_fixed);
    // Clipping goes by bytes and not by whole vertices: 10 bytes hold vertex 0 and the first two
    // bytes of vertex 1.
    BufferTest_Call("buffer_copy_from_vertex_buffer",
                    {RValue_MakeRef(kRefVertexBuffer, m_vertices), N(0), N(4), BufferTest_Handle(fixed), N(0)});
    EXPECT_EQ(BufferTest_Bytes(fixed), "0000000011") << "a fixed destination is clipped";
}

TEST_F(BufferVertexTest, VertexBufferRefusalsInTheirOrder)
{
    // Three vertex buffers with one flaw each: a format id that was never inserted, the frozen
    // mark, and 16 bytes of room without a vertex in it.
    const int32_t unknownFormat = MakeVertices(m_format + 77);
    const int32_t frozen = MakeVertices(m_format);
    VertexBuffer_Get(frozen)->frozen = 1;
    const int32_t empty = VertexBuffer_Create(16);
    struct Case {
        const char* name;
        int32_t vertices;
        double alignment;
        double first;
        double count;
        const char* message;
    };
    // Start vertex 4 is one past the last of the four. An invalid format is reported under the
    // _ext name by both built-ins, so the expected text of the plain one differs from its own
    // name.
    const Case cases[] = {
        {"buffer_create_from_vertex_buffer", 30, 1, 0, 1,
         "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer", frozen, 1, 0, 1,
         "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."},
        {"buffer_create_from_vertex_buffer_ext", empty, 1, 0, 1,
         "buffer_create_from_vertex_buffer_ext: Can't create buffer from empty vertex buffer."},
        {"buffer_create_from_vertex_buffer", m_vertices, 0, 0, 1,
         "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer_ext", m_vertices, 1, 0, 0,
         "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
        {"buffer_create_from_vertex_buffer_ext", m_vertices, 1, 4, 1,
         "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
        {"buffer_create_from_vertex_buffer", unknownFormat, 1, 0, 1,
         "buffer_create_from_vertex_buffer_ext: vertex format is invalid."},
        {"buffer_create_from_vertex_buffer_ext", unknownFormat, 1, 0, 1,
         "buffer_create_from_vertex_buffer_ext: vertex format is invalid."},
    };
    for (const Case& c : cases) {
        ScriptErrorCapture capture;
        std::vector<RValue> args = {RValue_MakeRef(kRefVertexBuffer, c.vertices), N(buffer_fixed), N(c.alignment)};
        // Only the _ext built-in takes a first vertex and a count. The plain one gets three
        // arguments, and those two fields of its rows are not used.
        if (std::strstr(c.name, "_ext") != nullptr) {
            args.push_back(N(c.first));
            args.push_back(N(c.count));
        }
        RValue result = BufferTest_Call(c.name, args);
        EXPECT_EQ(capture.LastError(), c.message);
        EXPECT_EQ(result.i64, static_cast<int64_t>(0x08000001FFFFFFFFull)) << c.message;
    }
    // None of the refusals above left a buffer in the table.
    EXPECT_EQ(Buffer_GetStats(nullptr, nullptr), 0);

    const int32_t dest = Create(8, buffer_fixed);
    const struct {
        int32_t vertices;
        int32_t first, count, dest;
        const char* message;
    } copies[] = {
        {30, 0, 1, dest, "Illegal Vertex Buffer Index"},
        {frozen, 0, 1, dest, "Can't copy from frozen vertex buffer."},
        {empty, 0, 1, dest, "Can't copy from empty vertex buffer."},
        {m_vertices, 0, 0, dest, "Specified number of verts invalid."},
        {m_vertices, -1, 1, dest, "Specified start vertex out of range."},
        {unknownFormat, 0, 1, dest, "vertex format is invalid."},
        {m_vertices, 0, 1, 12, "Illegal Destination Buffer Index"},
    };
    for (const auto& c : copies) {
        ScriptErrorCapture capture;
        BufferTest_Call("buffer_copy_from_vertex_buffer",
                        {RValue_MakeRef(kRefVertexBuffer, c.vertices), N(c.first), N(c.count), N(c.dest), N(0)});
        // This built-in puts its own name before each message, the one about the format included.
        EXPECT_EQ(capture.LastError(), std::string("buffer_copy_from_vertex_buffer: ") + c.message);
    }
}

// Joins the file area with the buffer built-ins. As it doesn't derive from the buffer fixture, it
// has to empty the function table and the buffer table and register the family itself.
class BufferTableFiles : public FileAreaTest {
protected:
    void SetUp() override
    {
        FileAreaTest::SetUp();
        Function_FreeAll();
        Buffer_ResetForTest();
        Buffer_RegisterFunctions();
    }
    void TearDown() override
    {
        // Buffers and functions go first, and the file area is taken down last, in the reverse
        // order of the setup.
        Buffer_ResetForTest();
        Function_FreeAll();
        FileAreaTest::TearDown();
    }
};

TEST_F(BufferTableFiles, SaveReturnsZeroWhateverHappensAndLoadMakesABuffer)
{
    const int32_t index = Create(4, buffer_fixed);
    Fill(index, "wxyz");
    EXPECT_EQ(BufferTest_Real("buffer_save", {BufferTest_Handle(index), BufferTest_Text("ok.bin")}), 0.0);
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "ok.bin"), "wxyz");
    // An absolute path outside the save area gives the same 0 as the save that worked, so a script
    // can't tell the two apart by the result.
    EXPECT_EQ(BufferTest_Real("buffer_save", {BufferTest_Handle(index), BufferTest_Text("C:\\windows\\no.bin")}),
              0.0);
    RValue loaded = BufferTest_Call("buffer_load", {BufferTest_Text("ok.bin")});
    const int32_t loadedIndex = BufferTest_HandleIndex(loaded);
    EXPECT_EQ(BufferTest_Bytes(loadedIndex), "wxyz");
    // The kind isn't kept in the file: a fixed buffer was saved, and a grow buffer comes back.
    EXPECT_EQ(Buffer_Get(loadedIndex)->kind, static_cast<uint32_t>(buffer_grow));
    // A load that finds no file gives the plain number -1, not a reference.
    EXPECT_EQ(BufferTest_Real("buffer_load", {BufferTest_Text("missing.bin")}), -1.0);
}

}  // namespace
