// Tests of the device layer's entry points: queries, the listener, released sources, buffers from
// PCM samples and from WAV images.
#include "KvalTestSupport.h"

#include "KVAL/src/KVALState.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"
#include "KVAL/src/RUZizeDO/KvalBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using KvalcTest = KvalMixFixture;

// Drives the device layer's entry points on the context that the fixture makes current. Outcomes
// are read from the returned value, from the pending device error, and from the fields of the
// context, its listener, its sources and its buffers. Reading the device error clears it, so each
// expected error is read straight after the call that causes it. A refused buffer is reported by
// the name 0 instead, and the context's buffer list shows whether anything was left behind.
// WavImage builds the sound files in memory, whole or broken at a chosen place.
TEST_F(KvalcTest, StringAndIntegerQueries)
{
    KvalLogCapture log;
    EXPECT_EQ(kvalcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
    EXPECT_STREQ(kvalcGetString(Device, ALC_DEVICE_SPECIFIER), "RUZizeDO Device");
    EXPECT_EQ(kvalcGetString(Device, 0x1234), nullptr);
    // The parameter is logged in decimal: 0x1234 is 4660, and 0x99 below is 153.
    EXPECT_EQ(log.Count("RUZizeDo kvalcGetIntegerv currently does not support parameter 4660\n"), 1);
    // The value 77 shows whether a query wrote to it: with a size of 0 it must stay, with a size
    // of 1 it becomes 0.
    uint32_t samples = 77;
    kvalcGetIntegerv(Device, ALC_CAPTURE_SAMPLES, 0, &samples);
    EXPECT_EQ(samples, 77u);
    kvalcGetIntegerv(Device, ALC_CAPTURE_SAMPLES, 1, &samples);
    EXPECT_EQ(samples, 0u);
    kvalcGetIntegerv(Device, 0x99, 1, &samples);
    EXPECT_EQ(log.Count("RUZizeDo kvalcGetIntegerv currently does not support parameter 153\n"), 1);
}

TEST_F(KvalcTest, ContextStartsWithItsDefaults)
{
    EXPECT_EQ(kvalcGetCurrentContext(), Context);
    EXPECT_EQ(kvalcGetContextsDevice(Context), Device);
    EXPECT_EQ(Context->Listener.Up[1], 1.0f);
    EXPECT_EQ(Context->Listener.At[2], -1.0f);
    EXPECT_EQ(Context->Listener.Gain, 1.0f);
    EXPECT_EQ(Context->SpeedOfSound, 343.3f);
    EXPECT_EQ(Context->PlayListenerMask, 1u);
    kvalcSetCurrentListenerMask(6);
    // The new mask replaces the old one; adding its bits to the starting 1 would give 7.
    EXPECT_EQ(Context->PlayListenerMask, 6u);
}

struct ListenerCase {
    const char* Name;
    uint32_t Parameter;
    // Must hold as many floats as the parameter reads: one for the gain, three for a position or
    // velocity, six for the orientation.
    std::vector<float> Values;
    uint32_t Error;
};

TEST_F(KvalcTest, ListenerCallsSetWhatTheyNameAndRefuseTheRest)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ListenerCase cases[] = {
        {"gain", AL_GAIN, {0.5f}, AL_NO_ERROR},
        {"negative gain", AL_GAIN, {-1.0f}, AL_INVALID_VALUE},
        {"NaN gain", AL_GAIN, {nan}, AL_INVALID_VALUE},
        {"position", AL_POSITION, {1, 2, 3}, AL_NO_ERROR},
        {"velocity", AL_VELOCITY, {4, 5, 6}, AL_NO_ERROR},
        {"orientation", AL_ORIENTATION, {1, 0, 0, 0, 0, 1}, AL_NO_ERROR},
        {"unknown", 0x1234, {1, 2, 3, 4, 5, 6}, AL_INVALID_ENUM},
    };
    for (const ListenerCase& c : cases) {
        SCOPED_TRACE(c.Name);
        kvalListenerfv(c.Parameter, c.Values.data());
        EXPECT_EQ(kvalGetError(), c.Error);
        EXPECT_EQ(kvalGetError(), AL_NO_ERROR);  // read once, then clear
    }
    // From the first case: the negative and NaN gains that followed were refused without changing
    // it.
    EXPECT_EQ(Context->Listener.Gain, 0.5f);
    EXPECT_EQ(Context->Listener.Position[2], 3.0f);
    EXPECT_EQ(Context->Listener.Velocity[0], 4.0f);
    // The six orientation values are the forward vector followed by the up vector, so {1, 0, 0, 0,
    // 0, 1} sets At[0] and Up[2].
    EXPECT_EQ(Context->Listener.At[0], 1.0f);
    EXPECT_EQ(Context->Listener.Up[2], 1.0f);
    // The gain takes one value, so the call with three refuses it as an unknown name, as the call
    // with one value does for the position below.
    kvalListener3f(AL_GAIN, 1, 1, 1);
    EXPECT_EQ(kvalGetError(), AL_INVALID_ENUM);
    // The context keeps its own copy of the last error, which stays after kvalGetError has cleared
    // the pending one.
    EXPECT_EQ(Context->LastError, AL_INVALID_ENUM);
    kvalListenerf(AL_POSITION, 1);
    EXPECT_EQ(kvalGetError(), AL_INVALID_ENUM);
}

