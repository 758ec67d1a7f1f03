// Tests of the Vorbis readers: result texts, the memory data source, refused data, and on files the
// host's encoder makes at test time (skipped without it) info, streamed and whole decoding against
// the host's decoder, loops, markers, seeks, six channels, a chain and hostile files.
#include "KvalTestSupport.h"

#include "KVAL/src/QueueBuffer.h"
#include "KVAL/src/VorbisFileStream.h"
#include "KVAL/src/VorbisMemoryStream.h"

#include "Harness/ScratchFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// The decoder texts end in a newline, and the tests compare them whole, newline included.
constexpr char kInvalidArgument[] = "Invalid argument value.\n";
constexpr char kNotVorbis[] = "Bitstream/page/packet is not Vorbis data.\n";
// The host's decoder and the integer decoder round differently by up to this much.
constexpr int kReferenceTolerance = 1;
// Test sounds' lengths in frames.
constexpr int32_t kMonoFrames = 66150;    // 1.5 s at 44100 Hz
constexpr int32_t kStereoFrames = 48000;  // 1 s at 48000 Hz
constexpr int32_t kSixFrames = 22050;     // 0.5 s at 44100 Hz
constexpr double kTwoPi = 6.283185307179586;

std::vector<int16_t> Samples(const std::string& bytes)
{
    // An odd last byte is dropped. The bytes are copied rather than cast, so the string's
    // alignment does not matter, and they are taken in the machine's own byte order.
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::vector<int16_t> Samples(const QueueBuffer& block)
{
    // Takes the used part of the block, not its capacity, so stale bytes from an earlier read of
    // the same memory stay out.
    return Samples(std::string(reinterpret_cast<const char*>(block.GetData()), size_t(block.GetUsed())));
}

// Interleaved tones, a different pitch per channel, over noise that keeps the encoder writing
// several pages, as little-endian 16-bit bytes.
std::string Tone(int32_t frames, int32_t channels, int32_t rate)
{
    std::string bytes(size_t(frames) * size_t(channels) * 2, '\0');
    // A fixed seed gives the same sound on every run. The generator steps once per sample, across
    // channels too, so the channels do not share their noise.
    uint32_t noise = 12345;
    for (int32_t i = 0; i < frames; ++i) {
        for (int32_t c = 0; c < channels; ++c) {
            const double t = double(i) / rate;
            noise = noise * 1664525u + 1013904223u;
            // The upper 16 bits, 0 to 65535, are centred on zero and divided by 16, which gives
            // -2048 to just under 2048. With the sine's peak of 8000 the sum stays near 10048 at
            // most, so the cast to 16 bits cannot overflow.
            const double hiss = double(int32_t(noise >> 16) - 32768) / 16.0;
            const auto value = int16_t(std::lround(8000.0 * std::sin(kTwoPi * (330.0 + 110.0 * c) * t) + hiss));
            std::memcpy(&bytes[(size_t(i) * size_t(channels) + size_t(c)) * 2], &value, 2);
        }
    }
    return bytes;
}

// The Ogg page checksum: polynomial 0x04C11DB7, no reflection, over the page with its field zeroed.
uint32_t OggCrc(const std::string& page)
{
    uint32_t crc = 0;
    for (unsigned char byte : page) {
        // Without reflection, each byte enters at the top of the register and the bits leave from
        // the left.
        crc ^= uint32_t(byte) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

// The file with its last page's granule position set to granule and the checksum recomputed.
std::string WithLastGranule(std::string file, uint64_t granule)
{
    // Offsets below are from the page's start: the granule position at 6, the checksum at 22, the
    // segment count at 26 and the segment table at 27. The file must hold at least one page, since
    // the search result is used unchecked.
    const size_t page = file.rfind("OggS");
    const auto segments = size_t(uint8_t(file[page + 26]));
    // The page is 27 fixed bytes, the segment table, and a body as long as the table's entries
    // added up. Two segments of 255 and 10 bytes make 27 + 2 + 265 = 294.
    size_t length = 27 + segments;
    for (size_t i = 0; i < segments; ++i) {
        length += uint8_t(file[page + 27 + i]);
    }
    for (int i = 0; i < 8; ++i) {
        file[page + 6 + size_t(i)] = char((granule >> (8 * i)) & 0xFF);
    }
    // The checksum is defined over a page whose own checksum field is zero, so the old value must
    // go before OggCrc runs, and after the granule is written.
    std::memset(&file[page + 22], 0, 4);
    const uint32_t crc = OggCrc(file.substr(page, length));
    for (int i = 0; i < 4; ++i) {
        file[page + 22 + size_t(i)] = char((crc >> (8 * i)) & 0xFF);
    }
    return file;
}

// Reads blocks of blockBytes until the stream leaves Ready; the samples and each block's record.
struct Streamed {
    std::vector<int16_t> Samples;
    std::vector<uint64_t> Used;
    std::vector<std::vector<QueueBuffer::Marker>> Markers;
};

// The block limit ends the loop for a stream that never leaves Ready, such as a looping one. A
// stream that is not Ready at the start yields no blocks at all, so Used and Markers are then
// empty.
Streamed ReadBlocks(CompressedAudioStream& stream, uint64_t blockBytes = 16384, size_t maxBlocks = 100000)
{
    Streamed out;
    std::vector<uint8_t> memory(blockBytes);
    for (size_t i = 0; i < maxBlocks && stream.GetState() == StreamState::Ready; ++i) {
        // The same memory serves each round, so the samples are copied out before the next read
        // overwrites them.
        QueueBuffer block(memory.data(), blockBytes, 1);
        stream.Read(&block);
        const std::vector<int16_t> samples = Samples(block);
        out.Samples.insert(out.Samples.end(), samples.begin(), samples.end());
        out.Used.push_back(block.GetUsed());
        out.Markers.push_back(block.GetMarkers());
    }
    return out;
}

std::vector<int16_t> DecodeAllSamples(const std::string& file)
{
    QueueBuffer* block = VorbisMemoryStream::DecodeAll(file.data(), file.size());
    if (!block) {
        // A refused file becomes an empty vector. Callers compare sizes or samples, so a refusal
        // shows up as a mismatch there.
        return {};
    }
    // The samples must be copied before FreeDecoded, which ends the block's life.
    std::vector<int16_t> samples = Samples(*block);
    VorbisMemoryStream::FreeDecoded(block);
    return samples;
}

TEST(VorbisTextTest, EachResultCodeHasItsText)
{
    struct Row {
        int Code;
        const char* Text;
    };
    // The last three rows are codes outside the known ranges: 0, and the neighbours -4 and -139.
    // They check that the fallback text starts right at the edges.
    const Row rows[] = {
        {-1, "The call returned a 'false' status.\n"},
        {-2, "Reached end of file.\n"},
        {-3, "There was an interruption in the data (one of: garbage between pages, loss of sync followed by "
             "recapture, or a corrupt page)\n"},
        {-128, "A read from media returned an error.\n"},
        {-129, "Internal logic fault; indicates a bug or heap/stack corruption.\n"},
        {-130, "The bitstream makes use of a feature not implemented in this library version.\n"},
        {-131, kInvalidArgument},
        {-132, kNotVorbis},
        {-133, "Invalid Vorbis bitstream header.\n"},
        {-134, "Vorbis version mismatch.\n"},
        {-135, "Packet data submitted to vorbis_synthesis is not audio data.\n"},
        {-136, "Invalid packet submitted to vorbis_synthesis.\n"},
        {-137, "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt.\n"},
        {-138, "Bitstream is not seekable.\n"},
        {0, "Unknown error code.\n"},
        {-4, "Unknown error code.\n"},
        {-139, "Unknown error code.\n"},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(Vorbis_ErrorText(row.Code), row.Text) << row.Code;
    }
}

TEST(VorbisMemoryTest, TheDataSourceClampsSeeksAndReadsWithinTheData)
{
    const std::string data = "0123456789abcdefghij";
    VorbisMemoryStream stream(data.data(), data.size());
    struct Row {
        ogg_int64_t Offset;
        int Origin;
        int Result;
        long Tell;
    };
    // The rows share one stream and depend on their order. Origins 0, 1 and 2 count from the
    // start, the position and the end. After 10, a step of 3 gives 13. A target outside 0 to 20
    // returns -1 but still moves to the nearer end: 25 stops at 20, and 5 - 6 stops at 0. An
    // unknown origin, as in the last row, leaves the position at 7.
    const Row rows[] = {
        {0, 2, 0, 20}, {-10, 2, 0, 10}, {3, 1, 0, 13}, {-1, 0, -1, 0}, {25, 0, -1, 20},
        {5, 0, 0, 5},  {-6, 1, -1, 0},  {1, 2, -1, 20}, {7, 0, 0, 7},  {2, 3, -1, 7},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(VorbisMemoryStream::SeekCallback(&stream, row.Offset, row.Origin), row.Result)
            << row.Offset << " from " << row.Origin;
        EXPECT_EQ(VorbisMemoryStream::TellCallback(&stream), row.Tell) << row.Offset << " from " << row.Origin;
    }
    char buffer[32] = {};
    // Reading goes on from 7, where the last row left the stream. Five bytes bring it to 12, so a
    // request for 32 gets the remaining 8, and the next one gets 0, which is how the decoder
    // learns of the end.
    EXPECT_EQ(VorbisMemoryStream::ReadCallback(buffer, 1, 5, &stream), 5u);
    EXPECT_EQ(std::string(buffer, 5), "789ab");
    EXPECT_EQ(VorbisMemoryStream::ReadCallback(buffer, 1, 32, &stream), 8u);
    EXPECT_EQ(std::string(buffer, 8), "cdefghij");
    EXPECT_EQ(VorbisMemoryStream::ReadCallback(buffer, 1, 32, &stream), 0u);
    EXPECT_EQ(VorbisMemoryStream::CloseCallback(&stream), 0);
}

TEST(VorbisMemoryTest, DataThatIsNotVorbisIsRefusedWithTheDecodersText)
{
    Kval_ResetForTest();
    const std::string riff = "RIFF\x24\0\0\0WAVEfmt " + std::string(40, '\x01');
    const std::string empty;
    // Empty data must fail with the same text as data of another kind, not with a read error.
    for (const std::string* data : {&riff, &empty}) {
        VorbisMemoryStream stream(data->data(), data->size());
        stream.Open();
        EXPECT_EQ(stream.GetState(), StreamState::Error);
        EXPECT_EQ(stream.GetErrorMessage(), kNotVorbis);
        // Reads and seeks of a failed stream touch no decoder.
        std::vector<uint8_t> memory(64);
        QueueBuffer block(memory.data(), memory.size(), 1);
        stream.Read(&block);
        stream.Seek(1.0);
        EXPECT_EQ(block.GetUsed(), 0u);
        EXPECT_EQ(stream.GetErrorMessage(), kNotVorbis);
    }
    // The capture starts after the streams above, so the count of 2 belongs to DecodeAll and
    // QueryInfo, one line from each.
    KvalLogCapture log;
    EXPECT_EQ(VorbisMemoryStream::DecodeAll(riff.data(), riff.size()), nullptr);
    StreamInfo info;
    VorbisMemoryStream::QueryInfo(riff.data(), riff.size(), &info);
    EXPECT_EQ(info.SampleRate, 0);
    EXPECT_EQ(log.Count(kNotVorbis), 2);
}

TEST(VorbisFileTest, AFileThatIsMissingOrNotVorbisFails)
{
    Kval_ResetForTest();
    ScratchFolder folder("vorbis-refused");
    ASSERT_TRUE(folder.WriteFile("not.ogg", std::string(300, 'x')));
    VorbisFileStream notVorbis((folder / "not.ogg").c_str());
    notVorbis.Open();
    EXPECT_EQ(notVorbis.GetState(), StreamState::Error);
    EXPECT_EQ(notVorbis.GetErrorMessage(), kNotVorbis);
    // The refused file was closed: it can be deleted.
    EXPECT_TRUE(DeleteFileA((folder / "not.ogg").c_str()));
    // A file that cannot be opened never reaches the decoder, so its message carries no decoder
    // text, unlike the one above.
    VorbisFileStream missing((folder / "missing.ogg").c_str());
    missing.Open();
    EXPECT_EQ(missing.GetErrorMessage(), "Failed to open file stream\n");

    // The file was deleted above, so it is written again for the static query.
    ASSERT_TRUE(folder.WriteFile("not.ogg", std::string(300, 'x')));
    KvalLogCapture log;
    StreamInfo info;
    VorbisFileStream::QueryInfo((folder / "not.ogg").c_str(), &info);
    VorbisFileStream::QueryInfo((folder / "missing.ogg").c_str(), &info);
    EXPECT_EQ(info.SampleRate, 0);
    // The decoder's text already ends in a newline and the log line adds its own, so two are
    // expected here.
    EXPECT_EQ(log.Count(std::string("Error: Failed to open file stream: ") + kNotVorbis + "\n"), 1);
    EXPECT_EQ(log.Count("Error: Failed to open file stream\n"), 1);
    // Windows refuses to delete a file that is open without delete sharing, so success shows that
    // QueryInfo let go of it on its failure path too.
    EXPECT_TRUE(DeleteFileA((folder / "not.ogg").c_str()));
}

// Sounds the host's encoder makes once per run, with the host decoder's samples of each.
class VorbisFixtureTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Wine maps drive Z: to the host's root folder by default, which is how the tools become
        // visible here. Without them Folder stays null, and SetUp reads that as the sign to skip.
        if (GetFileAttributesA("Z:\\usr\\bin\\oggenc") == INVALID_FILE_ATTRIBUTES ||
            GetFileAttributesA("Z:\\usr\\bin\\oggdec") == INVALID_FILE_ATTRIBUTES) {
            return;
        }
        Folder = new ScratchFolder("vorbis");
        struct Input {
            const char* Name;
            int32_t Frames;
            int32_t Channels;
            int32_t Rate;
        };
        const Input inputs[] = {{"mono", kMonoFrames, 1, 44100},
                                {"stereo", kStereoFrames, 2, 48000},
                                {"six", kSixFrames, 6, 44100},
                                {"linkb", 24000, 2, 48000}};
        // The commands are joined with &&, so the first failure stops the script and the done file
        // is never made.
        std::string script = "cd '" + ScratchFolder_HostPath(Folder->Path()) + "' && ";
        // Logical streams in one Ogg file need distinct serial numbers. Counting up gives mono 11
        // and linkb 14, so the two can be joined into a chain.
        int serial = 11;
        for (const Input& input : inputs) {
            Folder->WriteFile(std::string(input.Name) + ".raw", Tone(input.Frames, input.Channels, input.Rate));
            const std::string name = input.Name;
            // The input has no header, so sample size, byte order, channels and rate are passed by
            // hand and must match what Tone wrote. Output goes to a temporary name and is renamed
            // when complete, so a partly written file never carries the final name.
            script += "/usr/bin/oggenc -Q -r -B 16 --raw-endianness 0 -C " + std::to_string(input.Channels) + " -R " +
                      std::to_string(input.Rate) + " -s " + std::to_string(serial++) + " -o " + name + ".tmp " +
                      name + ".raw && mv " + name + ".tmp " + name + ".ogg && ";
            // The decoder writes headerless signed 16-bit little-endian samples, the layout that
            // Samples reads directly.
            script += "/usr/bin/oggdec -Q -R -b 16 -e 0 -s 1 -o " + name + ".pcm.tmp " + name + ".ogg && mv " + name +
                      ".pcm.tmp " + name + ".pcm && ";
        }
        // A chain: the mono sound, then a link at another rate and channel count.
        script += "cat mono.ogg linkb.ogg > chain.tmp && mv chain.tmp chain.ogg && echo > done.tmp && mv done.tmp done";
        // The done file is the script's last step, so its presence means that the sounds, the
        // references and the chain are all in place.
        Ready = ScratchFolder_RunHostShell(script, *Folder / "done");
    }
    static void TearDownTestSuite()
    {
        delete Folder;
        Folder = nullptr;
    }
    void SetUp() override
    {
        if (!Folder) {
            GTEST_SKIP() << "no oggenc and oggdec on the host (vorbis-tools)";
        }
        ASSERT_TRUE(Ready) << "the host's encoder did not finish";
        Kval_ResetForTest();
    }
    void TearDown() override { Kval_ResetForTest(); }

    static std::string Ogg(const char* name) { return ScratchFolder::ReadFile(*Folder / (std::string(name) + ".ogg")); }
    static std::string OggPath(const char* name) { return *Folder / (std::string(name) + ".ogg"); }
    static std::vector<int16_t> Reference(const char* name)
    {
        return Samples(ScratchFolder::ReadFile(*Folder / (std::string(name) + ".pcm")));
    }

    static ScratchFolder* Folder;
    static bool Ready;
};

ScratchFolder* VorbisFixtureTest::Folder = nullptr;
bool VorbisFixtureTest::Ready = false;

void ExpectWithin(const std::vector<int16_t>& actual, const std::vector<int16_t>& expected, int tolerance,
                  const char* what)
{
    // A failed assertion leaves this helper, not the calling test. It protects the loop below,
    // which indexes both vectors by the length of one.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    int worst = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        // The difference is taken as int, since two 16-bit samples can be up to 65535 apart.
        // Keeping the largest one gives a single failure per sound instead of one per sample.
        worst = std::max(worst, std::abs(int(actual[i]) - int(expected[i])));
    }
    EXPECT_LE(worst, tolerance) << what;
}

