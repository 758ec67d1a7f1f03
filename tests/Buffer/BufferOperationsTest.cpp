// Buffer operations over ranges: copies with wrapping and growth, fill, raw access, the fast kind, digests,
// Base64, compression and whole-file save and load.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>
#include <zlib.h>

#include "Files/Base/LoadSave.h"
#include "Files/Buffer/Buffer_Fast.h"
#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Graphics/SurfaceBuffer.h"
#include "Files/Run/RunLoop.h"
#include "Files/Support/Support_Stream.h"
#include "Files/Support/WideText.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/FileAreaTest.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

// The Windows headers define CopyMemory as a macro; the buffer has a method of that name.
#undef CopyMemory

namespace {

// Checks buffer operations by filling small buffers with known bytes, running an operation and
// comparing the bytes, used size, position or return value afterwards. Put and Bytes go straight
// to the buffer's block, so an operation is judged against raw memory and not against another
// operation. The copy and fill rules sit in tables run by parameterised tests; the rest are single
// tests. Save and load cases run in the scratch folders of a file fixture. The inflate output
// limit and wallpaper mode outlive a single test, so the tests that change them put them back at
// the end.
double Real(const RValue* value)
{
    return value->real;
}

// Takes the whole size and not just the used bytes, so a comparison also covers the tail an
// operation should have left alone.
std::vector<uint8_t> Bytes(const IBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.size);
}

// Writing to the block directly bypasses the buffer's own accounting, so the used size is set by
// hand here. The position stays where it was.
void Put(IBuffer& buffer, const std::string& bytes)
{
    std::memcpy(buffer.data, bytes.data(), bytes.size());
    buffer.usedSize = static_cast<uint32_t>(bytes.size());
}

// ---------------------------------------------------------------------------------------------
// CopyMemory: source "ABCDEF" into a destination of 8 bytes filled with '.'.

struct CopyCase {
    const char* name;
    uint32_t destKind;
    int sourceOffset;
    // -1 takes everything from the source offset to the source's end.
    int size;
    int destOffset;
    bool sourceWraps;
    // The destination offset just after the last byte copied, reduced by the size when the
    // destination wraps, or -1 when the copy is refused.
    int result;
    const char* bytes;  // the destination afterwards
    // How far the copy reached, not how many bytes it stored: a wrapping copy that passes the end
    // gives the full 8.
    uint32_t used;
};

// The last row shows both sides wrapping. Ten bytes from source offset 5 are F A B C D E F A B C.
// They land at 7, then 0 to 7, then 0 again, so the first F is overwritten by B and the first A by
// C, which leaves "CBCDEFAB" and a result of (7 + 10) % 8 = 1. Negative offsets depend on the
// mode: they clamp to 0 on a side that does not wrap, and count back from the end on one that
// does, so -1 means 7 in the destination and 5 in the source.
const CopyCase kCopyCases[] = {
    {"fixed plain", buffer_fixed, 1, 3, 2, false, 5, "..BCD...", 5},
    {"fixed clipped at its end", buffer_fixed, 0, -1, 5, false, 8, ".....ABC", 8},
    {"fixed negative dest offset", buffer_fixed, 0, 2, -4, false, 2, "AB......", 2},
    {"fixed dest offset past end", buffer_fixed, 0, 2, 8, false, -1, "........", 0},
    {"source offset past its end", buffer_fixed, 6, 2, 0, false, -1, "........", 0},
    {"negative source offset clamps", buffer_fixed, -3, 2, 0, false, 2, "AB......", 2},
    {"oversized source size clips", buffer_fixed, 4, 100, 0, false, 2, "EF......", 2},
    {"zero size copies nothing", buffer_fixed, 0, 0, 3, false, 3, "........", 0},
    {"wrap destination", buffer_wrap, 0, 5, 6, false, 3, "CDE...AB", 8},
    {"wrap destination negative offset", buffer_wrap, 0, 2, -1, false, 1, "B......A", 8},
    {"wrapping source", buffer_fixed, 4, 5, 0, true, 5, "EFABC...", 5},
    {"wrapping source negative offset", buffer_fixed, -1, 3, 0, true, 3, "FAB.....", 3},
    {"both wrap, cycling", buffer_wrap, 5, 10, 7, true, 1, "CBCDEFAB", 8},
};

class BufferCopyMemory : public testing::TestWithParam<CopyCase> {};

