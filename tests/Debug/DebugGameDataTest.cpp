// A game written by the data-file writer with its ".kvdebug" side file, seen by a debugger over 127.0.0.1: its game data section by section, and a client on a second thread that stops the running game at a breakpoint, evaluates watches, steps over a line and reads the profile, and steps into each next line from a breakpoint.
#include "DebugLinkFixture.h"
#include "DebuggerReplies.h"

#include "Files/Code/CodeEntryTable.h"
#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugCommands.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/DebugLinkState.h"
#include "Files/Debug/Profiler.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Object/CEvent.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Platform/PlatformInfo.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomServices.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RunRooms.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Runner/DebugSymbols.h"
#include "Files/Runner/GameFile.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Script/ScriptLoad.h"
#include "Files/Tables/DebuggerCommands.h"
#include "Harness/Assembler.h"
#include "Harness/DataFileWriter.h"
#include "Harness/DebugProgram.h"
#include "Harness/ScriptErrorCapture.h"
#include "RunTestClock.h"
#include "UILayers/UILayerChunkReader.h"
#include "UILayers/UILayerLookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;
// The frames wait this long for the debugger at most.
constexpr auto kWaitBound = std::chrono::seconds(30);

// Code indexes of the game.
enum : uint32_t {
    kStepCode,
    kCreateCode,
    kAlarmCode,
    kScriptCode,
    kMomentStartCode,
    kMomentLaterCode,
    kRoomCode,
    kInstanceCode,
    kUICode,
};
constexpr int32_t kPlayer = 0;
constexpr int32_t kEnemy = 1;
constexpr int32_t kPlayerId = 100001;
constexpr int32_t kUIInstanceId = 100010;

// The player's step event: line 2 sets counter to 5, line 4 adds 1, line 6 ends. Its source text
// says the lines come from two files, so that lines 4 and 6 both stand for line 3 (of scr_b and of
// scr_a): a step over line 4 must still stop on line 6.
constexpr const char* kStepProgram = R"(
        push.i.i 5
        pop.v.i local @counter
    line4:
        push.v local @counter
        push.i.i 1
        add.i.v
        pop.v.v local @counter
    line6:
        exit.i)";
constexpr const char* kStepSource = "#line scr_a 1\ncounter = 5;\n#line scr_b 2\ncounter += 1;\n#line scr_a 2\nexit;\n";
// The same lines of one text, without directives.
constexpr const char* kPlainStepSource = "\ncounter = 5;\n\ncounter += 1;\n\nexit;\n";

int32_t StepLabel(const char* label)
{
    Assembler assembler;
    EXPECT_TRUE(assembler.Assemble(kStepProgram)) << assembler.Error();
    return assembler.LabelOffset(label);
}

DataFileField Word(uint32_t word)
{
    return DataFileField{word, {}};
}

// A UI layer node with its children, and an instance node of an object with a creation code (the
// reader's layouts: a layer's name, type, visibility and 16 container flex words; an instance's
// position, object, id, creation code, scales, speed, frame, colour, angle and pre-creation code,
// then 7 flex words).
DataFileUINode UILayerNode(const char* name, std::vector<DataFileUINode> children)
{
    DataFileUINode node;
    node.type = 0;
    node.block = {DataFileField{0, name}, Word(1), Word(1), Word(1)};
    node.block.resize(3 + 16, Word(0));
    node.children = std::move(children);
    return node;
}

DataFileUINode UIInstanceNode(int32_t object, int32_t id, int32_t creationCode)
{
    const auto real = [](float value) { return Word(std::bit_cast<uint32_t>(value)); };
    DataFileUINode node;
    node.type = 3;
    node.fields = {Word(4), Word(6), Word(static_cast<uint32_t>(object)), Word(static_cast<uint32_t>(id)),
                   Word(static_cast<uint32_t>(creationCode)), real(1), real(1), real(1), Word(0), Word(0),
                   real(0), Word(kNone)};
    for (uint32_t flex : {1u, 0u, 0u, 0u, 0u, 0u, 0u}) {
        node.fields.push_back(Word(flex));
    }
    return node;
}

