// CStream: growth, values, texts, hex text, and inflating well-formed and hostile streams.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

namespace {

// Writes values into a CStream, rewinds it with Seek and reads them back, or compares its bytes
// directly or as hex text. The inflating tests compress a text with zlib and usually put a length
// word in front, which is the layout ZDecompressStream reads from the current position. The
// streams it returns belong to the caller, so the tests hold them in unique_ptr. The output limit
// lives outside any stream and has to be reset after use.
std::string HexOf(CStream& stream)
{
    char* text = nullptr;
    stream.ToHex(&text);
    // A stream without data leaves the pointer null, and std::string can't be built from null.
    std::string result = text != nullptr ? text : "<null>";
    MEMORY_FREE(text);
    return result;
}

std::vector<uint8_t> Compressed(const std::string& bytes)
{
    // The length is the buffer's capacity going into compress and the real compressed size coming
    // out, so the vector is trimmed afterwards.
    uLongf length = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> out(length);
    EXPECT_EQ(compress(out.data(), &length, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()), Z_OK);
    out.resize(length);
    return out;
}

// A length word followed by the bytes.
CStream* Framed(uint32_t length, const std::vector<uint8_t>& bytes)
{
    // The caller owns the returned stream.
    auto* stream = new CStream(0);
    stream->WriteInt32(static_cast<int32_t>(length));
    stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Without the rewind the next read would start behind the data instead of at the length word.
    stream->Seek(0, 0);
    return stream;
}

TEST(CStream, GrowthDoublesAndZeroFills)
{
    // GetLength reports the grown buffer, not the bytes written: the writes need 4, 8, 16 and 20
    // bytes, and the length goes 4, 8, 16, 32.
    CStream stream(0);
    EXPECT_EQ(HexOf(stream), "<null>");
    stream.WriteInt32(1);
    EXPECT_EQ(stream.GetLength(), 4);
    EXPECT_EQ(HexOf(stream), "01000000");
    stream.WriteInt32(-2);
    EXPECT_EQ(stream.GetLength(), 8);
    stream.WriteDouble(1.0);
    EXPECT_EQ(stream.GetLength(), 16);
    stream.WriteInt32(0x7F);
    EXPECT_EQ(stream.GetLength(), 32);
    for (int i = 20; i < 32; ++i) {
        EXPECT_EQ(stream.GetData()[i], 0) << i;
    }
    // The hex text stops at the 20 bytes written and leaves out the zero fill. Values are
    // little-endian, so -2 appears as FEFFFFFF.
    EXPECT_EQ(HexOf(stream), "01000000FEFFFFFF000000000000F03F7F000000");
}

TEST(CStream, ValuesAndTextsReadBack)
{
    CStream stream(0);
    stream.WriteInt64(-5);
    stream.WriteString("héllo");
    stream.WriteString(nullptr);
    stream.WriteString("");
    stream.WriteDouble(2.5);
    stream.Seek(0, 0);
    EXPECT_EQ(stream.ReadInt64(), -5);
    char* text = nullptr;
    stream.ReadString(&text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "héllo");
    MEMORY_FREE(text);
    // A null text and an empty text both read back as null, so a reader can't tell them apart.
    for (int i = 0; i < 2; ++i) {
        stream.ReadString(&text);
        EXPECT_EQ(text, nullptr);
    }
    EXPECT_EQ(stream.ReadDouble(), 2.5);
    stream.Seek(0, 2);
    int64_t end = stream.GetPosition();
    EXPECT_EQ(stream.ReadInt32(), 0);  // at the end: 0, position unchanged
    EXPECT_EQ(stream.GetPosition(), end);
}

TEST(CStream, LoadFromHexTakesTheLeadingRunOfPairsInEitherCase)
{
    const struct {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"0aFfz1", {0x0A, 0xFF}},
        {"01000000", {1, 0, 0, 0}},
        {"abc", {0xAB}},  // an odd last character ends the run
        {"zz", {}},
    };
    for (const auto& c : cases) {
        CStream stream(0);
        // Old content shows that loading replaces it: "zz" has no valid pair and still drops the
        // length from 4 to 0, unlike the empty text below.
        stream.WriteInt32(99);
        stream.LoadFromHex(c.text);
        EXPECT_EQ(stream.GetLength(), static_cast<int32_t>(c.bytes.size())) << c.text;
        EXPECT_EQ(stream.GetPosition(), 0);
        for (size_t i = 0; i < c.bytes.size(); ++i) {
            EXPECT_EQ(stream.GetData()[i], c.bytes[i]) << c.text << " byte " << i;
        }
    }
    CStream stream(0);
    stream.WriteInt32(7);
    stream.LoadFromHex("");  // an empty text changes nothing
    EXPECT_EQ(stream.GetLength(), 4);
}