TEST_F(VorbisFixtureTest, InfoOfMemoryAndFileSounds)
{
    struct Row {
        const char* Name;
        int32_t Frames;
        int32_t Channels;
        int32_t Rate;
    };
    const Row rows[] = {
        {"mono", kMonoFrames, 1, 44100}, {"stereo", kStereoFrames, 2, 48000}, {"six", kSixFrames, 6, 44100}};
    for (const Row& row : rows) {
        const std::string data = Ogg(row.Name);
        VorbisMemoryStream memory(data.data(), data.size());
        memory.Open();
        ASSERT_EQ(memory.GetState(), StreamState::Ready) << row.Name << memory.GetErrorMessage();
        // Lengths count frames, not samples: the stereo sound reports 48000 although it holds
        // 96000 samples. With no loop set, the loop end equals the length.
        EXPECT_EQ(memory.GetLength(), row.Frames) << row.Name;
        EXPECT_EQ(memory.GetLoopEnd(), row.Frames) << row.Name;
        EXPECT_EQ(memory.GetInfo().SampleRate, row.Rate) << row.Name;
        EXPECT_EQ(memory.GetInfo().Channels, row.Channels) << row.Name;
        // The duration is frames over rate, for mono 66150 / 44100 = 1.5 s.
        EXPECT_DOUBLE_EQ(memory.GetInfo().Duration, double(row.Frames) / row.Rate) << row.Name;
        VorbisFileStream file(OggPath(row.Name).c_str());
        file.Open();
        ASSERT_EQ(file.GetState(), StreamState::Ready) << row.Name << file.GetErrorMessage();
        EXPECT_EQ(file.GetLength(), row.Frames) << row.Name;
        StreamInfo fromMemory;
        VorbisMemoryStream::QueryInfo(data.data(), data.size(), &fromMemory);
        StreamInfo fromFile;
        VorbisFileStream::QueryInfo(OggPath(row.Name).c_str(), &fromFile);
        for (const StreamInfo* info : {&fromMemory, &fromFile}) {
            EXPECT_EQ(info->SampleRate, row.Rate) << row.Name;
            EXPECT_EQ(info->Channels, row.Channels) << row.Name;
            EXPECT_DOUBLE_EQ(info->Duration, double(row.Frames) / row.Rate) << row.Name;
        }
    }
}