struct GameImages {
    std::vector<uint8_t> game;
    std::vector<uint8_t> symbols;
};

// Two objects (the enemy a child of the player), a script and an empty script slot, a timeline with
// two moments and an empty slot, two rooms (the first with creation code and a player with its own),
// a UI layer holding an instance with creation code, and the symbols: the step event's source, the
// line tables of the step event (over stepSource) and of the create event after it in the file, and
// the names of the two instances with creation code.
GameImages WriteGame(bool withTimeLines, const char* stepSource)
{
    std::vector<DataFileCode> code = {
        Asm_DataFileCode("tdl_Object_obj_player_Step_0", kStepProgram, 1),
        Asm_DataFileCode("tdl_Object_obj_player_Create_0", "exit.i"),
        Asm_DataFileCode("tdl_Object_obj_enemy_Alarm_3", "exit.i"),
        Asm_DataFileCode("tdl_GlobalScript_scr_move", "push.i.i 1\nconv.i.v\nret.v"),
        Asm_DataFileCode("tdl_Timeline_tl_intro_0", "exit.i"),
        Asm_DataFileCode("tdl_Timeline_tl_intro_30", "exit.i"),
        Asm_DataFileCode("tdl_RoomCreate_room_start", "exit.i"),
        Asm_DataFileCode("tdl_InstanceCreate_room_start_100001", "exit.i"),
        Asm_DataFileCode("tdl_InstanceCreate_gui_100010", "exit.i"),
    };
    DataFileWriter writer;
    DataFileHeader header;
    header.version = 15;
    header.roomOrder = {0, 1};
    writer.AddHeader(header);
    writer.SetCode(code, true);
    writer.AddCode();
    writer.AddVariables(0, 0, 1);
    writer.AddFunctions();
    writer.AddScripts({DataFileScript{"scr_move", kScriptCode}, DataFileScript{"", 0, false, false}});
    DataFileObject player;
    player.name = "obj_player";
    player.depth = 5;
    player.events.resize(EVENT_TYPE_COUNT);
    player.events[EVENT_CREATE] = {{0, kCreateCode}};
    player.events[EVENT_STEP] = {{EVENT_STEP_NORMAL, kStepCode}};
    DataFileObject enemy;
    enemy.name = "obj_enemy";
    enemy.parent = kPlayer;
    enemy.events.resize(EVENT_TYPE_COUNT);
    enemy.events[EVENT_ALARM] = {{3, kAlarmCode}};
    writer.AddObjects({player, enemy}, header.version);
    if (withTimeLines) {
        DataFileTimeLine intro;
        intro.name = "tl_intro";
        intro.moments = {{0, kMomentStartCode}, {30, kMomentLaterCode}};
        DataFileTimeLine empty;
        empty.present = false;
        writer.AddTimeLines({intro, empty});
    }
    DataFileRoom start;
    start.name = "room_start";
    start.creationCode = kRoomCode;
    DataFileRoomInstance placed;
    placed.objectIndex = kPlayer;
    placed.id = kPlayerId;
    placed.creationCode = kInstanceCode;
    start.instances = {placed};
    DataFileRoom end;
    end.name = "room_end";
    writer.AddRooms({start, end});
    writer.AddUILayers({UILayerNode("gui", {UIInstanceNode(kEnemy, kUIInstanceId, kUICode)})});

    DebugFileWriter symbols;
    std::vector<std::string> sources(code.size());
    std::vector<DebugFileLines> lines(code.size());
    sources[kStepCode] = stepSource;
    lines[kStepCode].words = {0, 2, static_cast<uint32_t>(StepLabel("line4")), 4,
                              static_cast<uint32_t>(StepLabel("line6")), 6};
    lines[kCreateCode].words = {0, 1};
    symbols.SetCode(sources, lines);
    symbols.SetInstanceNames({"inst_player", "inst_gui"});
    return GameImages{writer.Finish(), symbols.Finish()};
}