TEST_P(BufferCopyMemory, FollowsTheRangeRules)
{
    const CopyCase& c = GetParam();
    Buffer_Standard buffer(8, static_cast<int>(c.destKind), 1);
    // The dots tell bytes the copy never touched from bytes it set to zero.
    std::memset(buffer.data, '.', 8);
    int result = buffer.CopyMemory("ABCDEF", 6, c.sourceOffset, c.size, c.destOffset, false,
                                   c.destKind == buffer_wrap, c.sourceWraps);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data), 8), c.bytes);
    EXPECT_EQ(buffer.usedSize, c.used);
}

// The generated names use the index because GoogleTest does not accept the spaces in the case
// names.
INSTANTIATE_TEST_SUITE_P(Table, BufferCopyMemory, testing::ValuesIn(kCopyCases),
                         [](const testing::TestParamInfo<CopyCase>& info) { return "case" + std::to_string(info.index); });

TEST(BufferCopyMemoryGrow, AGrowBufferGrowsToExactlyTheEndAndRefusesPastTheLimit)
{
    Buffer_Standard buffer(4, buffer_grow, 1);
    // The end is 6 + 3 = 9, past the 4 bytes there are. The size becomes 9, with no rounding up,
    // and bytes 4 and 5, which the copy skips over, must read as zero.
    EXPECT_EQ(buffer.CopyMemory("xyz", 3, 0, -1, 6, true, false, false), 9);
    EXPECT_EQ(buffer.size, 9u);
    EXPECT_EQ(buffer.usedSize, 9u);
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 'x', 'y', 'z'}));
    // 0x7FFFFFFE + 3 does not fit a signed 32-bit int. The copy has to be refused before anything
    // changes, so the size is still 9.
    EXPECT_EQ(buffer.CopyMemory("xyz", 3, 0, 3, 0x7FFFFFFE, true, false, false), -1);
    EXPECT_EQ(buffer.size, 9u);
    // Permission to grow does not help a fixed buffer of size 0, and a wrap buffer of size 0 has
    // no length to wrap by, so both copies are refused.
    Buffer_Standard zeroFixed(0, buffer_fixed, 1);
    EXPECT_EQ(zeroFixed.CopyMemory("xyz", 3, 0, 3, 0, true, false, false), -1);
    Buffer_Standard zeroWrap(0, buffer_wrap, 1);
    EXPECT_EQ(zeroWrap.CopyMemory("xyz", 3, 0, 3, 0, false, true, false), -1);
}

TEST(BufferCopyMemorySelf, OverlappingRangesMoveAsByMemmoveBothWaysAndWithGrowth)
{
    Buffer_Standard forward(8, buffer_fixed, 1);
    Put(forward, "ABCDEFGH");
    // The destination starts inside the source range. A plain loop from the front would read bytes
    // it had just written and give "ABABABAH".
    EXPECT_EQ(forward.CopyMemory(forward.data, 8, 0, 5, 2, false, false, false), 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(forward.data), 8), "ABABCDEH");

    Buffer_Standard backward(8, buffer_fixed, 1);
    Put(backward, "ABCDEFGH");
    EXPECT_EQ(backward.CopyMemory(backward.data, 8, 3, 5, 0, false, false, false), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(backward.data), 8), "DEFGHFGH");

    // The growth frees the old block: the copy must not read from it afterwards.
    Buffer_Standard grow(8, buffer_grow, 1);
    Put(grow, "ABCDEFGH");
    // Eight bytes at offset 6 need 14, so the source pointer refers to the block that the growth
    // replaces.
    EXPECT_EQ(grow.CopyMemory(grow.data, 8, 0, 8, 6, true, false, false), 14);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(grow.data), 14), "ABCDEFABCDEFGH");

    // Wrapping onto itself: the chunks must not read bytes an earlier chunk overwrote.
    Buffer_Standard wrap(6, buffer_wrap, 1);
    Put(wrap, "ABCDEF");
    // Source order from 4 is E F A B C D. E to C go to offsets 1 to 5 and D wraps to 0, so every
    // byte of the buffer is both read and overwritten.
    EXPECT_EQ(wrap.CopyMemory(wrap.data, 6, 4, 6, 1, false, true, true), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(wrap.data), 6), "DEFABC");
}