TEST_F(VorbisFixtureTest, StreamedReadsEqualTheWholeDecodingAndTheHostDecoder)
{
    for (const char* name : {"mono", "stereo", "six"}) {
        // A new capture for each sound ties the check for an empty log to that sound's whole
        // decoding.
        KvalLogCapture log;
        const std::string data = Ogg(name);
        const std::vector<int16_t> whole = DecodeAllSamples(data);
        ASSERT_EQ(whole.size(), Reference(name).size()) << name;
        // The host decoder may reorder more than two channels; those compare among themselves.
        if (std::string(name) != "six") {
            ExpectWithin(whole, Reference(name), kReferenceTolerance, name);
        }
        EXPECT_TRUE(log.Lines().empty()) << name;

        VorbisMemoryStream memory(data.data(), data.size());
        memory.Open();
        // Mono is 132300 bytes: eight full blocks of 16384 make 131072, and the ninth holds the
        // remaining 1228. The short last block is what the check on Used looks for.
        const Streamed fromMemory = ReadBlocks(memory);
        EXPECT_EQ(memory.GetState(), StreamState::Ended) << name;
        EXPECT_EQ(fromMemory.Samples, whole) << name;
        EXPECT_LT(fromMemory.Used.back(), 16384u) << name;
        VorbisFileStream file(OggPath(name).c_str());
        file.Open();
        const Streamed fromFile = ReadBlocks(file);
        EXPECT_EQ(file.GetState(), StreamState::Ended) << name;
        // File and memory streams are held to exact equality with the whole decoding, with no
        // tolerance, because they share the same decoder. Rounding differences are allowed against
        // the host's decoder alone.
        EXPECT_EQ(fromFile.Samples, whole) << name;
    }
}

