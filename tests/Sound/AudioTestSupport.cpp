// Shared fixtures of the audio unit tests.
#include "AudioTestSupport.h"

#include "Harness/DataFileWriter.h"

#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Sound/Audio_Interface.h"
#include "KVAL/src/KVAL.h"

#include <windows.h>

#include <cmath>
#include <cstdio>

namespace {

// The keys the audio events carry, in the order an event's text lists them.
constexpr const char* kEventKeys[] = {"sound_id", "asset_id", "was_stopped", "queue_id", "buffer_id",
                                      "queue_shutdown", "type", "group_id", "event_type", "status"};

// Anything that is not a string is read from the real member, so 1 becomes "1".
std::string ValueText(const RValue& value)
{
    if (value.Kind() == KIND_STRING) {
        return value.str->text;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%g", value.real);
    return text;
}

// The lowest byte comes first: Le(0x1234, 2) gives 0x34 and then 0x12.
std::string Le(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out.push_back(char((value >> (8 * i)) & 0xFF));
    }
    return out;
}

}  // namespace

std::vector<std::string> TakeAudioEvents()
{
    std::vector<std::string> events;
    for (HTTP_REQ_CONTEXT* posted = AsyncList_Head(); posted != nullptr; posted = posted->next) {
        int32_t map = -1;
        // Processing a request returns the number that opens the text and puts the index of its
        // map in map. An event without a map is listed by its number alone.
        std::string text = std::to_string(posted->process(posted, posted->userData, &map));
        if (CDS_Map* values = DS_GetMap(map)) {
            for (const char* key : kEventKeys) {
                // Keys the map lacks are skipped. The order comes from kEventKeys and not from the
                // map, so the texts can be compared exactly.
                if (const RValue* value = values->FindText(key)) {
                    text += std::string(" ") + key + "=" + ValueText(*value);
                }
            }
            // The map made by processing is destroyed here once its values have been copied into
            // the text.
            DS_DestroyMapIndex(map, false);
        }
        events.push_back(text);
    }
    // The list is emptied only after the walk above, which still needed each request's next
    // pointer.
    while (AsyncList_Head() != nullptr) {
        AsyncList_RemoveAndDelete(AsyncList_Head());
    }
    return events;
}

namespace {

constexpr uint32_t kRate = 48000;
constexpr int16_t kLevel = 8000;
constexpr double kPi = 3.14159265358979323846;

// A 16-bit mono WAV image of the samples (its 32-bit length first).
std::string WavBlock(const std::vector<int16_t>& samples)
{
    // The length counts the WAV image alone, without its own four bytes.
    const std::vector<uint8_t> wave = DataFile_WaveFile(samples, 1, kRate);
    return Le(uint32_t(wave.size()), 4) + std::string(wave.begin(), wave.end());
}

}  // namespace

std::string AudioTest_ToneBlock(uint32_t frames)
{
    return WavBlock(std::vector<int16_t>(frames, kLevel));
}

std::string AudioTest_SineBlock(uint32_t frames, double hertz)
{
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        // At 1000 Hz and 48000 samples a second one period takes 48 samples, so sample 12 is the
        // peak, 8000. Rounded values stay within 8000 either way and fit 16 bits.
        samples[i] = int16_t(std::lround(kLevel * std::sin(2.0 * kPi * hertz * i / kRate)));
    }
    return WavBlock(samples);
}

void AudioFixture::SetUp()
{
    Audio_SetDisabled(false);
    g_AudioState = AUDIO_STATE_NOT_STARTED;
    Audio_SetThrowOnError(true);
    // Events left by earlier code are thrown away, so a test sees only its own.
    TakeAudioEvents();
    Capture = std::make_unique<ScriptErrorCapture>();
}

void AudioFixture::TearDown()
{
    // A running library is ended through the wrapper. After a quit there is nothing left to end,
    // and the capture is still in place here to take whatever the end prints.
    if (g_AudioState == AUDIO_STATE_RUNNING) {
        Audio_Quit();
    } else if (g_AudioState == AUDIO_STATE_NOT_STARTED && m_groupMade) {
        // Registered but never started: the library's end frees the tables.
        KVAL_Quit();
    }
    Capture.reset();
    TakeAudioEvents();
    Audio_SetDisabled(false);
    g_AudioState = AUDIO_STATE_NOT_STARTED;
    // The library was given bare pointers into these blocks, so they are let go only after it has
    // ended.
    m_blocks.clear();
}

void AudioFixture::Start()
{
    Audio_InitKVAL();
    // Texts waiting in the log are printed first, so that the clear below drops them too and they
    // do not surface in a later tick.
    Audio_FlushPlatformLog();
    Capture->Clear();
}

int32_t AudioFixture::AddTone(const char* name, uint32_t frames)
{
    return AddSound(name, frames, AudioTest_ToneBlock(frames));
}

int32_t AudioFixture::AddSound(const char* name, uint32_t frames, std::string block)
{
    // The first sound creates the group, which must get index 0 because the sound data below is
    // set on group 0. The flag also tells TearDown that there are tables to free.
    if (!m_groupMade) {
        int32_t group = -1;
        EXPECT_EQ(KVAL_GroupCreate("audiogroup_default", "", &group), 0);
        EXPECT_EQ(group, 0);
        m_groupMade = true;
    }
    SoundDescription description;
    description.Name = name;
    // The number of blocks so far is the next index: 0 for the first sound, 1 for the second. It
    // has to be read before the new block is added below.
    description.IndexInGroup = int32_t(m_blocks.size());
    description.Duration = double(frames) / 48000.0;
    int32_t slot = -1;
    EXPECT_EQ(KVAL_SoundAdd(&description, &slot), 0);
    // Each block is a string of its own on the heap, so the address given to the library stays the
    // same when the vector grows.
    m_blocks.push_back(std::make_unique<std::string>(std::move(block)));
    EXPECT_EQ(KVAL_AssetSetData(0, description.IndexInGroup, reinterpret_cast<const uint8_t*>(m_blocks.back()->data())),
              0);
    return slot;
}

std::vector<std::string> AudioFixture::TickUntilEvents(int milliseconds)
{
    constexpr int kTickMilliseconds = 5;
    std::vector<std::string> events;
    // The limit is included, so 0 ms still ticks once and 3000 ms ticks at most 601 times. Only
    // the sleeps are counted, so the real time can be longer. All events of the first tick that
    // has any are returned together.
    for (int waited = 0; waited <= milliseconds && events.empty(); waited += kTickMilliseconds) {
        Audio_Tick();
        events = TakeAudioEvents();
        if (events.empty()) {
            Sleep(kTickMilliseconds);
        }
    }
    return events;
}