TEST(BufferCopy, ReadsTheWholeSizeAndSkipsWhenNoUsedByteIsInRange)
{
    Buffer_Standard source(8, buffer_fixed, 1);
    Put(source, "ABCD");  // used size 4, size 8
    Buffer_Standard dest(8, buffer_fixed, 1);
    // The range 2 to 5 runs past the four used bytes, and the unused ones are copied as the zeros
    // they hold.
    source.Copy(2, 4, &dest, 0, false);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dest.data), 4), std::string("CD\0\0", 4));
    Buffer_Standard skipped(8, buffer_fixed, 1);
    // With the last argument true, a range starting at 4 holds no used byte and is skipped.
    // Starting at 3 it holds one, the D, and the copy goes ahead.
    source.Copy(4, 4, &skipped, 0, true);
    EXPECT_EQ(skipped.usedSize, 0u);
    source.Copy(3, 4, &skipped, 0, true);
    EXPECT_EQ(skipped.data[0], 'D');
    Buffer_Standard empty;
    source.Copy(0, -1, &empty, 0, false);  // a size-0 destination grows
    EXPECT_EQ(empty.size, 8u);
    // A null destination has to be tolerated; returning at all is the check.
    source.Copy(0, 4, nullptr, 0, false);
}

TEST(BufferCopyWrapped, PlainBlocksFollowTheSameRules)
{
    char dest[6] = {'.', '.', '.', '.', '.', '.'};
    // From source offset 2 the bytes are C D A B. C and D fill offsets 4 and 5, A and B wrap to 0
    // and 1, and the next offset is (4 + 4) % 6 = 2.
    EXPECT_EQ(Buffer_CopyWrapped(dest, 6, "ABCD", 4, 2, 4, 4, true, true), 2);
    EXPECT_EQ(std::string(dest, 6), "AB..CD");
    EXPECT_EQ(Buffer_CopyWrapped(dest, 6, "ABCD", 4, 0, 4, 6, false, false), -1);
    EXPECT_EQ(Buffer_CopyWrapped(dest, 0, "ABCD", 4, 0, 4, 0, true, false), -1);
}

// ---------------------------------------------------------------------------------------------

TEST(BufferRaw, WritesGrowExactlyWithSpareRoomAndJoiningBytesReadAsZero)
{
    Buffer_Standard buffer(0, buffer_grow, 1);
    uint32_t reallocations = 0;
    // A changed block address is how the loop notices a reallocation, since the size alone grows
    // by one on every write whether or not there was spare room.
    void* block = buffer.dataBlock;
    for (int i = 0; i < 1000; ++i) {
        uint8_t byte = static_cast<uint8_t>(i);
        ASSERT_EQ(buffer.WriteRaw(&byte, 1, 1), 1u);
        ASSERT_EQ(buffer.size, static_cast<uint32_t>(i + 1));
        if (buffer.dataBlock != block) {
            ++reallocations;
            block = buffer.dataBlock;
        }
    }
    // Doubling from one byte passes 1000 in about ten steps, so 20 leaves room for another growth
    // factor while still failing on one reallocation per write.
    EXPECT_LT(reallocations, 20u);  // geometric, not one per write
    EXPECT_EQ(buffer.usedSize, 1000u);
    // Spare room that joins the buffer reads as zero.
    EXPECT_EQ(buffer.CopyMemory("z", 1, 0, 1, 1003, true, false, false), 1004);
    EXPECT_EQ(buffer.data[1000], 0);
    EXPECT_EQ(buffer.data[1002], 0);
    EXPECT_EQ(buffer.data[1003], 'z');
    EXPECT_EQ(buffer.WriteRaw("ab", 1, 0), 0u);
}

TEST(BufferRaw, BytesJoiningThroughANewBlockReadAsZeroWhateverTheAllocatorHandsBack)
{
    Buffer_Standard buffer(16, buffer_grow, 1);
    // The sizes run 16, 40, 88, 184 and so on. Several rounds make it likely that at least one
    // gets the dirty block back; a single allocation might come from fresh memory and prove
    // nothing.
    for (int round = 0; round < 6; ++round) {
        const uint32_t old = buffer.size;
        const uint32_t end = 2 * old + 8;  // past any spare room: the buffer takes a new block of this size
        // A freed block of that very size, dirty: the allocator is likely to hand it back.
        void* dirty = MEMORY_ALLOC(end + 1);
        std::memset(dirty, 0xAA, end + 1);
        MEMORY_FREE(dirty);
        ASSERT_EQ(buffer.CopyMemory("z", 1, 0, 1, static_cast<int>(end - 1), true, false, false), static_cast<int>(end));
        int dirtyBytes = 0;
        // The last byte is left out because it holds the 'z'. Dirty bytes are counted so that a
        // failing round reports once and not per byte.
        for (uint32_t i = old; i + 1 < end; ++i) {
            dirtyBytes += buffer.data[i] != 0 ? 1 : 0;
        }
        EXPECT_EQ(dirtyBytes, 0) << "round " << round;
        EXPECT_EQ(buffer.data[end - 1], 'z');
    }
}