uint64_t CodeKey(uint32_t codeIndex)
{
    const CodeEntry* entry = CodeEntry_Get(static_cast<int32_t>(codeIndex));
    return entry != nullptr ? DebuggerAddress(entry->words) : 0;
}

class DebugGameDataTest : public DebugLinkTest {
protected:
    void SetUp() override
    {
        DebugLinkTest::SetUp();
        RunTest_ResetAll();
        Unload();
        Debug_SetCommandTable(&DebuggerCommands_Get());
        m_stages.emplace(TestStages::Subsystems::Left);
        // The debugger's and the profiler's rows run; the other subsystems' rows are left out.
        m_stages->Keep(Debug_Update)
            .Keep(Debug_ResetEndOfGame)
            .Keep(Profiler_BeginFrame)
            .Keep(Profiler_BeginFrameWork)
            .Keep(Profiler_EndFrameWork)
            .Keep(Profiler_EndFrame)
            .Replace("debugger lets the game run", [] { return !Debug_IsPaused(); })
            .Install();
        Run_SetCurrentRoom(nullptr);
        Run_SetCurrentRoomIndex(-1);
    }
    void TearDown() override
    {
        if (m_debugger.joinable()) {
            m_debugger.join();
        }
        Run_ResetGameState();
        Unload();
        ObjectLists_Free();
        Run_SetCurrentRoom(m_room);
        m_stages.reset();
        RunTest_Finish();
        g_Profiler.Free();
        DebugLinkTest::TearDown();
    }

    static void Unload()
    {
        UILayer_DestroyAll();
        UILayer_ForgetChunk();
        Run_ResetForTests();
        Room_SetServiceHooks(RoomServiceHooks{});
        DebugInfo_Unload();
    }

    // Loads the game (its symbols first) and binds the scripts, as the start-up does, but without
    // the start-up's wait for the debugger (the link tests cover it): the clients here connect later.
    void Load(bool withTimeLines, const char* stepSource = kStepSource)
    {
        Debug_LinkState().waiting = false;
        m_images = WriteGame(withTimeLines, stepSource);
        ASSERT_TRUE(DebugInfo_Load(m_images.symbols.data(), static_cast<uint32_t>(m_images.symbols.size()), false));
        ASSERT_TRUE(GameFile_PreLoad(m_images.game.data(), m_images.game.size()));
        ASSERT_TRUE(GameFile_LoadChunks(m_images.game.data(), m_images.game.size()));
        ASSERT_TRUE(Script_Prepare());
    }

    // The game data reply's bytes past its header, read in this thread.
    std::string GameData()
    {
        const std::string reply = Ask(DEBUG_COMMAND_GAME_DATA);
        PacketDecoder header(reply);
        ExpectReplyHeader(header, reply, DEBUG_COMMAND_GAME_DATA);
        return reply.substr(kDebugReplyHeaderBytes);
    }

    GameImages m_images;
    ScriptErrorCapture m_errors;
    std::optional<TestStages> m_stages;
    std::thread m_debugger;
};

// Reads a section tag and checks it.
void ExpectTag(PacketDecoder& data, uint32_t tag, const char* name)
{
    EXPECT_EQ(data.U32(), tag) << "the " << name << " section";
}

