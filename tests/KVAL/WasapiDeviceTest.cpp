// Tests of the WASAPI output's format table and device notifications, on records the test builds.
#include "KvalTestSupport.h"

#include "KVAL/src/DeviceChange.h"
#include "KVAL/src/RUZizeDO/ALCdevice_wasapi.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/NotificationClient.h"

#include <windows.h>

#include <ks.h>
#include <ksmedia.h>
#include <mmreg.h>

#include <gtest/gtest.h>

namespace {

// Two kinds of check share this code. The format half builds a mix format record with Mix and
// compares what Wasapi_FormatForMix returns with a table, where 0 stands for a refused format. The
// notification half calls the callbacks of a NotificationClient directly, as Windows would, and
// then asks Audio_ConsumeDeviceChange whether a change is pending. Asking also clears the pending
// change, so the order of calls and checks within a test matters.
constexpr GUID kFloatSubtype = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// The two subtypes differ just in their first field, which repeats the plain format tag that Mix
// writes: 3 for float, 1 for PCM.
constexpr GUID kPcmSubtype = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Block align, byte rate and channel mask stay 0, so the expected formats have to come from the
// tag, subtype, channels and bits. SubFormat is filled even for a plain record, where the tag
// alone already tells float from PCM.
WAVEFORMATEXTENSIBLE Mix(bool extensible, bool isFloat, WORD channels, WORD bits)
{
    WAVEFORMATEXTENSIBLE mix = {};
    mix.Format.wFormatTag = extensible ? WAVE_FORMAT_EXTENSIBLE : isFloat ? 3 : 1;
    mix.Format.nChannels = channels;
    mix.Format.nSamplesPerSec = 48000;
    mix.Format.wBitsPerSample = bits;
    // The size of what follows the basic header: 40 - 18 = 22 bytes for an extensible record, 0
    // for a plain one.
    mix.Format.cbSize = extensible ? sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX) : 0;
    mix.SubFormat = isFloat ? kFloatSubtype : kPcmSubtype;
    return mix;
}

struct FormatCase {
    bool Extensible;
    bool Float;
    WORD Channels;
    WORD Bits;
    uint32_t Format;
};

TEST(WasapiFormat, OnlyLayoutsTheMixerWritesAreOffered)
{
    const FormatCase cases[] = {
        {true, true, 2, 32, AL_FORMAT_STEREO_FLOAT32}, {false, true, 2, 32, AL_FORMAT_STEREO_FLOAT32},
        {true, true, 6, 32, AL_FORMAT_51CHN32},         {true, true, 4, 32, AL_FORMAT_QUAD32},
        {true, true, 7, 32, AL_FORMAT_61CHN32},         {true, true, 8, 32, AL_FORMAT_71CHN32},
        {true, true, 1, 32, AL_FORMAT_MONO_FLOAT32},    {true, false, 2, 16, AL_FORMAT_STEREO16},
        {false, false, 1, 16, AL_FORMAT_MONO16},        {true, false, 6, 16, AL_FORMAT_51CHN16},
        {true, false, 8, 16, AL_FORMAT_71CHN16},
        // Refused: layouts the mixer would write as another one, and 8-bit frames it never writes.
        {true, true, 3, 32, 0},                         {true, true, 5, 32, 0},
        {true, false, 2, 24, 0},                        {true, false, 2, 8, 0},
        {false, false, 2, 8, 0},                        {true, true, 2, 64, 0},
    };
    for (const FormatCase& c : cases) {
        // The trace leaves out Extensible, so the two stereo float rows both read "float 2x32".
        SCOPED_TRACE(testing::Message() << (c.Float ? "float " : "pcm ") << c.Channels << "x" << c.Bits);
        // The call below gets a pointer to the record's first member; the subtype behind it can be
        // read because the whole record lives here.
        const WAVEFORMATEXTENSIBLE mix = Mix(c.Extensible, c.Float, c.Channels, c.Bits);
        EXPECT_EQ(Wasapi_FormatForMix(&mix.Format), c.Format);
    }
}

