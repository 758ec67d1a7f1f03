// Tests of the device layout: channel counts and orders per format, the down-mix matrix, the panning
// table and the speaker-layout strings.
#include "KvalTestSupport.h"

#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/DevicePanning.h"
#include "KVAL/src/RUZizeDO/FormatTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr float kHalf = 0.70710677f;  // sqrt(0.5) as f32
// For the panning gains, which come from float cosines: the cosine of 90 degrees gives about 4e-8
// there and not 0. The matrix entries are constants and are compared exactly.
constexpr float kGainTolerance = 1e-6f;

// Only the format is set before the panning is initialised, so the channel count, order, matrix
// and table that the tests read all follow from it.
std::unique_ptr<ALCdevice_struct> DeviceWith(uint32_t format)
{
    auto device = std::make_unique<ALCdevice_struct>();
    device->Format = format;
    Device_InitPanning(device.get());
    return device;
}

struct LayoutCase {
    uint32_t Format;
    uint32_t NumChan;
    // Order[k] is the speaker that output channel k feeds.
    std::vector<uint32_t> Order;
};

TEST(DeviceLayout, EachFormatHasItsChannelCountAndOutputOrder)
{
    // The rows mix 8, 16 and 32-bit formats, as the layout depends on the channels and not on the
    // sample width.
    const LayoutCase cases[] = {
        {AL_FORMAT_MONO16, 1, {FRONT_CENTER}},
        {AL_FORMAT_STEREO16, 2, {FRONT_LEFT, FRONT_RIGHT}},
        {AL_FORMAT_QUAD32, 4, {FRONT_LEFT, FRONT_RIGHT, BACK_LEFT, BACK_RIGHT}},
        {AL_FORMAT_51CHN16, 6, {FRONT_LEFT, FRONT_RIGHT, FRONT_CENTER, LFE, BACK_LEFT, BACK_RIGHT}},
        {AL_FORMAT_61CHN32, 7, {FRONT_LEFT, FRONT_RIGHT, FRONT_CENTER, LFE, BACK_CENTER, SIDE_LEFT, SIDE_RIGHT}},
        {AL_FORMAT_71CHN8, 8,
         {FRONT_LEFT, FRONT_RIGHT, FRONT_CENTER, LFE, BACK_LEFT, BACK_RIGHT, SIDE_LEFT, SIDE_RIGHT}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.Format);
        auto device = DeviceWith(c.Format);
        EXPECT_EQ(device->NumChan, c.NumChan);
        // The device and the format table each give a channel count; the two must agree, or a
        // buffer sized by one would not fit the other.
        EXPECT_EQ(uint32_t(Format_Channels(c.Format)), c.NumChan);
        for (size_t k = 0; k < c.Order.size(); ++k) {
            EXPECT_EQ(device->ChannelOrder[k], c.Order[k]) << "output " << k;
        }
        EXPECT_FALSE(device->DuplicateStereo);
    }
}

TEST(DeviceLayout, UnknownFormatKeepsIdentityAndEmptyPanning)
{
    auto device = DeviceWith(0x4242);
    // The device falls back to two channels although the format table answers 0 for the same
    // format.
    EXPECT_EQ(device->NumChan, 2u);
    for (int row = 0; row < kChannelPositions; ++row) {
        for (int column = 0; column < kChannelPositions; ++column) {
            EXPECT_EQ(device->ChannelMatrix[row][column], row == column ? 1.0f : 0.0f);
        }
    }
    EXPECT_EQ(device->PanningTable[0][FRONT_LEFT], 0.0f);
    EXPECT_EQ(Format_Channels(0x4242), 0);
    EXPECT_EQ(Format_BytesPerSample(0x4242), 0);
}

