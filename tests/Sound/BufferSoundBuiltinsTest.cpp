// Sounds made at run time through the built-ins on the running library: buffer sounds and play queues over real script buffers (their checks in order, the buffers' use counts, the queue's release events) and streams from the save area and the bundle.
#include "AudioTestSupport.h"
#include "BuiltinCall.h"

#include "Files/Base/LoadSave.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Builtins/BufferBuiltins.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Builtins/SoundFamily.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/FoundStreams.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/FileAreaTest.h"
#include "KVAL/src/KVAL.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace builtin_test;

namespace {

// Calls the sound built-ins by name, as a script would, on real script buffers and the running
// library. The tests compare the returned value, the last captured error and the buffer's
// refCount, which rises by one for each sound or queued range that uses the buffer and falls again
// when that sound or queue is freed. The fixture registers the built-ins before it starts the
// library, and tears the audio side down before it deletes the buffers. The stream tests put
// scratch folders on top of the same fixture.
constexpr uint32_t kSoundTag = Asset_RefTag(ASSET_TYPE_SOUND);
// The bytes written into the test buffers (their used size), inside a larger block.
constexpr int32_t kUsedBytes = 960;
// Larger than the used size on purpose: a range ending at byte 961 fits in the block but must
// still be refused, because the limit is what has been written and not what is allocated.
constexpr int32_t kBlockBytes = 2048;
// The two formats the built-ins accept; the tests pass 2 as the refused one.
constexpr int32_t kU8 = 1, kS16 = 4;

// The built-ins of the sound and buffer families on the running library.
class BufferSoundBuiltinsTest : public AudioFixture {
protected:
    void SetUp() override
    {
        AudioFixture::SetUp();
        // Empties the function table, so that the three registrations below do not add to entries
        // from an earlier test.
        Function_FreeAll();
        DispatchTest_Install();
        Function_Sound_Init();
        Buffer_RegisterFunctions();
        Start();
    }

    void TearDown() override
    {
        // The audio side goes first, since its sounds and queues may still be reading the buffers
        // deleted below.
        AudioFixture::TearDown();
        for (int32_t index : m_buffers) {
            // Null for a buffer that the test has already deleted itself, which is then skipped.
            if (IBuffer* buffer = Buffer_Get(index)) {
                // A test that stopped early can leave the count above zero, and a buffer in use is
                // refused by buffer_delete, so the count is cleared before deleting.
                buffer->refCount = 0;
                Buffer_Delete(index);
            }
        }
        Function_FreeAll();
    }

    // A script buffer of the kind with used bytes written (silence).
    int32_t MakeBuffer(int32_t kind, uint32_t used)
    {
        const int32_t index = Buffer_Create(kBlockBytes, kind, 1);
        // An EXPECT, because a gtest ASSERT cannot be used in a function that returns a value.
        EXPECT_GE(index, 0);
        // Only the size is set and no bytes are copied; the built-ins check their ranges against
        // this number, and 0 makes the buffer count as empty.
        Buffer_Get(index)->usedSize = used;
        m_buffers.push_back(index);
        return index;
    }

    std::string LastError() const { return Capture->LastError(); }