TEST_F(DebugGameDataTest, GameDataListsEverySectionOfTheGameInOrder)
{
    Load(true);
    ConnectClient();
    const std::string bytes = GameData();
    PacketDecoder data(bytes);

    ExpectTag(data, 0x5645525F, "VER_");
    EXPECT_EQ(data.U32(), 22u);
    EXPECT_EQ(data.U32(), static_cast<uint32_t>(Platform_GetOSType()));

    ExpectTag(data, 0x434F4445, "CODE");
    std::map<uint32_t, std::string> names;
    for (uint32_t count = data.U32(), i = 0; i < count && data.Remaining() > 0; ++i) {
        const uint32_t index = data.U32();
        names[index] = data.Text();
    }
    const std::map<uint32_t, std::string> expectedNames = {
        {kStepCode, "tdl_Object_obj_player_Step_0"},
        {kCreateCode, "tdl_Object_obj_player_Create_0"},
        {kAlarmCode, "tdl_Object_obj_enemy_Alarm_3"},
        {kScriptCode, "tdl_GlobalScript_scr_move"},
        {kMomentStartCode, "tdl_Timeline_tl_intro_0"},
        {kMomentLaterCode, "tdl_Timeline_tl_intro_30"},
        {kRoomCode, "tdl_RoomCreate_room_start"},
        {kInstanceCode, "tdl_InstanceCreate_room_start_100001"},
        {kUICode, "tdl_InstanceCreate_gui_100010"},
    };
    EXPECT_EQ(names, expectedNames) << "every block once, the loaded events' too";

    ExpectTag(data, 0x4F424A5F, "OBJ_");
    ASSERT_EQ(data.U32(), 2u);
    struct EventRow {
        uint32_t type;
        uint32_t subtype;
        uint32_t code;
    };
    const struct {
        uint32_t index;
        uint32_t parent;
        uint32_t depth;
        const char* name;
        std::vector<EventRow> events;
    } objects[] = {
        {kPlayer, kNone, 5, "obj_player", {{EVENT_CREATE, 0, kCreateCode}, {EVENT_STEP, 0, kStepCode}}},
        {kEnemy, kPlayer, 0, "obj_enemy", {{EVENT_ALARM, 3, kAlarmCode}}},
    };
    for (const auto& object : objects) {
        SCOPED_TRACE(object.name);
        EXPECT_EQ(data.U32(), object.index);
        EXPECT_EQ(data.U32(), Object_Find(static_cast<int32_t>(object.index))->flags);
        EXPECT_EQ(data.U32(), kNone) << "no sprite";
        EXPECT_EQ(data.U32(), kNone) << "no mask";
        EXPECT_EQ(data.U32(), object.depth);
        EXPECT_EQ(data.U32(), object.parent);
        EXPECT_EQ(data.Text(), object.name);
        std::vector<std::string> seen;
        for (uint32_t type = 0; type < EVENT_TYPE_COUNT; ++type) {
            for (uint32_t count = data.U32(), i = 0; i < count && data.Remaining() > 0; ++i) {
                const uint32_t subtype = data.U32();
                const uint32_t code = data.U32();
                EXPECT_EQ(data.U64(), CodeKey(code));
                seen.push_back(std::to_string(type) + "/" + std::to_string(subtype) + ":" + data.Text());
            }
        }
        std::vector<std::string> expected;
        for (const EventRow& event : object.events) {
            expected.push_back(std::to_string(event.type) + "/" + std::to_string(event.subtype) + ":" +
                               expectedNames.at(event.code));
        }
        EXPECT_EQ(seen, expected) << "each object lists the events it wrote, not the inherited ones";
    }

    ExpectTag(data, 0x53435254, "SCRT");
    ASSERT_EQ(data.U32(), 2u);
    const CodeEntry* script = CodeEntry_Get(kScriptCode);
    EXPECT_EQ(data.U32(), kScriptCode);
    EXPECT_EQ(data.U64(), DebuggerAddress(script->words) + static_cast<uint32_t>(script->codeOffset));
    EXPECT_EQ(data.U64(), DebuggerAddress(script->words) + script->size);
    EXPECT_EQ(data.Text(), "scr_move");
    EXPECT_EQ(data.U32(), kNone);
    EXPECT_EQ(data.Text(), "<unused>");

    ExpectTag(data, 0x46554E43, "FUNC");
    const uint32_t builtins = data.U32();
    EXPECT_EQ(builtins, static_cast<uint32_t>(Function_Count()));
    for (uint32_t i = 0; i < builtins && data.Remaining() > 0; ++i) {
        const std::string name = data.Text();
        if (i == 0) {
            EXPECT_EQ(name, Function_GetRecord(0)->name);
        }
    }
    EXPECT_EQ(data.S32(), 1) << "the script function with a name";
    EXPECT_EQ(data.S32(), 100000);
    EXPECT_EQ(data.Text(), "scr_move");
    EXPECT_EQ(Debug_FirstFreeFunctionId(), 100002);

    ExpectTag(data, 0x43434F44, "CCOD");
    EXPECT_EQ(data.U32(), 2u) << "the rooms";
    EXPECT_EQ(data.Text(), "room_start");
    EXPECT_EQ(data.U32(), kRoomCode);
    EXPECT_EQ(data.U64(), CodeKey(kRoomCode));
    EXPECT_EQ(data.U32(), 1u);
    EXPECT_EQ(data.U32(), kInstanceCode);
    EXPECT_EQ(data.U64(), CodeKey(kInstanceCode));
    EXPECT_EQ(data.Text(), "inst_player");
    EXPECT_EQ(data.U32(), static_cast<uint32_t>(kPlayerId));
    EXPECT_EQ(data.Text(), "room_end");
    EXPECT_EQ(data.U32(), kNone) << "no creation code";
    EXPECT_EQ(data.U32(), 0u);

    ExpectTag(data, 0x55494343, "UICC");
    EXPECT_EQ(data.U32(), 1u);
    EXPECT_EQ(data.U32(), kUICode);
    EXPECT_EQ(data.U64(), CodeKey(kUICode));
    EXPECT_EQ(data.Text(), "inst_gui") << "the names count on from the rooms' instances";
    EXPECT_EQ(data.U32(), static_cast<uint32_t>(kEnemy));

    ExpectTag(data, 0x544D4C4E, "TMLN");
    EXPECT_EQ(data.U32(), 2u);
    EXPECT_EQ(data.Text(), "tl_intro");
    EXPECT_EQ(data.U32(), 2u);
    for (const auto& [time, code] : {std::pair{0u, kMomentStartCode}, std::pair{30u, kMomentLaterCode}}) {
        EXPECT_EQ(data.U32(), time);
        EXPECT_EQ(data.U32(), code);
        EXPECT_EQ(data.U64(), CodeKey(code));
    }
    EXPECT_EQ(data.Text(), "Unused");
    EXPECT_EQ(data.U32(), 0u);
    EXPECT_TRUE(data.AtEnd());

    // The debug information is the symbol file as it was loaded, behind an 8-byte header.
    const std::string info = Ask(DEBUG_COMMAND_DEBUG_INFO);
    ASSERT_EQ(info.size(), 8 + m_images.symbols.size());
    EXPECT_EQ(ReplyWord(info, 0), kDebugPacketMagic);
    EXPECT_EQ(ReplyWord(info, 1), info.size());
    EXPECT_EQ(info.substr(8), std::string(m_images.symbols.begin(), m_images.symbols.end()));
}

