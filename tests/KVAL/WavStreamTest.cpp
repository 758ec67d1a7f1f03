// Tests of the WAV stream reader on files the tests write: accepted layouts, each refusal and the
// mended walk, truncations, reads bounded by the data chunk, loops, markers and seeks.
#include "KvalTestSupport.h"

#include "KVAL/src/QueueBuffer.h"
#include "KVAL/src/WavFileStream.h"

#include "Harness/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Builds WAV files byte by byte, writes them to a scratch folder and plays them through
// WavFileStream. The small builders nest: numbers go into chunks, chunks into a RIFF file, and a
// test damages or cuts the result where it needs to. The sample data is a ramp, so the bytes that
// come out show which frames were read. A stream is opened first and then read, sought or looped,
// and its state tells the outcome: Ready while there is more to play, Ended at the end, Error
// after a refusal.
std::string U16(uint32_t value) { return std::string{char(value & 0xFF), char((value >> 8) & 0xFF)}; }
// Low half first, as RIFF stores numbers: 1000 is 0x03E8 and becomes the bytes E8 03 00 00.
std::string U32(uint32_t value) { return U16(value & 0xFFFF) + U16(value >> 16); }

// The size field counts the content without the pad byte. "LIST" with "abc" says 3 but takes 4 + 4
// + 3 + 1 = 12 bytes, so a reader that trusts the size alone lands one byte short of the next
// chunk.
std::string Chunk(const std::string& id, const std::string& content, bool pad = true)
{
    std::string bytes = id + U32(uint32_t(content.size())) + content;
    if (pad && content.size() % 2 == 1) {
        bytes += '\0';
    }
    return bytes;
}

// The defaults describe a file the reader accepts, so a test changes just the field it is about.
// The two deltas are added to the derived byte rate and block align, to make a header that
// contradicts itself.
struct Format {
    uint16_t Tag = 1;
    uint16_t Channels = 1;
    uint32_t Rate = 22050;
    uint16_t Bits = 8;
    int32_t ByteRateDelta = 0;
    int32_t AlignDelta = 0;
};

std::string FormatContent(const Format& format)
{
    // Stereo 16-bit gives 2 * 2 = 4 bytes a frame, and at 44100 Hz a byte rate of 176400. Both
    // follow the other fields, so a row with an odd bit depth or rate is still consistent and
    // fails for that field alone.
    const uint32_t align = format.Channels * (format.Bits / 8u);
    return U16(format.Tag) + U16(format.Channels) + U32(format.Rate) +
           U32(uint32_t(int64_t(format.Rate) * align + format.ByteRateDelta)) +
           U16(uint16_t(align + format.AlignDelta)) + U16(format.Bits);
}

// The size covers "WAVE" and the chunks, but not the 8 bytes of "RIFF" and the size itself.
std::string Riff(const std::string& chunks) { return "RIFF" + U32(uint32_t(4 + chunks.size())) + "WAVE" + chunks; }

// Frame i of 8-bit mono is the byte i & 0xFF.
std::string Ramp(size_t frames)
{
    std::string bytes(frames, '\0');
    for (size_t i = 0; i < frames; ++i) {
        // The ramp starts over at frame 256, so a byte identifies its frame only within a stretch
        // of 256.
        bytes[i] = char(i & 0xFF);
    }
    return bytes;
}

// The samples start at byte 44: 12 for the RIFF header, 24 for the fmt chunk and 8 for the data
// chunk's header.
std::string PlainWav(size_t frames) { return Riff(Chunk("fmt ", FormatContent({})) + Chunk("data", Ramp(frames))); }

// A frame's seconds, half a frame in, so the frame survives truncation.
double At(int64_t frame, uint32_t rate = 22050) { return (double(frame) + 0.5) / rate; }

class WavStreamTest : public testing::Test {
protected:
    void SetUp() override { Kval_ResetForTest(); }
    void TearDown() override { Kval_ResetForTest(); }