TEST(BufferRaw, FixedClipsAndWrapContinuesAtTheStart)
{
    Buffer_Standard fixed(4, buffer_fixed, 1);
    fixed.position = 2;
    // From position 2 only W and X fit. The result counts what was stored and the position moves
    // by that much, so the next write starts at the end and stores nothing.
    EXPECT_EQ(fixed.WriteRaw("WXYZ", 1, 4), 2u);
    EXPECT_EQ(fixed.position, 4u);
    EXPECT_EQ(fixed.WriteRaw("WXYZ", 1, 4), 0u);
    char out[8] = {};
    fixed.position = 1;
    // Four elements of two bytes ask for 8 bytes, but only 3 remain after position 1. The result
    // is in bytes and may end in the middle of an element.
    EXPECT_EQ(fixed.ReadRaw(out, 2, 4), 3u);  // clipped at the size
    EXPECT_EQ(std::string(out, 3), std::string("\0WX", 3));

    Buffer_Standard wrap(4, buffer_wrap, 1);
    wrap.position = 3;
    // A goes to offset 3, B and C to 0 and 1, and the position ends at (3 + 3) % 4 = 2. Offset 2
    // keeps its initial zero.
    EXPECT_EQ(wrap.WriteRaw("ABC", 1, 3), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(wrap.data), 4), std::string("BC\0A", 4));
    EXPECT_EQ(wrap.position, 2u);
    wrap.position = 3;
    // Six bytes out of four go round more than once: A B C, the zero, then A B again, ending at (3
    // + 6) % 4 = 1.
    EXPECT_EQ(wrap.ReadRaw(out, 1, 6), 6u);
    EXPECT_EQ(std::string(out, 6), std::string("ABC\0AB", 6));
    EXPECT_EQ(wrap.position, 1u);
}

// ---------------------------------------------------------------------------------------------

struct FillCase {
    const char* name;
    uint32_t kind;
    int alignment;
    int offset;
    int size;
    int type;
    double value;
    // -1 and 0 leave the spacing to the element size and alignment. A positive stride sets the
    // distance between starts and may be shorter than the element.
    int stride;
    // True clears the bytes between elements, false leaves them as they were. Either way they
    // count towards the used size.
    bool zeroGaps;
    std::vector<uint8_t> bytes;  // of an 8-byte buffer filled with 0xEE first
    uint32_t used;
};

// With alignment 4 and offset 2, the first start is 4, the next multiple counted from the buffer's
// beginning, and bytes 2 and 3 are a gap. With stride 3, a four-byte element puts 1 2 3 at offsets
// 0 and 3; a third start at 6 would run to 9, past the end, so bytes 6 and 7 stay 0xEE and the
// used size is 6. In the wrap row, two-byte elements starting at 6 and 0 pass the end, which makes
// the used size 8.
const FillCase kFillCases[] = {
    {"u8 on alignment 4", buffer_fixed, 4, 0, 8, 1, 7, -1, true, {7, 0, 0, 0, 7, 0, 0, 0}, 8},
    {"gaps kept", buffer_fixed, 4, 0, 8, 1, 7, -1, false, {7, 0xEE, 0xEE, 0xEE, 7, 0xEE, 0xEE, 0xEE}, 8},
    {"alignment from the start, not the offset", buffer_fixed, 4, 2, 6, 1, 7, 0, true,
     {0xEE, 0xEE, 0, 0, 7, 0, 0, 0}, 8},
    {"stride 3 cuts a u32", buffer_fixed, 1, 0, 8, 5, 0x04030201, 3, true, {1, 2, 3, 1, 2, 3, 0xEE, 0xEE}, 6},
    {"only whole elements", buffer_fixed, 1, 0, 7, 6, -1, -1, true, {0xFF, 0xFF, 0xFF, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE}, 4},
    {"u16 through the signed conversion", buffer_fixed, 2, 0, 4, 3, -2, -1, true, {0xFE, 0xFF, 0xFE, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE}, 4},
    {"half float", buffer_fixed, 1, 6, -1, 7, 1.0, -1, true, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x00, 0x3C}, 8},
    {"size below the element", buffer_fixed, 1, 0, 3, 5, 1, -1, true, std::vector<uint8_t>(8, 0xEE), 0},
    {"negative offset refused", buffer_fixed, 1, -1, 3, 1, 1, -1, true, std::vector<uint8_t>(8, 0xEE), 0},
    {"wrap continues at the start", buffer_wrap, 1, 6, 4, 4, 0x0201, -1, true, {1, 2, 0xEE, 0xEE, 0xEE, 0xEE, 1, 2}, 8},
    {"unknown type", buffer_fixed, 1, 0, 8, 14, 1, -1, true, std::vector<uint8_t>(8, 0xEE), 0},
};