TEST_F(DebugGameDataTest, AGameWithoutTimeLinesEndsWithAnEmptyTimeLineSection)
{
    Load(false);
    ConnectClient();
    const std::string bytes = GameData();
    constexpr uint32_t kTimeLineTag = 0x544D4C4E;
    EXPECT_EQ(bytes.substr(bytes.size() - 8), DebuggerClient_Words({kTimeLineTag, 0}));
    DebugInfo_Unload();
    EXPECT_EQ(Ask(DEBUG_COMMAND_DEBUG_INFO), DebuggerClient_Words({kDebugPacketMagic, 12, 0})) << "no symbols";
}

// The debugger's side of the paused game, run on its own thread.
struct PausedGameSeen {
    std::string stoppedCode;   // the execution state's code words at the breakpoint, as a key
    std::string watchesAtBreak;
    std::string watchesAfterStep;
    int32_t profiledFrames = 0;
    bool done = false;
};

std::string WatchRequest(uint32_t id, const char* variable)
{
    const std::vector<uint8_t> program = DebugProgram().Code("push.v local 0").Variable(variable, {{0, 0}}).Bytes();
    return DebuggerClient_Words({id}) + RequestText(variable) + std::string(program.begin(), program.end());
}

// The watches' values as "id=value" texts.
std::string AskWatches(DebuggerClient& client)
{
    client.Send(DebuggerClient_Request(DEBUG_COMMAND_WATCHES, {2},
                                       WatchRequest(1, "counter") + WatchRequest(2, "dbg_no_such_name")));
    const std::string reply = client.ReceiveReply();
    PacketDecoder decoder(reply);
    ExpectReplyHeader(decoder, reply, DEBUG_COMMAND_WATCHES);
    std::string seen;
    for (uint32_t count = decoder.U32(), i = 0; i < count && decoder.Remaining() > 0; ++i) {
        const uint32_t id = decoder.U32();
        seen += std::to_string(id) + "=" + decoder.Value().Describe() + ";";
    }
    return seen;
}

