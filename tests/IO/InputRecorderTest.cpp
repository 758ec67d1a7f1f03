// Tests of the debug-input recorder: frame layouts per flag, replayed typing, the random state, the end event and refusals.
#include "Files/Base/LoadSave.h"
#include "Files/Buffer/BufferFields.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputRecorder.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Support/Support_Random.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/FileAreaTest.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Header bytes without a description: tag, seed, index, 16 words, reserved, count, flags, the missing text (0x04, 0).
constexpr uint32_t HEADER_BYTES = 4 + 4 + 4 + 16 * 4 + 4 + 4 + 4 + 2;
// Comes to 16 + 60 + 8 = 84 bytes for one mouse device.
constexpr uint32_t DEVICE_BYTES = 4 * 4 + 5 * 3 * 4 + 2 * 4;
// Comes to 12 + 4 + 3072 + 12 = 3100 bytes for a frame with no typed characters; each character
// adds 4 more.
constexpr uint32_t KEYBOARD_BYTES = 3 * 4 + 4 + 256 * 3 * 4 + 3 * 4;

// The recorder works from inside IO_Update, so the tests drive recording and playback by calling
// it once for each frame.
class InputRecorderTest : public FileAreaTest {
protected:
    void SetUp() override
    {
        FileAreaTest::SetUp();
        StartInput();
    }
    // The recorder is stopped before the input it hooks into is reset, and the posted events are
    // taken so the next test starts with an empty list.
    void TearDown() override
    {
        InputRecorder_ResetForTest();
        IO_ResetForTest();
        TakeEvents();
        FileAreaTest::TearDown();
    }

    // Tests also call this between recording and playback, so what they then read comes from the
    // recording and not from leftover input.
    static void StartInput()
    {
        IO_ResetForTest();
        IO_Init();
        IO_Update();  // the first poll
    }

    // Every posted event as "<number> <event_type>", emptying the list.
    static std::vector<std::string> TakeEvents()
    {
        std::vector<std::string> events;
        for (HTTP_REQ_CONTEXT* posted = AsyncList_Head(); posted != nullptr; posted = posted->next) {
            int32_t map = -1;
            // Running the request gives the event number and fills in the index of a map with the
            // values. The index stays -1 when there is no map, and the text then shows a dash for
            // the type.
            const int32_t number = posted->process(posted, posted->userData, &map);
            CDS_Map* values = DS_GetMap(map);
            const RValue* type = values != nullptr ? values->FindText("event_type") : nullptr;
            events.push_back(std::to_string(number) + " " + (type != nullptr ? type->str->text : "-"));
            // The map is ours once the request has run, so it is destroyed here; otherwise each
            // event would leave one behind.
            if (map >= 0) DS_DestroyMapIndex(map, false);
        }
        while (AsyncList_Head() != nullptr) AsyncList_RemoveAndDelete(AsyncList_Head());
        return events;
    }

    // Compresses bytes written by fill as the save-area file name.
    static void WriteRecording(const char* name, void (*fill)(IBuffer*))
    {
        IBuffer bytes;
        fill(&bytes);
        uint32_t length = 0;
        // The write position is also the number of bytes written, so exactly what fill wrote is
        // compressed.
        void* compressed = bytes.Compress(0, static_cast<int>(bytes.position), &length);
        ASSERT_NE(compressed, nullptr);
        ASSERT_TRUE(LoadSave_WriteSaveFile(name, compressed, length));
        // The compressed block belongs to the caller and is no longer needed once the file is
        // written.
        MEMORY_FREE(compressed);
    }
};

void WriteHeader(IBuffer* buffer, int32_t tag, int32_t frames, int32_t flags)
{
    BufferField_WriteS32(buffer, tag);
    // These 18 words are the seed, the index and the 16 words of the random state. Word n holds 7n
    // + 1, so they run 1, 8, 15 and so on, and the index gets 8, which lies within the 16 words.
    for (int word = 0; word < 18; ++word) {
        BufferField_WriteU32(buffer, 7u * static_cast<uint32_t>(word) + 1);
    }
    BufferField_WriteS32(buffer, 0);
    BufferField_WriteS32(buffer, frames);
    BufferField_WriteS32(buffer, flags);
    BufferField_WriteText(buffer, "made by hand");
}

// A keyboard frame that adds count characters 'x' (count itself may claim more than follows).
void WriteTypingFrame(IBuffer* buffer, int32_t count, int32_t written)
{
    BufferField_WriteS32(buffer, 'X');
    BufferField_WriteS32(buffer, 'X');
    BufferField_WriteU32(buffer, 'x');
    // Writes the claimed count, while the loop below writes only the given number of characters,
    // so a test can make the two disagree.
    BufferField_WriteS32(buffer, count);
    for (int i = 0; i < written; ++i) {
        BufferField_WriteU32(buffer, 'x');
    }
    // Three flags for each of 256 keys and three more, 771 in all and all zero, so the frame holds
    // no key down.
    for (int flag = 0; flag < 256 * 3 + 3; ++flag) {
        BufferField_WriteS32(buffer, 0);
    }
}