class BufferFill : public testing::TestWithParam<FillCase> {};

TEST_P(BufferFill, StoresWholeElementsOnTheirStarts)
{
    const FillCase& c = GetParam();
    Buffer_Standard buffer(8, static_cast<int>(c.kind), c.alignment);
    // 0xEE keeps untouched bytes apart from gaps cleared to zero.
    std::memset(buffer.data, 0xEE, 8);
    RValue value = RValue_MakeReal(c.value);
    buffer.Fill(c.offset, c.size, c.type, &value, c.stride, c.zeroGaps);
    EXPECT_EQ(Bytes(buffer), c.bytes);
    EXPECT_EQ(buffer.usedSize, c.used);
}

INSTANTIATE_TEST_SUITE_P(Table, BufferFill, testing::ValuesIn(kFillCases),
                         [](const testing::TestParamInfo<FillCase>& info) { return "case" + std::to_string(info.index); });

// ---------------------------------------------------------------------------------------------

TEST(BufferFast, ByteAtATimeWithItsOwnCodes)
{
    Buffer_Fast buffer(2, 4);
    RValue value = RValue_MakeReal(300);
    RValue result = RValue_MakeReal(99);
    // A refused type must not move the position, or the two writes below would not both fit in two
    // bytes.
    EXPECT_EQ(buffer.Write(5, &value), BUFFER_TYPE_REFUSED);
    // The constructor was given alignment 4, yet the second write goes to byte 1, directly after
    // the first.
    EXPECT_EQ(buffer.Write(1, &value), BUFFER_OK);
    EXPECT_EQ(buffer.Write(1, &value), BUFFER_OK);  // no alignment step
    EXPECT_EQ(buffer.Write(1, &value), BUFFER_NO_ROOM);
    EXPECT_EQ(buffer.usedSize, 2u);
    buffer.Seek(BUFFER_SEEK_START, 0);
    EXPECT_EQ(buffer.Read(1, &result), BUFFER_OK);
    EXPECT_EQ(result.Kind(), KIND_NUMBER);
    EXPECT_EQ(Real(&result), 44.0);  // 300 & 0xFF
    EXPECT_EQ(buffer.Read(3, &result), BUFFER_TYPE_REFUSED);
    buffer.Seek(BUFFER_SEEK_START, 2);
    // Running out of room still overwrites the result, here with 0 in place of the earlier 44.
    EXPECT_EQ(buffer.Read(1, &result), BUFFER_NO_ROOM);
    EXPECT_EQ(Real(&result), 0.0);  // never the -3 of the standard kinds
    RValue poked = RValue_MakeReal(255);
    buffer.Poke(1, 1, &poked);
    // Offset 2 is one past the end, so this poke is dropped and the later peek there gives 0.
    buffer.Poke(2, 1, &poked);
    buffer.Peek(1, 1, &result);
    EXPECT_EQ(Real(&result), 255.0);
    buffer.Peek(2, 1, &result);
    EXPECT_EQ(Real(&result), 0.0);
    // Byte 0 holds 44, so the 0 comes from the type being refused and not from the data.
    buffer.Peek(0, 2, &result);
    EXPECT_EQ(Real(&result), 0.0);
}

// ---------------------------------------------------------------------------------------------

std::string TextOf(RValue* value)
{
    const char* text = RValue_StringText(value);
    return text != nullptr ? text : "<none>";
}

