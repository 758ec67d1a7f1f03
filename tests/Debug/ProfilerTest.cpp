// The profiler on a test clock: the call tree, the overhead correction, the dump file and its timing, the debugger record and pausing.
#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Code/Script.h"
#include "Files/Debug/Profiler.h"
#include "Files/Run/RunLoop.h"
#include "Files/Runner/GameFile.h"
#include "Files/Support/Support_Time.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/FileAreaTest.h"
#include "Harness/PacketDecoder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Time stands still except when a test moves it or, with a cost per read, when anything reads it:
// the cost stands for the time the profiler's own bookkeeping takes between two readings.
struct ProfilerClock {
    // Static because the hook takes plain function pointers, which carry no object. SetUp resets
    // both fields, as their values would otherwise pass from one test to the next.
    static int64_t now;
    static int64_t costPerRead;

    // The cost is added after the reading is taken: at 1000000 with a cost of 7, two readings give
    // 1000000 and 1000007 and leave the clock at 1000014.
    static int64_t Read()
    {
        const int64_t reading = now;
        now += costPerRead;
        return reading;
    }
    static void Sleep(int64_t, bool) {}
};
int64_t ProfilerClock::now = 0;
int64_t ProfilerClock::costPerRead = 0;
const TimeTestHook kClockHook = {&ProfilerClock::Read, &ProfilerClock::Sleep};

constexpr uint32_t kSection = PROFILER_KIND_SECTION;
constexpr int64_t kStart = 1000000;

void ProfilerTestBuiltin(RValue&, CInstance*, CInstance*, int, RValue*) {}