StatusBody AskStatus(DebuggerClient& client, int32_t flags)
{
    client.Send(DebuggerClient_Request(DEBUG_COMMAND_STATUS, {0, static_cast<uint32_t>(flags)}));
    const std::string reply = client.ReceiveReply();
    PacketDecoder decoder(reply);
    ExpectReplyHeader(decoder, reply, DEBUG_COMMAND_STATUS);
    return ReadStatusBody(decoder);
}

bool PollPaused(DebuggerClient& client, uint32_t paused)
{
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    while (AskStatus(client, 1).paused != paused) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
    }
    return true;
}

void SetBreakpoint(DebuggerClient& client, uint64_t address, bool enabled)
{
    client.Send(DebuggerClient_Request(DEBUG_COMMAND_BREAKPOINTS, {1},
                                       RequestU64(address) + DebuggerClient_Words({enabled ? 1u : 0u, 0})));
}

TEST_F(DebugGameDataTest, ADebuggerStopsTheGameAtABreakpointWatchesItStepsOverALineAndReadsTheProfile)
{
    Load(true);
    g_Profiler.Init(nullptr, 0);
    const uint64_t breakpoint = CodeKey(kStepCode) + static_cast<uint32_t>(StepLabel("line4"));
    const std::string stepKey = std::to_string(CodeKey(kStepCode));
    Game_Prepare(GamePrepareSettings{GameHeader_Get().gameSpeed, 0xFFFFFF, false});
    Run_GetFrameWait().timingMethod = TIMING_METHOD_SLEEP;
    Run_SetDebuggerExpected(false);
    Run_EnterMainLoop();

    PausedGameSeen seen;
    std::atomic<bool> finished{false};
    const int32_t port = Debug_GetServerPort();
    m_debugger = std::thread([&, port] {
        DebuggerClient client;
        if (!client.Connect(port) || !client.Handshake()) {
            finished = true;
            return;
        }
        SetBreakpoint(client, breakpoint, true);
        if (PollPaused(client, 1)) {
            client.Send(DebuggerClient_Request(DEBUG_COMMAND_EXECUTION_STATE, {0}));
            const std::string state = client.ReceiveReply();
            PacketDecoder decoder(state);
            ExpectReplyHeader(decoder, state, DEBUG_COMMAND_EXECUTION_STATE);
            EXPECT_EQ(decoder.U32(), 1u) << "paused";
            decoder.U32();
            decoder.U64();
            seen.stoppedCode = std::to_string(decoder.U64());
            seen.watchesAtBreak = AskWatches(client);
            client.Send(DebuggerClient_Request(DEBUG_COMMAND_STEP, {static_cast<uint32_t>(DEBUG_STEP_OVER)}));
            if (PollPaused(client, 1)) {
                seen.watchesAfterStep = AskWatches(client);
            }
            SetBreakpoint(client, breakpoint, false);
            client.Send(DebuggerClient_Request(DEBUG_COMMAND_RESUME));
            const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
            while (seen.profiledFrames == 0 && std::chrono::steady_clock::now() < deadline) {
                seen.profiledFrames = AskStatus(client, 1).profiledFrames;
            }
        }
        finished = true;
    });
    ASSERT_TRUE(FramesUntil([&] { return finished.load(); }));
    m_debugger.join();

    EXPECT_EQ(seen.stoppedCode, stepKey) << "the state names the step event's code";
    EXPECT_EQ(seen.watchesAtBreak, "1=number 5;2=string 'Unable to evaluate';");
    EXPECT_EQ(seen.watchesAfterStep, "1=number 6;2=string 'Unable to evaluate';")
        << "the step ran all of line 4 and stopped on line 6";
    EXPECT_GT(seen.profiledFrames, 0) << "frames after the resume were profiled and fetched";
    EXPECT_FALSE(Debug_IsPaused());
    EXPECT_EQ(VM_FindBreakpoint(breakpoint), nullptr);
    Run_EndGame();
}