TEST_F(KvalcTest, ReleasingASourceStopsItAndDetachesItsGroup)
{
    ALsource* holder = MakeSource(nullptr);
    ALsource* member = MakeSource(nullptr);
    ALsource* follower = MakeSource(nullptr);
    // Links three sources in a chain, each link set from both sides, so that releasing the middle
    // one has to undo its tie to the holder above and to the follower below.
    member->Holder = holder;
    holder->Members.insert(member);
    member->Members.insert(follower);
    follower->Holder = member;
    // Set to values other than 0 so that the zeros expected after the release show a real reset.
    member->Position = 9;
    member->Fraction = 3;
    ALCcontext_ReleaseSource(Context, member);
    EXPECT_EQ(member->State, AL_STOPPED);
    EXPECT_EQ(member->Type, AL_UNDETERMINED);
    EXPECT_EQ(member->Position, 0u);
    EXPECT_EQ(member->Fraction, 0u);
    EXPECT_EQ(member->Holder, nullptr);
    EXPECT_TRUE(holder->Members.empty());
    // The follower ends up with no holder; it is not passed on to the holder of the released
    // source.
    EXPECT_EQ(follower->Holder, nullptr);
    EXPECT_EQ(Context->ActiveSources.count(member), 0u);
    EXPECT_EQ(Context->ReleasedSourceNames, (std::vector<uint32_t>{member->Name}));
}

TEST_F(KvalcTest, PcmBuffersAreCopiedAndRefusalsLeaveNoBuffer)
{
    std::vector<int16_t> samples = {1, -2, 3, -4};
    // Eight bytes of 16-bit stereo are 8 / (2 * 2) = 2 frames. The fraction of the rate is
    // dropped, so 22050.9 is stored as 22050.
    const uint32_t name = kvalCreateBufferFromPCM(samples.data(), 8, 2, 16, 22050.9f);
    ASSERT_NE(name, 0u);
    ALbuffer* buffer = kvalFindBuffer(name);
    ASSERT_NE(buffer, nullptr);
    samples[0] = 99;  // the buffer keeps its own copy
    EXPECT_EQ(static_cast<const int16_t*>(buffer->Data)[0], 1);
    EXPECT_EQ(buffer->Format, AL_FORMAT_STEREO16);
    EXPECT_EQ(buffer->Frequency, 22050u);
    EXPECT_EQ(buffer->Frames, 2u);
    EXPECT_EQ(buffer->LoopEnd, 2u);

    EXPECT_EQ(kvalCreateBufferFromPCM(samples.data(), 8, 3, 16, 22050), 0u);
    EXPECT_EQ(kvalCreateBufferFromPCM(samples.data(), 8, 1, 24, 22050), 0u);
    // Three bytes do not fill one stereo frame of four.
    EXPECT_EQ(kvalCreateBufferFromPCM(samples.data(), 3, 2, 16, 22050), 0u);  // not whole frames
    int buffers = 0;
    for (ALbuffer* b = Context->Buffers; b; b = b->ListNext) {
        ++buffers;
    }
    EXPECT_EQ(buffers, 1);
    // These refusals are told only by the name 0; they raise no device error.
    EXPECT_EQ(kvalGetError(), AL_NO_ERROR);
    kvalDeleteBuffers(1, &name);
    EXPECT_EQ(Context->Buffers, nullptr);
}

// A RIFF/WAVE image built from chunks.
struct WavImage {
    std::vector<unsigned char> Bytes;