TEST_F(VorbisFixtureTest, SixChannelBlocksHoldWholeFramesAndStayReady)
{
    const std::string data = Ogg("six");
    VorbisMemoryStream stream(data.data(), data.size());
    stream.Open();
    std::vector<uint8_t> memory(16384);
    QueueBuffer block(memory.data(), memory.size(), 1);
    stream.Read(&block);
    EXPECT_EQ(block.GetFormat(), 0x120B);
    EXPECT_EQ(stream.GetState(), StreamState::Ready);
    // A frame of six 16-bit samples is 12 bytes, so 1365 frames fill 16380 bytes and 4 stay
    // unused. A block that is not quite full must therefore not be taken for the end of the sound,
    // which the Ready state above checks.
    EXPECT_EQ(block.GetUsed(), 16384u / 12 * 12);
    EXPECT_EQ(stream.GetPosition(), 16384 / 12);
}

TEST_F(VorbisFixtureTest, ALoopJumpsBackAtItsEndWithAMarkerAndNeverEnds)
{
    const std::string data = Ogg("mono");
    const std::vector<int16_t> whole = DecodeAllSamples(data);
    VorbisMemoryStream stream(data.data(), data.size());
    stream.Open();
    stream.SetLooping(true);
    // The extra half frame keeps the conversion from seconds away from a frame boundary, where
    // rounding could give 999. The fraction is dropped and the loop starts at 1000.
    stream.SetLoopStart(1000.5 / 44100);
    ASSERT_EQ(stream.GetLoopStart(), 1000);
    const Streamed streamed = ReadBlocks(stream, 16384, 10);  // about two and a half times the sound
    EXPECT_EQ(stream.GetState(), StreamState::Ready);
    ASSERT_EQ(streamed.Samples.size(), 10u * 8192u);
    for (size_t i = 0; i < streamed.Samples.size(); ++i) {
        // Mono has one sample per frame, so the index is also the frame. The first pass runs
        // straight through; after it, sample 66150 maps to frame 1000 and 66151 to 1001, wrapping
        // every 65150 frames.
        const size_t frame = i < size_t(kMonoFrames) ? i : 1000 + (i - kMonoFrames) % size_t(kMonoFrames - 1000);
        ASSERT_EQ(streamed.Samples[i], whole[frame]) << i;
    }
    // The first jump: block 8 starts at 65536; the end at 66150 is 614 frames in.
    const std::vector<QueueBuffer::Marker> jump = {{0, 65536}, {614, 1000}};
    EXPECT_EQ(streamed.Markers[8], jump);
}

