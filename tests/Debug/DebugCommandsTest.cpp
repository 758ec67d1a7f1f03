// The program's debugger commands over 127.0.0.1: status with its samples, events, output, switches and the profiler's record; instances, structs, arrays and references; data structures; buffer windows; hostile counts and short requests; the restart's event; and what the debugger thread answers.
#include "DebugLinkFixture.h"
#include "DebuggerReplies.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Builtins/DialogBuiltins.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/ScriptDebug.h"
#include "Files/DS/CDS_List.h"
#include "Files/DS/CDS_Stack.h"
#include "Files/DS/DsStore.h"
#include "Files/Debug/DebugCommands.h"
#include "Files/Debug/DebugEvents.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/DebugLinkState.h"
#include "Files/Debug/DebugOutput.h"
#include "Files/Debug/Profiler.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunHooks.h"
#include "Files/Run/RunLoop.h"
#include "Files/Debug/DebugOverlayFrame.h"
#include "Files/Support/ScopedHook.h"
#include "Files/Support/Support_MessageBox.h"
#include "Files/Tables/DebuggerCommands.h"
#include "Files/Script/ScriptCode.h"
#include "Harness/ByteCodeGame.h"
#include "Harness/DebugProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

// All bits set, which is -1 when read as signed. Replies use it where there is nothing to report,
// such as the size of a missing buffer; requests use it as a negative start or as the highest
// page.
constexpr uint32_t kNone = 0xFFFFFFFF;
// fps_real of a frame whose work took 20 ms.
constexpr int64_t kFrameWorkMicroseconds = 20000;
// One second divided by the frame's work: 1000000 / 20000 = 50.
constexpr float kFrameRate = 50.0f;
// Service passes before the first status: more than the samples kept.
constexpr int kPasses = 200;
// The profiler's key of the frame's work ("DoAStep", section 21 of kind 6).
constexpr uint32_t kDoAStepKey = 6 * 100000 + 21;

std::string Words(std::initializer_list<uint32_t> words)
{
    return DebuggerClient_Words(words);
}

// Four words, so the length is 16: it counts the header as well as the body. No test here picks an
// instance, which makes this a fixed answer that can be compared whole.
std::string PickedReply()
{
    return Words({kDebugPacketMagic, 16, DEBUG_COMMAND_PICKED_INSTANCE, kNone});
}

// Requests go out through the fixture's client and the replies are decoded word by word. The tests
// share the program's global state (clock, profiler, data structure store, event queue), so
// whatever one of them changes has to be put back.
class DebugCommandsTest : public DebugLinkTest {
protected:
    void SetUp() override
    {
        DebugLinkTest::SetUp();
        // The command table is in place before the client connects, so no request can arrive
        // without it.
        Debug_SetCommandTable(&DebuggerCommands_Get());
        ConnectClient();
        // An empty store gives the first list, map and stack index 0, which the requests below
        // have written into them as a plain number.
        DS_ResetStoreForTests();
    }
    void TearDown() override
    {
        DS_ResetStoreForTests();
        // The clock is global, and the first test sets these two fields.
        Run_GetClock().workTime = 0;
        Run_GetClock().fps = 0;
        DebugView_ResetFrameForTest();
        DebugLinkTest::TearDown();
    }

    // A request with the words and the bytes after them, and its reply.
    std::string AskWith(uint32_t command, std::initializer_list<uint32_t> words, const std::string& tail)
    {
        m_client.Send(DebuggerClient_Request(command, words, tail));
        return m_client.ReceiveReply();
    }

    // A status request's reply, read past its header.
    StatusBody Status(uint32_t echoed, int32_t flags)
    {
        const std::string reply = Ask(DEBUG_COMMAND_STATUS, {echoed, static_cast<uint32_t>(flags)});
        PacketDecoder decoder(reply);
        ExpectReplyHeader(decoder, reply, DEBUG_COMMAND_STATUS);
        StatusBody body = ReadStatusBody(decoder);
        // Bytes left over would mean that the reply and the decoder disagree about the body's
        // layout.
        EXPECT_TRUE(decoder.AtEnd());
        return body;
    }

    // The link is up and in step: the next request is answered and nothing else came.
    void ExpectLinkInStep()
    {
        EXPECT_EQ(Ask(DEBUG_COMMAND_PICKED_INSTANCE), PickedReply());
        EXPECT_EQ(m_client.Available(), 0);
        EXPECT_TRUE(Debug_IsConnected());
    }
};

TEST_F(DebugCommandsTest, ABatchOfTwoStatusesHasOneReplyWithBothAndTakesSamplesEventsAndOutputOnce)
{
    Run_GetClock().workTime = kFrameWorkMicroseconds;
    Run_GetClock().fps = 30;
    DebugTest_RunOverlayFrame(kFrameWorkMicroseconds);
    // Each pass adds a sample, so 200 passes overfill the store and only the last 128 remain.
    for (int pass = 0; pass < kPasses; ++pass) {
        Debug_Update();
    }
    Debug_AddEvent(DEBUG_EVENT_CATEGORY_GAME, "Room switch from a to b");
    Debug_AddEvent(4, "Surface %d created", 3);
    // Takes away whatever output was waiting, so that the status can hold only the line added
    // next.
    Debug_TakeOutput();
    Debug_AppendOutput("printed\n");

    // Two entries follow the count, each a command with its own fields: status with echo 7 and
    // flags 0, then status with echo 8 and flags 0.
    const std::string reply = Ask(DEBUG_COMMAND_BATCH, {2, DEBUG_COMMAND_STATUS, 7, 0, DEBUG_COMMAND_STATUS, 8, 0});
    PacketDecoder decoder(reply);
    ExpectReplyHeader(decoder, reply, DEBUG_COMMAND_BATCH);
    EXPECT_EQ(decoder.U32(), 2u);
    // Inside a batch each answer is preceded by its command word alone; the magic and the length
    // appear once, for the whole reply.
    EXPECT_EQ(decoder.U32(), DEBUG_COMMAND_STATUS);
    const StatusBody first = ReadStatusBody(decoder);
    EXPECT_EQ(decoder.U32(), DEBUG_COMMAND_STATUS);
    const StatusBody second = ReadStatusBody(decoder);
    EXPECT_TRUE(decoder.AtEnd());

    EXPECT_EQ(first.paused, 0u);
    EXPECT_EQ(first.echoed, 7u);
    ASSERT_EQ(first.samples.size(), static_cast<size_t>(kDebugFrameSampleCapacity)) << "200 frames keep 128 samples";
    EXPECT_FLOAT_EQ(first.samples.back(), kFrameRate);
    EXPECT_EQ(first.fps, 30);
    EXPECT_GT(first.inUse, 0u);
    // The events come in the order they were added, with the format already filled in: "Surface %d
    // created" and 3 give "Surface 3 created".
    const std::vector<std::pair<uint16_t, std::string>> events = {{2, "Room switch from a to b"},
                                                                  {4, "Surface 3 created"}};
    EXPECT_EQ(first.events, events);
    EXPECT_EQ(first.output, "printed\n");
    EXPECT_EQ(first.profiledFrames, 0);

    EXPECT_EQ(second.echoed, 8u);
    EXPECT_TRUE(second.samples.empty()) << "the first status emptied the samples";
    EXPECT_TRUE(second.events.empty());
    EXPECT_EQ(second.output, "");
    // The queue itself is empty too, so the events were handed over and not just left out of the
    // second body.
    EXPECT_EQ(Debug_EventCount(), 0);
}