    std::vector<int32_t> m_buffers;
};

// Compares the whole payload, tag and index together, so a plain number or a reference with
// another tag does not pass. Index -1 is how a failed creation is returned.
bool IsSoundRef(const Value& v, int32_t index)
{
    return v.value.Kind() == KIND_REF && v.value.i64 == RValue_RefPayload(kSoundTag, index);
}

struct CheckCase {
    const char* what;
    int32_t kind;      // the buffer's kind; -1: no buffer at that index
    uint32_t used;
    int32_t format, rate, offset, length, channels;
    const char* message;  // null: accepted
};

// Each row breaks one rule (or several, where the first in the order must win).
std::vector<CheckCase> BufferSoundCases()
{
    constexpr const char* p = "audio_create_buffer_sound: ";
    // Static because the rows keep c_str() pointers into these strings after the function has
    // returned; ordinary locals would leave them dangling.
    static const std::string notEnough = std::string(p) + "not enough data in buffer to create sound with offset ";
    static const std::string tooMuch = notEnough + "1 length 960\n";
    // The offset is INT_MAX - 15 = 2147483632, and adding 32 gives 2147483664, which wraps to
    // -2147483632 in 32 bits. That would look smaller than 960, so the sum has to be checked in a
    // wider type.
    static const std::string wraps = notEnough + "2147483632 length 32\n";
    // Accepted rows sit on the limits: 8000 and 48000 Hz, and 460 + 500 = 960, exactly the used
    // size. Rows with two faults fix the order: an empty buffer is reported before format 2, and
    // rate 48001 before offset -1.
    return {
        {"all valid", buffer_fixed, kUsedBytes, kS16, 44100, 0, kUsedBytes, 1, nullptr},
        {"rate 8000", buffer_fixed, kUsedBytes, kU8, 8000, 0, 100, 0, nullptr},
        {"rate 48000", buffer_fixed, kUsedBytes, kU8, 48000, 0, 100, 2, nullptr},
        {"offset and length end at the used size", buffer_fixed, kUsedBytes, kS16, 22050, 460, 500, 0, nullptr},
        {"no buffer", -1, 0, kS16, 44100, 0, 10, 0, "audio_create_buffer_sound: invalid buffer id: 999\n"},
        {"grow, all else valid", buffer_grow, kUsedBytes, kS16, 44100, 0, 10, 0,
         "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n"},
        {"empty before a bad format", buffer_fixed, 0, 2, 44100, 0, 10, 0, nullptr},
        {"format 2", buffer_fixed, kUsedBytes, 2, 44100, 0, 10, 0,
         "audio_create_buffer_sound: unsupported format (use buffer_u8 or buffer_s16)\n"},
        {"rate 7999", buffer_fixed, kUsedBytes, kS16, 7999, 0, 10, 0,
         "audio_create_buffer_sound: unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
        {"rate 48001 before a negative offset", buffer_fixed, kUsedBytes, kS16, 48001, -1, 10, 0,
         "audio_create_buffer_sound: unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
        {"negative offset", buffer_fixed, kUsedBytes, kS16, 44100, -1, 10, 0,
         "audio_create_buffer_sound: offset cannot be a negative value\n"},
        {"one byte past the used size", buffer_fixed, kUsedBytes, kS16, 44100, 1, kUsedBytes, 0, tooMuch.c_str()},
        {"a sum that wraps in 32 bits", buffer_fixed, kUsedBytes, kS16, 44100, INT_MAX - 15, 32, 0, wraps.c_str()},
        {"channels 3", buffer_fixed, kUsedBytes, kS16, 44100, 0, 10, 3,
         "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d\n"},
        {"length 0", buffer_fixed, kUsedBytes, kS16, 44100, 0, 0, 0,
         "audio_create_buffer_sound: length must be greater than zero\n"},
    };
}

// Gives each row that needs one a fresh buffer. An accepted row must return a sound reference,
// raise refCount to 1 and bring it back to 0 when freed. A refused row must report exactly one
// error and leave the count at 0, so a failed check never keeps hold of the buffer.
TEST_F(BufferSoundBuiltinsTest, BufferSoundChecksRunInOrderAndAFailureIsASoundRefOfIndexMinusOne)
{
    for (const CheckCase& c : BufferSoundCases()) {
        SCOPED_TRACE(c.what);
        Capture->Clear();
        const int32_t buffer = c.kind < 0 ? 999 : MakeBuffer(c.kind, c.used);
        const Value sound = CallBuiltin("audio_create_buffer_sound", {Num(buffer), Num(c.format), Num(c.rate),
                                                                      Num(c.offset), Num(c.length), Num(c.channels)});
        std::string expected = c.message ? c.message : "";
        // This message contains the buffer's index, known only after MakeBuffer, so the row leaves
        // its message null and the text is built here. The test on kind keeps out the row without
        // a buffer, whose used size is also 0.
        if (c.used == 0 && c.kind >= 0) {
            expected = "audio_create_buffer_sound: buffer with index " + std::to_string(buffer) + " is empty\n";
        }
        if (expected.empty()) {
            ASSERT_EQ(sound.value.Kind(), KIND_REF);
            // The index is the low 32 bits of the payload; the cast drops the tag above them.
            const int32_t handle = int32_t(uint32_t(sound.value.i64));
            EXPECT_GE(handle, 0);
            EXPECT_TRUE(Capture->Errors().empty()) << LastError();
            EXPECT_EQ(Buffer_Get(buffer)->refCount, 1);
            EXPECT_TRUE(Audio_BufferSoundFree(handle));
            EXPECT_EQ(Buffer_Get(buffer)->refCount, 0);
        } else {
            EXPECT_TRUE(IsSoundRef(sound, -1));
            EXPECT_EQ(LastError(), expected);
            ASSERT_EQ(Capture->Errors().size(), 1u);
            if (c.kind >= 0) {
                EXPECT_EQ(Buffer_Get(buffer)->refCount, 0);
            }
        }
    }
}

// Follows one use count: creating the sound raises it to 1, buffer_delete then refuses and names
// that 1, freeing the sound lowers it to 0, and the same delete call succeeds.
TEST_F(BufferSoundBuiltinsTest, ABufferCannotBeDeletedWhileABufferSoundReadsIt)
{
    const int32_t buffer = MakeBuffer(buffer_fixed, kUsedBytes);
    const Value sound =
        CallBuiltin("audio_create_buffer_sound", {Num(buffer), Num(kS16), Num(44100), Num(0), Num(kUsedBytes), Num(0)});
    const int32_t handle = int32_t(uint32_t(sound.value.i64));
    ASSERT_GE(handle, 0);
    const Value bufferRef = Num(buffer);
    CallBuiltin("buffer_delete", {bufferRef});
    EXPECT_EQ(LastError(), "Cannot delete buffer, it's in use by 1 others");
    ASSERT_NE(Buffer_Get(buffer), nullptr);

    const Value freed = CallBuiltin("audio_free_buffer_sound", {Num(handle)});
    EXPECT_EQ(freed.value.Kind(), KIND_BOOL);
    EXPECT_EQ(freed.value.real, 1.0);
    // Drops the refusal captured above, so the empty error list speaks for the second delete only.
    Capture->Clear();
    CallBuiltin("buffer_delete", {bufferRef});
    EXPECT_TRUE(Capture->Errors().empty()) << LastError();
    EXPECT_EQ(Buffer_Get(buffer), nullptr);

    // Freed once: the library no longer knows the sound, and no count is taken twice.
    EXPECT_EQ(CallBuiltin("audio_free_buffer_sound", {Num(handle)}).value.real, 0.0);
}

TEST_F(BufferSoundBuiltinsTest, PlayQueueChecksRunInOrder)
{
    struct QueueCase {
        int32_t format, rate, channels;
        const char* message;
    };
    // The refused rows break several rules at once to show the order: channels first, then rate,
    // then format. This differs from audio_create_buffer_sound, which reports a bad format or rate
    // before it looks at the channels.
    const QueueCase cases[] = {
        {kS16, 8000, 0, nullptr},
        {kU8, 48000, 2, nullptr},
        {2, 7999, 3, "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d\n"},
        {2, 48001, 1, "audio_create_play_queue: unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
        {2, 44100, 1, "audio_create_play_queue: unsupported format (use buffer_u8 or buffer_s16)\n"},
    };
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.rate) + " " + std::to_string(c.channels));
        Capture->Clear();
        const Value queue = CallBuiltin("audio_create_play_queue", {Num(c.format), Num(c.rate), Num(c.channels)});
        // A queue is returned as a plain int32 and not as a reference, so a failure is a bare -1.
        ASSERT_EQ(queue.value.Kind(), KIND_INT32);
        if (c.message == nullptr) {
            EXPECT_GE(queue.value.i32, 0);
            EXPECT_TRUE(Capture->Errors().empty()) << LastError();
            EXPECT_TRUE(Audio_QueueFree(queue.value.i32));
        } else {
            EXPECT_EQ(queue.value.i32, -1);
            EXPECT_EQ(LastError(), c.message);
        }
    }

    const int32_t queue = Audio_QueueCreate(kS16, 44100, 0, true);
    ASSERT_GE(queue, 0);
    const int32_t grow = MakeBuffer(buffer_grow, kUsedBytes);
    const int32_t empty = MakeBuffer(buffer_fixed, 0);
    const int32_t full = MakeBuffer(buffer_fixed, kUsedBytes);
    struct RangeCase {
        int32_t buffer, offset, length;
        std::string message;
    };
    const std::string notEnough = "audio_queue_sound: not enough data in buffer to queue sound with offset ";
    // The order shown is buffer id, kind, empty, negative offset, range, then length. Offset 961
    // with length 0 already fails the range check, while 960 + 0 = 960 passes it and reaches the
    // length check. INT_MAX + 2 would wrap to a negative sum in 32 bits and must still be refused.
    const RangeCase ranges[] = {
        {999, 0, 10, "audio_queue_sound: invalid buffer id: 999\n"},
        {grow, -1, 0, "audio_queue_sound: unsupported buffer type (buffer_grow)\n"},
        {empty, -1, 0, "audio_queue_sound: buffer with index " + std::to_string(empty) + " is empty\n"},
        {full, -1, 0, "audio_queue_sound: offset cannot be a negative value\n"},
        {full, 961, 0, notEnough + "961 and length 0\n"},
        {full, INT_MAX, 2, notEnough + "2147483647 and length 2\n"},
        {full, 960, 0, "audio_queue_sound: length must be greater than zero\n"},
    };
    for (const RangeCase& r : ranges) {
        SCOPED_TRACE(r.message);
        Capture->Clear();
        const Value voice = CallBuiltin("audio_queue_sound", {Num(queue), Num(r.buffer), Num(r.offset), Num(r.length)});
        EXPECT_EQ(voice.value.i32, -1);
        EXPECT_EQ(LastError(), r.message);
    }
    // Four refused calls named this buffer and none of them left a use behind.
    EXPECT_EQ(Buffer_Get(full)->refCount, 0);
    EXPECT_TRUE(Audio_QueueFree(queue));
}

TEST_F(BufferSoundBuiltinsTest, FreeingAQueueAnnouncesEachRangeItReleasedAtOnce)
{
    const int32_t buffer = MakeBuffer(buffer_fixed, kUsedBytes);
    const Value queue = CallBuiltin("audio_create_play_queue", {Num(kS16), Num(48000), Num(0)});
    ASSERT_GE(queue.value.i32, 0);
    // Offsets 0, 320 and 640 with length 320 cover the 960 used bytes exactly, and each queued
    // range takes its own use of the buffer, hence the count of 3.
    for (int range = 0; range < 3; ++range) {
        const Value voice = CallBuiltin("audio_queue_sound", {Num(queue.value.i32), Num(buffer), Num(range * 320),
                                                              Num(320)});
        EXPECT_GE(voice.value.i32, 0) << LastError();
    }
    EXPECT_EQ(Buffer_Get(buffer)->refCount, 3);
    // Empties the event list, so that what is read after the free was raised by the free.
    TakeAudioEvents();

    const Value freed = CallBuiltin("audio_free_play_queue", {queue});
    EXPECT_EQ(freed.value.real, 1.0);
    const std::string released =
        "74 queue_id=" + std::to_string(queue.value.i32) + " buffer_id=" + std::to_string(buffer) + " queue_shutdown=1";
    // The ranges share one queue and one buffer and the event carries no offset, so the same text
    // is expected three times.
    EXPECT_EQ(TakeAudioEvents(), std::vector<std::string>(3, released));
    EXPECT_EQ(Buffer_Get(buffer)->refCount, 0);
    EXPECT_TRUE(Capture->Errors().empty()) << LastError();

    // A second free: the library no longer knows the queue.
    EXPECT_EQ(CallBuiltin("audio_free_play_queue", {queue}).value.real, 0.0);
    EXPECT_TRUE(TakeAudioEvents().empty());
}

TEST_F(BufferSoundBuiltinsTest, AQueueOfTheVideoPlayerReportsNoEvents)
{
    const int32_t buffer = MakeBuffer(buffer_fixed, kUsedBytes);
    // False as the last argument makes a queue that raises no events when its ranges are released;
    // the range queued below would otherwise be announced on the free.
    const int32_t queue = Audio_QueueCreate(kS16, 48000, 0, false);
    ASSERT_GE(queue, 0);
    ASSERT_GE(Audio_QueueBuffer(queue, buffer, 0, 320), 0);
    TakeAudioEvents();
    EXPECT_TRUE(Audio_QueueFree(queue));
    EXPECT_TRUE(TakeAudioEvents().empty());
}

TEST_F(BufferSoundBuiltinsTest, FreeingAPlayQueueNeedsTheQueueArgument)
{
    // The capture lets the reader's error return: the first error is the reader's.
    CallBuiltin("audio_free_play_queue", {});
    // Must stop the test on an empty list, as front() on an empty vector is undefined.
    ASSERT_FALSE(Capture->Errors().empty());
    EXPECT_NE(Capture->Errors().front().find("undefined"), std::string::npos) << Capture->Errors().front();
}

// Scratch bundle and save folders around the running library.
class StreamBuiltinsTest : public BufferSoundBuiltinsTest {
protected:
    void SetUp() override
    {
        BufferSoundBuiltinsTest::SetUp();
        // Entered only after the base set-up; the returned value is kept so that TearDown can hand
        // it back to FileArea_Leave before the base is torn down.
        m_previous = FileArea_Enter(m_bundle, m_save);
    }
    void TearDown() override
    {
        FileArea_Leave(m_previous);
        BufferSoundBuiltinsTest::TearDown();
    }