TEST_F(VorbisFixtureTest, SeeksAreExactAndOutOfRangeSeeksFail)
{
    const std::string data = Ogg("stereo");
    const std::vector<int16_t> whole = DecodeAllSamples(data);
    for (int64_t frame : {int64_t(0), int64_t(1), int64_t(12345), int64_t(kStereoFrames - 100)}) {
        VorbisMemoryStream stream(data.data(), data.size());
        stream.Open();
        // One block is read first, 4096 stereo frames, so the seeks start from a decoder already
        // in use: back to frames 0 and 1, forward to the others.
        ReadBlocks(stream, 16384, 1);
        stream.Seek((double(frame) + 0.5) / 48000);
        ASSERT_EQ(stream.GetPosition(), frame);
        const Streamed rest = ReadBlocks(stream);
        // Each frame has two samples, so the expected remainder starts at twice the frame number.
        // Comparing everything up to the end also shows that no frame is lost or repeated after
        // the seek.
        EXPECT_EQ(rest.Samples, std::vector<int16_t>(whole.begin() + frame * 2, whole.end())) << frame;
    }
    VorbisMemoryStream stream(data.data(), data.size());
    stream.Open();
    ReadBlocks(stream);
    // Second 1.0 is frame 48000, one past the last frame. It counts as a valid position at the
    // end, not as an error.
    stream.Seek(1.0);  // exactly the length
    EXPECT_EQ(stream.GetState(), StreamState::Ended);
    // An ended stream becomes readable again after a seek back inside the sound, here to frame
    // 24000.
    stream.Seek(0.5);
    EXPECT_EQ(stream.GetState(), StreamState::Ready);
    // A NaN is neither below nor above a limit, so range comparisons do not catch it by
    // themselves. The expected result is that the position stays where the previous seek put it.
    stream.Seek(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(stream.GetPosition(), 24000);
    for (double seconds : {1.01, -0.5, std::numeric_limits<double>::infinity()}) {
        // Each bad value gets a new stream, so an Error left by one cannot hide the result of the
        // next. 1.01 s is frame 48480, beyond the 48000 of the sound.
        VorbisMemoryStream failing(data.data(), data.size());
        failing.Open();
        failing.Seek(seconds);
        EXPECT_EQ(failing.GetState(), StreamState::Error) << seconds;
        EXPECT_EQ(failing.GetErrorMessage(), kInvalidArgument) << seconds;
    }
}

TEST_F(VorbisFixtureTest, AChainPlaysOnlyItsFirstLinksFormat)
{
    const std::string data = Ogg("chain");
    VorbisMemoryStream stream(data.data(), data.size());
    stream.Open();
    ASSERT_EQ(stream.GetState(), StreamState::Ready) << stream.GetErrorMessage();
    EXPECT_EQ(stream.GetInfo().SampleRate, 44100);
    // The length adds up both links, 66150 + 24000 = 90150 frames, although the second link is not
    // played.
    EXPECT_EQ(stream.GetLength(), kMonoFrames + 24000);
    const Streamed streamed = ReadBlocks(stream);
    EXPECT_EQ(stream.GetState(), StreamState::Ended);
    // The second link has another rate and channel count, which blocks in the first link's format
    // cannot carry. The stream ends at the border, so its samples equal the mono sound's.
    EXPECT_EQ(streamed.Samples, DecodeAllSamples(Ogg("mono")));
}

TEST_F(VorbisFixtureTest, AHugeLastGranuleIsRefusedBeforeAllocating)
{
    KvalLogCapture log;
    // The checksum is recomputed, so the page itself is valid and the claimed length is what gets
    // refused. 2 to the power of 40 mono frames would need 2 TiB of samples.
    const std::string data = WithLastGranule(Ogg("mono"), uint64_t(1) << 40);
    EXPECT_EQ(VorbisMemoryStream::DecodeAll(data.data(), data.size()), nullptr);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("exceeds"), std::string::npos) << log.Lines()[0];
}