    std::string Write(const std::string& bytes)
    {
        // The running number keeps the files of one test apart, so a later file does not overwrite
        // an earlier one.
        const std::string name = "sound" + std::to_string(Count++) + ".wav";
        EXPECT_TRUE(Folder.WriteFile(name, bytes));
        return Folder / name;
    }
    // Reads blocks until the stream leaves Ready; the bytes read.
    static std::string ReadAll(WavFileStream& stream, uint64_t blockBytes = 4096)
    {
        std::string out;
        std::vector<uint8_t> memory(blockBytes);
        // The guard ends the loop for a stream that stays Ready, such as a looping one, after
        // 10000 blocks.
        for (int guard = 0; guard < 10000 && stream.GetState() == StreamState::Ready; ++guard) {
            QueueBuffer block(memory.data(), blockBytes, 1);
            stream.Read(&block);
            // The memory is reused for each block, so just the used part is taken; behind it may
            // lie bytes of the block before.
            out.append(reinterpret_cast<const char*>(memory.data()), size_t(block.GetUsed()));
        }
        return out;
    }

    ScratchFolder Folder{"wav"};
    int Count = 0;
};

TEST_F(WavStreamTest, AcceptedLayoutsPlayExactlyTheirDataChunk)
{
    Format stereo;
    stereo.Channels = 2;
    stereo.Rate = 44100;
    stereo.Bits = 16;
    const std::string samples16 = Ramp(400);  // 100 stereo 16-bit frames
    const std::string fmt = Chunk("fmt ", FormatContent({}));
    struct Row {
        const char* Name;
        std::string File;
        std::string Expected;
        int32_t Rate;
        int32_t Channels;
        int32_t AlFormat;
    };
    // Between them the rows make the reader skip two extra fmt bytes, step over a padded odd
    // chunk, stop at the data chunk's end although more bytes follow, and cut a claimed size of
    // 1000 down to the 60 bytes present.
    const Row rows[] = {
        {"8-bit mono 22050", PlainWav(300), Ramp(300), 22050, 1, 0x1100},
        {"18-byte fmt", Riff(Chunk("fmt ", FormatContent(stereo) + U16(0)) + Chunk("data", samples16)), samples16,
         44100, 2, 0x1103},
        {"odd LIST with pad", Riff(Chunk("fmt ", FormatContent({})) + Chunk("LIST", "abc") + Chunk("data", Ramp(50))),
         Ramp(50), 22050, 1, 0x1100},
        {"trailing chunk unplayed", Riff(fmt + Chunk("data", Ramp(40)) + Chunk("cue ", "xxxx")), Ramp(40), 22050, 1,
         0x1100},
        {"data size past the end", Riff(fmt + "data" + U32(1000) + Ramp(60)), Ramp(60), 22050, 1, 0x1100},
    };
    for (const Row& row : rows) {
        WavFileStream stream(Write(row.File).c_str());
        stream.Open();
        ASSERT_EQ(stream.GetState(), StreamState::Ready) << row.Name << ": " << stream.GetErrorMessage();
        EXPECT_EQ(stream.GetInfo().SampleRate, row.Rate) << row.Name;
        EXPECT_EQ(stream.GetInfo().Channels, row.Channels) << row.Name;
        // 0x1100 is the one-byte mono format here and 0x1103 the two-byte stereo one: 400 bytes /
        // (2 * 2) = 100 frames.
        const int64_t frames = int64_t(row.Expected.size()) / (row.Channels * (row.AlFormat == 0x1100 ? 1 : 2));
        EXPECT_EQ(stream.GetLength(), frames) << row.Name;
        EXPECT_DOUBLE_EQ(stream.GetInfo().Duration, double(frames) / row.Rate) << row.Name;
        // Larger than the data of each row, so a single Read has to deliver everything and already
        // leave the stream Ended.
        std::vector<uint8_t> memory(4096);
        QueueBuffer block(memory.data(), memory.size(), 1);
        stream.Read(&block);
        EXPECT_EQ(block.GetFormat(), row.AlFormat) << row.Name;
        EXPECT_EQ(stream.GetState(), StreamState::Ended) << row.Name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.data()), size_t(block.GetUsed())), row.Expected)
            << row.Name;
        EXPECT_EQ(stream.GetPosition(), frames) << row.Name;
    }
}