    // Returns a copy of the path the library holds for the stream, or an empty string if it gives
    // none, so the result does not depend on the library's pointer staying valid.
    std::string StreamPath(int32_t stream)
    {
        const char* path = nullptr;
        EXPECT_EQ(KVAL_SoundGetStreamPath(stream, &path), 0);
        return path ? path : "";
    }

    // Built with the fixture object, so both folders exist before SetUp enters them and until
    // after TearDown has left them.
    ScratchFolder m_bundle{"streambundle"};
    ScratchFolder m_save{"streamsave"};
    std::wstring m_previous;
};

// music.ogg lies in both folders and must open from the save folder, while only_bundle.ogg falls
// back to the bundle. Each stream is listed among the found streams from its creation until it is
// destroyed.
TEST_F(StreamBuiltinsTest, ASavedFileHidesTheBundlesAndAStreamIsDestroyedOnce)
{
    ASSERT_TRUE(m_bundle.WriteFile("music.ogg", "OggS bundle"));
    ASSERT_TRUE(m_bundle.WriteFile("only_bundle.ogg", "OggS bundle"));
    ASSERT_TRUE(m_save.WriteFile("music.ogg", "OggS save"));
    struct Case {
        const char* name;
        std::string folder;
    };
    const Case cases[] = {{"music.ogg", m_save.Path()}, {"only_bundle.ogg", m_bundle.Path()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Value sound = CallBuiltin("audio_create_stream", {Str(c.name)});
        ASSERT_EQ(sound.value.Kind(), KIND_REF);
        const int32_t stream = int32_t(uint32_t(sound.value.i64));
        ASSERT_GE(stream, 0) << LastError();
        EXPECT_EQ(StreamPath(stream), c.folder + c.name);
        EXPECT_TRUE(Audio_FoundStreamContains(stream));

        EXPECT_EQ(CallBuiltin("audio_destroy_stream", {Num(stream)}).value.real, 1.0);
        EXPECT_FALSE(Audio_FoundStreamContains(stream));
        Capture->Clear();
        // A second destroy gives -1 and an error, unlike the free built-ins for buffer sounds and
        // queues, which give 0.
        EXPECT_EQ(CallBuiltin("audio_destroy_stream", {Num(stream)}).value.real, -1.0);
        EXPECT_EQ(LastError(), "Index did not map to an existing audio stream\n");
    }
}

// Nothing is opened, so the result is still a sound reference but with index -1, and the error
// repeats the name as the script passed it.
TEST_F(StreamBuiltinsTest, AMissingFileGivesASoundRefOfIndexMinusOne)
{
    const Value sound = CallBuiltin("audio_create_stream", {Str("absent.ogg")});
    EXPECT_TRUE(IsSoundRef(sound, -1));
    EXPECT_EQ(LastError(), "audio_create_stream: could not find file 'absent.ogg'\n");
}

}  // namespace