TEST(BufferDigests, RangesOverTheSizeCycleInAWrapBuffer)
{
    // Read from offset 2 for four bytes, "abcd" cycles to "cdab", which the fixed buffer holds in
    // plain order. Equal digests show that the wrapped range is hashed as one message. Offset -2
    // counts back to the same start.
    Buffer_Standard wrap(4, buffer_wrap, 1);
    Put(wrap, "abcd");
    Buffer_Standard plain(4, buffer_fixed, 1);
    Put(plain, "cdab");
    RValue a = RValue_MakeReal(0), b = RValue_MakeReal(0);
    wrap.MD5(&a, 2, 4);
    plain.MD5(&b, 0, -1);
    EXPECT_EQ(TextOf(&a), TextOf(&b));
    wrap.SHA1(&a, -2, 4);
    plain.SHA1(&b, 0, 4);
    EXPECT_EQ(TextOf(&a), TextOf(&b));
    wrap.CRC32(&a, 2, 4);
    plain.CRC32(&b, 0, 4);
    EXPECT_EQ(Real(&a), Real(&b));
    wrap.MD5(&a, 1, 8);  // twice round: "bcdabcda"
    Buffer_Standard twice(8, buffer_fixed, 1);
    Put(twice, "bcdabcda");
    twice.MD5(&b, 0, 8);
    EXPECT_EQ(TextOf(&a), TextOf(&b));

    Buffer_Standard three(8, buffer_grow, 1);
    Put(three, "abc");
    three.CRC32(&a, 0, 3);
    EXPECT_EQ(Real(&a), 3403398717.0);
    Put(three, "123456789");
    Buffer_Standard nine(9, buffer_fixed, 1);
    Put(nine, "123456789");
    nine.CRC32(&a, 0, -1);
    // The usual CRC-32 of "123456789" is 0xCBF43926. This one leaves out the final inversion, so
    // it gives the complement, 0x340BC6D9, and all ones (4294967295) for an empty range.
    EXPECT_EQ(Real(&a), static_cast<double>(0x340BC6D9));
    nine.CRC32(&a, 0, 0);
    EXPECT_EQ(Real(&a), 4294967295.0);
    // A range of no bytes in a buffer that has some still gives a digest, that of the empty
    // message. A buffer of size 0 below leaves the result untouched, hence the marker value 5.
    nine.MD5(&a, 3, 0);
    EXPECT_EQ(TextOf(&a), "d41d8cd98f00b204e9800998ecf8427e");
    nine.SHA1(&a, 0, 3);
    EXPECT_EQ(TextOf(&a), "40bd001563085fc35165329ea1ff5c5ecbdbbeef");  // "123"

    Buffer_Standard empty(0, buffer_grow, 1);
    RValue untouched = RValue_MakeReal(5);
    empty.MD5(&untouched, 0, -1);
    empty.SHA1(&untouched, 0, -1);
    EXPECT_EQ(Real(&untouched), 5.0);
    RValue_FreeIfOwning(&a);
    RValue_FreeIfOwning(&b);
}

TEST(BufferBase64, Rfc4648VectorsOverTheUsedSize)
{
    const char* vectors[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},     {"foo", "Zm9v"},
                                {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& v : vectors) {
        Buffer_Standard buffer(16, buffer_fixed, 1);  // size past the used bytes: only those are encoded
        Put(buffer, v[0]);
        RValue text = RValue_MakeReal(0);
        buffer.Base64Encode(&text, 0, -1);
        EXPECT_EQ(TextOf(&text), v[1]) << v[0];
        // The buffer starts empty and grows to the decoded length, so comparing its whole size
        // also catches padding counted as data.
        Buffer_Standard decoded;
        if (*v[0] != 0) {
            EXPECT_TRUE(decoded.Base64Decode(v[1], 0, -1));
            EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded.data), decoded.size), v[0]);
        } else {
            // Empty text decodes to nothing and is reported as a failure, although encoding
            // nothing gives an empty text.
            EXPECT_FALSE(decoded.Base64Decode(v[1], 0, -1));
        }
        RValue_FreeIfOwning(&text);
    }
    // A space after the first group: the three bytes before it, then zeros up to the length the whole
    // text's length decodes to.
    Buffer_Standard spaced;
    EXPECT_TRUE(spaced.Base64Decode("Zm9v Zm9v", 0, -1));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(spaced.data), spaced.size), std::string("foo\0\0\0", 6));
    EXPECT_FALSE(spaced.Base64Decode(nullptr, 0, -1));
}

TEST(BufferCompress, RoundTripsAgreeWithZlib)
{
    std::string payload;
    for (int i = 0; i < 10000; ++i) {
        // The pattern repeats every 7 bytes and shifts by one every 500, so it compresses well
        // without being constant, and later bytes pass 127.
        payload += static_cast<char>("tandrel"[i % 7] + (i / 500));
    }
    Buffer_Standard buffer(20000, buffer_fixed, 1);
    Put(buffer, payload);
    uint32_t zippedLength = 0;
    auto* zipped = static_cast<uint8_t*>(buffer.Compress(0, -1, &zippedLength));
    ASSERT_NE(zipped, nullptr);
    // The output has room for the 10000 used bytes only. If the unused half of the buffer were
    // compressed too, uncompress would run out of room and not return Z_OK.
    std::vector<uint8_t> plain(payload.size());
    uLongf plainLength = static_cast<uLongf>(plain.size());
    ASSERT_EQ(uncompress(plain.data(), &plainLength, zipped, zippedLength), Z_OK);
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + static_cast<long>(plainLength)), payload);

    Buffer_Standard packed(static_cast<int>(zippedLength), buffer_fixed, 1);
    Put(packed, std::string(reinterpret_cast<char*>(zipped), zippedLength));
    uint32_t length = 0;
    auto* inflated = static_cast<char*>(packed.Decompress(&length));
    ASSERT_NE(inflated, nullptr);
    EXPECT_EQ(std::string(inflated, length), payload);
    // Compress and Decompress hand their blocks to the caller, who frees them through the memory
    // manager.
    MEMORY_FREE(inflated);
    MEMORY_FREE(zipped);

    Buffer_Standard unused(8, buffer_fixed, 1);
    EXPECT_EQ(unused.Compress(0, -1, &length), nullptr);
}