    // The RIFF size is left at 0 and the whole images are still accepted, so the reader cannot
    // depend on that field.
    WavImage() { Append("RIFF"), U32(0), Append("WAVE"); }
    WavImage& Append(const std::string& text)
    {
        Bytes.insert(Bytes.end(), text.begin(), text.end());
        return *this;
    }
    // Low byte first, as RIFF files store their numbers.
    WavImage& U16(uint16_t v)
    {
        Bytes.push_back(uint8_t(v));
        Bytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    // The low half goes first, so 0x12345678 is written as 78 56 34 12.
    WavImage& U32(uint32_t v)
    {
        U16(uint16_t(v));
        return U16(uint16_t(v >> 16));
    }
    // Writes 16 bytes of fields whatever the length says, then zeros up to a longer length. A
    // length of 14 therefore declares less than is written, which gives the short fmt case.
    WavImage& Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t length = 16)
    {
        // The last field is the bytes per second: 44100 Hz mono at 16 bits gives 44100 * 1 * 16 /
        // 8 = 88200.
        Append("fmt ").U32(length).U16(tag).U16(channels).U32(rate).U32(rate * channels * bits / 8);
        U16(uint16_t(channels * bits / 8)).U16(bits);
        for (uint32_t i = 16; i < length; ++i) {
            Bytes.push_back(0);
        }
        return *this;
    }
    // The declared length and the bytes written are separate, so a chunk can claim more than it
    // holds, such as 400 with 4. An odd length needs one more byte, as with 3 and 4, because RIFF
    // pads chunks to an even size.
    WavImage& Chunk(const std::string& id, uint32_t length, uint32_t bodyBytes)
    {
        Append(id).U32(length);
        for (uint32_t i = 0; i < bodyBytes; ++i) {
            Bytes.push_back(uint8_t(i));
        }
        return *this;
    }
};

struct WavCase {
    const char* Name;
    WavImage Image;
    // When false, the test expects the name 0 and does not look at Format and Frames.
    bool Made;
    uint32_t Format;
    uint32_t Frames;
};

TEST_F(KvalcTest, WavImagesGiveABufferOnlyWhenWhole)
{
    // Frames are the data bytes divided by the frame size: 8 bytes of 16-bit mono make 4 frames,
    // and 6 bytes of 8-bit stereo make 3.
    const WavCase cases[] = {
        {"mono 16-bit", WavImage().Fmt(1, 1, 44100, 16).Chunk("data", 8, 8), true, AL_FORMAT_MONO16, 4},
        {"stereo 8-bit after an odd chunk", WavImage().Chunk("LIST", 3, 4).Fmt(1, 2, 8000, 8).Chunk("data", 6, 6),
         true, AL_FORMAT_STEREO8, 3},
        {"long fmt chunk", WavImage().Fmt(1, 1, 8000, 16, 18).Chunk("data", 4, 4), true, AL_FORMAT_MONO16, 2},
        {"float format tag", WavImage().Fmt(3, 1, 8000, 32).Chunk("data", 8, 8), false, 0, 0},
        {"24-bit", WavImage().Fmt(1, 1, 8000, 24).Chunk("data", 6, 6), false, 0, 0},
        {"data before fmt", WavImage().Chunk("data", 4, 4).Fmt(1, 1, 8000, 16), false, 0, 0},
        {"short fmt chunk", WavImage().Fmt(1, 1, 8000, 16, 14).Chunk("data", 4, 4), false, 0, 0},
        {"data past the end", WavImage().Fmt(1, 1, 8000, 16).Chunk("data", 400, 4), false, 0, 0},
        {"chunk past the end", WavImage().Chunk("junk", 0x7FFFFFF0, 4).Fmt(1, 1, 8000, 16), false, 0, 0},
        {"no data chunk", WavImage().Fmt(1, 1, 8000, 16), false, 0, 0},
        {"cut in a chunk header", WavImage().Fmt(1, 1, 8000, 16).Append("da"), false, 0, 0},
    };
    for (const WavCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const uint32_t name = kvalCreateBufferFromWavImage(c.Image.Bytes.data(), int32_t(c.Image.Bytes.size()));
        EXPECT_EQ(name != 0, c.Made);
        if (name != 0) {
            ALbuffer* buffer = kvalFindBuffer(name);
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(buffer->Format, c.Format);
            EXPECT_EQ(buffer->Frames, c.Frames);
            // Deleted within the loop, so a buffer found in the list afterwards must come from a
            // refused image.
            kvalDeleteBuffers(1, &name);
        }
    }
    EXPECT_EQ(Context->Buffers, nullptr);  // no refusal left a buffer behind
    const char riff[] = "RIF";
    // Too short even for the four letters of the RIFF tag.
    EXPECT_EQ(kvalCreateBufferFromWavImage(riff, 3), 0u);
    // Twelve bytes, the full header size, but the form type ends in X. The length is passed
    // explicitly because the text contains zero bytes.
    EXPECT_EQ(kvalCreateBufferFromWavImage("RIFF\0\0\0\0WAVX", 12), 0u);
}

}  // namespace