// Valid only while recording, because saving sets the buffer index back to -1.
uint32_t RecordedBytes()
{
    return Buffer_Get(InputRecorder_Get().recordBuffer)->position;
}

TEST_F(InputRecorderTest, EachFlagRecordsItsFrameLayout)
{
    struct LayoutCase {
        int32_t flags;
        uint32_t frameBytes;
    };
    // Nothing is typed here, so the keyboard frame keeps its fixed size. With flags 0 a frame adds
    // no bytes but is still counted.
    const LayoutCase cases[] = {
        {0, 0},
        {1, DEVICE_BYTES},
        {2, 10 * DEVICE_BYTES},
        {3, 10 * DEVICE_BYTES},  // bit 1 wins over bit 0
        {4, KEYBOARD_BYTES},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.flags);
        InputRecorder_Start(c.flags);
        EXPECT_EQ(RecordedBytes(), HEADER_BYTES);
        for (int frame = 1; frame <= 3; ++frame) {
            IO_Update();
            // With flags 1 the size after three frames is 90 + 3 * 84 = 342 bytes.
            EXPECT_EQ(RecordedBytes(), HEADER_BYTES + frame * c.frameBytes);
        }
        EXPECT_EQ(InputRecorder_Get().frameCount, 3);
        InputRecorder_Save("layout.rec");
        EXPECT_EQ(InputRecorder_Get().recordBuffer, -1);
        InputRecorder_Load("layout.rec");
        EXPECT_EQ(InputRecorder_Get().frameCount, 3);  // filled in at the save
        EXPECT_EQ(InputRecorder_Get().flags, c.flags);
        EXPECT_EQ(InputRecorder_Get().playSize, static_cast<int32_t>(HEADER_BYTES + 3 * c.frameBytes));
    }
}

TEST_F(InputRecorderTest, TypedCharactersAndButtonsReplayOneFrameLaterOnTheGameSide)
{
    InputRecorder_Start(INPUT_RECORD_KEYBOARD | INPUT_RECORD_MOUSE);
    std::vector<std::string> live;
    for (int i = 0; i < 100; ++i) {
        // The character is handed in before the update that records the frame, so frame i holds
        // character i.
        IO_OnCharacter('a' + i % 26);
        if (i == 10) IO_OnMouseButtonDown(1, 5, 6);
        if (i == 12) IO_OnMouseButtonUp(1, 5, 6);
        IO_Update();
        live.push_back(IO_GetKeyboardString());
        EXPECT_EQ(IO_MouseButtonPressed(1, 0), i == 10);
    }
    InputRecorder_Save("typing.rec");

    // Starts from empty input, so any text seen afterwards was put there by the playback.
    StartInput();
    InputRecorder_Load("typing.rec");
    InputRecorder_Play();
    for (int i = 0; i < 100; ++i) {
        IO_Update();
        EXPECT_EQ(IO_MouseButtonPressed(1, 0), i == 10) << i;
        EXPECT_EQ(IO_MouseButtonReleased(1, 0), i == 12) << i;
        // The text runs one frame behind the recording while the button press and release come in
        // their own frames. Frame 0 has no earlier text to compare with.
        if (i > 0) {
            EXPECT_EQ(IO_GetKeyboardString(), live[static_cast<size_t>(i - 1)]) << i;
        }
        EXPECT_TRUE(InputRecorder_Get().playing);
    }
    EXPECT_TRUE(TakeEvents().empty());
    ConsoleCapture release(&ReleaseConsole);
    // The update after the last recorded frame still brings in the final character, then finds no
    // more data, stops the playback and posts the event.
    IO_Update();
    EXPECT_EQ(IO_GetKeyboardString(), live.back());
    EXPECT_FALSE(InputRecorder_Get().playing);
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"75 debug_input_playback_stopped"});
    EXPECT_TRUE(release.Contains("Ending playback as we have reached the end of the buffer"));
}

TEST_F(InputRecorderTest, ALoadBringsBackTheRandomSequenceOfTheStart)
{
    Random_SetSeed(1234);
    // One draw before the recording moves the state off its start, so a load that restored only
    // the seed would fail.
    Random_NextUInt32();
    InputRecorder_Start(INPUT_RECORD_MOUSE);
    std::vector<uint32_t> draws;
    for (int i = 0; i < 20; ++i) {
        draws.push_back(Random_NextUInt32());
    }
    IO_Update();
    InputRecorder_Save("random.rec");
    // Changes the state to another sequence, so the draws below can match only if the load put
    // back the state from the start of the recording.
    Random_SetSeed(99);
    InputRecorder_Load("random.rec");
    for (uint32_t draw : draws) {
        EXPECT_EQ(Random_NextUInt32(), draw);
    }
}