TEST_F(DebugCommandsTest, StatusFlagsSwitchProfilingAndTheFrameWait)
{
    // Bit 0 turns profiling on and bit 1 turns the frame wait off, so 3 profiles without waiting.
    // The flags state the wanted condition and are no toggles: profiling changes with every row,
    // and the last row brings the wait back after two rows without it.
    const struct {
        int32_t flags;
        bool profiling;
        bool frameWait;
    } cases[] = {{1, true, true}, {2, false, false}, {3, true, false}, {0, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        Status(0, c.flags);
        EXPECT_EQ(g_Profiler.IsEnabled(), c.profiling);
        EXPECT_EQ(Run_GetFrameWait().waitingEnabled, c.frameWait);
    }
}

TEST_F(DebugCommandsTest, TheProfilesRecordIsOneZeroInsideAFrameAndTheFramesSinceTheLastFetchAfterIt)
{
    g_Profiler.Init(nullptr, 0);
    // Profiling is switched on through the link before the first frame begins, so both frames
    // below are counted whole.
    Status(0, 1);
    ASSERT_TRUE(g_Profiler.IsEnabled());
    // The frame and its step are left open while the next status is asked for.
    g_Profiler.BeginFrame();
    g_Profiler.BeginStep();
    // The interpreter's half-second service inside a profiled frame: the record is one 0 and the
    // counters run on.
    EXPECT_EQ(Status(1, 1).profiledFrames, 0);
    g_Profiler.EndStep();
    g_Profiler.EndFrame();
    // A second complete frame, with no fetch between it and the first.
    g_Profiler.BeginFrame();
    g_Profiler.BeginStep();
    g_Profiler.EndStep();
    g_Profiler.EndFrame();

    // The fetch inside the first frame took nothing away, so both frames are reported now.
    const StatusBody after = Status(2, 1);
    EXPECT_EQ(after.profiledFrames, 2) << "the frame the in-frame fetch saw still counts";
    ASSERT_EQ(after.nodes.size(), 2u);
    EXPECT_EQ(after.nodes[0].first, 0u) << "the root";
    // The step was entered once in each of the two frames, hence the 2 beside its key.
    EXPECT_EQ(after.nodes[1], std::make_pair(kDoAStepKey, 2u));
    // Flags 0 also switch profiling off again before the profiler is freed.
    EXPECT_EQ(Status(3, 0).profiledFrames, 0) << "no frame since the last fetch";
    g_Profiler.Free();
}

TEST_F(DebugCommandsTest, MemoryInUseLeavesOutTheLinksOwnBuffers)
{
    const int32_t buffer = Buffer_Create(3000, buffer_fixed, 1);
    ASSERT_GE(buffer, 0);
    // Measured after the game's buffer exists, so that buffer is in both figures and cancels out.
    const uint32_t before = Status(0, 0).inUse;
    // A reply of about 8 MiB: the reply buffer grows to hold it, and keeps that size.
    constexpr uint32_t kWindows = 8000;
    std::string entries;
    // Each entry asks for page 0 of the same buffer, so 3000 bytes of game data yield 8000 windows
    // of 1024 bytes, 8192000 bytes in all.
    for (uint32_t i = 0; i < kWindows; ++i) {
        entries += Words({static_cast<uint32_t>(buffer), 0});
    }
    EXPECT_GT(AskWith(DEBUG_COMMAND_BUFFERS, {kWindows}, entries).size(), kWindows * 1024u);
    const uint32_t after = Status(0, 0).inUse;
    // The margin of 4 MiB lies well below the growth of about 8 MiB: small changes elsewhere pass,
    // but counting the reply buffer would not.
    EXPECT_LT(after, before + (4u << 20)) << "the grown reply buffer is the link's, not the game's";
    Buffer_Delete(buffer);
}

TEST_F(DebugCommandsTest, InstancesStructsArraysAndReferencesAreReadOnlyWhereTheyLive)
{
    AddObject(0, "obj_probe");
    CInstance* instance = MakeInstance(10, 20, 0);
    instance->AddReal("hp", 3);

    // Two ids are asked for, one live and one that no instance has.
    const std::string instances = Ask(DEBUG_COMMAND_INSTANCES, {2, static_cast<uint32_t>(instance->id), 999});
    PacketDecoder decoder(instances);
    ExpectReplyHeader(decoder, instances, DEBUG_COMMAND_INSTANCES);
    EXPECT_EQ(decoder.U32(), 2u);
    EXPECT_EQ(decoder.U32(), static_cast<uint32_t>(instance->id));
    EXPECT_EQ(decoder.U32(), 1u);
    EXPECT_EQ(decoder.U32(), static_cast<uint32_t>(instance->id)) << "the dump begins with the id";
    EXPECT_EQ(decoder.U32(), 0u) << "and the object index";
    EXPECT_FLOAT_EQ(decoder.F32(), 10.0f);
    EXPECT_FLOAT_EQ(decoder.F32(), 20.0f);
    // The rest of the live instance's dump is not decoded, so the second entry is checked from the
    // end of the reply: its id and a 0, eight bytes.
    EXPECT_EQ(instances.substr(instances.size() - 8), Words({999, 0})) << "no instance 999";

    KVObjectBase* shown = KVObjectBase_Create(4, KIND_UNSET, OBJECT_KIND_STRUCT);
    // The root keeps the struct from being collected while only its address, as a number, is
    // passed around.
    GC_AddRoot(shown);
    shown->AddReal("answer", 42);
    KVObjectBase* gone = KVObjectBase_Create(4, KIND_UNSET, OBJECT_KIND_STRUCT);
    // The address is taken before the object is freed; afterwards it serves as the stale one.
    const uint64_t goneAddress = DebuggerAddress(gone);
    GC_FreeObject(gone, false);
    RefArray* array = RefArray_Create();
    KVObjectBase* holder = RefArray_HolderObject(array);
    // The array is kept alive through its holder object, which is what the collector takes as a
    // root.
    GC_AddRoot(holder);
    // Fills the array with 0, 1.5 and 3. The fraction shows that values arrive as they are and are
    // not cut to integers.
    for (int32_t i = 0; i < 3; ++i) {
        const RValue element = RValue_MakeReal(i * 1.5);
        RefArray_EnsureIndex(array, &element, nullptr, i);
    }

    // One address that lives, one that was freed, one that never was an object, and null.
    const std::string structs = AskWith(DEBUG_COMMAND_STRUCTS, {4},
                                        RequestU64(DebuggerAddress(shown)) + RequestU64(goneAddress) +
                                            RequestU64(0x1234) + RequestU64(0));
    PacketDecoder structDecoder(structs);
    ExpectReplyHeader(structDecoder, structs, DEBUG_COMMAND_STRUCTS);
    EXPECT_EQ(structDecoder.U32(), 4u);
    EXPECT_EQ(structDecoder.U64(), DebuggerAddress(shown));
    EXPECT_EQ(structDecoder.U32(), 1u);
    EXPECT_EQ(structDecoder.U32(), 1u) << "one variable";
    EXPECT_EQ(structDecoder.Text(), "answer");
    EXPECT_EQ(structDecoder.Value().Describe(), "number 42");
    // A dead entry still repeats the address that was asked for, so the debugger can match the
    // answers to its questions by value as well as by order.
    for (uint64_t dead : {goneAddress, uint64_t{0x1234}, uint64_t{0}}) {
        EXPECT_EQ(structDecoder.U64(), dead);
        EXPECT_EQ(structDecoder.U32(), 0u) << "a stale, made-up or null address answers 0";
    }
    EXPECT_TRUE(structDecoder.AtEnd());

    // Each array entry is an address and one more word. The second entry gives the address of a
    // live object of the wrong type.
    const std::string arrays = AskWith(DEBUG_COMMAND_ARRAYS, {2},
                                       RequestU64(DebuggerAddress(array)) + Words({0}) +
                                           RequestU64(DebuggerAddress(shown)) + Words({0}));
    PacketDecoder arrayDecoder(arrays);
    ExpectReplyHeader(arrayDecoder, arrays, DEBUG_COMMAND_ARRAYS);
    EXPECT_EQ(arrayDecoder.U32(), 2u);
    EXPECT_EQ(arrayDecoder.U64(), DebuggerAddress(array));
    EXPECT_EQ(arrayDecoder.U32(), 3u);
    EXPECT_EQ(arrayDecoder.U32(), 0u);
    EXPECT_EQ(arrayDecoder.U32(), 3u);
    for (const char* element : {"number 0", "number 1.5", "number 3"}) {
        EXPECT_EQ(arrayDecoder.Value().Describe(), element);
    }
    EXPECT_EQ(arrayDecoder.U64(), DebuggerAddress(shown));
    // The three words that stand before an array's values are all 0 here, and no values follow.
    EXPECT_EQ(arrayDecoder.U32(), 0u) << "a struct is no array";
    EXPECT_EQ(arrayDecoder.U32(), 0u);
    EXPECT_EQ(arrayDecoder.U32(), 0u);
    EXPECT_TRUE(arrayDecoder.AtEnd());

    // References come in batches only: an instance reference and an address resolve, a bogus id not.
    const uint64_t instanceReference = uint64_t{INSTANCE_REF_TAG} << 32 | static_cast<uint32_t>(instance->id);
    // One batch entry with three references: the instance, the live struct and the freed one.
    const std::string references = AskWith(DEBUG_COMMAND_BATCH, {1, DEBUG_COMMAND_REFERENCES, 3},
                                           RequestU64(instanceReference) + RequestU64(DebuggerAddress(shown)) +
                                               RequestU64(goneAddress));
    PacketDecoder referenceDecoder(references);
    ExpectReplyHeader(referenceDecoder, references, DEBUG_COMMAND_BATCH);
    EXPECT_EQ(referenceDecoder.U32(), 1u);
    EXPECT_EQ(referenceDecoder.U32(), DEBUG_COMMAND_REFERENCES);
    EXPECT_EQ(referenceDecoder.U32(), 3u);
    EXPECT_EQ(referenceDecoder.U64(), instanceReference);
    EXPECT_EQ(referenceDecoder.U32(), 1u);
    EXPECT_EQ(referenceDecoder.U32(), 1u);
    EXPECT_EQ(referenceDecoder.Text(), "hp");
    EXPECT_EQ(referenceDecoder.Value().Describe(), "number 3");
    EXPECT_EQ(referenceDecoder.U64(), DebuggerAddress(shown));
    EXPECT_EQ(referenceDecoder.U32(), 1u);
    EXPECT_EQ(referenceDecoder.U32(), 1u);
    EXPECT_EQ(referenceDecoder.Text(), "answer");
    EXPECT_EQ(referenceDecoder.Value().Describe(), "number 42");
    EXPECT_EQ(referenceDecoder.U64(), goneAddress);
    EXPECT_EQ(referenceDecoder.U32(), 0u);
    EXPECT_TRUE(referenceDecoder.AtEnd());

    // The roots are given up at the end, so the objects made here do not outlive the test's need
    // of them.
    GC_RemoveRoot(holder);
    GC_RemoveRoot(shown);
    DestroyInstance(instance);
}

// A list, a map and a stack at index 0 each: the debugger numbers them 0, 1 and 2.
TEST_F(DebugCommandsTest, DataStructureKindsAreTheDebuggersNumbersAndStoredValuesLand)
{
    const int32_t list = CreateDsList();
    for (double value : {10.0, 20.0}) {
        const RValue item = RValue_MakeReal(value);
        DS_GetList(list)->Add(&item);
    }
    const int32_t map = CreateDsMap(1, "key", 7.0, nullptr);
    // Each kind has its own table of slots, which is why the stack gets index 0 although a list
    // and a map already have it.
    DsSlotTable& stacks = DS_Table(DS_KIND_STACK);
    const int32_t stack = stacks.Allocate();
    auto* stackItems = new CDS_Stack();
    stacks.Set(stack, stackItems);
    for (double value : {1.0, 2.0, 3.0}) {
        const RValue item = RValue_MakeReal(value);
        stackItems->Push(&item);
    }
    // The requests below name index 0 for all three, so any other index would make the remaining
    // checks meaningless.
    ASSERT_EQ(list, 0);
    ASSERT_EQ(map, 0);
    ASSERT_EQ(stack, 0);

    // After the count come five entries of kind, id and start: list 0 and map 0 from a negative
    // start, stack 0 from position 1, then kind 6 and list 99, which do not exist.
    const std::string reply = Ask(DEBUG_COMMAND_DATA_STRUCTURES,
                                  {5, 0, 0, kNone, 1, 0, kNone, 2, 0, 1, 6, 0, 0, 0, 99, 0});
    PacketDecoder decoder(reply);
    ExpectReplyHeader(decoder, reply, DEBUG_COMMAND_DATA_STRUCTURES);
    EXPECT_EQ(decoder.U32(), 5u);
    // The list, whole (a negative start is shown as 0).
    EXPECT_EQ(decoder.U32(), 0u);
    EXPECT_EQ(decoder.U32(), 0u);
    EXPECT_EQ(decoder.U32(), 0u);
    EXPECT_EQ(decoder.U32(), 2u);
    EXPECT_EQ(decoder.U32(), 2u);
    EXPECT_EQ(decoder.Value().Describe(), "number 10");
    EXPECT_EQ(decoder.Value().Describe(), "number 20");
    // The map: its key and value.
    EXPECT_EQ(decoder.U32(), 1u);
    EXPECT_EQ(decoder.U32(), 0u);
    EXPECT_EQ(decoder.U32(), 0u);
    EXPECT_EQ(decoder.U32(), 1u);
    EXPECT_EQ(decoder.U32(), 1u);
    EXPECT_EQ(decoder.Value().Describe(), "string 'key'");
    EXPECT_EQ(decoder.Value().Describe(), "number 7");
    // The stack from position 1.
    EXPECT_EQ(decoder.U32(), 2u);
    EXPECT_EQ(decoder.U32(), 0u);
    EXPECT_EQ(decoder.U32(), 1u);
    EXPECT_EQ(decoder.U32(), 3u);
    EXPECT_EQ(decoder.U32(), 2u);
    EXPECT_EQ(decoder.Value().Describe(), "number 2");
    EXPECT_EQ(decoder.Value().Describe(), "number 3");
    // No kind 6, no list 99.
    EXPECT_EQ(decoder.U32(), 6u);
    EXPECT_EQ(decoder.U32(), 0u);
    EXPECT_EQ(decoder.U32(), 0u);
    EXPECT_EQ(decoder.U32(), kNone);
    EXPECT_EQ(decoder.U32(), 0u);
    EXPECT_EQ(decoder.U32(), 99u);
    EXPECT_EQ(decoder.U32(), 0u);
    EXPECT_EQ(decoder.U32(), kNone);
    EXPECT_TRUE(decoder.AtEnd());

    // The last word selects how the value is read: 1 for a text and 0 for a double. The stack's
    // items occupy positions 0 to 2, so a store at 3 is refused; a refused store is still
    // answered, with 0.
    const struct {
        const char* name;
        std::initializer_list<uint32_t> words;  // kind, id, a, b, value type
        std::string value;
        uint32_t stored;
    } stores[] = {
        {"a text into the list", {0, 0, 1, 0, 1}, RequestText("twenty"), 1},
        {"a number into the stack", {2, 0, 0, 0, 0}, RequestF64(-4), 1},
        {"a number into the map's entry", {1, 0, 0, 0, 0}, RequestF64(8), 1},
        {"past the stack's top", {2, 0, 3, 0, 0}, RequestF64(1), 0},
        {"a kind the debugger has no number for", {9, 0, 0, 0, 0}, RequestF64(1), 0},
    };
    for (const auto& c : stores) {
        SCOPED_TRACE(c.name);
        const std::string stored = AskWith(DEBUG_COMMAND_SET_DS_VALUE, c.words, c.value);
        EXPECT_EQ(stored, Words({kDebugPacketMagic, 16, DEBUG_COMMAND_SET_DS_VALUE, c.stored}));
    }
    // Position 1 held the number 20, so a store may also change the type of what was there.
    EXPECT_STREQ(RValue_StringText(DS_GetList(list)->GetValue(1)), "twenty");
    // The item at the bottom was 1 before the store.
    EXPECT_DOUBLE_EQ(stackItems->At(0)->real, -4);
}

TEST_F(DebugCommandsTest, BufferWindowsArePagesOf1024BytesMovedBackFromPastTheEnd)
{
    const int32_t buffer = Buffer_Create(3000, buffer_grow, 1);
    IBuffer* bytes = Buffer_Get(buffer);
    // 1024 is no multiple of 251, so the pages begin with different bytes: page 0 with 0, page 1
    // with 20, page 2 with 40. A window taken from the wrong place would fail the comparison of
    // its content.
    for (uint32_t i = 0; i < bytes->size; ++i) {
        bytes->data[i] = static_cast<uint8_t>(i % 251);
    }
    // 17 is the start of no window, so the reply's position cannot be confused with its start.
    bytes->position = 17;
    const int32_t empty = Buffer_Create(0, buffer_grow, 1);
    // 3000 bytes make two full pages and a third of 3000 - 2048 = 952 bytes. Page 5 would start at
    // 5120, so the last page is shown instead. The highest page times 1024 does not fit in 32 bits
    // and must end up there too. An empty buffer has a start of 0 whatever the page.
    const struct {
        const char* name;
        int32_t id;
        uint32_t page;
        uint32_t start;
        uint32_t length;
    } cases[] = {
        {"the first page", buffer, 0, 0, 1024},
        {"the last page", buffer, 2, 2048, 952},
        {"a page past the end", buffer, 5, 2048, 952},
        {"the highest page", buffer, kNone, 2048, 952},
        {"an empty buffer", empty, 3, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = Ask(DEBUG_COMMAND_BUFFERS, {1, static_cast<uint32_t>(c.id), c.page});
        PacketDecoder decoder(reply);
        ExpectReplyHeader(decoder, reply, DEBUG_COMMAND_BUFFERS);
        EXPECT_EQ(decoder.U32(), 1u);
        EXPECT_EQ(decoder.U32(), static_cast<uint32_t>(c.id));
        const IBuffer* shown = Buffer_Get(c.id);
        // The description comes before the bytes: size, type, alignment, position, then the
        // window's start and length.
        EXPECT_EQ(decoder.U32(), shown->size);
        EXPECT_EQ(decoder.U32(), static_cast<uint32_t>(buffer_grow));
        EXPECT_EQ(decoder.U32(), 1u);
        EXPECT_EQ(decoder.U32(), shown->position);
        EXPECT_EQ(decoder.U32(), c.start);
        // Asserted rather than expected, because the comparison below cuts its text out of the
        // reply by this length.
        ASSERT_EQ(decoder.U32(), c.length);
        ASSERT_EQ(decoder.Remaining(), c.length);
        EXPECT_EQ(reply.substr(reply.size() - c.length),
                  std::string(reinterpret_cast<const char*>(shown->data) + c.start, c.length));
    }
    // No buffer there, and a negative count lists nothing.
    EXPECT_EQ(Ask(DEBUG_COMMAND_BUFFERS, {1, 77, 0}), Words({kDebugPacketMagic, 24, DEBUG_COMMAND_BUFFERS, 1, 77, kNone}));
    // The count is taken as signed. Read as unsigned it would be 4294967293 entries.
    EXPECT_EQ(Ask(DEBUG_COMMAND_BUFFERS, {static_cast<uint32_t>(-3)}),
              Words({kDebugPacketMagic, 16, DEBUG_COMMAND_BUFFERS, 0}));
    Buffer_Delete(empty);
    Buffer_Delete(buffer);
}

TEST_F(DebugCommandsTest, BreakpointsAreSetWithTheirConditionsAndRemovedWhenDisabled)
{
    ByteCodeGame code;
    code.Add("bp_code", "push.i 1\nconv.i.v\npush.i 2\nconv.i.v\nadd.v.v\nret.v\n");
    code.Install();
    ASSERT_EQ(Code_Add(0, 0), 0);
    // Breakpoints are named by address, so the tests count bytes from the start of the installed
    // code.
    const uint64_t words = DebuggerAddress(Code_Get(0)->buffer->words);
    // Each entry is an address, a switch, the length of the condition and its bytes without a
    // terminator. The command has no reply, so the check of the link also makes sure that the
    // request was handled before the breakpoints are looked up.
    const auto breakpoints = [&](std::vector<std::tuple<uint64_t, uint32_t, std::string>> entries) {
        std::string tail;
        for (const auto& [address, enabled, condition] : entries) {
            tail += RequestU64(address) + Words({enabled, static_cast<uint32_t>(condition.size())}) + condition;
        }
        m_client.Send(DebuggerClient_Request(DEBUG_COMMAND_BREAKPOINTS, {static_cast<uint32_t>(entries.size())}, tail));
        ExpectLinkInStep();
    };
    // A missing breakpoint gives "none" and one without a condition gives an empty text, so the
    // two cannot be mixed up.
    const auto condition = [](uint64_t address) {
        const VMBreakpoint* entry = VM_FindBreakpoint(address);
        // The condition is stored as bytes with a size, so the text is built from both and not
        // from a terminator.
        return entry == nullptr ? std::string("none")
                                : std::string(reinterpret_cast<const char*>(entry->condition), entry->conditionSize);
    };

    // The third entry is disabled from the beginning: its condition has to be read past, but no
    // breakpoint may appear for it.
    breakpoints({{words + 8, 1, ""}, {words + 12, 1, "cond"}, {words, 0, "skip"}});
    EXPECT_TRUE(Debug_LinkState().breakpointsReceived);
    EXPECT_EQ(condition(words + 8), "");
    EXPECT_EQ(condition(words + 12), "cond");
    EXPECT_EQ(condition(words), "none");
    // Set again with another condition, it takes that one; disabled, it goes.
    breakpoints({{words + 12, 1, "other"}, {words + 8, 0, ""}});
    // An address that already has a breakpoint is updated, so the lookup finds the new condition
    // and not the first one.
    EXPECT_EQ(condition(words + 12), "other");
    EXPECT_EQ(condition(words + 8), "none");
    Script_ClearCode();
    Code_FreeList();
}

// Each hostile request leaves the link up and in step; its reply holds what could be answered.
TEST_F(DebugCommandsTest, HostileCountsAnswerTheEntriesTheRequestHoldsAndLeaveTheLinkUp)
{
    // The largest positive signed number: it passes as a count, and only the end of the request
    // can stop the entries.
    const uint32_t huge = 0x7FFFFFFF;
    // A text that claims 1000 bytes and brings three.
    const std::string pastTheEnd = Words({1000}) + "abc";
    // Replies are compared whole, length included. The watch whose code runs past the end gives 47
    // bytes: six words make 24, the text's own length word 4, and "Unable to evaluate" with its
    // terminator 19. In the nested batch nothing is unfolded: the batch word and the huge word are
    // taken as two commands, each repeated without a body, and the status word after them is not
    // reached.
    const struct {
        const char* name;
        uint32_t command;
        std::initializer_list<uint32_t> words;
        std::string tail;
        std::string reply;  // empty: none
    } cases[] = {
        {"instances: a huge count, two ids", DEBUG_COMMAND_INSTANCES, {huge, 5, 6}, "",
         Words({kDebugPacketMagic, 32, DEBUG_COMMAND_INSTANCES, 2, 5, 0, 6, 0})},
        {"watches: a huge count", DEBUG_COMMAND_WATCHES, {huge}, "",
         Words({kDebugPacketMagic, 16, DEBUG_COMMAND_WATCHES, 0})},
        {"watches: code past the end", DEBUG_COMMAND_WATCHES, {1, 3}, RequestText("x") + Words({huge}),
         Words({kDebugPacketMagic, 47, DEBUG_COMMAND_WATCHES, 1, 3, KIND_STRING}) +
             RequestText(DEBUG_WATCH_UNEVALUABLE)},
        {"data structures: a huge count, one entry", DEBUG_COMMAND_DATA_STRUCTURES, {huge, 0, 7, 0}, "",
         Words({kDebugPacketMagic, 32, DEBUG_COMMAND_DATA_STRUCTURES, 1, 0, 7, 0, kNone})},
        {"a stored text past the end", DEBUG_COMMAND_SET_DS_VALUE, {0, 0, 0, 0, 1}, pastTheEnd,
         Words({kDebugPacketMagic, 16, DEBUG_COMMAND_SET_DS_VALUE, 0})},
        {"buffers: a huge count", DEBUG_COMMAND_BUFFERS, {huge}, "",
         Words({kDebugPacketMagic, 16, DEBUG_COMMAND_BUFFERS, 0})},
        {"textures: a huge count", DEBUG_COMMAND_TEXTURES, {huge}, "",
         Words({kDebugPacketMagic, 16, DEBUG_COMMAND_TEXTURES, 0})},
        {"a batch in a batch", DEBUG_COMMAND_BATCH, {2, DEBUG_COMMAND_BATCH, huge, DEBUG_COMMAND_STATUS}, "",
         Words({kDebugPacketMagic, 24, DEBUG_COMMAND_BATCH, 2, DEBUG_COMMAND_BATCH, huge})},
        {"breakpoints: a huge count, a condition past the end", DEBUG_COMMAND_BREAKPOINTS, {huge},
         RequestU64(16) + Words({1, huge}), ""},
        {"a step of an unknown kind", DEBUG_COMMAND_STEP, {7}, "", ""},
        {"a step without its kind", DEBUG_COMMAND_STEP, {}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_client.Send(DebuggerClient_Request(c.command, c.words, c.tail));
        // Where no reply is due, nothing is received here; an unexpected one would show up in the
        // check of the link.
        if (!c.reply.empty()) {
            EXPECT_EQ(m_client.ReceiveReply(), c.reply);
        }
        ExpectLinkInStep();
        // A malformed step must neither leave a step behind nor pause the program, and the same is
        // checked after every other request.
        EXPECT_EQ(Debug_GetStepRequest()->kind, DEBUG_STEP_NONE);
        EXPECT_FALSE(Debug_IsPaused());
    }
}

// Requests shorter than their command's fields: every field the request lacks reads as an exhausted
// buffer's value (-3 in its type: u32 0xFFFFFFFD, u64 0xFFFFFFFFFFFFFFFD, f64 -3; a text as ""), and
// the reply is built whole from those values. A list answers the entries that begin inside the request.
TEST_F(DebugCommandsTest, ShortRequestsAreAnsweredWholeFromTheValuesOfAnExhaustedRequest)
{
    const uint32_t minusThree = 0xFFFFFFFD;
    // Half a word. Filled up with zeros it would read as 5, so the replies show whether a cut
    // field gives -3 or a mixture of what is there.
    const std::string twoBytes("\x05\x00", 2);
    const std::string unevaluable = Words({KIND_STRING}) + RequestText(DEBUG_WATCH_UNEVALUABLE);
    // The list the cut store writes into: -3 lands at its position 0.
    const int32_t list = CreateDsList();
    // The cut store names list 0, so the list must have that index.
    ASSERT_EQ(list, 0);
    const RValue item = RValue_MakeReal(1);
    DS_GetList(list)->Add(&item);
    // The request's header is intact in every row and only the fields are short. With the address
    // cut, four of its eight bytes are present, yet the reply repeats -3 in 64 bits and none of
    // 0x1234. A batch that announces two entries but holds one command is counted as 1.
    const struct {
        const char* name;
        uint32_t command;
        std::string fields;  // after the request's header
        std::string reply;   // the reply's words after its header
    } cases[] = {
        {"instances without fields", DEBUG_COMMAND_INSTANCES, "", Words({0})},
        {"instances: an id cut", DEBUG_COMMAND_INSTANCES, Words({1}) + twoBytes, Words({1, minusThree, 0})},
        {"structs without fields", DEBUG_COMMAND_STRUCTS, "", Words({0})},
        {"structs: an address cut", DEBUG_COMMAND_STRUCTS, Words({1, 0x1234}),
         Words({1}) + RequestU64(0xFFFFFFFFFFFFFFFDull) + Words({0})},
        {"watches without fields", DEBUG_COMMAND_WATCHES, "", Words({0})},
        {"watches: the expression cut", DEBUG_COMMAND_WATCHES, Words({1, 3, 1000}) + "abc",
         Words({1, 3}) + unevaluable},
        {"watches: the id cut", DEBUG_COMMAND_WATCHES, Words({1}) + twoBytes, Words({1, minusThree}) + unevaluable},
        {"arrays without fields", DEBUG_COMMAND_ARRAYS, "", Words({0})},
        {"arrays: the unused word cut", DEBUG_COMMAND_ARRAYS, Words({1}) + RequestU64(8) + twoBytes,
         Words({1}) + RequestU64(8) + Words({0, 0, 0})},
        {"data structures without fields", DEBUG_COMMAND_DATA_STRUCTURES, "", Words({0})},
        {"data structures: the id cut", DEBUG_COMMAND_DATA_STRUCTURES, Words({1, 0}) + twoBytes,
         Words({1, 0, minusThree, 0, kNone})},
        {"a stored value without fields", DEBUG_COMMAND_SET_DS_VALUE, "", Words({0})},
        {"a stored number cut", DEBUG_COMMAND_SET_DS_VALUE, Words({0, 0, 0, 0, 0}) + twoBytes, Words({1})},
        {"buffers without fields", DEBUG_COMMAND_BUFFERS, "", Words({0})},
        {"buffers: the id cut", DEBUG_COMMAND_BUFFERS, Words({1}) + twoBytes, Words({1, minusThree, kNone})},
        {"textures without fields", DEBUG_COMMAND_TEXTURES, "", Words({0})},
        {"textures: the id cut", DEBUG_COMMAND_TEXTURES, Words({1}) + twoBytes, Words({1, kNone})},
        {"execution state without fields", DEBUG_COMMAND_EXECUTION_STATE, "",
         // Running, the summary for the parameter -3: no globals, the six tables' slot counts (the
         // one list), no room's instances.
         Words({0, 0, 1, 0, 0, 0, 0, 0, 0})},
        {"execution state: the parameter cut", DEBUG_COMMAND_EXECUTION_STATE, twoBytes,
         Words({0, 0, 1, 0, 0, 0, 0, 0, 0})},
        {"a batch without fields", DEBUG_COMMAND_BATCH, "", Words({0})},
        {"a batch entry without its fields", DEBUG_COMMAND_BATCH, Words({2, DEBUG_COMMAND_REFERENCES}),
         Words({1, DEBUG_COMMAND_REFERENCES, 0})},
        {"a batch entry's command cut", DEBUG_COMMAND_BATCH, Words({1}) + twoBytes, Words({1, minusThree})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = AskWith(c.command, {}, c.fields);
        // The length is worked out from the expected body, so a reply with a wrong length word
        // fails even when its body is right.
        const auto length = static_cast<uint32_t>(kDebugReplyHeaderBytes + c.reply.size());
        EXPECT_EQ(reply, Words({kDebugPacketMagic, length, c.command}) + c.reply);
    }
    // The request names position 0 and type 0 and then breaks off, so the number read is -3, and
    // it replaces the 1 stored above.
    EXPECT_DOUBLE_EQ(DS_GetList(list)->GetValue(0)->real, -3.0) << "the cut number stored is -3";

    // Status: the echoed word and the flags are -3 (bit 0 profiles, bit 1 clear keeps the frame wait),
    // and the body is whole.
    Run_GetFrameWait().waitingEnabled = false;
    // One request has no fields at all; the other has a whole echo word, 4, and flags that break
    // off after two bytes.
    for (const std::string& fields : {std::string(), Words({4}) + twoBytes}) {
        SCOPED_TRACE(fields.empty() ? "status without fields" : "status: the flags cut");
        // Profiling is off before each request. -3 ends in binary 01, so bit 0 turns it on, and
        // the clear bit 1 lets the frame wait.
        g_Profiler.SetEnabled(false);
        const std::string reply = AskWith(DEBUG_COMMAND_STATUS, {}, fields);
        PacketDecoder decoder(reply);
        ExpectReplyHeader(decoder, reply, DEBUG_COMMAND_STATUS);
        const StatusBody body = ReadStatusBody(decoder);
        EXPECT_TRUE(decoder.AtEnd());
        EXPECT_EQ(body.paused, 0u);
        EXPECT_EQ(body.echoed, fields.empty() ? minusThree : 4u);
        EXPECT_TRUE(g_Profiler.IsEnabled());
        EXPECT_TRUE(Run_GetFrameWait().waitingEnabled);
    }
    ExpectLinkInStep();
}

// The debugger's restart is game_restart's request: the restart, and its event in the next status.
TEST_F(DebugCommandsTest, ARestartQueuesTheGameRestartedEventAsGameRestartDoes)
{
    // The run loop's wiring to the link as the program installs it.
    const RunHooks saved = Run_GetHooks();
    // Only the one hook is replaced; the others stay as they were and the whole set is put back
    // afterwards.
    RunHooks hooks = saved;
    hooks.debugGameRestarted = &Debug_OnGameRestarted;
    Run_SetHooks(hooks);
    // Events from before the restart would otherwise appear in the status and break the
    // comparison.
    Debug_ClearEvents();
    // The restart has no reply of its own. The status sent after it is answered later, so it
    // already carries the event.
    m_client.Send(DebuggerClient_Request(DEBUG_COMMAND_RESTART));
    const StatusBody status = Status(0, 0);
    Run_SetHooks(saved);
    // The restart is only requested at this point: it waits as the pending room, since no run loop
    // is turning in the test to carry it out.
    EXPECT_EQ(Run_GetPendingRoom(), ROOM_PENDING_RESTART);
    const std::vector<std::pair<uint16_t, std::string>> events = {{DEBUG_EVENT_CATEGORY_GAME, "Game restarted"}};
    EXPECT_EQ(status.events, events);
}

// The dialog: while it blocks this thread the client asks through the debugger thread, which answers
// what needs no interpreter and answers none in band for the rest.
DebuggerClient* g_dialogClient = nullptr;
// The hook is a plain function without a context, so the client and the values it needs reach it
// through globals. The replies are stored in the same way and decoded once the dialog has closed.
std::string g_dialogReply;
std::string g_dialogStatus;
uint32_t g_liveInstance = 0;
uint64_t g_liveStruct = 0;

// Runs in place of the message box, inside the call that shows it. This thread waits here for each
// reply and so cannot answer the requests itself.
bool AskDuringDialog(const char*)
{
    // One watch with id 5: the expression's text and then its program. The program is well formed,
    // so a refusal is not owed to bad code.
    const std::string watch = Words({1, 5}) + RequestText("2 + 3") +
                              [] {
                                  const std::vector<uint8_t> program =
                                      DebugProgram().Code("push.i.i 5\nconv.i.v").Bytes();
                                  return std::string(program.begin(), program.end());
                              }();
    // The batch has eight entries: seven ask for what the program holds, and one tries to store a
    // number into list 0. They travel in one request, so one reply shows how each command is
    // refused.
    const std::string batch = Words({8, DEBUG_COMMAND_WATCHES}) + watch + Words({DEBUG_COMMAND_INSTANCES, 1, g_liveInstance}) +
                              Words({DEBUG_COMMAND_STRUCTS, 1}) + RequestU64(g_liveStruct) +
                              Words({DEBUG_COMMAND_EXECUTION_STATE, 0}) + Words({DEBUG_COMMAND_ARRAYS, 1}) +
                              RequestU64(g_liveStruct) + Words({0}) +
                              Words({DEBUG_COMMAND_DATA_STRUCTURES, 1, 0, 0, 0}) +
                              Words({DEBUG_COMMAND_SET_DS_VALUE, 0, 0, 0, 0, 0}) + RequestF64(1) +
                              Words({DEBUG_COMMAND_REFERENCES, 1}) + RequestU64(g_liveStruct);
    g_dialogClient->Send(DebuggerClient_Request(DEBUG_COMMAND_BATCH, {}, batch));
    g_dialogReply = g_dialogClient->ReceiveReply();
    // A second request on the same link shows that the refusals left it in step.
    g_dialogClient->Send(DebuggerClient_Request(DEBUG_COMMAND_STATUS, {4, 0}));
    g_dialogStatus = g_dialogClient->ReceiveReply();
    return true;
}

TEST_F(DebugCommandsTest, TheDebuggerThreadAnswersNoneInBandForWhatTheInterpreterHolds)
{
    AddObject(0, "obj_probe");
    // The instance, the struct and the list all exist, so an empty answer below comes from who is
    // answering and not from a missing object.
    CInstance* instance = MakeInstance(0, 0, 0);
    KVObjectBase* shown = KVObjectBase_Create(4, KIND_UNSET, OBJECT_KIND_STRUCT);
    GC_AddRoot(shown);
    const int32_t list = CreateDsList();
    ASSERT_EQ(list, 0);
    g_liveInstance = static_cast<uint32_t>(instance->id);
    g_liveStruct = DebuggerAddress(shown);
    g_dialogClient = &m_client;
    // Without a pump, the client's wait does no work on this thread, so the answer has to come
    // from the debugger thread.
    m_client.SetPump(nullptr);
    // The hook is in place only for this scope, so later tests do not meet it.
    const ScopedHook<MessageBoxHook> box(&Support_SetMessageBoxHook, &AskDuringDialog);
    Support_SetMessageBoxesEnabled(true);
    RValue result = RValue_MakeUndefined();
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "held");
    // Returns after the hook has sent both requests and stored both replies.
    F_ShowMessage(result, nullptr, nullptr, 1, &text);
    Support_SetMessageBoxesEnabled(false);
    RValue_Free(&text);
    g_dialogClient = nullptr;

    PacketDecoder decoder(g_dialogReply);
    ExpectReplyHeader(decoder, g_dialogReply, DEBUG_COMMAND_BATCH);
    EXPECT_EQ(decoder.U32(), 8u);
    EXPECT_EQ(decoder.U32(), DEBUG_COMMAND_WATCHES);
    EXPECT_EQ(decoder.U32(), 1u);
    EXPECT_EQ(decoder.U32(), 5u);
    // The watch is answered with the same text as an expression that fails, so the debugger needs
    // no special case for it.
    EXPECT_EQ(decoder.Value().Describe(), "string 'Unable to evaluate'");
    EXPECT_EQ(decoder.U32(), DEBUG_COMMAND_INSTANCES);
    EXPECT_EQ(decoder.U32(), 1u);
    EXPECT_EQ(decoder.U32(), g_liveInstance);
    // The 0 means not found, although the instance lives: the same form that an unknown id gets.
    EXPECT_EQ(decoder.U32(), 0u);
    EXPECT_EQ(decoder.U32(), DEBUG_COMMAND_STRUCTS);
    EXPECT_EQ(decoder.U32(), 1u);
    EXPECT_EQ(decoder.U64(), g_liveStruct);
    EXPECT_EQ(decoder.U32(), 0u);
    EXPECT_EQ(decoder.U32(), DEBUG_COMMAND_EXECUTION_STATE);
    // The running state is reported even here, and the none word follows in place of the summary.
    EXPECT_EQ(decoder.U32(), 0u) << "not paused";
    EXPECT_EQ(decoder.U32(), kNone);
    EXPECT_EQ(decoder.U32(), DEBUG_COMMAND_ARRAYS);
    EXPECT_EQ(decoder.U32(), 1u);
    EXPECT_EQ(decoder.U64(), g_liveStruct);
    // The three words of an address that is no array.
    for (int word = 0; word < 3; ++word) {
        EXPECT_EQ(decoder.U32(), 0u);
    }
    EXPECT_EQ(decoder.U32(), DEBUG_COMMAND_DATA_STRUCTURES);
    EXPECT_EQ(decoder.U32(), 1u);
    for (int word = 0; word < 3; ++word) {
        EXPECT_EQ(decoder.U32(), 0u);
    }
    // The list is reported as missing, with the none word for its size, although it exists with no
    // items.
    EXPECT_EQ(decoder.U32(), kNone);
    EXPECT_EQ(decoder.U32(), DEBUG_COMMAND_SET_DS_VALUE);
    // The store is refused and answered with 0.
    EXPECT_EQ(decoder.U32(), 0u);
    EXPECT_EQ(decoder.U32(), DEBUG_COMMAND_REFERENCES);
    EXPECT_EQ(decoder.U32(), 1u);
    EXPECT_EQ(decoder.U64(), g_liveStruct);
    EXPECT_EQ(decoder.U32(), 0u);
    // All eight answers have been read and nothing follows, so each refusal kept to the layout
    // that the decoder expects.
    EXPECT_TRUE(decoder.AtEnd());

    // The status needs no interpreter: it is answered in full.
    PacketDecoder status(g_dialogStatus);
    ExpectReplyHeader(status, g_dialogStatus, DEBUG_COMMAND_STATUS);
    // The echo comes back as 4, which ties this reply to the second request.
    EXPECT_EQ(ReadStatusBody(status).echoed, 4u);
    EXPECT_TRUE(status.AtEnd());

    GC_RemoveRoot(shown);
    DestroyInstance(instance);
}

}  // namespace