TEST(DeviceLayout, DownMixMatrixCarriesTheMissingSpeakers)
{
    // The row is the speaker a sound is meant for, the column the speaker that carries it. A
    // centre speaker missing from stereo goes to both sides at sqrt(0.5), which keeps its power:
    // 0.5 + 0.5 = 1. A missing left or right speaker goes whole to its own side.
    auto stereo = DeviceWith(AL_FORMAT_STEREO16);
    EXPECT_EQ(stereo->ChannelMatrix[FRONT_CENTER][FRONT_LEFT], kHalf);
    EXPECT_EQ(stereo->ChannelMatrix[BACK_LEFT][FRONT_LEFT], 1.0f);
    EXPECT_EQ(stereo->ChannelMatrix[BACK_CENTER][FRONT_RIGHT], kHalf);
    EXPECT_EQ(stereo->ChannelMatrix[SIDE_RIGHT][FRONT_RIGHT], 1.0f);
    EXPECT_EQ(stereo->ChannelMatrix[SIDE_RIGHT][FRONT_LEFT], 0.0f);
    auto mono = DeviceWith(AL_FORMAT_MONO_FLOAT32);
    EXPECT_EQ(mono->ChannelMatrix[BACK_CENTER][FRONT_CENTER], 1.0f);
    EXPECT_EQ(mono->ChannelMatrix[SIDE_LEFT][FRONT_CENTER], kHalf);
    // This layout has a back centre and two sides but no back pair, so a back speaker is shared
    // between its two neighbours, again at sqrt(0.5).
    auto surround = DeviceWith(AL_FORMAT_61CHN16);
    EXPECT_EQ(surround->ChannelMatrix[BACK_LEFT][BACK_CENTER], kHalf);
    EXPECT_EQ(surround->ChannelMatrix[BACK_RIGHT][SIDE_RIGHT], kHalf);
}

struct PanCase {
    uint32_t Format;
    // The index runs clockwise from straight ahead with 128 entries to a quarter turn, so entry
    // 256 is 180 degrees and entry 384 is 270, the same as -90.
    int Entry;
    uint32_t A;
    float GainA;
    uint32_t B;
    float GainB;
};

TEST(DeviceLayout, PanningEntriesSplitBetweenTheEnclosingSpeakers)
{
    const PanCase cases[] = {
        // Straight ahead between FL (-90) and FR (90): both cos(pi/4).
        {AL_FORMAT_STEREO16, 0, FRONT_LEFT, kHalf, FRONT_RIGHT, kHalf},
        // +90 degrees is FR itself.
        {AL_FORMAT_STEREO16, 128, FRONT_LEFT, 0.0f, FRONT_RIGHT, 1.0f},
        // Behind: across the back from FR to FL, halfway.
        {AL_FORMAT_STEREO16, 256, FRONT_RIGHT, kHalf, FRONT_LEFT, kHalf},
        // -90 degrees is FL.
        {AL_FORMAT_STEREO16, 384, FRONT_LEFT, 1.0f, FRONT_RIGHT, 0.0f},
        // Behind on quad: the pair BR (135) to BL (225), halfway.
        {AL_FORMAT_QUAD16, 256, BACK_RIGHT, kHalf, BACK_LEFT, kHalf},
    };
    for (const PanCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Format << " entry " << c.Entry);
        auto device = DeviceWith(c.Format);
        EXPECT_NEAR(device->PanningTable[c.Entry][c.A], c.GainA, kGainTolerance);
        EXPECT_NEAR(device->PanningTable[c.Entry][c.B], c.GainB, kGainTolerance);
    }
}

TEST(DeviceLayout, MonoPansEverythingToTheCentre)
{
    auto device = DeviceWith(AL_FORMAT_MONO16);
    // With a single speaker there is no pair to split between, so the direction makes no
    // difference. ASSERT stops at the first wrong entry instead of reporting the whole table.
    for (int entry = 0; entry < kPanningEntries; ++entry) {
        ASSERT_EQ(device->PanningTable[entry][FRONT_CENTER], 1.0f) << entry;
        ASSERT_EQ(device->PanningTable[entry][FRONT_LEFT], 0.0f) << entry;
    }
}

TEST(DeviceLayout, LowFrequencyChannelIsNeverPanned)
{
    auto device = DeviceWith(AL_FORMAT_51CHN32);
    for (int entry = 0; entry < kPanningEntries; ++entry) {
        // The channel has no direction of its own. Were it treated as a speaker at 0 degrees, it
        // would take the sounds from straight ahead.
        ASSERT_EQ(device->PanningTable[entry][LFE], 0.0f) << entry;
    }
}