TEST(BufferCompress, BadStreamsGiveNullAndOneLine)
{
    std::vector<uint8_t> zipped(compressBound(5000));
    uLongf zippedLength = static_cast<uLongf>(zipped.size());
    std::string payload(5000, 'k');
    ASSERT_EQ(compress(zipped.data(), &zippedLength, reinterpret_cast<const Bytef*>(payload.data()), 5000), Z_OK);
    // The first case fails at the stream header. The second has a valid start but runs out of
    // input before the stream ends.
    const std::string cases[] = {"not a zlib stream at all",
                                 std::string(reinterpret_cast<char*>(zipped.data()), zippedLength / 2)};
    for (const std::string& bytes : cases) {
        ConsoleCapture capture(&DebugConsole);
        Buffer_Standard buffer(static_cast<int>(bytes.size()), buffer_fixed, 1);
        Put(buffer, bytes);
        // 99 shows that a failed call sets the length to 0 and does not just leave it alone.
        uint32_t length = 99;
        EXPECT_EQ(buffer.Decompress(&length), nullptr);
        EXPECT_EQ(length, 0u);
        const std::vector<std::string> lines = capture.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("inflate failed with error:", 0), 0u);
    }
    // No used bytes means there is nothing to inflate: the result is null as for a bad stream, but
    // the console stays silent.
    ConsoleCapture capture(&DebugConsole);
    Buffer_Standard empty(8, buffer_fixed, 1);
    uint32_t length = 0;
    EXPECT_EQ(empty.Decompress(&length), nullptr);
    EXPECT_TRUE(capture.Text().empty());
}

TEST(BufferCompress, OutputPastTheLimitFails)
{
    std::string payload(300000, 'a');
    Buffer_Standard buffer(300000, buffer_fixed, 1);
    Put(buffer, payload);
    uint32_t zippedLength = 0;
    auto* zipped = static_cast<uint8_t*>(buffer.Compress(0, -1, &zippedLength));
    ASSERT_NE(zipped, nullptr);
    Buffer_Standard packed(static_cast<int>(zippedLength), buffer_fixed, 1);
    Put(packed, std::string(reinterpret_cast<char*>(zipped), zippedLength));
    MEMORY_FREE(zipped);
    ConsoleCapture capture(&DebugConsole);
    // One byte below the output's length has to fail, and the exact length has to pass, so the
    // limit is inclusive.
    ZInflate_SetOutputLimit(299999);
    uint32_t length = 0;
    EXPECT_EQ(packed.Decompress(&length), nullptr);
    ZInflate_SetOutputLimit(300000);
    void* exact = packed.Decompress(&length);
    // A failed EXPECT lets the test go on, so the limit is still reset at the end.
    EXPECT_NE(exact, nullptr);
    EXPECT_EQ(length, 300000u);
    MEMORY_FREE(exact);
    ZInflate_ResetForTests();
}

// ---------------------------------------------------------------------------------------------

// Buffers saved into and loaded from a scratch save area and bundle.
using BufferFiles = FileAreaTest;

TEST_F(BufferFiles, SaveWritesTheUsedRangeAndAnEmptyFileForNothing)
{
    Buffer_Standard buffer(16, buffer_fixed, 1);
    Put(buffer, "hello world");
    // -1 stops at the used size: 11 used bytes from offset 6 give the five of "world", not the ten
    // up to the buffer's size.
    EXPECT_TRUE(buffer.Save("out.bin", 6, -1));
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "out.bin"), "world");
    Buffer_Standard empty(16, buffer_fixed, 1);
    // The same name is used again on purpose: the old "world" has to be replaced by an empty file,
    // so skipping the write would show.
    EXPECT_TRUE(empty.Save("out.bin", 0, -1));
    EXPECT_TRUE(ScratchFolder::Exists(m_save / "out.bin"));
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "out.bin"), "");
    // The temporary file must not stay behind after a successful save.
    EXPECT_FALSE(ScratchFolder::Exists(m_save / "out.bin.tdsave-tmp"));
    EXPECT_FALSE(buffer.Save("C:\\windows\\escape.bin", 0, -1));  // the sandbox refuses it
    EXPECT_TRUE(buffer.Save("missing-folder\\out.bin", 0, -1));  // the save area makes its folders
    EXPECT_TRUE(ScratchFolder::Exists(m_save / "missing-folder\\out.bin"));
}