TEST(CStream, HostileLengthsAndSeeksStayInsideTheData)
{
    CStream stream(0);
    stream.WriteInt32(-1);  // a length word of 0xFFFFFFFF
    stream.Write("ab", 2);
    stream.Seek(0, 0);
    char* text = nullptr;
    stream.ReadString(&text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "ab");  // only the bytes present
    MEMORY_FREE(text);

    // Base 0 counts from the start, 1 from the current position and 2 from the end; results
    // outside the data are clamped to its nearest end.
    EXPECT_EQ(stream.Seek(-100, 1), 0);
    EXPECT_EQ(stream.Seek(-1, 0), 0);
    EXPECT_EQ(stream.Seek(100, 2), stream.GetLength());
    EXPECT_EQ(stream.Seek(5, 9), stream.GetLength());  // unknown base: unchanged
    // Writing two bytes after the length word grew the stream from 4 to 8, so the last two bytes
    // are zero fill and the partial read gives 0.
    stream.Seek(-2, 2);
    EXPECT_EQ(stream.ReadInt32(), 0);  // two bytes left: only those, the rest zero
    EXPECT_EQ(stream.GetPosition(), stream.GetLength());
}

TEST(CStream, ZDecompressStreamInflatesALengthFramedOrWholeStream)
{
    const std::string payload = "hello";
    std::vector<uint8_t> zipped = Compressed(payload);
    std::unique_ptr<CStream> framed(Framed(static_cast<uint32_t>(zipped.size()), zipped));
    std::unique_ptr<CStream> out(framed->ZDecompressStream());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetPosition(), 0);
    EXPECT_EQ(std::memcmp(out->GetData(), payload.data(), payload.size()), 0);

    // More than one 16384-byte window of input and of output.
    std::string big;
    for (int i = 0; i < 60000; ++i) {
        big += static_cast<char>((i * 7919) % 251);
    }
    std::vector<uint8_t> bigZipped = Compressed(big);
    std::unique_ptr<CStream> framedBig(Framed(static_cast<uint32_t>(bigZipped.size()), bigZipped));
    std::unique_ptr<CStream> bigOut(framedBig->ZDecompressStream());
    ASSERT_NE(bigOut, nullptr);
    // The length may include unused zero fill after the payload, so it is only a lower bound and
    // the comparison covers just the payload's size.
    EXPECT_GE(bigOut->GetLength(), 60000);
    EXPECT_EQ(std::memcmp(bigOut->GetData(), big.data(), big.size()), 0);
}

TEST(CStream, ZDecompressStreamRefusesHostileInput)
{
    std::vector<uint8_t> zipped = Compressed(std::string(1000, 'z'));
    // L past the data: the view is clamped to the bytes present, so the stream is cut short.
    std::vector<uint8_t> half(zipped.begin(), zipped.begin() + static_cast<long>(zipped.size() / 2));
    std::unique_ptr<CStream> longLength(Framed(0xFFFFFFFF, half));
    EXPECT_EQ(longLength->ZDecompressStream(), nullptr);
    // A failed call still consumes its input, leaving the source at its end.
    EXPECT_EQ(longLength->GetPosition(), longLength->GetLength());
    // The length word is correct here, but the bytes are no zlib stream: the low four bits of the
    // first byte must be 8 for deflate, and here they are 1.
    std::unique_ptr<CStream> garbage(Framed(8, {1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(garbage->ZDecompressStream(), nullptr);
}

TEST(CStream, InflatingPastTheOutputLimitFails)
{
    std::vector<uint8_t> zipped = Compressed(std::string(200000, 'x'));
    // The limit is half of the 200000 bytes the stream expands to, and it applies to later Inflate
    // calls until it is reset.
    ZInflate_SetOutputLimit(100000);
    CStream source(0);
    source.Write(zipped.data(), static_cast<int32_t>(zipped.size()));
    source.Seek(0, 0);
    CStream destination(0);
    // A failed EXPECT lets the test go on, so the reset below is still reached and the limit can't
    // leak into other tests.
    EXPECT_LT(CStream::Inflate(&source, &destination), 0);
    ZInflate_ResetForTests();
    // The failed attempt has already read from the source, so it must be rewound before the second
    // one.
    source.Seek(0, 0);
    CStream again(0);
    EXPECT_EQ(CStream::Inflate(&source, &again), 0);
    // The position gives the exact number of bytes inflated, which the length need not do.
    EXPECT_EQ(again.GetPosition(), 200000);
}

}  // namespace