TEST_F(InputRecorderTest, RefusalsGoToTheErrorConsole)
{
    // Twelve calls follow and nine lines are expected. The first start, the save after it and the
    // first play succeed and print nothing. That play needs no load, because the save leaves the
    // recording ready to play.
    ConsoleCapture errors(&ErrorConsole);
    InputRecorder_RecordFrame();
    InputRecorder_Save("none.rec");
    InputRecorder_Load("missing.rec");
    InputRecorder_PlayFrame();
    InputRecorder_Start(0);
    InputRecorder_Start(0);
    InputRecorder_Play();
    InputRecorder_PlayFrame();
    InputRecorder_Save("first.rec");
    InputRecorder_Play();
    InputRecorder_Play();
    InputRecorder_Start(0);
    EXPECT_EQ(errors.Lines(), (std::vector<std::string>{
                                  "Not recording, can't record frame\n",
                                  "Unable to find RecordBuffer, can't save recording\n",
                                  "Unable to load file unable to playback input missing.rec\n",
                                  "Unable to find PlayBuffer, can't playback frame\n",
                                  "Input already recording, can't record\n",
                                  "Input already recording, can't playback\n",
                                  "Recording, can't playback frame\n",
                                  "Input already playing back\n",
                                  "Input already playing back, can't record\n",
                              }));
}

TEST_F(InputRecorderTest, AWrongTagOrACutHeaderKeepsTheLoadedRecording)
{
    WriteRecording("good.rec", [](IBuffer* b) { WriteHeader(b, INPUT_RECORDING_TAG, 1, 0); });
    WriteRecording("tag.rec", [](IBuffer* b) { WriteHeader(b, INPUT_RECORDING_TAG + 1, 1, 0); });
    WriteRecording("cut.rec", [](IBuffer* b) { BufferField_WriteS32(b, INPUT_RECORDING_TAG); });
    // The 17 bytes are the text without its end mark, and they cannot be unpacked, so this load
    // fails before there is a header to check.
    ASSERT_TRUE(LoadSave_WriteSaveFile("raw.rec", "not a zlib stream", 17));
    InputRecorder_Load("good.rec");
    const int32_t loaded = InputRecorder_Get().playBuffer;
    ASSERT_NE(loaded, -1);
    EXPECT_STREQ(InputRecorder_Get().description, "made by hand");
    // The count is taken after the good load, so a buffer kept by one of the failed loads would
    // raise it.
    const int32_t liveBuffers = Buffer_GetStats(nullptr, nullptr);
    Random_SetSeed(5);
    // Notes the first draw after seed 5 and then seeds again, so the last check shows whether a
    // refused file has touched the random state.
    const uint32_t expected = Random_NextUInt32();
    Random_SetSeed(5);

    ConsoleCapture errors(&ErrorConsole);
    for (const char* name : {"tag.rec", "cut.rec", "raw.rec"}) {
        InputRecorder_Load(name);
        EXPECT_EQ(InputRecorder_Get().playBuffer, loaded) << name;
    }
    // The file's tag comes first and the expected one second, one lower.
    EXPECT_TRUE(errors.Contains("Version mismatch in input playback 20834 to 20833 \n"));
    EXPECT_EQ(Buffer_GetStats(nullptr, nullptr), liveBuffers);  // nothing leaked
    EXPECT_EQ(Random_NextUInt32(), expected);
}

TEST_F(InputRecorderTest, MoreCharactersThanFitFollowTheLiveCutBack)
{
    WriteRecording("long.rec", [](IBuffer* b) {
        WriteHeader(b, INPUT_RECORDING_TAG, 3, INPUT_RECORD_KEYBOARD);
        WriteTypingFrame(b, 2000, 2000);
        // 1 << 30 characters of 4 bytes make 2^32 bytes, which is 0 in 32-bit arithmetic, so this
        // count also tests a size that would wrap.
        WriteTypingFrame(b, 1 << 30, 4);  // claims far more than the recording holds
        WriteTypingFrame(b, 0, 0);
    });
    InputRecorder_Load("long.rec");
    InputRecorder_Play();
    IO_Update();
    // The current key is there after the first update, while the text of that frame arrives with
    // the second.
    EXPECT_EQ(IO_GetCurrentKey(), 'X');
    IO_Update();
    // 2000 typed characters: every 1,023rd cuts back to one, as live typing does.
    const int expected = 978;
    // The 1,023rd character leaves a length of 1 and the other 977 add to it, which gives 978, too
    // short for another cut.
    EXPECT_EQ(IO_GetKeyboardStringLength(), expected);
    EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(static_cast<size_t>(expected), 'x'));
    // The second frame ran past the end: playback stopped before any of it was applied.
    EXPECT_FALSE(InputRecorder_Get().playing);
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"75 debug_input_playback_stopped"});
}

}  // namespace