TEST_F(BufferFiles, LoadTakesTheSaveAreaFirstThenTheBundle)
{
    ASSERT_TRUE(m_bundle.WriteFile("data.bin", "bundle"));
    Buffer_Standard first;
    EXPECT_TRUE(first.Load("data.bin", 0, -1, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first.data), first.size), "bundle");
    // From here the same name exists in both places, and the saved copy hides the bundled one.
    ASSERT_TRUE(m_save.WriteFile("data.bin", "saved!!"));
    Buffer_Standard second(4, buffer_fixed, 1);
    // The arguments are file offset, size and destination offset. "ved!!" from file offset 2 goes
    // in at 1 and only three bytes fit, leaving the first at zero.
    EXPECT_TRUE(second.Load("data.bin", 2, -1, 1));  // a fixed buffer clips
    EXPECT_EQ(std::string(reinterpret_cast<char*>(second.data), 4), std::string("\0ved", 4));
    Buffer_Standard wrap(4, buffer_wrap, 1);
    // s and a go to offsets 2 and 3, v and e to 0 and 1, then d replaces the s, which gives
    // "veda".
    EXPECT_TRUE(wrap.Load("data.bin", 0, 5, 2));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(wrap.data), 4), "veda");
    Buffer_Standard grow(2, buffer_grow, 1);
    EXPECT_TRUE(grow.Load("data.bin", 0, -1, 3));
    EXPECT_EQ(grow.size, 10u);  // exactly destination offset + size
}

TEST_F(BufferFiles, LoadRefusesWebAddressesAndMissingFiles)
{
    ASSERT_TRUE(m_bundle.WriteFile("empty.bin", ""));
    Buffer_Standard buffer(4, buffer_fixed, 1);
    EXPECT_FALSE(buffer.Load("https://example.invalid/x.bin", 0, -1, 0));
    // The scheme is matched in either letter case.
    EXPECT_FALSE(buffer.Load("HTTP://example.invalid/x.bin", 0, -1, 0));
    EXPECT_FALSE(buffer.Load("nothing.bin", 0, -1, 0));
    EXPECT_TRUE(buffer.Load("empty.bin", 0, -1, 0));  // read, nothing to copy
    ASSERT_TRUE(m_bundle.WriteFile("four.bin", "abcd"));
    EXPECT_TRUE(buffer.Load("four.bin", 9, -1, 0));  // offset past the file: true, nothing copied
    // Covers all the loads above: neither the refused ones nor those that succeeded with nothing
    // to copy changed the used size.
    EXPECT_EQ(buffer.usedSize, 0u);
}

TEST(BufferSurfaces, AnswerNoSurfaceUntilSurfacesExist)
{
    Buffer_Standard buffer(16, buffer_grow, 1);
    GR_Surface_CopyToBuffer(buffer, 0);
    // The copy returns nothing, so an unmoved position is the sign that it wrote nothing.
    EXPECT_EQ(buffer.position, 0u);
    EXPECT_FALSE(GR_Surface_CopyDepthToBuffer(buffer, 0));
    GR_Surface_CopyFromBuffer(buffer, 0, -1);
    EXPECT_FALSE(GR_Surface_CopyDepthFromBuffer(buffer, 0, 0));
}

}  // namespace

namespace {

// Live-wallpaper mode zeroes a buffer's own block when it goes, and never memory it was only lent.
TEST(BufferWallpaper, ZeroingTouchesOnlyOwnedMemoryWithinItsLength)
{
    Run_GetLoopConfig().wallpaperMode = true;
    std::vector<uint8_t> lent(8, 0xAB);
    {
        // The last argument says whether the buffer owns the block. The inner scope makes the
        // destructor run before the lent bytes are compared, and while wallpaper mode is still on.
        Buffer_Standard buffer(lent.data(), 8, buffer_fixed, 64, false);
    }
    EXPECT_EQ(lent, std::vector<uint8_t>(8, 0xAB));
    // An owned block handed in is exactly size bytes (not size + alignment) and is zeroed and freed.
    void* handed = MEMORY_ALLOC(8);
    {
        Buffer_Standard buffer(handed, 8, buffer_fixed, 64, true);
    }
    {
        Buffer_Standard own(32, buffer_grow, 16);
        own.WriteRaw("secret", 1, 6);
    }
    Run_GetLoopConfig().wallpaperMode = false;
}

}  // namespace