TEST_F(WavStreamTest, RefusedFilesFailWithTheirMessage)
{
    Format tag3;
    tag3.Tag = 3;
    Format three;
    three.Channels = 3;
    Format rate96;
    rate96.Rate = 96000;
    Format bits24;
    bits24.Bits = 24;
    Format byteRate;
    // The header claims 22051 bytes a second where 22050 * 1 is right.
    byteRate.ByteRateDelta = 1;
    Format align;
    // The header claims 2 bytes a frame where 8-bit mono has 1.
    align.AlignDelta = 1;
    const std::string fmt = Chunk("fmt ", FormatContent({}));
    struct Row {
        const char* Name;
        std::string File;
        const char* Message;
    };
    // Messages are compared whole, including the line break. The two huge chunk sizes are negative
    // when taken as signed 32-bit numbers, 0xFFFFFFF0 being -16, which would move the walk
    // backwards; the search has to end without finding the data chunk instead. A fmt chunk that
    // comes after the data chunk counts as not found.
    const Row rows[] = {
        {"11 bytes", PlainWav(10).substr(0, 11), "Failed to read RIFF header\n"},
        {"not RIFF", "RIFX" + PlainWav(10).substr(4), "File is not of RIFF format\n"},
        {"RIFF size 3", "RIFF" + U32(3) + PlainWav(10).substr(8), "RIFF chunk size is invalid\n"},
        {"not WAVE", PlainWav(10).substr(0, 8) + "AVI " + PlainWav(10).substr(12), "File is not of WAV format\n"},
        {"format tag 3", Riff(Chunk("fmt ", FormatContent(tag3)) + Chunk("data", Ramp(8))),
         "Invalid 'fmt' subchunk: Format is not uncompressed PCM\n"},
        {"three channels", Riff(Chunk("fmt ", FormatContent(three)) + Chunk("data", Ramp(9))),
         "Invalid 'fmt' subchunk: Number of channels is not supported\n"},
        {"96 kHz", Riff(Chunk("fmt ", FormatContent(rate96)) + Chunk("data", Ramp(8))),
         "Invalid 'fmt' subchunk: Sample rate is not supported\n"},
        {"24-bit", Riff(Chunk("fmt ", FormatContent(bits24)) + Chunk("data", Ramp(9))),
         "Invalid 'fmt' subchunk: Bit depth is not supported\n"},
        {"byte rate", Riff(Chunk("fmt ", FormatContent(byteRate)) + Chunk("data", Ramp(8))),
         "Invalid 'fmt' subchunk: Byte rate is invalid\n"},
        {"block align", Riff(Chunk("fmt ", FormatContent(align)) + Chunk("data", Ramp(8))),
         "Invalid 'fmt' subchunk: Block align is invalid\n"},
        {"no fmt", Riff(Chunk("LIST", "abcd")), "Failed to find 'fmt' subchunk\n"},
        {"no data", Riff(fmt + Chunk("LIST", "abcd")), "Failed to find 'data' subchunk\n"},
        {"fmt of 14 bytes", Riff(Chunk("fmt ", FormatContent({}).substr(0, 14)) + Chunk("data", Ramp(16))),
         "Failed to read 'fmt' subchunk\n"},
        {"data before fmt", Riff(Chunk("data", Ramp(16)) + fmt), "Failed to find 'fmt' subchunk\n"},
        {"0xFFFFFFF0 chunk", Riff(fmt + "junk" + U32(0xFFFFFFF0u) + Chunk("data", Ramp(16))),
         "Failed to find 'data' subchunk\n"},
        {"chunk of 2^31", Riff(fmt + "junk" + U32(0x80000000u) + Chunk("data", Ramp(16))),
         "Failed to find 'data' subchunk\n"},
    };
    for (const Row& row : rows) {
        WavFileStream stream(Write(row.File).c_str());
        stream.Open();
        EXPECT_EQ(stream.GetState(), StreamState::Error) << row.Name;
        EXPECT_EQ(stream.GetErrorMessage(), row.Message) << row.Name;
    }
    WavFileStream missing((Folder / "missing.wav").c_str());
    missing.Open();
    EXPECT_EQ(missing.GetState(), StreamState::Error);
    EXPECT_EQ(missing.GetErrorMessage(), "Failed to open file stream\n");
}