TEST_F(VorbisFixtureTest, HostileFilesEndInEndedOrError)
{
    KvalLogCapture log;  // the whole decodings report what they refuse
    const std::string data = Ogg("stereo");
    std::vector<std::string> hostile;
    // The step is just over a 23rd of the file, which gives at most 23 cuts spread over it. The
    // first has length 0, so the empty file is covered too.
    for (size_t cut = 0; cut < data.size(); cut += data.size() / 23 + 1) {
        hostile.push_back(data.substr(0, cut));
    }
    for (size_t at = 0; at < data.size(); at += data.size() / 41 + 1) {
        std::string flipped = data;
        // Changes four bits of one byte at up to 41 places, the first byte of the file included.
        // The checksum is left as it was, unlike in WithLastGranule, so damaged pages reach the
        // decoder's own checks.
        flipped[at] = char(flipped[at] ^ 0x5A);
        hostile.push_back(flipped);
    }
    // This last page is valid but claims 1000 frames, far fewer than the 48000 the file holds.
    hostile.push_back(WithLastGranule(data, 1000));
    for (size_t i = 0; i < hostile.size(); ++i) {
        const std::string& file = hostile[i];
        // A refused file makes DecodeAll return null, which goes straight into FreeDecoded here,
        // so that call has to accept null.
        VorbisMemoryStream::FreeDecoded(VorbisMemoryStream::DecodeAll(file.data(), file.size()));
        VorbisMemoryStream stream(file.data(), file.size());
        stream.Open();
        // ReadBlocks stops after its block limit, so a stream stuck in Ready fails the check below
        // instead of hanging the test. A stream that failed to open is not read at all.
        ReadBlocks(stream);
        EXPECT_TRUE(stream.GetState() == StreamState::Ended || stream.GetState() == StreamState::Error)
            << i << ": " << int(stream.GetState());
    }
}

}  // namespace