// The speakers and angles (degrees) of a layout before its list is applied.
struct Speakers {
    // Entry i of both lists describes the same speaker, so the two have to be reordered together.
    std::vector<uint32_t> Positions;
    std::vector<float> Degrees;
};

// The speakers are passed by value and edited in place, so the caller's list stays as it was. The
// last argument counts the leading entries that are panned; the low frequency channel stands after
// them and keeps its place.
Speakers Apply(const char* value, Speakers speakers, int panned)
{
    std::vector<float> radians;
    for (float degrees : speakers.Degrees) {
        radians.push_back(float(degrees * std::numbers::pi / 180.0));
    }
    Device_ApplySpeakerLayout("layout", value, speakers.Positions.data(), radians.data(), int(radians.size()), panned);
    for (size_t i = 0; i < radians.size(); ++i) {
        // Whole degrees hide the rounding of the trip through float radians, so the tests can
        // compare exactly.
        speakers.Degrees[i] = std::round(radians[i] * 180.0 / std::numbers::pi);
    }
    return speakers;
}

TEST(DeviceLayout, LayoutStringMovesNamedSpeakersAndSkipsTheRest)
{
    KvalLogCapture log;
    // One string holds the cases: a plain entry, blanks around the name and the equals sign, an
    // empty entry, an unknown name, an angle out of range, an entry without a name and one without
    // a value.
    const char* value = "fl=-20, fr = 20,,  xx=5, fc=200, =3, bl";
    const Speakers stereo = Apply(value, {{FRONT_LEFT, FRONT_RIGHT}, {-90, 90}}, 2);
    EXPECT_EQ(stereo.Degrees, (std::vector<float>{-20, 20}));
    EXPECT_EQ(log.Count("Unknown speaker for layout: \"xx\"\n"), 1);
    EXPECT_EQ(log.Lines().size(), 1u);  // fc is not a stereo speaker: skipped without a word

    const Speakers surround =
        Apply(value, {{BACK_LEFT, FRONT_LEFT, FRONT_CENTER, FRONT_RIGHT, BACK_RIGHT, LFE}, {-110, -30, 0, 30, 110, 0}}, 5);
    // Here the layout does have a front centre, so its entry is examined: 200 is refused with a
    // message and the speaker stays at 0 degrees.
    EXPECT_EQ(log.Count("Invalid angle for speaker \"fc\": 200\n"), 1);
    EXPECT_EQ(surround.Positions,
              (std::vector<uint32_t>{BACK_LEFT, FRONT_LEFT, FRONT_CENTER, FRONT_RIGHT, BACK_RIGHT, LFE}));
    EXPECT_EQ(surround.Degrees, (std::vector<float>{-110, -20, 0, 20, 110, 0}));
}

TEST(DeviceLayout, LayoutStringResortsSpeakersByAngle)
{
    // At 100 degrees the left speaker has passed the right one at 90, so they change places.
    // Panning splits a sound between neighbours in this list, which therefore has to stay in order
    // of angle. The long name works like "fl".
    const Speakers moved = Apply("front-left=100", {{FRONT_LEFT, FRONT_RIGHT}, {-90, 90}}, 2);
    EXPECT_EQ(moved.Positions, (std::vector<uint32_t>{FRONT_RIGHT, FRONT_LEFT}));
    EXPECT_EQ(moved.Degrees, (std::vector<float>{90, 100}));
    const Speakers unchanged = Apply("", {{FRONT_LEFT, FRONT_RIGHT}, {-90, 90}}, 2);
    EXPECT_EQ(unchanged.Degrees, (std::vector<float>{-90, 90}));
}

TEST(DeviceLayout, ConfigurationLookupsGiveTheirDefaults)
{
    // Without a device there is nothing to look up, and the caller's default comes back unchanged.
    EXPECT_STREQ(kvalConfigGetString(nullptr, "layout", "abc"), "abc");
    EXPECT_TRUE(kvalConfigGetBool(nullptr, "stereodup", true));
    EXPECT_FALSE(kvalConfigGetBool(nullptr, "scalemix", false));
}

}  // namespace