class NotificationTest : public testing::Test {
protected:
    void SetUp() override
    {
        Kval_ResetForTest();
        // Property changes are matched against this id.
        Client.SetDefaultId(L"{0.0.0.00000000}.speakers");
    }
    void TearDown() override { Kval_ResetForTest(); }

    NotificationClient Client;
};

TEST_F(NotificationTest, OnlyTheConsoleRenderDefaultRaisesAChange)
{
    EXPECT_EQ(Client.OnDefaultDeviceChanged(eCapture, eConsole, L"mic"), S_OK);
    EXPECT_EQ(Client.OnDefaultDeviceChanged(eRender, eCommunications, L"phone"), S_OK);
    EXPECT_FALSE(Audio_ConsumeDeviceChange());
    EXPECT_EQ(Client.OnDefaultDeviceChanged(eRender, eConsole, L"headphones"), S_OK);
    EXPECT_TRUE(Audio_ConsumeDeviceChange());
    EXPECT_EQ(Client.DefaultId(), L"headphones");
    // Windows passes a null id when no default device is left; it is kept as an empty string.
    EXPECT_EQ(Client.OnDefaultDeviceChanged(eRender, eConsole, nullptr), S_OK);
    EXPECT_EQ(Client.DefaultId(), L"");
}

TEST_F(NotificationTest, FormatChangesOfTheEndpointInUseRaiseAChange)
{
    const PROPERTYKEY speakers = {{0x1DA5D803, 0xD492, 0x4EDD, {0x8C, 0x23, 0xE0, 0xC0, 0xFF, 0xEE, 0x7F, 0x0E}}, 5};
    const PROPERTYKEY engine = {{0xF19F064D, 0x082C, 0x4E27, {0xBC, 0x73, 0x68, 0x82, 0xA1, 0xBB, 0x8E, 0x4C}}, 0};
    const PROPERTYKEY anyFormat = {{0xE4870E26, 0x3CC5, 0x4CD2, {0xBA, 0x46, 0xCA, 0x0A, 0x9A, 0x70, 0xED, 0x04}}, 9};
    const PROPERTYKEY name = {{0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};
    const wchar_t* inUse = L"{0.0.0.00000000}.speakers";
    for (const PROPERTYKEY& key : {speakers, engine, anyFormat}) {
        // The other endpoint goes first, while nothing is pending; the consuming check at the end
        // of the round leaves a clean start for the next key.
        EXPECT_EQ(Client.OnPropertyValueChanged(L"{0.0.0.00000000}.other", key), S_OK);
        EXPECT_FALSE(Audio_ConsumeDeviceChange());
        EXPECT_EQ(Client.OnPropertyValueChanged(inUse, key), S_OK);
        EXPECT_TRUE(Audio_ConsumeDeviceChange());
    }
    // Neither a key unrelated to the format nor a null endpoint id may raise a change; one check
    // covers both calls.
    Client.OnPropertyValueChanged(inUse, name);
    Client.OnPropertyValueChanged(nullptr, engine);
    EXPECT_FALSE(Audio_ConsumeDeviceChange());
}

TEST_F(NotificationTest, InterfacesAndCounting)
{
    void* out = nullptr;
    EXPECT_EQ(Client.QueryInterface(__uuidof(IMMNotificationClient), &out), S_OK);
    EXPECT_EQ(out, static_cast<IMMNotificationClient*>(&Client));
    EXPECT_EQ(Client.QueryInterface(__uuidof(IClassFactory), &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // The count starts at 1 and the successful QueryInterface made it 2; the refused one added
    // nothing.
    EXPECT_EQ(Client.Release(), 1u);
    EXPECT_EQ(Client.Release(), 0u);  // embedded: nothing is freed
    EXPECT_EQ(Client.AddRef(), 1u);
    EXPECT_EQ(Client.OnDeviceAdded(L"x"), S_OK);
    EXPECT_EQ(Client.OnDeviceRemoved(L"x"), S_OK);
    EXPECT_EQ(Client.OnDeviceStateChanged(L"x", 1), S_OK);
}

}  // namespace