TEST_F(WavStreamTest, EveryTruncationEndsReadyOrInError)
{
    // 120 bytes: 12 of RIFF header, 24 of fmt, 12 of LIST with its pad, 8 of data header and 64
    // samples. The samples start at byte 56, so a cut at 76 leaves 20 of them, while the sizes in
    // the headers still promise the whole file.
    const std::string whole = Riff(Chunk("fmt ", FormatContent({})) + Chunk("LIST", "abc") + Chunk("data", Ramp(64)));
    for (size_t length = 0; length <= whole.size(); ++length) {
        WavFileStream stream(Write(whole.substr(0, length)).c_str());
        stream.Open();
        // A cut file may be refused; if it opens, it must play to its end as checked below.
        if (stream.GetState() == StreamState::Error) {
            continue;
        }
        ASSERT_EQ(stream.GetState(), StreamState::Ready) << length;
        const std::string played = ReadAll(stream);
        EXPECT_EQ(stream.GetState(), StreamState::Ended) << length;
        // What plays must be the start of the ramp, with nothing made up behind the cut. At one
        // byte a frame, its size is also the length the stream reports.
        EXPECT_EQ(played, Ramp(64).substr(0, played.size())) << length;
        EXPECT_EQ(int64_t(played.size()), stream.GetLength()) << length;
    }
}

TEST_F(WavStreamTest, ALoopReadStopsAtTheLoopEndAndJumpsBackWithAMarker)
{
    WavFileStream stream(Write(PlainWav(1000)).c_str());
    stream.Open();
    stream.SetLooping(true);
    // At(200) is 200.5 / 22050 seconds, which truncates back to frame 200.
    stream.SetLoopEnd(At(200));
    stream.SetLoopStart(At(100));
    ASSERT_EQ(stream.GetLoopStart(), 100);
    ASSERT_EQ(stream.GetLoopEnd(), 200);
    stream.Seek(At(150));
    ASSERT_EQ(stream.GetPosition(), 150);
    // From frame 150 the 80 bytes take 50 frames up to the loop end at 200, then 30 more from the
    // loop start at 100, which leaves the position at 130.
    std::vector<uint8_t> memory(80);
    QueueBuffer block(memory.data(), memory.size(), 1);
    stream.Read(&block);
    EXPECT_EQ(stream.GetState(), StreamState::Ready);
    EXPECT_EQ(block.GetUsed(), 80u);
    const std::string ramp = Ramp(1000);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.data()), 80),
              ramp.substr(150, 50) + ramp.substr(100, 30));
    // A marker pairs a place in the block with the stream frame that plays from there: the block
    // begins at frame 150, and after 50 bytes the sound goes on from frame 100.
    const std::vector<QueueBuffer::Marker> markers = {{0, 150}, {50, 100}};
    EXPECT_EQ(block.GetMarkers(), markers);
    EXPECT_EQ(stream.GetPosition(), 130);
}