std::string Pad(const std::string& text, size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Blank lines are kept, so an index into the result counts them, but a final line break adds no
// empty line: "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// Runs a profiler of its own on the test clock, inside FileAreaTest's folders. A typical test
// opens a frame, builds the tree with Measure or with Push, Advance and Pop, closes the frame and
// then checks the nodes, the dump file or the debugger record.
class ProfilerTest : public FileAreaTest {
protected:
    void SetUp() override
    {
        FileAreaTest::SetUp();
        ProfilerClock::now = kStart;
        ProfilerClock::costPerRead = 0;
        m_previousHook = Time_SetTestHook(&kClockHook);
    }

    void TearDown() override
    {
        m_profiler.Free();
        g_Profiler.Free();
        g_ProfilerActive = false;
        // The profiler writes its overhead into the run clock, which outlives the test, so it is
        // set back to 0.
        Run_GetClock().profilerTime = 0;
        Time_SetTestHook(m_previousHook);
        FileAreaTest::TearDown();
    }

    static void Advance(int64_t microseconds) { ProfilerClock::now += microseconds; }

    // One measurement of a section lasting the given time.
    void Measure(uint32_t section, int64_t microseconds)
    {
        // The entry goes under whichever entry is open, so the caller's pushes decide its parent.
        // With no cost per read its total grows by exactly the time given.
        m_profiler.Push(kSection, section);
        Advance(microseconds);
        m_profiler.Pop();
    }

    std::string DumpPath() const { return m_save / "profile.txt"; }
    std::vector<std::string> DumpLines() const { return Lines(ScratchFolder::ReadFile(DumpPath())); }

    // The nodes of a tree whose key is the section's.
    std::vector<uint32_t> NodesOf(uint32_t section) const
    {
        std::vector<uint32_t> found;
        const std::vector<ProfilerNode>& nodes = m_profiler.Nodes();
        for (uint32_t i = 0; i < nodes.size(); ++i) {
            // A key holds the kind in its upper bits and the section below them; the same key
            // appears once for each parent it was called under. Indices come back in ascending
            // order, the order in which the nodes were made.
            if (nodes[i].key == ((kSection << PROFILER_KIND_SHIFT) | section)) {
                found.push_back(i);
            }
        }
        return found;
    }

    CProfiler m_profiler;
    const TimeTestHook* m_previousHook = nullptr;
};

TEST_F(ProfilerTest, OneFunctionUnderTwoParentsIsTwoNodesAndOneDumpLine)
{
    m_profiler.Init(DumpPath().c_str(), 0);
    m_profiler.BeginFrame();
    for (uint32_t parent : {PROFILER_SECTION_DRAW_ROOM, PROFILER_SECTION_HANDLE_STEP, PROFILER_SECTION_DRAW_ROOM}) {
        m_profiler.Push(kSection, parent);
        Measure(PROFILER_SECTION_SPRITE_DRAW, 10);
        m_profiler.Pop();
    }
    m_profiler.EndFrame();

    const std::vector<uint32_t> draws = NodesOf(PROFILER_SECTION_SPRITE_DRAW);
    ASSERT_EQ(draws.size(), 2u);  // the repeated parent found its child again
    const std::vector<ProfilerNode>& nodes = m_profiler.Nodes();
    // Root, two parents and one SpriteDraw under each: 1 + 2 + 2 = 5. The third parent push reuses
    // the first one's node, so the three calls split 2 and 1.
    EXPECT_EQ(nodes.size(), 5u);
    EXPECT_EQ(nodes[draws[0]].calls + nodes[draws[1]].calls, 3u);
    const uint32_t drawRoom = NodesOf(PROFILER_SECTION_DRAW_ROOM).at(0);
    const uint32_t step = NodesOf(PROFILER_SECTION_HANDLE_STEP).at(0);
    EXPECT_EQ(nodes[drawRoom].firstChild, static_cast<int32_t>(draws[0]));
    EXPECT_EQ(nodes[step].firstChild, static_cast<int32_t>(draws[1]));
    EXPECT_EQ(nodes[0].firstChild, static_cast<int32_t>(drawRoom));
    EXPECT_EQ(nodes[drawRoom].nextSibling, static_cast<int32_t>(step));

    m_profiler.Dump();
    int spriteLines = 0;
    for (const std::string& line : DumpLines()) {
        if (line.rfind("[SpriteDraw] ", 0) == 0) {
            ++spriteLines;
            // The dump adds up both nodes: 3 calls of 10 µs are 0.030 ms in the one frame, 0.010
            // ms a call and 3 calls a frame.
            EXPECT_EQ(line, Pad("[SpriteDraw]", 50) + " " + Pad("0.030", 12) + " " + Pad("0.010", 12) + " 3.000");
        }
    }
    EXPECT_EQ(spriteLines, 1);
}

TEST_F(ProfilerTest, TheProfilersOwnTimeIsLeftOutOfEveryMeasurementAndPublished)
{
    // Every clock reading costs 7 µs: a push reads twice, so each push adds 7 µs of overhead.
    constexpr int64_t kCost = 7;
    m_profiler.Init(nullptr, 0);
    m_profiler.SetEnabled(true);
    m_profiler.BeginFrame();
    // The cost is on only between BeginFrame and EndFrame, so that readings those two may take do
    // not blur the sums.
    ProfilerClock::costPerRead = kCost;
    m_profiler.Push(kSection, PROFILER_SECTION_HANDLE_STEP);
    Advance(100);
    m_profiler.Push(kSection, PROFILER_SECTION_SPRITE_DRAW);
    Advance(40);
    m_profiler.Pop();
    m_profiler.Pop();
    ProfilerClock::costPerRead = 0;
    m_profiler.EndFrame();

    const std::vector<ProfilerNode>& nodes = m_profiler.Nodes();
    const ProfilerNode& outer = nodes[NodesOf(PROFILER_SECTION_HANDLE_STEP).at(0)];
    const ProfilerNode& inner = nodes[NodesOf(PROFILER_SECTION_SPRITE_DRAW).at(0)];
    // The inner push's two readings (one cost between them) are not the outer section's time; the
    // readings after each push and at each pop still are.
    EXPECT_EQ(inner.total, static_cast<uint64_t>(40 + kCost));
    // Traced from t = 0: the outer push reads 0 and 7, the inner 114 and 121, the pops 168 and
    // 175. Inner is 168 - 121 = 47; outer is 175 - 7 less the inner push's 7, which is 161.
    EXPECT_EQ(outer.total, static_cast<uint64_t>(100 + 40 + 3 * kCost));

    m_profiler.BeginFrame();
    // Overhead is published by the next BeginFrame: two pushes at 7 µs give 14, in the profiler
    // and in the run clock alike.
    EXPECT_EQ(m_profiler.PublishedOverhead(), static_cast<uint64_t>(2 * kCost));
    EXPECT_EQ(Run_GetClock().profilerTime, 2 * kCost);
    m_profiler.EndFrame();
    m_profiler.BeginFrame();
    EXPECT_EQ(m_profiler.PublishedOverhead(), 0u);  // a frame without pushes
}

TEST_F(ProfilerTest, TheDumpFileHoldsTheReportOfAKnownTree)
{
    Function_Add("profiler_test_builtin", &ProfilerTestBuiltin, 0);
    const int32_t builtin = Function_FindBuiltin("profiler_test_builtin");
    ASSERT_GE(builtin, 0);
    m_profiler.Init(DumpPath().c_str(), 0);

    m_profiler.BeginFrame();
    m_profiler.BeginStep();
    Measure(PROFILER_SECTION_HANDLE_STEP, 2000);
    m_profiler.Push(PROFILER_KIND_BUILTIN, static_cast<uint32_t>(builtin));
    Advance(500);
    m_profiler.Pop();
    m_profiler.Push(PROFILER_KIND_CODE, 12345);  // no such code block
    Advance(250);
    m_profiler.Pop();
    m_profiler.EndStep();
    // Time after EndStep but inside the frame: the frame lasts 2000 + 500 + 250 + 250 = 3000 µs,
    // the step 2750.
    Advance(250);
    m_profiler.EndFrame();

    // Time between frames must count nowhere; the frame total stays at 3000 + 1000 µs = 4 ms.
    Advance(1000);
    m_profiler.BeginFrame();
    m_profiler.BeginStep();
    Measure(PROFILER_SECTION_HANDLE_STEP, 1000);
    m_profiler.EndStep();
    m_profiler.EndFrame();
    m_profiler.DumpAtExit();

    const char* game = GameFile_GetPath();
    // Two frames share the totals. The steps take 2750 + 1000 = 3750 µs, or 1.875 ms a frame,
    // shown as 1.88 in the two-decimal header. The builtin ran once for 500 µs: 0.250 ms a frame,
    // 0.500 ms a call, 0.500 calls a frame. The unknown code block is listed as <?>.
    const std::vector<std::string> expected = {
        std::string(game != nullptr ? game : "") + " (Win32)",
        "",
        Pad("Frame Count:", 30) + " 2",
        Pad("Frame total ms:", 30) + " 4",
        Pad("Average frame time(ms):", 30) + " 2.00",
        Pad("Average step time(ms):", 30) + " 1.88",
        "",
        Pad("CALL", 50) + " " + Pad("MS/FRAME", 12) + " " + Pad("MS/CALL", 12) + " CALLS/FRAME",
        Pad("[DoAStep]", 50) + " " + Pad("1.875", 12) + " " + Pad("1.875", 12) + " 1.000",
        Pad("[HandleStep]", 50) + " " + Pad("1.500", 12) + " " + Pad("1.500", 12) + " 1.000",
        Pad("profiler_test_builtin", 50) + " " + Pad("0.250", 12) + " " + Pad("0.500", 12) + " 0.500",
        Pad("<?>", 50) + " " + Pad("0.125", 12) + " " + Pad("0.250", 12) + " 0.500",
    };
    EXPECT_EQ(DumpLines(), expected);
}

TEST_F(ProfilerTest, AnEmptyProfileEndsAfterTheColumnHeader)
{
    m_profiler.Init(DumpPath().c_str(), 0);
    m_profiler.DumpAtExit();
    const std::vector<std::string> lines = DumpLines();
    // One title line, two blank lines, four figures and the column header; no call rows follow.
    ASSERT_EQ(lines.size(), 8u);
    // No frame to divide by: the averages are 0, not a division by zero.
    EXPECT_EQ(lines[2], Pad("Frame Count:", 30) + " 0");
    EXPECT_EQ(lines[4], Pad("Average frame time(ms):", 30) + " 0.00");
    EXPECT_EQ(lines[7].rfind("CALL ", 0), 0u);
}

TEST_F(ProfilerTest, PeriodicDumpsFollowTheIntervalStrictly)
{
    struct Case {
        int32_t intervalSeconds;
        int64_t secondFrameAfter;  // from the end of the first profiled frame
        bool dumpedInFrames;
    };
    const Case cases[] = {
        {0, 10000000, false},  // interval 0: only at the end of the run
        {5, 5000000, false},   // exactly the interval is not more than it
        {5, 5000001, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intervalSeconds);
        SCOPED_TRACE(c.secondFrameAfter);
        // The previous case ended with DumpAtExit, whose file would upset the checks made between
        // the frames.
        DeleteFileA(DumpPath().c_str());
        // Init starts the totals afresh in each round, which the frame count of 2 in the third
        // case depends on.
        m_profiler.Init(DumpPath().c_str(), c.intervalSeconds);
        m_profiler.BeginFrame();
        Measure(PROFILER_SECTION_HANDLE_ALARM, 10);
        m_profiler.EndFrame();  // the first profiled frame starts the interval
        EXPECT_FALSE(ScratchFolder::Exists(DumpPath()));
        Advance(c.secondFrameAfter);
        m_profiler.BeginFrame();
        m_profiler.EndFrame();
        EXPECT_EQ(ScratchFolder::Exists(DumpPath()), c.dumpedInFrames);
        if (c.dumpedInFrames) {
            EXPECT_EQ(DumpLines().at(2), Pad("Frame Count:", 30) + " 2");  // totals since the start
        }
        m_profiler.DumpAtExit();
        EXPECT_TRUE(ScratchFolder::Exists(DumpPath()));
    }
}

TEST_F(ProfilerTest, ABareFileNameGoesToTheSaveAreaAndAPathStaysAsGiven)
{
    m_profiler.Init("bare.txt", 0);
    EXPECT_TRUE(m_profiler.IsEnabled());  // a dump file switches profiling on
    EXPECT_EQ(std::string(m_profiler.DumpFileName()), m_save / "bare.txt");
    m_profiler.DumpAtExit();
    EXPECT_TRUE(ScratchFolder::Exists(m_save / "bare.txt"));

    const std::string elsewhere = m_bundle / "elsewhere.txt";
    m_profiler.Init(elsewhere.c_str(), 0);
    EXPECT_EQ(std::string(m_profiler.DumpFileName()), elsewhere);

    // Another Init replaces the earlier setting: without a file name profiling is off again.
    m_profiler.Init(nullptr, 0);
    EXPECT_FALSE(m_profiler.IsEnabled());
    m_profiler.DumpAtExit();  // nothing asked for: nothing written
    EXPECT_FALSE(ScratchFolder::Exists(m_save / "profile.txt"));
}

TEST_F(ProfilerTest, AFileThatCannotBeOpenedIsReportedAndProfilingGoesOn)
{
    const std::string missingFolder = m_save / "no such folder\\profile.txt";
    m_profiler.Init(missingFolder.c_str(), 0);
    m_profiler.BeginFrame();
    {
        ConsoleCapture errors(&ErrorConsole);
        // The dump is taken in the middle of a frame; its failure must leave that frame running,
        // so the section measured next still gets a node beside the root.
        m_profiler.Dump();
        EXPECT_EQ(errors.Text(), "Dumping profile data to " + missingFolder + "\n...FAILED to open file\n");
    }
    EXPECT_TRUE(g_ProfilerActive);
    Measure(PROFILER_SECTION_HANDLE_OTHER, 5);
    m_profiler.EndFrame();
    EXPECT_EQ(m_profiler.Nodes().size(), 2u);
}

// The debugger record's header and nodes.
struct DebuggerRecord {
    int32_t frames = 0;
    float frameMs = 0;
    float stepMs = 0;
    float betweenMs = 0;
    std::vector<std::vector<uint32_t>> nodes;  // key, calls, total, first child, next sibling
};

DebuggerRecord ReadRecord(PacketDecoder& in)
{
    DebuggerRecord record;
    record.frames = in.S32();
    record.frameMs = in.F32();
    record.stepMs = in.F32();
    record.betweenMs = in.F32();
    const int32_t count = in.S32();
    // A tree with only its root sends a count but no nodes, so nothing is read for a count below
    // 2.
    for (int32_t i = 0; count >= 2 && i < count; ++i) {
        // Braced initialisers are evaluated from left to right, so the reads follow the record's
        // field order; as function arguments their order would not be fixed.
        record.nodes.push_back({in.U32(), in.U32(), in.U32(), static_cast<uint32_t>(in.S32()),
                                static_cast<uint32_t>(in.S32())});
    }
    EXPECT_EQ(in.U32(), 0u);
    EXPECT_TRUE(in.AtEnd());
    return record;
}

TEST_F(ProfilerTest, TheDebuggerRecordListsOnlyWhatWasProfiledSinceTheLastFetch)
{
    m_profiler.Init(nullptr, 0);
    m_profiler.SetEnabled(true);
    {
        Buffer_Standard reply(4, buffer_grow, 1);
        m_profiler.WriteDebuggerData(&reply);  // nothing profiled yet
        PacketDecoder in(&reply);
        EXPECT_EQ(in.S32(), 0);
        EXPECT_TRUE(in.AtEnd());
    }
    m_profiler.BeginFrame();
    m_profiler.BeginStep();
    Measure(PROFILER_SECTION_HANDLE_STEP, 1500);
    {
        Buffer_Standard reply(4, buffer_grow, 1);
        // The reply is a bare 0, and the fetch takes nothing away: the same frame is counted in
        // the next reply.
        m_profiler.WriteDebuggerData(&reply);  // inside a frame: nothing changes
        PacketDecoder in(&reply);
        EXPECT_EQ(in.S32(), 0);
        EXPECT_TRUE(in.AtEnd());
    }
    m_profiler.EndStep();
    Advance(500);
    m_profiler.EndFrame();
    Advance(3000);
    {
        Buffer_Standard reply(4, buffer_grow, 1);
        m_profiler.WriteDebuggerData(&reply);
        PacketDecoder in(&reply);
        const DebuggerRecord record = ReadRecord(in);
        EXPECT_EQ(record.frames, 1);
        EXPECT_FLOAT_EQ(record.frameMs, 2.0f);
        EXPECT_FLOAT_EQ(record.stepMs, 1.5f);
        EXPECT_FLOAT_EQ(record.betweenMs, 0.0f);
        // Links are indices into this list, and 0xFFFFFFFF is -1 for none: root 0 leads to 1, the
        // step, and that to 2, the section inside it. The 1500 µs appear in both, as a parent's
        // total includes its children.
        const std::vector<std::vector<uint32_t>> nodes = {
            {0, 0, 0, 1, 0xFFFFFFFFu},
            {600021, 1, 1500, 2, 0xFFFFFFFFu},
            {600004, 1, 1500, 0xFFFFFFFFu, 0xFFFFFFFFu},
        };
        EXPECT_EQ(record.nodes, nodes);
    }
    m_profiler.BeginFrame();
    Measure(PROFILER_SECTION_HANDLE_ALARM, 20);
    m_profiler.EndFrame();
    {
        Buffer_Standard reply(4, buffer_grow, 1);
        m_profiler.WriteDebuggerData(&reply);
        PacketDecoder in(&reply);
        const DebuggerRecord record = ReadRecord(in);
        EXPECT_EQ(record.frames, 1);
        // The first frame lasted 2000 µs and 3000 µs passed before the second: 5.0 ms.
        EXPECT_FLOAT_EQ(record.betweenMs, 5.0f);  // frame begin to frame begin
        // The step and its section, sent by the last fetch, are no longer listed, and the alarm
        // takes index 1 in their place.
        const std::vector<std::vector<uint32_t>> nodes = {
            {0, 0, 0, 1, 0xFFFFFFFFu},
            {600008, 1, 20, 0xFFFFFFFFu, 0xFFFFFFFFu},
        };
        EXPECT_EQ(record.nodes, nodes);
    }
    m_profiler.BeginFrame();
    m_profiler.EndFrame();
    {
        Buffer_Standard reply(4, buffer_grow, 1);
        m_profiler.WriteDebuggerData(&reply);  // a frame with no call: the root alone, no nodes listed
        PacketDecoder in(&reply);
        EXPECT_TRUE(ReadRecord(in).nodes.empty());
    }
}

TEST_F(ProfilerTest, PausingMidFrameStopsAtOnceAndTheNextFrameStartsClean)
{
    m_profiler.Init(nullptr, 0);
    m_profiler.SetEnabled(true);
    m_profiler.BeginFrame();
    ASSERT_TRUE(g_ProfilerActive);
    m_profiler.Push(kSection, PROFILER_SECTION_HANDLE_STEP);
    m_profiler.SetPaused(true);
    EXPECT_FALSE(g_ProfilerActive);
    EXPECT_TRUE(m_profiler.IsEnabled());  // paused, not switched off
    m_profiler.EndFrame();  // not counted
    m_profiler.SetPaused(false);
    EXPECT_FALSE(g_ProfilerActive);  // resumes only with the next frame
    {
        Buffer_Standard reply(4, buffer_grow, 1);
        m_profiler.WriteDebuggerData(&reply);
        PacketDecoder in(&reply);
        EXPECT_EQ(in.S32(), 0);  // no frame was profiled
    }

    m_profiler.BeginFrame();
    EXPECT_TRUE(g_ProfilerActive);
    EXPECT_EQ(m_profiler.OpenEntries(), 0);  // the entry left open is dropped
    Measure(PROFILER_SECTION_HANDLE_ALARM, 5);
    m_profiler.Pop();  // nothing open: nothing happens
    m_profiler.EndFrame();
    const uint32_t alarm = NodesOf(PROFILER_SECTION_HANDLE_ALARM).at(0);
    EXPECT_EQ(m_profiler.Nodes()[0].firstChild, static_cast<int32_t>(NodesOf(PROFILER_SECTION_HANDLE_STEP).at(0)));
    EXPECT_EQ(m_profiler.Nodes()[alarm].calls, 1u);  // under the root, beside the dropped entry
    // The abandoned entry keeps its node but counts no call, since it was never popped.
    EXPECT_EQ(m_profiler.Nodes()[NodesOf(PROFILER_SECTION_HANDLE_STEP).at(0)].calls, 0u);

    // Switching off acts at once inside the frame, and unlike a pause that has been lifted it
    // still holds at the next BeginFrame.
    m_profiler.SetEnabled(false);
    EXPECT_FALSE(g_ProfilerActive);
    m_profiler.BeginFrame();
    EXPECT_FALSE(g_ProfilerActive);
}

TEST_F(ProfilerTest, NothingIsMeasuredBeforeInitOrAfterFree)
{
    // Enabling before Init starts nothing. It is repeated after Init, which leaves profiling off
    // when no file is named.
    m_profiler.SetEnabled(true);
    m_profiler.BeginFrame();
    EXPECT_FALSE(g_ProfilerActive);
    m_profiler.Init(nullptr, 0);
    m_profiler.SetEnabled(true);
    m_profiler.BeginFrame();
    EXPECT_TRUE(g_ProfilerActive);
    // Freed in the middle of a frame: the byte has to be cleared too, as scopes go by it.
    m_profiler.Free();
    EXPECT_FALSE(g_ProfilerActive);
    EXPECT_FALSE(m_profiler.IsInitialised());
}

// The interpreter's and the runner's measured places go through the one profiler.
TEST_F(ProfilerTest, ScopesMeasureOnlyWhileTheByteIsSet)
{
    g_Profiler.Init(nullptr, 0);
    g_Profiler.SetEnabled(true);
    g_Profiler.BeginFrame();
    {
        // The constructor opens the entry and the destructor closes it at the end of the block, so
        // the clock time spent in the block is what is measured.
        const ProfilerScope zone(kSection, PROFILER_SECTION_HANDLE_OTHER);
        Advance(30);
    }
    {
        const ProfilerScope zone(kSection, PROFILER_SECTION_HANDLE_MOUSE);
        g_Profiler.SetPaused(true);  // the close finds the byte clear and leaves the entry open
    }
    EXPECT_EQ(g_Profiler.OpenEntries(), 1);
    g_Profiler.SetPaused(false);
    g_Profiler.EndFrame();
    {
        // The pause cleared the byte and resuming does not set it: no node.
        const ProfilerScope zone(kSection, PROFILER_SECTION_HANDLE_ALARM);
    }
    // Root, HandleOther and HandleMouse. The mouse entry has its node from the push, although its
    // scope did not close it.
    ASSERT_EQ(g_Profiler.Nodes().size(), 3u);
    EXPECT_EQ(g_Profiler.Nodes()[1].total, 30u);
}

}  // namespace
