// Tests of KVAL's result codes and texts, the last-error text, handle classification, voice ids, the
// log helpers and the device-layer error check.
#include "KvalTestSupport.h"

#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Checks how the library reports outcomes: result codes with their last-error text, the kind and
// slot of a handle, device errors and log lines. The fixture installs KeepLine as the logger,
// which adds each line and its level to this vector, and it starts each test with no lines and no
// pending device error. Tests then call the library and compare what it returned, stored or
// logged. The vector has no lock, so lines must not arrive from two threads at once.
std::vector<std::pair<int32_t, std::string>> g_Lines;

// Keeps the level beside the text, so a test can tell an error line from an information line.
int KeepLine(int32_t level, const char* text)
{
    g_Lines.emplace_back(level, text);
    return 0;
}

class KvalResultTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Static, so the table outlives SetUp and remains valid while the logger is in use.
        static const KVALLoggingFunctions keep = {KeepLine};
        g_Lines.clear();
        KVAL_SetLoggingFunction(&keep);
        // Reading the device error also clears it, so one left on this thread by an earlier test
        // cannot show up in this one.
        kvalGetError();
    }
    void TearDown() override { KVAL_SetLoggingFunction(nullptr); }
};

TEST_F(KvalResultTest, MessagesCarryTheirCodeAndExactText)
{
    // Several messages share a code, as three of these rows share 5, and some texts differ by
    // little more than one word. Each row therefore fixes both the code and the exact text.
    const struct {
        KVALMessage Message;
        int32_t Code;
        const char* Text;
    } rows[] = {
        {KVALMessage::InstanceWithoutAsset, 1, "Sound instance did not map to a valid audio asset\n"},
        {KVALMessage::InputStartFailed, 1, "Failed to start audio input device\n"},
        {KVALMessage::ContextNotInitialisedInfo, 2, "The audio context has not been initialised\n"},
        {KVALMessage::ContextNotInitialisedCount, 2, "Audio context has not been initialised\n"},
        {KVALMessage::ThreadMissing, 3, "Required thread function was not supplied\n"},
        {KVALMessage::FreeMainBus, 4, "Cannot free main audio bus\n"},
        {KVALMessage::NoInputDevice, 5, "Index did not map to an existing audio input device\n"},
        {KVALMessage::NoInputDeviceToStart, 5, "Index does not map to an existing audio input device\n"},
        {KVALMessage::NoAssetInGroup, 5,
         "An audio asset from the given audio group with the given index could not be found\n"},
        {KVALMessage::NoInstance, 6, "Index did not map to an existing sound instance\n"},
        {KVALMessage::InputSizeOdd, 7, "Requested audio input data size must be a multiple of 2\n"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(KVAL_Fail(row.Message), row.Code) << row.Text;
        EXPECT_STREQ(KVAL_GetLastError(), row.Text);
    }
    // Goes through every message up to Count, so a newly added one also needs a code from 1 to 7
    // and a text that ends in a newline.
    for (uint32_t m = 0; m < uint32_t(KVALMessage::Count); ++m) {
        const std::string text = KVAL_MessageText(KVALMessage(m));
        EXPECT_GE(KVAL_MessageCode(KVALMessage(m)), 1) << text;
        EXPECT_LE(KVAL_MessageCode(KVALMessage(m)), 7) << text;
        EXPECT_EQ(text.back(), '\n') << m;
    }
}

TEST_F(KvalResultTest, LastErrorIsCutKeptOnSuccessAndTheShorthandsReturnTheirCodes)
{
    const std::string longText(2000, 'q');
    // The long text is an argument, so the cut applies to the formatted result: 2000 characters
    // become 1023.
    EXPECT_EQ(KVAL_SetLastError(KVAL_RESULT_OUT_OF_RANGE, "%s", longText.c_str()), 7);
    EXPECT_EQ(strlen(KVAL_GetLastError()), 1023u);
    EXPECT_EQ(KVAL_ErrorInvalidHandle("Handle did not map to an existing audio bus\n"), 5);
    EXPECT_STREQ(KVAL_GetLastError(), "Handle did not map to an existing audio bus\n");
    // A call that succeeds leaves the last error alone, so the bus text is still there afterwards;
    // the text alone does not say that the latest call failed.
    EXPECT_EQ(KVAL_SetAllocatorFunctions(nullptr), KVAL_RESULT_OK);
    EXPECT_STREQ(KVAL_GetLastError(), "Handle did not map to an existing audio bus\n");
    EXPECT_EQ(KVAL_ErrorInvalidInstance(), 6);
    EXPECT_STREQ(KVAL_GetLastError(), "Index did not map to an existing sound instance\n");
    EXPECT_EQ(KVAL_ErrorNullParameter(), 3);
    EXPECT_STREQ(KVAL_GetLastError(), "A given parameter was nullptr\n");
    const KVALLoggingFunctions none = {nullptr};
    EXPECT_EQ(KVAL_SetLoggingFunction(&none), 3);
    EXPECT_STREQ(KVAL_GetLastError(), "Required logging function was not supplied\n");
}

TEST_F(KvalResultTest, HandlesFallIntoTheirSpaces)
{
    // Tests both ends of each space of 100000 handles. The slot is the distance from the start of
    // the space, so 199999 is slot 99999 of the one that starts at 100000. Negative handles and
    // those from 400000 up have no slot and give -1.
    const struct {
        int32_t Handle;
        KVALHandleKind Kind;
        int32_t Slot;
        bool Queue;
    } rows[] = {
        {-1, KVALHandleKind::None, -1, false},
        {INT_MIN, KVALHandleKind::None, -1, false},
        {0, KVALHandleKind::SoundAsset, 0, false},
        {99999, KVALHandleKind::SoundAsset, 99999, false},
        {100000, KVALHandleKind::BufferSound, 0, false},
        {199999, KVALHandleKind::BufferSound, 99999, false},
        {200000, KVALHandleKind::Queue, 0, true},
        {299999, KVALHandleKind::Queue, 99999, true},
        {300000, KVALHandleKind::Stream, 0, false},
        {399999, KVALHandleKind::Stream, 99999, false},
        {400000, KVALHandleKind::Instance, -1, false},
        {INT_MAX, KVALHandleKind::Instance, -1, false},
    };
    for (const auto& row : rows) {
        const KVALHandle handle = KVAL_ClassifyHandle(row.Handle);
        EXPECT_EQ(handle.Kind, row.Kind) << row.Handle;
        EXPECT_EQ(handle.Slot, row.Slot) << row.Handle;
        EXPECT_EQ(KVAL_IsQueueHandle(row.Handle), row.Queue) << row.Handle;
    }
}

TEST_F(KvalResultTest, VoiceIdsStartAbove400000AndSurviveAReset)
{
    const int32_t first = KVAL_NextInstanceId();
    EXPECT_GT(first, KVAL_INSTANCE_BASE);  // 400000 is never an id
    Kval_ResetForTest();
    // The reset leaves the id counter running, so an id handed out before it is not given to
    // another voice after it.
    EXPECT_EQ(KVAL_NextInstanceId(), first + 1);
}

TEST_F(KvalResultTest, DeviceErrorCheckLogsEveryFieldAndLeavesTheErrorTaken)
{
    KVAL_RaiseError(AL_INVALID_VALUE);
    // The check returns the pending error code and also takes it, which is why the repeated call
    // below gets 0 and adds no line.
    EXPECT_EQ(KVAL_CheckALError("Setting source gain", "KVALVoice.cpp", "KVAL_SoundSetGain", 77), AL_INVALID_VALUE);
    ASSERT_EQ(g_Lines.size(), 1u);
    EXPECT_EQ(g_Lines[0].first, KVAL_LOG_ERROR);
    // The code is printed in decimal: AL_INVALID_VALUE is 0xA003, which is 40963.
    EXPECT_EQ(g_Lines[0].second, "OpenAL Error: 40963 (Invalid value)\n    After: Setting source gain\n"
                                 "    In file: KVALVoice.cpp\n    In function: KVAL_SoundSetGain\n    On line: 77\n");
    EXPECT_EQ(KVAL_CheckALError("again", "f", "g", 1), 0u);
    EXPECT_EQ(g_Lines.size(), 1u);
    // The last code, 0xA006, is one above AL_OUT_OF_MEMORY and stands for any code without a name
    // of its own.
    const std::pair<uint32_t, const char*> names[] = {{0, "No error"}, {AL_INVALID_NAME, "Invalid name"},
                                                       {AL_INVALID_ENUM, "Invalid enum"},
                                                       {AL_INVALID_OPERATION, "Invalid operation"},
                                                       {AL_OUT_OF_MEMORY, "Out of memory"},
                                                       {0xA006, "Unknown error"}};
    for (const auto& [code, name] : names) {
        EXPECT_STREQ(kvalGetErrorString(code), name);
    }
}

TEST_F(KvalResultTest, EachThreadKeepsItsOwnDeviceError)
{
    KVAL_RaiseError(AL_INVALID_ENUM);
    // Starts at 1 so that the 0 expected later can only have been written by the thread.
    uint32_t seenThere = 1;
    std::thread other([&] {
        seenThere = kvalGetError();
        KVAL_RaiseError(AL_INVALID_OPERATION);
    });
    // The join also makes it valid to read seenThere here, since the thread has finished writing
    // it.
    other.join();
    EXPECT_EQ(seenThere, 0u);
    // Still the error raised by this thread: the other one neither took it nor replaced it with
    // its own.
    EXPECT_EQ(kvalGetError(), AL_INVALID_ENUM);
    EXPECT_EQ(kvalGetError(), 0u);
}

TEST_F(KvalResultTest, LogHelpersKeepPercentSignsOfNamesAndUseTheirLevels)
{
    // This text is logged as it stands; if it were used as a format, its %s would look for an
    // argument that is not there.
    KVAL_LogError("Error: cannot open 100%s.ogg\n");
    const char* path = "odd%d%s.wav";
    // Takes the address of the string pointer. Only the %s of the format is filled in, so the
    // percent signs inside the path have to come out unchanged.
    KVAL_LogErrorWithString("Error: Failed to open %s\n", &path);
    const int32_t channels = 6;
    KVAL_LogInfoWithInt("Setting audio channel count to %d\n", &channels);
    ASSERT_EQ(g_Lines.size(), 3u);
    EXPECT_EQ(g_Lines[0], std::make_pair(KVAL_LOG_ERROR, std::string("Error: cannot open 100%s.ogg\n")));
    EXPECT_EQ(g_Lines[1], std::make_pair(KVAL_LOG_ERROR, std::string("Error: Failed to open odd%d%s.wav\n")));
    EXPECT_EQ(g_Lines[2], std::make_pair(KVAL_LOG_INFO, std::string("Setting audio channel count to 6\n")));
}

}  // namespace