TEST_F(WavStreamTest, LoopSettersClampAndNaNChangesNothing)
{
    WavFileStream stream(Write(PlainWav(1000)).c_str());
    stream.Open();
    EXPECT_EQ(stream.GetLoopEnd(), 1000);
    stream.SetLoopEnd(At(300));
    // Zero stands for the end of the sound and is not clamped like other small values. The end was
    // moved to 300 first so that the return to 1000 shows.
    stream.SetLoopEnd(0.0);
    EXPECT_EQ(stream.GetLoopEnd(), 1000);
    // The end stays at least one frame behind the start, which is 0 here, so a negative time gives
    // 1.
    stream.SetLoopEnd(-1.0);
    EXPECT_EQ(stream.GetLoopEnd(), 1);
    stream.SetLoopEnd(10.0);
    EXPECT_EQ(stream.GetLoopEnd(), 1000);
    // 10 seconds is far past the 1000 frames; the start stops at 999, one before the loop end.
    stream.SetLoopStart(10.0);
    EXPECT_EQ(stream.GetLoopStart(), 999);
    stream.SetLoopStart(-1.0);
    EXPECT_EQ(stream.GetLoopStart(), 0);
    stream.SetLoopStart(At(400));
    // An end before the start does not move the start: with the start at 400, the end becomes 401.
    stream.SetLoopEnd(At(100));
    EXPECT_EQ(stream.GetLoopEnd(), 401);
    // NaN compares false with everything, so a plain range clamp would let it through to the
    // conversion into a frame number. The setters and Seek have to leave their values as they
    // were.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    stream.SetLoopStart(nan);
    stream.SetLoopEnd(nan);
    EXPECT_EQ(stream.GetLoopStart(), 400);
    EXPECT_EQ(stream.GetLoopEnd(), 401);
    stream.Seek(At(250));
    stream.Seek(nan);
    EXPECT_EQ(stream.GetPosition(), 250);
}

TEST_F(WavStreamTest, SeeksMoveTheEndStateAndNeverReachTheHeader)
{
    WavFileStream stream(Write(PlainWav(100)).c_str());
    stream.Open();
    ReadAll(stream);
    ASSERT_EQ(stream.GetState(), StreamState::Ended);
    // 5 seconds is frame 110250 of a 100-frame sound, so the stream stays at its end.
    stream.Seek(5.0);  // past the end
    EXPECT_EQ(stream.GetState(), StreamState::Ended);
    stream.Seek(At(90));
    EXPECT_EQ(stream.GetState(), StreamState::Ready);
    EXPECT_EQ(ReadAll(stream), Ramp(100).substr(90));
    stream.Seek(-1.0);  // lands on the first frame, not in the header
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_EQ(stream.GetState(), StreamState::Ready);
    EXPECT_EQ(ReadAll(stream), Ramp(100));

    // An Ended stream inside an active loop region is Ready again.
    stream.SetLoopStart(At(10));
    // One second past the last frame, so the loop end is held at the sound's length, 100.
    stream.SetLoopEnd(At(100) + 1.0);
    EXPECT_EQ(stream.GetState(), StreamState::Ended);
    stream.SetLooping(true);
    EXPECT_EQ(stream.GetState(), StreamState::Ended);  // the position is at the end, outside the region
    stream.Seek(At(50));
    EXPECT_EQ(stream.GetState(), StreamState::Ready);
}

TEST_F(WavStreamTest, QueryInfoReadsTheHeaderOrLogsAndLeavesTheRecord)
{
    KvalLogCapture log;
    StreamInfo info;
    // 2205 frames at 22050 Hz last 0.1 seconds. The odd count adds a pad byte to the file, which
    // must not lengthen the duration.
    WavFileStream::QueryInfo(Write(PlainWav(2205)).c_str(), &info);
    EXPECT_EQ(info.SampleRate, 22050);
    EXPECT_EQ(info.Channels, 1);
    EXPECT_DOUBLE_EQ(info.Duration, 0.1);
    // Both failing queries get the same record, which must keep its initial rate of 0 and duration
    // of -1.
    StreamInfo untouched;
    WavFileStream::QueryInfo(Write(Riff(Chunk("LIST", "ab"))).c_str(), &untouched);
    WavFileStream::QueryInfo((Folder / "missing.wav").c_str(), &untouched);
    EXPECT_EQ(untouched.SampleRate, 0);
    EXPECT_EQ(untouched.Duration, -1.0);
    // The reader's message brings its own line break and the log line adds another, hence two. The
    // colon keeps this line from also matching the text counted next.
    EXPECT_EQ(log.Count("Error: Failed to open file stream: Failed to find 'fmt' subchunk\n\n"), 1);
    EXPECT_EQ(log.Count("Error: Failed to open file stream\n"), 1);
}

}  // namespace