// Where the paused game stands: the execution state's pc, or -1 when the reply says it is not paused.
int32_t StoppedAt(DebuggerClient& client)
{
    client.Send(DebuggerClient_Request(DEBUG_COMMAND_EXECUTION_STATE, {0}));
    const std::string state = client.ReceiveReply();
    PacketDecoder decoder(state);
    ExpectReplyHeader(decoder, state, DEBUG_COMMAND_EXECUTION_STATE);
    if (decoder.U32() != 1) {
        return -1;
    }
    decoder.U32();  // memory in use
    decoder.U64();  // pooled
    decoder.U64();  // the code
    return decoder.S32();
}

// A breakpoint on the step event's first line, then steps into: each stops at the first instruction
// of the next line of the block (the instructions after the first of a line run on), with the line
// table that the symbols file holds before the next code's table. The stops' pcs, in order.
std::vector<int32_t> StepIntoFromTheFirstLine(const std::function<bool(const std::function<bool()>&)>& framesUntil)
{
    const uint64_t breakpoint = CodeKey(kStepCode);
    Game_Prepare(GamePrepareSettings{GameHeader_Get().gameSpeed, 0xFFFFFF, false});
    Run_GetFrameWait().timingMethod = TIMING_METHOD_SLEEP;
    Run_SetDebuggerExpected(false);
    Run_EnterMainLoop();
    std::vector<int32_t> stops;
    std::atomic<bool> finished{false};
    const int32_t port = Debug_GetServerPort();
    std::thread debugger([&, port] {
        DebuggerClient client;
        if (client.Connect(port) && client.Handshake()) {
            SetBreakpoint(client, breakpoint, true);
            for (int stop = 0; stop < 3 && PollPaused(client, 1); ++stop) {
                stops.push_back(StoppedAt(client));
                if (stop == 0) {
                    SetBreakpoint(client, breakpoint, false);
                }
                if (stop < 2) {
                    client.Send(DebuggerClient_Request(DEBUG_COMMAND_STEP, {static_cast<uint32_t>(DEBUG_STEP_INTO)}));
                }
            }
            client.Send(DebuggerClient_Request(DEBUG_COMMAND_RESUME));
            PollPaused(client, 0);
        }
        finished = true;
    });
    EXPECT_TRUE(framesUntil([&] { return finished.load(); }));
    debugger.join();
    EXPECT_FALSE(Debug_IsPaused());
    Run_EndGame();
    return stops;
}

TEST_F(DebugGameDataTest, StepsIntoFromABreakpointStopAtEachNextLineOfTheBlock)
{
    Load(true, kPlainStepSource);
    const std::vector<int32_t> lineStarts = {0, StepLabel("line4"), StepLabel("line6")};
    EXPECT_EQ(StepIntoFromTheFirstLine(&FramesUntil), lineStarts);
}

TEST_F(DebugGameDataTest, StepsIntoStopAtEachNextLineAlsoWhereTheSourceMapsLinesToOtherFiles)
{
    Load(true, kStepSource);
    const std::vector<int32_t> lineStarts = {0, StepLabel("line4"), StepLabel("line6")};
    EXPECT_EQ(StepIntoFromTheFirstLine(&FramesUntil), lineStarts);
}

}  // namespace
